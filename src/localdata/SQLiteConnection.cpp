/*
 * Opens SQLite databases and runs SQL text that may hold several statements. PrepareNext()
 * compiles one statement at a time and moves an offset past it; Step() runs it and turns failures
 * into exceptions. SQLCursor executes statements up to the first that yields columns, offers its
 * rows through Read(), and runs the remaining text in Close(). A cursor refers to its connection
 * without owning it, so the connection must outlive it.
 */
#include "localdata/SQLiteConnection.h"

#include <sqlite3.h>

#include "engine/HostError.h"

namespace Zentrik::Game {

namespace {
constexpr std::string_view kDataSource = "data source=";
constexpr std::string_view kFileUri = "URI=file:";
} // namespace

void StatementFinalizer::operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }

SQLiteConnection::SQLiteConnection(std::string connectionText) : text_(std::move(connectionText)) {}

SQLiteConnection::~SQLiteConnection() { Close(); }

// Strips a known prefix: "URI=file:/tmp/a.db" gives "/tmp/a.db". The match is case-sensitive, and
// text with neither prefix gives an empty path, which Open() refuses.
std::string SQLiteConnection::FilePathOf(const std::string& text) {
    std::string_view t(text);
    if (t.substr(0, kDataSource.size()) == kDataSource) return std::string(t.substr(kDataSource.size()));
    if (t.substr(0, kFileUri.size()) == kFileUri) return std::string(t.substr(kFileUri.size()));
    return {};
}

void SQLiteConnection::Open() {
    if (db_) return;
    std::string path = FilePathOf(text_);
    if (path.empty())
        throw engine::HostError("SQLite: cannot open a database without a location (connection text '" + text_ + "')");
    sqlite3* db = nullptr;
    // A plain file name (no URI parsing): the path is exactly the file.
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite can return a handle even when opening fails. The message is copied out first
        // because closing that handle frees it; db_ is set only on success.
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        throw engine::HostError("SQLite error (" + path + "): cannot open the database: " + message);
    }
    sqlite3_extended_result_codes(db, 1);
    db_ = db;
}

void SQLiteConnection::Close() {
    if (!db_) return;
    // close_v2 never fails; should a statement still be alive it frees the handle with it.
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

void SQLiteConnection::ThrowError(int code) const {
    // sqlite3_errmsg() describes the latest call on the handle, so ThrowError() must come before
    // any other SQLite call on this connection.
    std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
    throw engine::HostError("SQLite error (" + FilePathOf(text_) + "): " + message);
}

StatementPtr SQLiteConnection::PrepareNext(std::string_view sql, size_t& offset) {
    if (!db_) throw engine::HostError("SQLite: the connection is closed");
    while (offset < sql.size()) {
        sqlite3_stmt* raw = nullptr;
        const char* start = sql.data() + offset;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(db_, start, static_cast<int>(sql.size() - offset), &raw, &tail);
        StatementPtr stmt(raw);
        if (rc != SQLITE_OK) ThrowError(rc);
        // The offset moves past the compiled statement. For "CREATE TABLE t(a); SELECT 1" it goes
        // from 0 to 18, and the next call compiles the SELECT.
        offset = tail ? static_cast<size_t>(tail - sql.data()) : sql.size();
        if (stmt) return stmt;
        if (!tail || tail == start) break;  // nothing consumed: only spaces or comments were left
    }
    offset = sql.size();
    return nullptr;
}

bool SQLiteConnection::Step(sqlite3_stmt* stmt) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    ThrowError(rc);
}

void SQLiteConnection::ExecuteAll(std::string_view sql) {
    size_t offset = 0;
    while (StatementPtr stmt = PrepareNext(sql, offset))
        while (Step(stmt.get())) {
        }
}

// Each statement is compiled only after the previous one has run, so a SELECT can use a table
// created earlier in the same text. The first statement with columns is stepped once here, and its
// outcome is kept for FirstValue() and the first Read().
SQLCursor::SQLCursor(SQLiteConnection& connection, std::string sql) : connection_(connection), sql_(std::move(sql)) {
    while ((stmt_ = connection_.PrepareNext(sql_, rest_))) {
        bool row = connection_.Step(stmt_.get());
        if (sqlite3_column_count(stmt_.get()) > 0) {
            firstPending_ = true;
            firstHasRow_ = row;
            done_ = !row;
            return;
        }
        while (row) row = connection_.Step(stmt_.get());
    }
    done_ = true;
}

bool SQLCursor::Read() {
    // The constructor has already stepped to the first row; stepping again here would skip it.
    if (firstPending_) {
        firstPending_ = false;
        onRow_ = firstHasRow_;
        return onRow_;
    }
    // Stepping a finished statement would make SQLite start the query over, so done_ has to stop
    // it.
    if (done_ || !stmt_) {
        onRow_ = false;
        return false;
    }
    // Cleared before the step, so that a step that throws does not leave the cursor claiming a
    // current row.
    onRow_ = false;
    bool row = connection_.Step(stmt_.get());
    done_ = !row;
    onRow_ = row;
    return row;
}

int SQLCursor::FieldCount() const { return stmt_ ? sqlite3_column_count(stmt_.get()) : 0; }

SQLValue SQLCursor::FirstValue() const {
    // Works only until the first Read(), which clears firstPending_. An empty result gives NULL.
    if (!stmt_ || !firstPending_ || !firstHasRow_) return std::monostate{};
    return ValueAt(stmt_.get(), 0);
}

void SQLCursor::Close() {
    // The statement is released before the remaining text runs, since an unfinished SELECT could
    // block a later statement such as DROP TABLE.
    stmt_.reset();
    onRow_ = false;
    firstPending_ = false;
    done_ = true;
    if (rest_ < sql_.size()) {
        std::string_view rest(sql_);
        rest.remove_prefix(rest_);
        // Marked as used up before it runs, so a second Close() does not execute the text again,
        // even if this run throws. For "SELECT a FROM t; DELETE FROM t" the DELETE runs here.
        rest_ = sql_.size();
        connection_.ExecuteAll(rest);
    }
}

SQLValue SQLCursor::ValueAt(sqlite3_stmt* stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER: return static_cast<int64_t>(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT: return sqlite3_column_double(stmt, column);
    case SQLITE_TEXT: {
        auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        // The byte count is asked for after the text, as fetching the text may convert it and
        // change its length. Using the count keeps embedded zero bytes, and the string is a copy
        // that outlives the next step.
        return std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
    }
    case SQLITE_BLOB: {
        auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
        // SQLite returns a null pointer for a BLOB of length zero, which becomes an empty SQLBlob
        // and not NULL.
        return SQLBlob{std::string(data ? data : "", static_cast<size_t>(sqlite3_column_bytes(stmt, column)))};
    }
    default: return std::monostate{};
    }
}

} // namespace Zentrik::Game
