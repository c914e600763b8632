-- Common settings; entry 1 names the font set per language.
return {
    [1] = { ID = 1, FontPath = "Zentrik/GameResources/Prefabs/UI/FontSet", EnglishFont = "Default",
            BenFont = "Default", GujFont = "Default", HinFont = "Default", MarFont = "Default", TelFont = "Default" },
}
