print("hello", #lobbyhost.args, table.concat(lobbyhost.args, ","))
print(type(LuaCommon), type(SceneNode), type(require("rapidjson").encode))
