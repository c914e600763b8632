-- The common entry script of the sample lobby: the host runs it first and reads the globals it
-- defines (LuaEventMgr, LuaEventType, ScenesType, MainUIType) from then on.

-- Events raised by the host and by the scripts.
LuaEventType = {
    GAME_UPDATE_PROGRESS = 1, -- scene loading progress, raised by the host once per frame
    APPLICATION_EXIT = 2,     -- the back key, raised by the host
    LOGIN_SUCCESS = 10,
    ENTER_GAME = 11,
    LANGUAGE_CHANGED = 12,
}

-- Scene kinds: the values of ScenesConfig's Type.
ScenesType = {
    LoginScenes = 1,
    TownScenes = 2,
    GameScenes = 3,
}

-- Panel ids: the keys of MainUIConfig.
MainUIType = {
    LOGIN_UI = 1,
    TOWN_UI = 2,
}

LuaEventMgr = require 'Zentrik/GameResources/LuaFile/LuaCommon/LuaEventMgr'

-- Localised texts by key for the current language (UIText.LanguageType when the host has set it).
function GetLanguageText(key)
    local config = require 'Zentrik/GameResources/LuaFile/GameConfig/LanguageEnglishConfig'
    local language = (UIText and UIText.LanguageType) or "English"
    for _, entry in pairs(config) do
        if entry.Key == key then
            return entry[language] or entry.English
        end
    end
    return key
end
