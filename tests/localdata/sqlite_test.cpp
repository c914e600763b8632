#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "engine/Application.h"
#include "engine/HostError.h"
#include "engine/Log.h"
#include "localdata/SQLiteUtils.h"

using namespace Zentrik::Game;
using engine::Application;
using engine::RuntimePlatform;
namespace fs = std::filesystem;

namespace {

int WarningCount(std::string_view fragment) {
    int n = 0;
    for (auto& e : engine::Log::History())
        if (e.level == engine::LogLevel::Warning && e.message.find(fragment) != std::string::npos) ++n;
    return n;
}

class SQLite : public ::testing::Test {
protected:
    void SetUp() override {
        Application::ResetSettings();
        root = fs::temp_directory_path() / ("lobby_sqlite_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        Application::persistentDataPath = root.string();
        SQLiteUtils::Reset();
        engine::Log::SetHistoryCapacity(256);
        engine::Log::ClearHistory();
    }
    void TearDown() override {
        SQLiteUtils::Reset();
        Application::ResetSettings();
        fs::remove_all(root);
    }
    std::string DbFile(const std::string& name) { return (root / "ZentrikFiles/File" / name).string(); }

    // Writes through a connection of its own, as another part of the app would.
    int RawExec(const std::string& name, const std::string& sql) {
        sqlite3* db = nullptr;
        sqlite3_open(DbFile(name).c_str(), &db);
        int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return rc;
    }
    int64_t Count(const std::string& name, const std::string& table) {
        int64_t n = -1;
        SQLiteUtils::GetReader(name)->ExecuteScalar("SELECT COUNT(*) FROM " + table,
                                                    [&](const SQLValue& v) { n = std::get<int64_t>(v); });
        return n;
    }
    fs::path root;
};

} // namespace

TEST_F(SQLite, ConnectionTextPerPlatform) {
    struct Case {
        RuntimePlatform platform;
        std::string expected;  // "$D" stands for the data folder
        bool folderMade;
    };
    const Case cases[] = {
        {RuntimePlatform::LinuxPlayer, "data source=$D/ZentrikFiles/File/game.db", true},
        {RuntimePlatform::Android, "URI=file:$D/private/game.db", true},
        {RuntimePlatform::IPhonePlayer, "data source=$D/private/game.db", false},
        {RuntimePlatform::WindowsPlayer, "", false},
    };
    for (const auto& c : cases) {
        SQLiteUtils::Reset();
        Application::platform = c.platform;
        std::string data = c.platform == RuntimePlatform::LinuxPlayer ? root.string() : (root / "private").string();
        fs::remove_all(root / "private");
        Application::persistentDataPath = data;
        std::string expected = c.expected;
        if (auto at = expected.find("$D/"); at != std::string::npos)
            expected.replace(at, 3, root.string() + "/");
        EXPECT_EQ(SQLiteUtils::ConnectionText("game.db"), expected) << engine::PlatformName(c.platform);
        if (c.platform != RuntimePlatform::LinuxPlayer) {
            EXPECT_EQ(fs::is_directory(root / "private"), c.folderMade) << engine::PlatformName(c.platform);
        }
    }
    // The text is computed once per name: a later change of folder does not move the database.
    Application::platform = RuntimePlatform::LinuxPlayer;
    SQLiteUtils::Reset();
    Application::persistentDataPath = root.string();
    std::string first = SQLiteUtils::ConnectionText("a.db");
    Application::persistentDataPath = (root / "other").string();
    EXPECT_EQ(SQLiteUtils::ConnectionText("a.db"), first);
}

TEST_F(SQLite, EditorKeepsDatabasesUnderTheWorkingDirectory) {
    auto cwd = fs::current_path();
    fs::current_path(root);
    Application::platform = RuntimePlatform::WindowsEditor;
    EXPECT_EQ(SQLiteUtils::ConnectionText("e.db"), "data source=Assets/ZentrikFiles/File/e.db");
    SQLiteUtils::GetWriter("e.db")->ExecuteNonQuery("CREATE TABLE t(x)");
    EXPECT_TRUE(fs::exists(root / "Assets/ZentrikFiles/File/e.db"));
    SQLiteUtils::Reset();
    fs::current_path(cwd);
}

TEST_F(SQLite, PlatformWithoutFolderFailsToOpen) {
    Application::platform = RuntimePlatform::WindowsPlayer;
    auto reader = SQLiteUtils::GetReader("x.db");
    ASSERT_TRUE(reader);
    EXPECT_THROW(reader->ExecuteScalar("SELECT 1", [](const SQLValue&) {}), engine::HostError);
    EXPECT_TRUE(reader->IsEnable());
}

TEST_F(SQLite, NamesThatLeaveTheFolderAreRefused) {
    for (std::string bad : {"../x.db", "/tmp/x.db", "a/../../x.db", "a\\x.db", ".", "..", "a//b.db", "./x.db"}) {
        EXPECT_THROW(SQLiteUtils::GetReader(bad), engine::HostError) << bad;
        EXPECT_THROW(SQLiteUtils::GetWriter(bad), engine::HostError) << bad;
        EXPECT_THROW(SQLiteUtils::ConnectionText(bad), engine::HostError) << bad;
    }
    EXPECT_EQ(SQLiteUtils::GetReader(""), nullptr);
    EXPECT_EQ(SQLiteUtils::GetWriter(""), nullptr);
    SQLiteUtils::ReleaseDB("");  // does nothing
    EXPECT_FALSE(fs::exists(root.parent_path() / "x.db"));
}

TEST_F(SQLite, ReadersArePooledLastReleasedFirst) {
    auto a = SQLiteUtils::GetReader("p.db");
    auto b = SQLiteUtils::GetReader("p.db");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_TRUE(a->IsEnable());
    SQLiteUtils::ReleaseReader(a);
    SQLiteUtils::ReleaseReader(b);
    SQLiteUtils::ReleaseReader(b);  // a second release does not put it on the stack twice
    EXPECT_EQ(SQLiteUtils::GetReader("p.db"), b);
    EXPECT_EQ(SQLiteUtils::GetReader("p.db"), a);
    EXPECT_NE(SQLiteUtils::GetReader("p.db"), a);

    // Each statement puts its reader back: a reader used twice in a row is still on the stack once.
    auto c = SQLiteUtils::GetReader("p.db");
    c->ExecuteScalar("SELECT 1", [](const SQLValue&) {}).ExecuteScalar("SELECT 2", [](const SQLValue&) {});
    EXPECT_EQ(SQLiteUtils::GetReader("p.db"), c);
    EXPECT_NE(SQLiteUtils::GetReader("p.db"), c);

    // A reader used again while it is on its stack leaves the stack for the length of its statement.
    SQLiteUtils::ReleaseReader(c);
    c->ExecuteReader("SELECT 1", [&](const std::shared_ptr<SQLDataReader>&) {
        auto other = SQLiteUtils::GetReader("p.db");
        EXPECT_NE(other, c);
        bool ran = false;
        other->ExecuteScalar("SELECT 2", [&](const SQLValue&) { ran = true; });
        EXPECT_TRUE(ran);
    });
    EXPECT_EQ(SQLiteUtils::GetReader("p.db"), c);

    // After ReleaseDB a released reader goes nowhere until the database has a stack again.
    SQLiteUtils::ReleaseDB("p.db");
    SQLiteUtils::ReleaseReader(c);
    EXPECT_NE(SQLiteUtils::GetReader("p.db"), c);
}

TEST_F(SQLite, WriterStatementsTransactionsAndReaders) {
    auto w = SQLiteUtils::GetWriter("w.db");
    ASSERT_TRUE(w);
    // Outside a transaction each statement opens and closes; several statements in one text run.
    w->ExecuteNonQuery("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT); INSERT INTO t(name) VALUES ('a');")
        .ExecuteNonQuery("INSERT INTO t(name) VALUES ('b')");
    EXPECT_TRUE(w->IsEnable());
    EXPECT_TRUE(fs::exists(DbFile("w.db")));
    EXPECT_EQ(Count("w.db", "t"), 2);

    w->BeginTransaction().ExecuteNonQuery("INSERT INTO t(name) VALUES ('c')");
    EXPECT_FALSE(w->IsEnable());
    EXPECT_EQ(SQLiteUtils::GetWriter("w.db"), nullptr);
    w->BeginTransaction();  // already in one
    EXPECT_EQ(WarningCount("数据库连接已经被使用"), 1);
    int64_t inside = 0;
    w->ExecuteScalar("SELECT COUNT(*) FROM t", [&](const SQLValue& v) { inside = std::get<int64_t>(v); });
    EXPECT_EQ(inside, 3);
    w->Commit();
    EXPECT_EQ(SQLiteUtils::GetWriter("w.db"), w);
    EXPECT_EQ(Count("w.db", "t"), 3);

    w->BeginTransaction().ExecuteNonQuery("DELETE FROM t").RollBack();
    EXPECT_EQ(Count("w.db", "t"), 3);
    EXPECT_TRUE(w->IsEnable());

    // Commit and RollBack without a transaction change nothing.
    w->Commit().RollBack();
    EXPECT_TRUE(w->IsEnable());
    EXPECT_EQ(Count("w.db", "t"), 3);

    std::vector<std::string> names;
    w->ExecuteReader("SELECT name FROM t ORDER BY id", [&](const std::shared_ptr<SQLDataReader>& r) {
        while (r->Read()) names.push_back(*r->GetString(0));
    });
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(w->IsEnable());
}

TEST_F(SQLite, NestedQueryInsideAReaderGetsAnotherReader) {
    SQLiteUtils::GetWriter("n.db")->ExecuteNonQuery("CREATE TABLE t(x); INSERT INTO t VALUES (1), (2)");
    auto outer = SQLiteUtils::GetReader("n.db");
    std::vector<int64_t> seen;
    std::shared_ptr<SQLReader> inner;
    outer->ExecuteReader("SELECT x FROM t ORDER BY x", [&](const std::shared_ptr<SQLDataReader>& r) {
        EXPECT_FALSE(outer->IsEnable());
        SQLiteUtils::ReleaseReader(outer);  // still running: it goes back when its statement ends
        while (r->Read()) {
            inner = SQLiteUtils::GetReader("n.db");
            EXPECT_NE(inner, outer);
            inner->ExecuteScalar("SELECT x * 10 FROM t WHERE x = " + std::to_string(int64_t(r->GetInt64(0))),
                                 [&](const SQLValue& v) { seen.push_back(std::get<int64_t>(v)); });
        }
    });
    EXPECT_EQ(seen, (std::vector<int64_t>{10, 20}));
    // Both are back: the outer reader was released last.
    EXPECT_EQ(SQLiteUtils::GetReader("n.db"), outer);
    EXPECT_EQ(SQLiteUtils::GetReader("n.db"), inner);
}

TEST_F(SQLite, ScalarRunsAfterTheReaderIsBackAndGivesNoneWithoutRow) {
    SQLiteUtils::GetWriter("s.db")->ExecuteNonQuery("CREATE TABLE t(x)");
    auto reader = SQLiteUtils::GetReader("s.db");
    bool called = false;
    reader->ExecuteScalar("SELECT x FROM t", [&](const SQLValue& v) {
        called = true;
        EXPECT_TRUE(std::holds_alternative<std::monostate>(v));
        EXPECT_TRUE(reader->IsEnable());
        EXPECT_EQ(SQLiteUtils::GetReader("s.db"), reader);  // already on its stack
    });
    EXPECT_TRUE(called);
    // A statement without a result still hands over a reader with no rows; an empty text too.
    for (const char* sql : {"INSERT INTO t VALUES (1)", "  -- nothing\n", ""}) {
        bool got = false;
        SQLiteUtils::GetReader("s.db")->ExecuteReader(sql, [&](const std::shared_ptr<SQLDataReader>& r) {
            got = true;
            EXPECT_FALSE(r->Read());
        });
        EXPECT_TRUE(got) << sql;
    }
    EXPECT_EQ(Count("s.db", "t"), 1);
}

TEST_F(SQLite, MissingFunctionsAndBusyConnectionsWarn) {
    auto w = SQLiteUtils::GetWriter("m.db");
    w->ExecuteNonQuery("CREATE TABLE t(x)");
    auto r = SQLiteUtils::GetReader("m.db");
    r->ExecuteReader("SELECT 1", nullptr).ExecuteScalar("SELECT 1", nullptr);
    w->ExecuteReader("SELECT 1", nullptr).ExecuteScalar("SELECT 1", nullptr);
    EXPECT_EQ(WarningCount("请提供读取回调function(dataReader)"), 2);
    EXPECT_EQ(WarningCount("请提供读取回调function(value)"), 2);

    // Inside a running statement the same object is busy outside a transaction.
    w->ExecuteReader("SELECT 1", [&](const std::shared_ptr<SQLDataReader>&) {
        w->ExecuteNonQuery("INSERT INTO t VALUES (1)");
        w->BeginTransaction();
        EXPECT_EQ(SQLiteUtils::GetWriter("m.db"), nullptr);
    });
    r->ExecuteReader("SELECT 1", [&](const std::shared_ptr<SQLDataReader>&) {
        r->ExecuteScalar("SELECT 1", [](const SQLValue&) { ADD_FAILURE(); });
    });
    EXPECT_EQ(WarningCount("数据库连接已经被使用"), 3);
    EXPECT_EQ(Count("m.db", "t"), 0);
    EXPECT_TRUE(w->IsEnable());
    EXPECT_TRUE(r->IsEnable());

    // Inside a transaction the writer runs statements from inside its own result function,
    // but does not end the transaction under a running statement.
    w->BeginTransaction().ExecuteReader("SELECT 1", [&](const std::shared_ptr<SQLDataReader>&) {
        w->ExecuteNonQuery("INSERT INTO t VALUES (2)");
        w->Commit();
    });
    EXPECT_EQ(WarningCount("数据库连接已经被使用"), 4);
    EXPECT_TRUE(w->HasTransaction());
    w->Commit();
    EXPECT_EQ(Count("m.db", "t"), 1);
}

TEST_F(SQLite, TypedReadsGiveDefaultsOnFailure) {
    auto w = SQLiteUtils::GetWriter("v.db");
    w->ExecuteNonQuery(
        "CREATE TABLE v(i, r, t, n, b, big, wide, txt);"
        "INSERT INTO v VALUES (7, 2.5, 'hello', NULL, x'00ff', 9007199254740993, 70000, '12');");
    struct Expect {
        int col;
        double int16, int32, int64, flt, dbl;
        bool boolean;
        std::optional<std::string> text;
        int warnings;  // of the seven typed reads (GetString is read twice below)
    };
    const Expect cases[] = {
        {0, 7, 7, 7, 7, 7, true, "7", 0},
        {1, 0, 0, 0, 2.5, 2.5, true, "2.5", 3},            // a fraction is no integer
        {2, 0, 0, 0, 0, 0, false, "hello", 6},              // text that is no number
        {3, 0, 0, 0, 0, 0, false, std::nullopt, 7},         // NULL fails every typed read
        {4, 0, 0, 0, 0, 0, false, std::nullopt, 7},         // a BLOB too
        {5, 0, 0, 9007199254740992.0, 9007199254740992.0, 9007199254740992.0, true, "9007199254740993", 2},
        {6, 0, 70000, 70000, 70000, 70000, true, "70000", 1},  // beyond Int16
        {7, 12, 12, 12, 12, 12, true, "12", 0},             // numeric text
    };
    w->ExecuteReader("SELECT * FROM v", [&](const std::shared_ptr<SQLDataReader>& r) {
        ASSERT_TRUE(r->Read());
        for (const auto& c : cases) {
            engine::Log::ClearHistory();
            EXPECT_EQ(r->GetInt16(c.col), c.int16) << c.col;
            EXPECT_EQ(r->GetInt32(c.col), c.int32) << c.col;
            EXPECT_EQ(r->GetInt64(c.col), c.int64) << c.col;
            EXPECT_EQ(r->GetFloat(c.col), c.flt) << c.col;
            EXPECT_EQ(r->GetDouble(c.col), c.dbl) << c.col;
            EXPECT_EQ(r->GetBoolean(c.col), c.boolean) << c.col;
            EXPECT_EQ(r->GetString(c.col), c.text) << c.col;
            EXPECT_EQ(r->GetString(c.col).has_value(), c.text.has_value()) << c.col;
            EXPECT_EQ(WarningCount("SQLDataReader.Get"), c.warnings + (c.text ? 0 : 1)) << c.col;
        }
        // GetValue keeps the stored type; the 64-bit integer stays exact there.
        EXPECT_EQ(r->GetValue(5), SQLValue(int64_t(9007199254740993)));
        EXPECT_EQ(r->GetValue(4), SQLValue(SQLBlob{std::string("\0\xff", 2)}));
        EXPECT_TRUE(std::holds_alternative<std::monostate>(r->GetValue(3)));
        // Reads that let their errors through.
        EXPECT_EQ(r->GetName(2), "t");
        EXPECT_EQ(r->GetOrdinal("TXT"), 7);
        EXPECT_THROW(r->GetOrdinal("nope"), engine::HostError);
        EXPECT_THROW(r->GetName(8), engine::HostError);
        EXPECT_THROW(r->GetValue(-1), engine::HostError);
        engine::Log::ClearHistory();
        EXPECT_EQ(r->GetInt32(99), 0);  // a missing column is a failure of the typed read
        EXPECT_EQ(WarningCount("out of range"), 1);
        EXPECT_FALSE(r->Read());
        EXPECT_THROW(r->GetValue(0), engine::HostError);  // no current row
    });
}

TEST_F(SQLite, DataReaderIsValidOnlyDuringItsFunction) {
    SQLiteUtils::GetWriter("d.db")->ExecuteNonQuery("CREATE TABLE t(x); INSERT INTO t VALUES (1)");
    std::shared_ptr<SQLDataReader> kept;
    SQLiteUtils::GetReader("d.db")->ExecuteReader("SELECT x FROM t", [&](const std::shared_ptr<SQLDataReader>& r) {
        kept = r;
        EXPECT_EQ(r->GetName(0), "x");  // column names are there before the first Read
    });
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->IsClosed());
    EXPECT_THROW(kept->Read(), engine::HostError);
    EXPECT_EQ(kept->GetInt32(0), 0);
}

