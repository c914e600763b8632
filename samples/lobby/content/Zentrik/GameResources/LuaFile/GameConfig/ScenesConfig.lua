-- Scenes by id: the scene flow loads ScenesPath as a "scene" bundle and the scene ScenesName.
return {
    [1] = { ID = 1, Descript = "login", ScenesName = "Login", Type = ScenesType.LoginScenes,
            ScenesPath = "Zentrik/GameResources/Scenes/Login/Login" },
    [2] = { ID = 2, Descript = "town", ScenesName = "Town", Type = ScenesType.TownScenes,
            ScenesPath = "Zentrik/GameResources/Scenes/Town/Town" },
    [3] = { ID = 3, Descript = "game 101", ScenesName = "GameMain", Type = ScenesType.GameScenes,
            ScenesPath = "Zentrik/GameResources/Game101/Scenes/GameMain" },
}
