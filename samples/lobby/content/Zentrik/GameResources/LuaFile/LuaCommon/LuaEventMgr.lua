-- Script events: listeners by event number, called in the order they were added.
local LuaEventMgr = {}
local listeners = {}

function LuaEventMgr.AddListener(eventType, func, target)
    local list = listeners[eventType]
    if not list then
        list = {}
        listeners[eventType] = list
    end
    list[#list + 1] = { func = func, target = target }
end

function LuaEventMgr.RemoveListener(eventType, func, target)
    local list = listeners[eventType]
    if not list then return end
    for i = #list, 1, -1 do
        if list[i].func == func and list[i].target == target then
            table.remove(list, i)
        end
    end
end

local function Call(listener, ...)
    if listener.target ~= nil then
        return listener.func(listener.target, ...)
    end
    return listener.func(...)
end

-- Calls every listener of the event.
function LuaEventMgr.TriggerEvent(eventType, ...)
    local list = listeners[eventType]
    if not list then return end
    local copy = { table.unpack(list) }
    for _, listener in ipairs(copy) do
        Call(listener, ...)
    end
end

-- Calls only the listener added last (the back key closes the topmost screen only).
function LuaEventMgr.TriggerEventToLastOneTarget(eventType, ...)
    local list = listeners[eventType]
    if not list or #list == 0 then return end
    return Call(list[#list], ...)
end

function LuaEventMgr.ListenerCount(eventType)
    local list = listeners[eventType]
    return list and #list or 0
end

return LuaEventMgr
