-- Show and hide animation of panels: scale from 0.8 and back.
local PanelScaleAnim = {}
PanelScaleAnim.Duration = 0.2
PanelScaleAnim.FromScale = 0.8
return PanelScaleAnim
