-- The town panel: the list of games and a play button.
local TownPanel = {}

function TownPanel.ShowPanel(...)
    TownPanel.playText = GetLanguageText("town_play")
end

function TownPanel.AddUIEvent() end
function TownPanel.RemoveUIEvent() end

return TownPanel
