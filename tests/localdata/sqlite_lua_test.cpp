/*
 * Drives the SQLite wrapper from Lua scripts against real database files in a temporary folder.
 * The fixture clears the wrapper's shared state, empties the log history and registers the
 * bindings; a script then asks SQLiteUtils for a reader or writer, runs SQL on it and receives
 * results in callbacks. The script asserts what Lua can see, such as value types and object
 * identity, and the C++ lines after it check what is left in the log and on disk.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>

#include "engine/Application.h"
#include "engine/LuaExports.h"
#include "engine/Log.h"
#include "localdata/LuaExports.h"
#include "localdata/SQLiteUtils.h"
#include "luabind/EngineMath.h"
#include "luabind/Luabind.h"

using engine::Application;
namespace fs = std::filesystem;

namespace {

class SQLiteLua : public ::testing::Test {
protected:
    void SetUp() override {
        Application::ResetSettings();
        root = fs::temp_directory_path() / ("lobby_sqlite_lua_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        Application::persistentDataPath = root.string();
        // Connection texts are kept per name once computed, so without this a database used by an
        // earlier test could still point to another folder.
        Zentrik::Game::SQLiteUtils::Reset();
        // The warnings are checked after the script has ended, so the history must hold them until
        // then; clearing it keeps out messages from other tests.
        engine::Log::SetHistoryCapacity(256);
        engine::Log::ClearHistory();
        luabind::RegisterEngineMath(lua);
        engine::RegisterEngineLua(lua);
        RegisterLocalDataLua(lua);
    }
    void TearDown() override {
        // Pooled connections are dropped before their files are deleted.
        Zentrik::Game::SQLiteUtils::Reset();
        Application::ResetSettings();
        fs::remove_all(root);
    }
    fs::path root;
    // Destroyed after TearDown, so database objects that Lua has not collected yet can outlive
    // Reset and the folder.
    luabind::State lua;
};

} // namespace

TEST_F(SQLiteLua, ScriptsWriteAndReadThroughCallbacks) {
    // While the transaction is open GetWriter gives nil, and after Commit the same object again.
    // GetInt32 hands 42 to Lua as a float, GetValue as an integer. NULL becomes nil and the blob
    // x'0001' a two-byte string. value starts as "unset", so nil after the Nobody query proves
    // that the function ran without a row.
    lua.DoString(R"lua(
        local w = SQLiteUtils.GetWriter("game.db")
        assert(w.DBName == "game.db" and w.IsEnable)
        w:ExecuteNonQuery("CREATE TABLE player(id INTEGER PRIMARY KEY, name TEXT, coins INTEGER, score REAL, pic BLOB)")
        w:BeginTransaction()
         :ExecuteNonQuery("INSERT INTO player(name, coins, score, pic) VALUES ('Asha', 42, 1.5, x'0001')")
         :ExecuteNonQuery("INSERT INTO player(name, coins, score) VALUES ('Ravi', 7, NULL)")
        assert(SQLiteUtils.GetWriter("game.db") == nil)
        assert(not w.IsEnable)
        w:Commit()
        assert(rawequal(SQLiteUtils.GetWriter("game.db"), w))

        local r = SQLiteUtils.GetReader("game.db")
        local rows = {}
        local ret = r:ExecuteReader("SELECT name, coins, score, pic FROM player ORDER BY id", function(dr)
            assert(not r.IsEnable)
            while dr:Read() do
                rows[#rows + 1] = { dr:GetString(0), dr:GetInt32(dr:GetOrdinal("coins")), dr:GetValue(1),
                                    dr:GetValue(2), dr:GetValue(3), dr:GetName(2) }
            end
        end)
        assert(rawequal(ret, r))
        assert(#rows == 2)
        assert(rows[1][1] == "Asha" and rows[1][2] == 42 and math.type(rows[1][2]) == "float")
        assert(rows[1][3] == 42 and math.type(rows[1][3]) == "integer")
        assert(rows[1][4] == 1.5 and rows[1][5] == "\0\1" and rows[1][6] == "score")
        assert(rows[2][1] == "Ravi" and rows[2][4] == nil and rows[2][5] == nil)

        local value = "unset"
        SQLiteUtils.GetReader("game.db"):ExecuteScalar("SELECT coins FROM player WHERE name = 'Nobody'", function(v) value = v end)
        assert(value == nil)
        SQLiteUtils.GetReader("game.db"):ExecuteScalar("SELECT COUNT(*) FROM player", function(v) value = v end)
        assert(value == 2 and math.type(value) == "integer")

        -- Typed reads of a value that is not of their type: defaults.
        SQLiteUtils.GetReader("game.db"):ExecuteReader("SELECT name, score FROM player WHERE name = 'Ravi'", function(dr)
            assert(dr:Read())
            assert(dr:GetInt64(0) == 0 and dr:GetBoolean(0) == false and dr:GetString(1) == nil and dr:GetDouble(1) == 0)
        end)

        -- Without a function: a warning, and the object comes back for chaining.
        assert(rawequal(r:ExecuteScalar("SELECT 1"), r))
        SQLiteUtils.ReleaseDB("game.db")
        SQLiteUtils.ReleaseDB(nil)
        SQLiteUtils.ReleaseDB()
        assert(SQLiteUtils.GetReader(nil) == nil and SQLiteUtils.GetReader("") == nil and SQLiteUtils.GetWriter("") == nil)
        SQLiteUtils.ReleaseReader(nil)
    )lua");
    EXPECT_TRUE(engine::Log::HistoryContains("请提供读取回调function(value)"));
    // Left by GetInt64(0) on the text 'Ravi': the typed read gives 0 and logs the failure instead
    // of raising an error.
    EXPECT_TRUE(engine::Log::HistoryContains("SQLDataReader.GetInt64(0)"));
    EXPECT_TRUE(fs::exists(root / "ZentrikFiles/File/game.db"));
}

TEST_F(SQLiteLua, ErrorsReachScriptsAndLeaveNoTransactionOpen) {
    // The first INSERT is rolled back when the callback raises its error, so the count is 0. The
    // writer is then free, and the last INSERT commits alone, which makes the count 1. The
    // expected errors are caught by pcall, so the script goes on to the next check.
    lua.DoString(R"lua(
        local w = SQLiteUtils.GetWriter("err.db")
        w:ExecuteNonQuery("CREATE TABLE t(x)")

        -- A Lua error inside the result function, in the middle of a transaction.
        w:BeginTransaction():ExecuteNonQuery("INSERT INTO t VALUES (1)")
        local kept
        local ok, err = pcall(function()
            w:ExecuteReader("SELECT x FROM t", function(dr)
                kept = dr
                dr:Read()
                error("script bug")
            end)
        end)
        assert(not ok and tostring(err):find("script bug", 1, true), tostring(err))
        assert(w.IsEnable)
        assert(rawequal(SQLiteUtils.GetWriter("err.db"), w))
        local n
        SQLiteUtils.GetReader("err.db"):ExecuteScalar("SELECT COUNT(*) FROM t", function(v) n = v end)
        assert(n == 0, "the failed transaction was rolled back")

        -- The data reader does not outlive its function.
        local okRead, readErr = pcall(function() return kept:Read() end)
        assert(not okRead and tostring(readErr):find("closed", 1, true), tostring(readErr))

        -- SQL errors come to the script as errors.
        local okSql, sqlErr = pcall(function() SQLiteUtils.GetReader("err.db"):ExecuteReader("SELECT nope FROM t", function() end) end)
        assert(not okSql and tostring(sqlErr):find("no such column", 1, true), tostring(sqlErr))

        -- A name that would leave the database folder is refused.
        local okName, nameErr = pcall(SQLiteUtils.GetWriter, "../escape.db")
        assert(not okName and tostring(nameErr):find("plain relative", 1, true), tostring(nameErr))

        -- The writer is free again: a new transaction commits.
        w:BeginTransaction():ExecuteNonQuery("INSERT INTO t VALUES (2)"):Commit()
        SQLiteUtils.GetReader("err.db"):ExecuteScalar("SELECT COUNT(*) FROM t", function(v) n = v end)
        assert(n == 1)
    )lua");
    EXPECT_TRUE(engine::Log::HistoryContains("rolled back after an error"));
    // From ZentrikFiles/File the name ../escape.db would resolve to this path.
    EXPECT_FALSE(fs::exists(root / "ZentrikFiles/escape.db"));
    // No lock is left on the file: another connection takes the exclusive lock at once.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((root / "ZentrikFiles/File/err.db").string().c_str(), &db), SQLITE_OK);
    // This connection has no busy timeout, so a write transaction left open by the script would
    // give SQLITE_BUSY here at once, not a wait. COMMIT gives the lock back straight away.
    EXPECT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE; COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}
