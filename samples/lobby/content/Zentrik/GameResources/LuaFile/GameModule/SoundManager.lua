-- The sound manager: attached by the host to the UI root once the first scene has loaded.
local SoundManager = {}

function SoundManager.Awake(self)
    self.muted = false
    LuaEventMgr.AddListener(LuaEventType.APPLICATION_EXIT, SoundManager.OnExit, self)
end

function SoundManager.OnExit(self)
    self.muted = true
end

function SoundManager.OnDestroy(self)
    LuaEventMgr.RemoveListener(LuaEventType.APPLICATION_EXIT, SoundManager.OnExit, self)
end

return SoundManager
