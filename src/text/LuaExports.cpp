#include "text/LuaExports.h"

#include "luabind/Luabind.h"
#include "text/LanguageConvertToolsUtf8.h"

void RegisterTextLuaExports(luabind::State& lua) {
    using T = LanguageConvertToolsUtf8;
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
}
