local node = SceneNode("Spinner")
LuaComponentWithUpdate.AddLuaComponent(node, "Spinner")
local fired = 0
GameTimer.Instance:Register("t", 100, 0, false, nil, function() fired = fired + 1 end)
lobbyhost.step(10, 0.05)                       -- 0.5 s of game time
print("spins", Spins, "fired", fired, "frames", Time.frameCount)
lobbyhost.pressKey("Escape")
lobbyhost.step()
lobbyhost.step()
print("exits", LuaEventMgr.exits)
node:SetActive(false)
local held = node
LuaCommon.DestroyGameObj(node)
lobbyhost.step()
print("alive", IsAlive(held), pcall(function() return held.name end))
-- Frames do not nest.
local ok, err
ProcessOnMainThread.Instance:AddCallBack(function() ok, err = pcall(lobbyhost.step) end)
lobbyhost.step()
print("nested", ok, err)
-- Background and back.
local p = GamePause.Get()
p.onPause = function() print("paused") end
p.onResume = function() print("resumed") end
lobbyhost.setPaused(true)
lobbyhost.setPaused(false)
