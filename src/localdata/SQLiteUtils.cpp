/*
 * Runs SQL text on short-lived connections: a reader or writer opens its connection for a
 * statement, runs it and closes it again. Database names are checked and turned into connection
 * texts, which are cached with the idle readers and one writer per database in a static store that
 * has no lock, so calls belong on one thread. A statement goes through Begin, the SQL and End, on
 * success and on error alike; for readers these two also move the object off and onto the idle
 * stack. In a transaction the writer instead keeps its connection open until Finish, a failed
 * statement or a release.
 */
#include "localdata/SQLiteUtils.h"

#include <sqlite3.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "engine/Application.h"
#include "engine/Files.h"
#include "engine/HostError.h"
#include "engine/Log.h"

using engine::Application;
using engine::RuntimePlatform;

namespace Zentrik::Game {

namespace {

constexpr const char* kNeedReaderFunction = "请提供读取回调function(dataReader)";
constexpr const char* kNeedValueFunction = "请提供读取回调function(value)";

// Runs `sql` and hands its result to `onReaded` as a data reader that is closed afterwards (also
// when the function throws), so a script that keeps it gets an error instead of a dead cursor.
void RunDataReader(SQLiteConnection& connection, const std::string& sql, const DataReaderCallback& onReaded) {
    // Locals are destroyed in reverse order, so when the callback throws, the guard closes the
    // data reader while the cursor it points to still exists. The rest of the SQL text is then not
    // run.
    SQLCursor cursor(connection, sql);
    auto dataReader = std::make_shared<SQLDataReader>(&cursor);
    struct Invalidate {
        SQLDataReader& r;
        ~Invalidate() { r.Close(); }
    } invalidate{*dataReader};
    onReaded(dataReader);
    // The guard closes the reader once more after this. The cursor is closed by hand because that
    // runs the remaining statements, whose errors must reach the caller.
    dataReader->Close();
    cursor.Close();
}
constexpr const char* kConnectionInUse = "数据库连接已经被使用";
constexpr const char* kConnectionNotOpen = "数据库连接没打开";

// The editor keeps its databases in the project, relative to the working directory.
constexpr const char* kEditorFolder = "Assets/ZentrikFiles/File";
// The Linux desktop build keeps them in the same layout inside its data folder, apart from the
// content files of the update.
constexpr const char* kDesktopSubFolder = "/ZentrikFiles/File";

// All three maps are keyed by database name. An entry in readConnectionCache, even an empty one,
// means that returning readers are accepted; without it they are dropped.
struct Caches {
    std::unordered_map<std::string, std::string> pathCache;
    std::unordered_map<std::string, std::vector<std::shared_ptr<SQLReader>>> readConnectionCache;
    std::unordered_map<std::string, std::shared_ptr<SQLWriter>> writeConnectionCache;
};

Caches& State() {
    static Caches caches;
    return caches;
}

// Runs a statement whose failure must not hide the error being reported (rollback after an error).
void ExecuteQuietly(SQLiteConnection& c, const char* sql) {
    if (!c.IsClosed()) sqlite3_exec(c.Handle(), sql, nullptr, nullptr, nullptr);
}

// The returned text belongs to the exception, so callers copy it into a string while still inside
// their catch block.
const char* What(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return ex.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace

// ---- SQLReader ----------------------------------------------------------------------------

SQLReader::SQLReader(std::string dbName, std::string connectionText)
    : mDBName(std::move(dbName)), mConnection(std::move(connectionText)) {}

bool SQLReader::Begin(bool hasCallback, const char* missingWarning) {
    if (!hasCallback) {
        engine::Log::Warning(missingWarning);
        return false;
    }
    if (!mConnection.IsClosed()) {
        engine::Log::Warning(kConnectionInUse);
        return false;
    }
    // Leaving the stack before opening keeps GetReader from handing out a reader that is in use.
    // If Open fails, End puts it back.
    SQLiteUtils::Take(*this);
    try {
        mConnection.Open();
    } catch (...) {
        End();
        throw;
    }
    return true;
}

void SQLReader::End() {
    // Close comes first because ReleaseReader ignores a reader whose connection is still open. A
    // reader not owned by a shared_ptr is closed but never stacked.
    mConnection.Close();
    if (auto self = weak_from_this().lock()) SQLiteUtils::ReleaseReader(self);
}

SQLReader& SQLReader::ExecuteReader(const std::string& sql, const DataReaderCallback& onReaded) {
    if (!Begin(static_cast<bool>(onReaded), kNeedReaderFunction)) return *this;
    try {
        // The connection is open during the callback, so a nested statement on this same reader is
        // refused by Begin with a warning; nested queries need another reader.
        RunDataReader(mConnection, sql, onReaded);
    } catch (...) {
        End();
        throw;
    }
    End();
    return *this;
}

SQLReader& SQLReader::ExecuteScalar(const std::string& sql, const ScalarCallback& onReaded) {
    if (!Begin(static_cast<bool>(onReaded), kNeedValueFunction)) return *this;
    SQLValue value;
    try {
        // The cursor lives only inside the try block, so its statement is finalized before either
        // End closes the connection. The value is a copy and outlives both.
        SQLCursor cursor(mConnection, sql);
        value = cursor.FirstValue();
        cursor.Close();
    } catch (...) {
        End();
        throw;
    }
    End();
    onReaded(value);
    return *this;
}

// ---- SQLWriter ----------------------------------------------------------------------------

SQLWriter::SQLWriter(std::string dbName, std::string connectionText)
    : mDBName(std::move(dbName)), mConnection(std::move(connectionText)) {}

bool SQLWriter::Begin(bool hasCallback, const char* missingWarning) {
    if (!hasCallback) {
        engine::Log::Warning(missingWarning);
        return false;
    }
    // Outside a transaction an open connection means a statement is running, so nesting is
    // refused. Inside one the connection must be open, and nested statements are allowed and
    // counted in mRunning.
    if (!transaction && !mConnection.IsClosed()) {
        engine::Log::Warning(kConnectionInUse);
        return false;
    }
    if (transaction && mConnection.IsClosed()) {
        engine::Log::Warning(kConnectionNotOpen);
        return false;
    }
    // The count rises only after Open succeeded; if it throws, no End is owed.
    mConnection.Open();
    ++mRunning;
    return true;
}

// Closes the connection only when the outermost statement ends. If a nested statement fails in a
// transaction, mRunning goes from 2 to 1 and the rollback happens at once, but the connection
// stays open for the outer cursor; the outer End brings it to 0 and closes.
void SQLWriter::End(bool failed, const std::string& error) {
    --mRunning;
    if (failed && transaction) {
        transaction = false;
        ExecuteQuietly(mConnection, "ROLLBACK");
        engine::Log::Warning("SQLWriter (" + mDBName + "): the transaction was rolled back after an error: " + error);
    }
    // With mCloseWhenIdle the connection closes although the transaction flag stays set. Begin
    // then refuses further statements until Commit or RollBack clears the flag in Finish.
    if (mRunning == 0 && (!transaction || mCloseWhenIdle)) {
        mConnection.Close();
        mCloseWhenIdle = false;
    }
}

SQLWriter& SQLWriter::BeginTransaction() {
    if (!mConnection.IsClosed() || transaction) {
        engine::Log::Warning(kConnectionInUse);
        return *this;
    }
    mConnection.Open();
    try {
        mConnection.ExecuteAll("BEGIN IMMEDIATE");
    } catch (...) {
        mConnection.Close();
        throw;
    }
    // Set only after BEGIN succeeded, so a failed start leaves a closed writer that can be used
    // again.
    transaction = true;
    return *this;
}

SQLWriter& SQLWriter::ExecuteNonQuery(const std::string& sql) {
    if (!Begin(true, nullptr)) return *this;
    try {
        mConnection.ExecuteAll(sql);
    } catch (...) {
        End(true, What(std::current_exception()));
        throw;
    }
    End(false, {});
    return *this;
}

SQLWriter& SQLWriter::ExecuteReader(const std::string& sql, const DataReaderCallback& onReaded) {
    if (!Begin(static_cast<bool>(onReaded), kNeedReaderFunction)) return *this;
    try {
        RunDataReader(mConnection, sql, onReaded);
    } catch (...) {
        End(true, What(std::current_exception()));
        throw;
    }
    End(false, {});
    return *this;
}

SQLWriter& SQLWriter::ExecuteScalar(const std::string& sql, const ScalarCallback& onReaded) {
    if (!Begin(static_cast<bool>(onReaded), kNeedValueFunction)) return *this;
    SQLValue value;
    try {
        SQLCursor cursor(mConnection, sql);
        value = cursor.FirstValue();
        cursor.Close();
    } catch (...) {
        End(true, What(std::current_exception()));
        throw;
    }
    // End runs before the callback, so the callback may start another statement on this writer or
    // commit the transaction.
    End(false, {});
    onReaded(value);
    return *this;
}

SQLWriter& SQLWriter::Finish(const char* sql) {
    if (!transaction) return *this;
    // A result function cannot commit or roll back while its own statement is still running.
    if (mRunning > 0) {
        engine::Log::Warning(kConnectionInUse);
        return *this;
    }
    if (mConnection.IsClosed()) {
        // The connection was closed under the transaction (the database was released): SQLite
        // rolled it back then.
        transaction = false;
        engine::Log::Warning(kConnectionNotOpen);
        return *this;
    }
    // Cleared before the SQL runs because the transaction is over either way: a failed COMMIT can
    // leave it open in SQLite, so it is rolled back and the connection closed.
    transaction = false;
    try {
        mConnection.ExecuteAll(sql);
    } catch (...) {
        ExecuteQuietly(mConnection, "ROLLBACK");
        mConnection.Close();
        engine::Log::Warning("SQLWriter (" + mDBName + "): the transaction was rolled back after an error: " +
                             What(std::current_exception()));
        throw;
    }
    mConnection.Close();
    return *this;
}

SQLWriter& SQLWriter::Commit() { return Finish("COMMIT"); }
SQLWriter& SQLWriter::RollBack() { return Finish("ROLLBACK"); }

void SQLWriter::CloseConnection() {
    if (mRunning > 0) mCloseWhenIdle = true;
    else mConnection.Close();
}

// ---- SQLiteUtils --------------------------------------------------------------------------

void SQLiteUtils::CheckName(const std::string& dbName) {
    if (!engine::Files::IsPlainRelativePath(dbName))
        throw engine::HostError("SQLiteUtils: the database name '" + dbName +
                                "' is not a plain relative file name inside the database folder");
}

std::string SQLiteUtils::DatabaseFolder() {
    switch (Application::platform) {
    case RuntimePlatform::WindowsEditor:
    case RuntimePlatform::OSXEditor: return kEditorFolder;
    case RuntimePlatform::LinuxPlayer:
        // Without the empty check the folder would become "/ZentrikFiles/File" at the root of the
        // file system.
        return Application::persistentDataPath.empty() ? "" : Application::persistentDataPath + kDesktopSubFolder;
    case RuntimePlatform::Android:
    case RuntimePlatform::IPhonePlayer: return Application::persistentDataPath;
    default: return "";
    }
}

// Gives an empty text when the platform has no folder, and Open then throws. For "user.db" the
// editor gets "data source=Assets/ZentrikFiles/File/user.db". The name is checked first, so a
// refused name creates no directory.
std::string SQLiteUtils::CreatePath(const std::string& dbName) {
    CheckName(dbName);
    std::string folder = DatabaseFolder();
    if (folder.empty()) return "";
    switch (Application::platform) {
    case RuntimePlatform::Android:
        engine::Files::CreateDirectories(folder);
        return "URI=file:" + folder + "/" + dbName;
    case RuntimePlatform::IPhonePlayer: return "data source=" + folder + "/" + dbName;
    default:
        engine::Files::CreateDirectories(folder);
        return "data source=" + folder + "/" + dbName;
    }
}

std::string SQLiteUtils::ConnectionText(const std::string& dbName) {
    auto& cache = State().pathCache;
    if (auto it = cache.find(dbName); it != cache.end()) return it->second;
    // A refused name throws here and is never cached. An empty text is cached like any other and
    // stays until Reset.
    std::string text = CreatePath(dbName);
    cache.emplace(dbName, text);
    return text;
}

std::shared_ptr<SQLReader> SQLiteUtils::GetReader(const std::string& dbName) {
    if (dbName.empty()) return nullptr;
    CheckName(dbName);
    // The lookup creates the entry when it is missing, which is what later lets ReleaseReader take
    // the new reader back.
    auto& stack = State().readConnectionCache[dbName];
    if (!stack.empty()) {
        auto reader = std::move(stack.back());
        stack.pop_back();
        return reader;
    }
    return std::make_shared<SQLReader>(dbName, ConnectionText(dbName));
}

std::shared_ptr<SQLWriter> SQLiteUtils::GetWriter(const std::string& dbName) {
    if (dbName.empty()) return nullptr;
    CheckName(dbName);
    auto& writers = State().writeConnectionCache;
    if (auto it = writers.find(dbName); it != writers.end()) return it->second->IsEnable() ? it->second : nullptr;
    auto writer = std::make_shared<SQLWriter>(dbName, ConnectionText(dbName));
    writers.emplace(dbName, writer);
    return writer;
}

void SQLiteUtils::ReleaseReader(const std::shared_ptr<SQLReader>& reader) {
    if (!reader || !reader->IsEnable()) return;
    auto& readers = State().readConnectionCache;
    auto it = readers.find(reader->DBName());
    if (it == readers.end()) return;
    // Guards against a second push, which would let two callers receive the same reader.
    if (std::find(it->second.begin(), it->second.end(), reader) != it->second.end()) return;
    it->second.push_back(reader);
}

// Matters when a caller keeps a reader for several statements: the first End stacked it again, so
// the next Begin must pull it off. A reader fresh from GetReader is on no stack and nothing
// changes.
void SQLiteUtils::Take(const SQLReader& reader) {
    auto& readers = State().readConnectionCache;
    auto it = readers.find(reader.DBName());
    if (it == readers.end()) return;
    auto& stack = it->second;
    stack.erase(std::remove_if(stack.begin(), stack.end(), [&](auto& r) { return r.get() == &reader; }), stack.end());
}

void SQLiteUtils::ReleaseDB(const std::string& dbName) {
    if (dbName.empty()) return;
    auto& s = State();
    // A reader still running a statement is not closed here; its End finds no entry and does not
    // stack it, unless GetReader has made a new one meanwhile.
    s.readConnectionCache.erase(dbName);
    if (auto it = s.writeConnectionCache.find(dbName); it != s.writeConnectionCache.end()) {
        // The writer leaves the map before it closes, so the next GetWriter makes a fresh one even
        // if this close has to wait for a running statement.
        auto writer = std::move(it->second);
        s.writeConnectionCache.erase(it);
        writer->CloseConnection();
    }
}

void SQLiteUtils::ReleaseDB() {
    auto& s = State();
    // Names are copied first because ReleaseDB erases from both maps, which would invalidate the
    // iterators of these loops.
    std::vector<std::string> names;
    for (auto& [name, stack] : s.readConnectionCache) names.push_back(name);
    for (auto& [name, writer] : s.writeConnectionCache)
        if (!s.readConnectionCache.count(name)) names.push_back(name);
    for (auto& name : names) ReleaseDB(name);
}

void SQLiteUtils::Reset() {
    ReleaseDB();
    // Connection texts go too, so the database folder is worked out again on next use.
    State().pathCache.clear();
}

} // namespace Zentrik::Game
