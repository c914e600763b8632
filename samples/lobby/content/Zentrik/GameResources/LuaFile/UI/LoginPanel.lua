-- The login panel: a title and a guest button that enters the town.
local LoginPanel = {}

function LoginPanel.ShowPanel(...)
    LoginPanel.title = GetLanguageText("login_title")
end

function LoginPanel.GetUIData() end

function LoginPanel.AddUIEvent()
    LuaEventMgr.AddListener(LuaEventType.LOGIN_SUCCESS, LoginPanel.OnLogin)
end

function LoginPanel.RemoveUIEvent()
    LuaEventMgr.RemoveListener(LuaEventType.LOGIN_SUCCESS, LoginPanel.OnLogin)
end

function LoginPanel.OnLogin()
    LoginPanel.loggedIn = true
end

return LoginPanel
