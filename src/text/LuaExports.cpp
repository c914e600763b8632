/*
 * Exposes the script conversions, the font and sprite sets and the two localised components to
 * Lua. Members that fit the binder are bound directly; the free functions in the unnamed namespace
 * adapt the rest, such as SetText with its variable arguments and the event with its "+" and "-"
 * operations. Calls from Lua act on the same static language state that UIText uses in C++, so a
 * script that changes the language refreshes the subscribed labels too.
 */
#include "text/LuaExports.h"

#include <optional>
#include <string>
#include <vector>

#include "engine/Delegate.h"
#include "engine/HostError.h"
#include "engine/ui/Font.h"
#include "engine/ui/Image.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"
#include "luabind/Luabind.h"
#include "text/FontHelp.h"
#include "text/LanguageConvertToolsUtf8.h"
#include "text/UISpriteLanguage.h"
#include "text/UIText.h"

namespace {

using Zentrik::Game::FontHelp;
using Zentrik::Game::SpriteHelp;

// A format parameter as text: strings and numbers as Lua writes them, booleans as true/false.
std::string ParamText(lua_State* L, int idx) {
    // Switches on the exact type, so nil is rejected: SetText(key, "a", nil) raises an error,
    // while a lone nil after the key never gets here because UITextSetText filters it out.
    switch (lua_type(L, idx)) {
    case LUA_TSTRING:
    case LUA_TNUMBER: {
        // lua_tolstring turns a number into a string in place, so it works on a pushed copy and
        // the caller's argument stays a number.
        lua_pushvalue(L, idx);
        size_t len = 0;
        const char* s = lua_tolstring(L, -1, &len);
        // Copied with its length, which keeps embedded zero bytes, and before the pop, after which
        // Lua may free the string.
        std::string out(s, len);
        lua_pop(L, 1);
        return out;
    }
    case LUA_TBOOLEAN: return lua_toboolean(L, idx) ? "true" : "false";
    default:
        throw engine::HostError(std::string("SetText: a parameter must be a string, number or boolean, got ") +
                                luaL_typename(L, idx));
    }
}

// text:SetText()                      refresh
// text:SetText(key)                   key without parameters
// text:SetText(key, {a, b})           key with an array of parameters
// text:SetText(key, a, b, ...)        the same with the parameters as arguments
int UITextSetText(lua_State* L) {
    UIText* self = luabind::Stack<UIText*>::Get(L, 1);
    if (!self) throw engine::HostError("SetText: the text is destroyed");
    int n = lua_gettop(L);
    // lua_gettop counts explicit nils, so SetText(nil) has two arguments and goes on to read a key
    // instead of refreshing.
    if (n < 2) {
        self->SetText();
        return 0;
    }
    std::string res = luabind::Stack<std::string>::Get(L, 2);
    std::optional<std::vector<std::string>> param;
    // A table counts as the parameter array only when it is the last argument; with further
    // arguments it reaches ParamText and raises an error. An empty table gives an empty list,
    // which still runs the formatting step, unlike nil, which leaves no list at all.
    if (n == 3 && lua_istable(L, 3)) {
        param.emplace();
        lua_Integer len = luaL_len(L, 3);
        for (lua_Integer i = 1; i <= len; ++i) {
            lua_geti(L, 3, i);
            param->push_back(ParamText(L, -1));
            // Drops the element again so that the stack does not grow with the length of the
            // array.
            lua_pop(L, 1);
        }
    } else if (n > 3 || (n == 3 && !lua_isnil(L, 3))) {
        param.emplace();
        for (int i = 3; i <= n; ++i) param->push_back(ParamText(L, i));
    }
    // Replaces key and parameters together: without a list, parameters from an earlier call are
    // cleared.
    self->SetText(res, std::move(param));
    return 0;
}

std::string UITextGetText(const UIText& t) { return t.text(); }
// The assigned string becomes the new key and drops the parameters, while reading gives the
// converted display text, so writing back what was read can change the label.
void UITextSetTextProperty(UIText& t, const std::string& s) { t.SetText(s); }
// Not a pure query: the lookup also sets the label's font for the current language.
std::optional<std::string> UITextLookUp(UIText& t, const std::string& key) { return t.GetText(key); }
// Returns a copy, so changes to the result reach the label only when it is assigned back.
std::optional<std::vector<std::string>> UITextParam(const UIText& t) { return t.param; }
// Only stores the list; the label shows it at its next refresh.
void UITextSetParam(UIText& t, std::optional<std::vector<std::string>> p) { t.param = std::move(p); }

// UIText.SwithLanguageEvent("+", fn) subscribes fn, UIText.SwithLanguageEvent("-", fn) removes it.
void SwithLanguageEventOp(const std::string& op, engine::Delegate<void()> fn) {
    // Removal depends on the delegates comparing equal and takes one subscription per call, so a
    // function added twice must be removed twice.
    if (op == "+") UIText::SwithLanguageEvent.Add(std::move(fn));
    else if (op == "-") UIText::SwithLanguageEvent.Remove(fn);
    else throw engine::HostError("SwithLanguageEvent: the operation must be \"+\" or \"-\"");
}

FontHelp* GetFontHelp() { return UIText::mFontHelp.get(); }
// Passing nil empties the shared reference, and the next text to awake in play mode then loads the
// font set again.
void SetFontHelp(FontHelp* help) { UIText::mFontHelp = help ? engine::Ref<FontHelp>(help) : engine::Ref<FontHelp>(); }

} // namespace