TEST_F(SQLite, SqlErrorsReachTheCallerAndLeaveNothingOpen) {
    auto w = SQLiteUtils::GetWriter("e.db");
    w->ExecuteNonQuery("CREATE TABLE t(x UNIQUE); INSERT INTO t VALUES (1)");
    auto r = SQLiteUtils::GetReader("e.db");
    try {
        r->ExecuteReader("SELEC x FROM t", [](const std::shared_ptr<SQLDataReader>&) { ADD_FAILURE(); });
        FAIL();
    } catch (const engine::HostError& e) {
        EXPECT_NE(std::string(e.what()).find("syntax error"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(r->IsEnable());
    EXPECT_EQ(SQLiteUtils::GetReader("e.db"), r);  // back in the pool, usable
    EXPECT_THROW(w->ExecuteNonQuery("INSERT INTO t VALUES (1)"), engine::HostError);
    EXPECT_TRUE(w->IsEnable());
    EXPECT_EQ(SQLiteUtils::GetWriter("e.db"), w);
    // An error in a later statement of a text: the earlier ones have run (no transaction).
    EXPECT_THROW(w->ExecuteNonQuery("INSERT INTO t VALUES (2); INSERT INTO t VALUES (1)"), engine::HostError);
    EXPECT_EQ(Count("e.db", "t"), 2);
    EXPECT_EQ(RawExec("e.db", "INSERT INTO t VALUES (3)"), SQLITE_OK);  // nothing holds a lock
}

TEST_F(SQLite, ErrorInsideResultFunctionRollsBackAndUnlocks) {
    auto w = SQLiteUtils::GetWriter("x.db");
    w->ExecuteNonQuery("CREATE TABLE t(x)");
    // In a transaction: the error goes on to the caller, the transaction is rolled back.
    w->BeginTransaction().ExecuteNonQuery("INSERT INTO t VALUES (1)");
    EXPECT_THROW(w->ExecuteReader("SELECT x FROM t",
                                  [](const std::shared_ptr<SQLDataReader>& r) {
                                      r->Read();
                                      throw std::runtime_error("script failed");
                                  }),
                 std::runtime_error);
    EXPECT_FALSE(w->HasTransaction());
    EXPECT_TRUE(w->IsEnable());
    EXPECT_EQ(SQLiteUtils::GetWriter("x.db"), w);
    EXPECT_EQ(WarningCount("rolled back after an error: script failed"), 1);
    EXPECT_EQ(RawExec("x.db", "BEGIN IMMEDIATE; INSERT INTO t VALUES (9); COMMIT"), SQLITE_OK);
    EXPECT_EQ(Count("x.db", "t"), 1);  // the row of the failed transaction is gone, the other one is there

    // A reader whose function fails in the middle of its rows releases its read lock.
    auto r = SQLiteUtils::GetReader("x.db");
    EXPECT_THROW(r->ExecuteReader("SELECT x FROM t",
                                  [](const std::shared_ptr<SQLDataReader>& d) {
                                      d->Read();
                                      throw std::runtime_error("boom");
                                  }),
                 std::runtime_error);
    EXPECT_TRUE(r->IsEnable());
    EXPECT_EQ(RawExec("x.db", "BEGIN EXCLUSIVE; DELETE FROM t; COMMIT"), SQLITE_OK);

    // An SQL error inside a transaction ends it the same way.
    w->BeginTransaction().ExecuteNonQuery("INSERT INTO t VALUES (5)");
    EXPECT_THROW(w->ExecuteNonQuery("INSERT INTO missing VALUES (1)"), engine::HostError);
    EXPECT_FALSE(w->HasTransaction());
    EXPECT_EQ(Count("x.db", "t"), 0);
}

TEST_F(SQLite, ReleaseDatabases) {
    std::map<std::string, std::shared_ptr<SQLReader>> released;
    for (const char* name : {"a.db", "b.db", "c.db"}) {
        released[name] = SQLiteUtils::GetReader(name);
        SQLiteUtils::ReleaseReader(released[name]);
        ASSERT_EQ(SQLiteUtils::GetReader(name), released[name]);
        SQLiteUtils::ReleaseReader(released[name]);
    }
    auto wOnly = SQLiteUtils::GetWriter("only-writer.db");
    SQLiteUtils::ReleaseDB();
    for (auto& [name, reader] : released) EXPECT_NE(SQLiteUtils::GetReader(name), reader) << name;
    EXPECT_NE(SQLiteUtils::GetWriter("only-writer.db"), wOnly);

    // Releasing a database in the middle of a transaction closes the writer's connection, which
    // rolls the transaction back; the old writer then warns instead of running statements.
    auto w = SQLiteUtils::GetWriter("r.db");
    w->ExecuteNonQuery("CREATE TABLE t(x)").BeginTransaction().ExecuteNonQuery("INSERT INTO t VALUES (1)");
    SQLiteUtils::ReleaseDB("r.db");
    EXPECT_TRUE(w->IsEnable());
    w->ExecuteNonQuery("INSERT INTO t VALUES (2)");
    EXPECT_EQ(WarningCount("数据库连接没打开"), 1);
    w->Commit();
    EXPECT_EQ(WarningCount("数据库连接没打开"), 2);
    EXPECT_FALSE(w->HasTransaction());
    auto fresh = SQLiteUtils::GetWriter("r.db");
    EXPECT_NE(fresh, w);
    EXPECT_EQ(Count("r.db", "t"), 0);

    // Released while one of its statements runs: the connection closes when the statement ends.
    fresh->ExecuteReader("SELECT 1", [&](const std::shared_ptr<SQLDataReader>& d) {
        SQLiteUtils::ReleaseDB("r.db");
        EXPECT_TRUE(d->Read());
    });
    EXPECT_TRUE(fresh->IsEnable());
}
