-- Panel show and hide animations by id.
return {
    [1] = { ID = 1, Descript = "scale in and out", LuaFilePath = "Zentrik/GameResources/LuaFile/UI/PanelScaleAnim" },
}