void RegisterTextLuaExports(luabind::State& lua) {
    using T = LanguageConvertToolsUtf8;
    // Scripts get the UTF-8 wrapper under the name of the UTF-16 class.
    lua.Bind<LanguageConvertToolsUtf8>("LanguageConvertTools")
        .Static<&T::ConvertText>("ConvertText")
        .Static<&T::ConvertNormalText>("ConvertNormalText")
        .Static<&T::ConvertHindiToSiddhanta>("ConvertHindiToSiddhanta")
        .Static<&T::ConvertMarathiToKritidev>("ConvertMarathiToKritidev")
        .Static<&T::MarReplaceSymbols>("MarReplaceSymbols")
        .Static<&T::ConvertGujaratiToSaumil>("ConvertGujaratiToSaumil")
        .Static<&T::ReplaceSymbols>("ReplaceSymbols")
        .Static<&T::ConvertBengaliToBijoy>("ConvertBengaliToBijoy")
        .Static<&T::ConvertBengaliText>("ConvertBengaliText")
        .Static<&T::ConvertBengaliText1>("ConvertBengaliText1")
        .Static<&T::ConvertBengaliText2>("ConvertBengaliText2")
        .Static<&T::ConvertBengaliText3>("ConvertBengaliText3")
        .Static<&T::ConvertBengaliText4>("ConvertBengaliText4")
        .Static<&T::FindBijoyCode>("FindBijoyCode")
        .Static<&T::GetChar>("GetChar");

    lua.Bind<FontHelp>("FontHelp")
        .Base<engine::Component>()
        .Property<&FontHelp::AllFont>("AllFont")
        .Method<&FontHelp::GetFontById>("GetFontById")
        .Method<&FontHelp::GetFontByName>("GetFontByName");
    lua.Bind<SpriteHelp>("SpriteHelp")
        .Base<engine::Component>()
        .Property<&SpriteHelp::AllSprite>("AllSprite")
        .Method<&SpriteHelp::GetSpriteById>("GetSpriteById")
        .Method<&SpriteHelp::GetSpriteByName>("GetSpriteByName");

    // SetText is a raw method because it reads its variable arguments from the Lua stack itself.
    // LanguageType and ActiveLanguageSwith are bound as plain variables without the event, so a
    // change made through them shows at a text's next refresh; SetLanguageKey raises the event.
    lua.Bind<UIText>("UIText")
        .Base<engine::ui::Text>()
        .StaticProperty<&UIText::LanguageType>("LanguageType")
        .StaticProperty<&UIText::ActiveLanguageSwith>("ActiveLanguageSwith")
        .StaticProperty<&GetFontHelp, &SetFontHelp>("mFontHelp")
        .Static<&UIText::SetLanguageKey>("SetLanguageKey")
        .Static<&SwithLanguageEventOp>("SwithLanguageEvent")
        .Property<&UIText::defaultKey>("defaultKey")
        .Property<&UITextParam, &UITextSetParam>("param")
        .Property<&UITextGetText, &UITextSetTextProperty>("text")
        .RawMethod<&UITextSetText>("SetText")
        .Method<&UITextLookUp>("GetText")
        .Method<&UIText::ChangedFont>("ChangedFont");

    // Assigning a sprite field does not touch the image; SetImage applies it.
    lua.Bind<UISpriteLanguage>("UISpriteLanguage")
        .Base<engine::Component>()
        .Property<&UISpriteLanguage::English>("English")
        .Property<&UISpriteLanguage::Ben>("Ben")
        .Property<&UISpriteLanguage::Guj>("Guj")
        .Property<&UISpriteLanguage::Hin>("Hin")
        .Property<&UISpriteLanguage::Mar>("Mar")
        .Property<&UISpriteLanguage::Tel>("Tel")
        .Method<&UISpriteLanguage::SetImage>("SetImage");
}
