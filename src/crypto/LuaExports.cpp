/*
 * Publishes the cipher and the two MD5 classes to a Lua state, with small lambdas adapting Lua
 * strings to the C++ parameter types where needed. The cipher's constructor reads the process-wide
 * settings, so a script can create one only once the host has set them.
 */
#include "crypto/LuaExports.h"

#include "crypto/AES_CBCEncodeForLua.h"
#include "crypto/MD5Utils.h"
#include "luabind/Luabind.h"

namespace {
std::vector<uint8_t> BytesOf(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }
} // namespace

void RegisterCryptoLuaExports(luabind::State& lua) {
    // AES_CBCEncodeForLua() takes the app package's cipher settings.
    lua.Bind<AES_CBCEncodeForLua>("AES_CBCEncodeForLua")
        .SharedConstructor<>()
        .Method<[](const AES_CBCEncodeForLua& c, std::string_view s) { return c.Encode(s); }>("Encode")
        .Method<[](const AES_CBCEncodeForLua& c, std::string_view s) { return c.Decode(s); }>("Decode")
        .Method<[](const AES_CBCEncodeForLua& c, std::string_view bytes) {
            // The length is passed along with the pointer because cipher bytes may contain zeros.
            return c.Decript(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        }>("Decript");
    lua.Bind<MD5Utils>("MD5Utils")
        .Static<&MD5Utils::EncodeText>("EncodeText")
        .Static<&MD5Utils::EncodeFile>("EncodeFile");
    lua.Bind<Md5Help>("Md5Help")
        .Static<&Md5Help::Md5Sum>("Md5Sum")
        .Static<[](std::string_view bytes) { return Md5Help::Md5Buffer(BytesOf(bytes)); }>("Md5Buffer");
}
