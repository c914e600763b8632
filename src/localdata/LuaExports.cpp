/*
 * Binds the local data classes to Lua and adapts the signatures that scripts cannot use directly.
 * Optional script functions become C++ callbacks, SQL values become Lua values, and log bytes
 * become a string. A query from a script passes through the ExecuteReader or ExecuteScalar
 * template here, which wraps the function and calls the member of the same name; the result then
 * comes back through the wrapped callback.
 */
#include "localdata/LuaExports.h"

#include "localdata/ApplicationLog.h"
#include "localdata/GameDataSet.h"
#include "localdata/SQLiteUtils.h"
#include "luabind/Luabind.h"

namespace {
using Zentrik::Game::ApplicationLog;
using Zentrik::Game::GameDataSet;
using Zentrik::Game::SQLDataReader;
using Zentrik::Game::SQLiteUtils;
using Zentrik::Game::SQLReader;
using Zentrik::Game::SQLValue;
using Zentrik::Game::SQLWriter;
using OptionalFunction = std::optional<luabind::LuaFunction>;

// The log file's bytes travel to scripts as a Lua string.
std::string LogBytes(ApplicationLog& log) {
    auto b = log.GetLogBytes();
    // The string is built from a range, not from a C string, so zero bytes inside the log are
    // kept.
    return std::string(b.begin(), b.end());
}

// SQL values reach scripts as nil (NULL), integers, numbers and strings (text and BLOB bytes).
luabind::Any ToLua(const SQLValue& v) {
    // The case numbers are the positions of the alternatives in SQLValue, so a reordering there
    // must be repeated here. NULL is index 0 and falls to the default, an empty Any.
    switch (v.index()) {
    case 1: return luabind::Any(std::get<int64_t>(v));
    case 2: return luabind::Any(std::get<double>(v));
    case 3: return luabind::Any(std::get<std::string>(v));
    case 4: return luabind::Any(std::get<Zentrik::Game::SQLBlob>(v).bytes);
    default: return luabind::Any();
    }
}

Zentrik::Game::DataReaderCallback ReaderFunction(const OptionalFunction& fn) {
    // An omitted function and an explicit nil are treated alike: both give an empty callback, so
    // the query can be run without a handler.
    if (!fn || fn->IsNil()) return {};
    // The lambda holds its own copy of the function object and so does not depend on the lifetime
    // of the optional passed in.
    return [f = *fn](const std::shared_ptr<SQLDataReader>& reader) { f.Call(reader); };
}

Zentrik::Game::ScalarCallback ValueFunction(const OptionalFunction& fn) {
    if (!fn || fn->IsNil()) return {};
    // The value is converted before the call, so the script gets a plain Lua value and never the
    // variant.
    return [f = *fn](const SQLValue& value) { f.Call(ToLua(value)); };
}

// One template serves SQLReader and SQLWriter. It returns the reference the member gives back,
// which lets a script chain further calls on the same object.
template <class C>
C& ExecuteReader(C& c, const std::string& sql, OptionalFunction fn) {
    return c.ExecuteReader(sql, ReaderFunction(fn));
}
template <class C>
C& ExecuteScalar(C& c, const std::string& sql, OptionalFunction fn) {
    return c.ExecuteScalar(sql, ValueFunction(fn));
}
} // namespace

void RegisterLocalDataLua(luabind::State& lua) {
    lua.Bind<GameDataSet>("GameDataSet")
        .Static<&GameDataSet::SaveString>("SaveString")
        .Static<&GameDataSet::SaveFloat>("SaveFloat")
        .Static<&GameDataSet::SaveInt>("SaveInt")
        .Static<&GameDataSet::GetString>("GetString")
        .Static<&GameDataSet::GetFloat>("GetFloat")
        .Static<&GameDataSet::GetInt>("GetInt")
        .Static<&GameDataSet::HasKey>("HasKey")
        .Static<&GameDataSet::Save>("Save")
        .Static<&GameDataSet::CleanUpGameData>("CleanUpGameData");

    // LogBytes is a free function whose first parameter is the object, so it can be bound like a
    // method and stand in for the member that returns raw bytes.
    lua.Bind<ApplicationLog>("ApplicationLog")
        .Base<engine::Component>()
        .StaticProperty<&ApplicationLog::Instance>("Instance")
        .Static<&ApplicationLog::LogFilePath>("LogFilePath")
        .Method<&LogBytes>("GetLogBytes")
        .Method<&ApplicationLog::CleanUpData>("CleanUpData");

    // GetValue goes through a lambda because its SQLValue has to pass ToLua first; the other reads
    // return types that are bound as they are.
    lua.Bind<SQLDataReader>("SQLDataReader")
        .Method<&SQLDataReader::Read>("Read")
        .Method<&SQLDataReader::GetName>("GetName")
        .Method<&SQLDataReader::GetOrdinal>("GetOrdinal")
        .Method<&SQLDataReader::GetBoolean>("GetBoolean")
        .Method<&SQLDataReader::GetInt16>("GetInt16")
        .Method<&SQLDataReader::GetInt32>("GetInt32")
        .Method<&SQLDataReader::GetInt64>("GetInt64")
        .Method<&SQLDataReader::GetFloat>("GetFloat")
        .Method<&SQLDataReader::GetDouble>("GetDouble")
        .Method<&SQLDataReader::GetString>("GetString")
        .Method<[](SQLDataReader& r, int i) { return ToLua(r.GetValue(i)); }>("GetValue");

    lua.Bind<SQLReader>("SQLReader")
        .ReadOnly<&SQLReader::DBName>("DBName")
        .ReadOnly<&SQLReader::IsEnable>("IsEnable")
        .Method<&ExecuteReader<SQLReader>>("ExecuteReader")
        .Method<&ExecuteScalar<SQLReader>>("ExecuteScalar");

    lua.Bind<SQLWriter>("SQLWriter")
        .ReadOnly<&SQLWriter::DBName>("DBName")
        .ReadOnly<&SQLWriter::IsEnable>("IsEnable")
        .Method<&SQLWriter::BeginTransaction>("BeginTransaction")
        .Method<&SQLWriter::ExecuteNonQuery>("ExecuteNonQuery")
        .Method<&ExecuteReader<SQLWriter>>("ExecuteReader")
        .Method<&ExecuteScalar<SQLWriter>>("ExecuteScalar")
        .Method<&SQLWriter::Commit>("Commit")
        .Method<&SQLWriter::RollBack>("RollBack");

    // An absent name is passed on as an empty string. ReleaseDB is registered twice under one
    // name, once without parameters and once with an optional name, and each form calls its own
    // C++ overload.
    lua.Bind<SQLiteUtils>("SQLiteUtils")
        .Static<[](std::optional<std::string> name) { return SQLiteUtils::GetReader(name.value_or("")); }>("GetReader")
        .Static<[](std::optional<std::string> name) { return SQLiteUtils::GetWriter(name.value_or("")); }>("GetWriter")
        .Static<[](std::shared_ptr<SQLReader> reader) { SQLiteUtils::ReleaseReader(reader); }>("ReleaseReader")
        .Static<[] { SQLiteUtils::ReleaseDB(); }>("ReleaseDB")
        .Static<[](std::optional<std::string> name) { SQLiteUtils::ReleaseDB(name.value_or("")); }>("ReleaseDB");
}
