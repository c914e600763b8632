// Script-visible names of web requests: WebRequest. See docs/lua-api.md.
//
// Left out on purpose: movie textures (the host plays no video).
#include "engine/LuaExports.h"

#include <map>
#include <memory>
#include <string>

#include "engine/LuaScriptOwned.h"
#include "engine/render/WebTexture.h"
#include "engine/web/WebRequest.h"
#include "luabind/Luabind.h"

using namespace engine;

namespace {

std::shared_ptr<WebRequest> Get(const std::string& url) { return WebRequest::Get(url); }
// The form fields as a table {name = value}, sent in name order.
std::shared_ptr<WebRequest> Post(const std::string& url, std::optional<std::map<std::string, std::string>> fields) {
    WebRequest::FormFields form;
    if (fields)
        for (auto& [k, v] : *fields) form.emplace_back(k, v);
    return WebRequest::Post(url, form);
}
std::string BodyBytes(const WebRequest& r) { return std::string(r.Bytes().begin(), r.Bytes().end()); }
double Received(const WebRequest& r) { return double(r.BytesReceived()); }
double Expected(const WebRequest& r) { return double(r.BytesExpected()); }
int Code(const WebRequest& r) { return int(r.ResponseCode()); }
// The body decoded as a picture (nil when the request failed, is not done or is no picture).
ScriptOwned<Texture2D> BodyTexture(const WebRequest& r) { return TextureFromWebRequest(r); }

} // namespace

void engine::RegisterEngineWebLua(luabind::State& lua) {
    lua.Bind<WebRequest>("WebRequest")
        .Static<&Get>("Get")
        .Static<&Post>("Post")
        .ReadOnly<&WebRequest::Url>("url")
        .ReadOnly<&WebRequest::IsDone>("isDone")
        .ReadOnly<&WebRequest::Progress>("progress")
        .ReadOnly<&WebRequest::Error>("error")
        .ReadOnly<&Code>("responseCode")
        .ReadOnly<&Received>("bytesReceived")
        .ReadOnly<&Expected>("bytesExpected")
        .ReadOnly<&WebRequest::Text>("text")
        .ReadOnly<&BodyBytes>("bytes")
        .ReadOnly<&BodyTexture>("texture")
        .Method<&WebRequest::Dispose>("Dispose");
}
