#pragma once
#include <map>
#include <optional>
#include <string>

#include "core/InstanceManager.h"
#include "luabind/Luabind.h"

// Live typed views over the scripts' configuration tables: reading a member reads the table field
// of the same name at that moment, writing one writes it.
class LuaTableView {
public:
    LuaTableView() = default;
    explicit LuaTableView(luabind::LuaTable t) : table_(std::move(t)) {}
    const luabind::LuaTable& Table() const { return table_; }

protected:
    int Int(const char* field) const { return table_.Get<std::optional<int>>(field).value_or(0); }
    std::string Str(const char* field) const { return table_.Get<std::optional<std::string>>(field).value_or(""); }
    template <class V>
    void Put(const char* field, const V& v) const { table_.Set(field, v); }

private:
    luabind::LuaTable table_;
};

#define LUA_VIEW_INT(Name) \
    int Name() const { return Int(#Name); } \
    void Set##Name(int v) { Put(#Name, v); }
#define LUA_VIEW_STR(Name) \
    std::string Name() const { return Str(#Name); } \
    void Set##Name(std::string v) { Put(#Name, v); }

// One panel kind, keyed by its panel id.
class MainUIConfig : public LuaTableView {
public:
    using LuaTableView::LuaTableView;
    LUA_VIEW_INT(ID)
    LUA_VIEW_STR(Descript)
    LUA_VIEW_INT(RootLayer)
    LUA_VIEW_INT(ShowAnimType)
    LUA_VIEW_INT(HideAnimType)
    LUA_VIEW_INT(AttachUIFrame)
    LUA_VIEW_STR(Path)
};

// One panel animation kind.
class UIAnimTypeConfig : public LuaTableView {
public:
    using LuaTableView::LuaTableView;
    LUA_VIEW_INT(ID)
    LUA_VIEW_STR(Descript)
    LUA_VIEW_STR(LuaFilePath)
};

// One scene.
class ScenesConfig : public LuaTableView {
public:
    using LuaTableView::LuaTableView;
    LUA_VIEW_INT(ID)
    LUA_VIEW_STR(Descript)
    LUA_VIEW_STR(ScenesName)
    LUA_VIEW_INT(Type)
    LUA_VIEW_STR(ScenesPath)
};

// Common settings (fonts).
class CommonConfig : public LuaTableView {
public:
    using LuaTableView::LuaTableView;
    LUA_VIEW_INT(ID)
    LUA_VIEW_STR(FontPath)
    LUA_VIEW_STR(EnglishFont)
    LUA_VIEW_STR(BenFont)
    LUA_VIEW_STR(GujFont)
    LUA_VIEW_STR(HinFont)
    LUA_VIEW_STR(MarFont)
    LUA_VIEW_STR(TelFont)
};

// One text in every language.
class LanguageConfig : public LuaTableView {
public:
    using LuaTableView::LuaTableView;
    LUA_VIEW_INT(ID)
    LUA_VIEW_STR(Key)
    LUA_VIEW_STR(English)
    LUA_VIEW_STR(Ben)
    LUA_VIEW_STR(Guj)
    LUA_VIEW_STR(Hin)
    LUA_VIEW_STR(Mar)
    LUA_VIEW_STR(Tel)
    LUA_VIEW_STR(Ara)
    LUA_VIEW_STR(Por)
    LUA_VIEW_STR(Por_Br)
    LUA_VIEW_STR(Spa)
    LUA_VIEW_STR(Tur)
    LUA_VIEW_STR(Ind)
    LUA_VIEW_STR(Mal)
    LUA_VIEW_STR(Fra)
    LUA_VIEW_STR(Ch_Sim)
    LUA_VIEW_STR(Ch_Tra)
};

// Command ids for scripts.
class SendCmdConfig : public LuaTableView {
public:
    using LuaTableView::LuaTableView;
    LUA_VIEW_INT(ID)
    LUA_VIEW_INT(send_cmd)
    LUA_VIEW_INT(recv_cmd)
};

#undef LUA_VIEW_INT
#undef LUA_VIEW_STR

// Loads each configuration table on its first read and keeps the map for the rest of the run.
// A load that fails leaves its map as far as it got; later reads return it and never retry.
class ConfigManager : public Zentrik::Game::BaseMonoInstance<ConfigManager> {
public:
    static constexpr const char* kClassName = "ConfigManager";
    using LanguageMap = std::map<std::string, std::map<std::string, std::string>>;

    // AssetResParentPath of the resource record.
    static std::string ConfigParentPath();

    const std::map<int, MainUIConfig>& MainUIConfigDic();
    const std::map<int, UIAnimTypeConfig>& UIAnimTypeConfigDic();
    const std::map<int, ScenesConfig>& ScenesConfigDic();
    const std::map<int, CommonConfig>& CommonConfigDic();
    const LanguageMap& LanguageConfigDic();
    void CleanUpData() override {}

private:
    template <class V>
    const std::map<int, V>& LoadIdMap(std::optional<std::map<int, V>>& field, const char* tail);

    std::optional<std::map<int, MainUIConfig>> mainUIConfigDic;
    std::optional<std::map<int, UIAnimTypeConfig>> uiAnimTypeConfigDic;
    std::optional<std::map<int, ScenesConfig>> scenesConfigDic;
    std::optional<std::map<std::string, LanguageConfig>> languageConfigDic;  // never filled
    std::optional<LanguageMap> mlanguageConfigDic;
    std::optional<std::map<int, CommonConfig>> commonConfigDic;
};
