-- Panels by id (MainUIType): layer, animations and the template path.
return {
    [MainUIType.LOGIN_UI] = { ID = MainUIType.LOGIN_UI, Descript = "login", RootLayer = 2, ShowAnimType = 1,
                              HideAnimType = 1, AttachUIFrame = 0, Path = "Zentrik/GameResources/Prefabs/UI/LoginPanel" },
    [MainUIType.TOWN_UI] = { ID = MainUIType.TOWN_UI, Descript = "town", RootLayer = 1, ShowAnimType = 0,
                             HideAnimType = 0, AttachUIFrame = 0, Path = "Zentrik/GameResources/Prefabs/UI/TownPanel" },
}
