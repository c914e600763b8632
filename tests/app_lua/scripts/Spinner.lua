-- A per-frame component module.
local M = {}
function M.Awake(c) Spins = 0 end
function M.Update() Spins = Spins + 1 end
return M
