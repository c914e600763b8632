#include "web/LuaExports.h"

#include <optional>

#include "luabind/Luabind.h"
#include "web/ImageDownLoad.h"
#include "web/WWWDownLoad.h"

namespace {
using engine::ui::RawImage;

// The answer reaches the script function as (true, body) or (false); the function's reference
// is dropped with the callback once it has been called.
WWWDownLoad::RequestCallBack AnswerFunction(std::optional<luabind::LuaFunction> fn) {
    if (!fn || fn->IsNil()) return {};
    return [f = std::move(*fn)](bool success, const std::string& text) {
        if (success)
            f.Call(true, text);
        else
            f.Call(false);
    };
}

// A nil address counts as an empty one: logged and ignored.
void Request(std::optional<std::string> url, std::optional<std::string> jsonStr, std::optional<float> timeOut,
             std::optional<luabind::LuaFunction> dele) {
    WWWDownLoad::Request(url.value_or(""), jsonStr.value_or(""), timeOut.value_or(0), AnswerFunction(std::move(dele)));
}
} // namespace

void RegisterWebLua(luabind::State& lua) {
    lua.Bind<WWWDownLoad>("WWWDownLoad")
        .Static<&WWWDownLoad::EscapeURL>("EscapeURL")
        .Static<&Request>("Request")
        .Static<[](std::optional<std::string> url, std::optional<float> timeOut, RawImage* img) {
            WWWDownLoad::LoadImage(url.value_or(""), timeOut.value_or(0), img);
        }>("LoadImage")
        .Static<[](const std::string& url, std::optional<float> waitTime, RawImage* img) {
            WWWDownLoad::Load(url, waitTime.value_or(0), img);
        }>("Load")
        .Static<&WWWDownLoad::ReleaseAllTexture>("ReleaseAllTexture");

    lua.Bind<ImageDownLoad>("ImageDownLoad")
        .Static<[](std::optional<std::string> url, RawImage* img) { ImageDownLoad::LoadImage(url.value_or(""), img); }>(
            "LoadImage")
        .Static<&ImageDownLoad::Load>("Load")
        .Static<&ImageDownLoad::StopLoadImage>("StopLoadImage")
        .Static<&ImageDownLoad::ReleaseAllTexture>("ReleaseAllTexture");
}
