-- The common entry file of the console tests: the globals the host reads.
LuaEventType = { GAME_UPDATE_PROGRESS = 1, APPLICATION_EXIT = 2 }
LuaEventMgr = { exits = 0 }
function LuaEventMgr.TriggerEvent(id, ...) end
function LuaEventMgr.TriggerEventToLastOneTarget(id)
  if id == LuaEventType.APPLICATION_EXIT then LuaEventMgr.exits = LuaEventMgr.exits + 1 end
end
ScenesType = { LoginScenes = 1, TownScenes = 2, GameScenes = 3 }
MainUIType = {}
