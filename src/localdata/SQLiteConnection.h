#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace Zentrik::Game {

// The bytes of a BLOB value (kept apart from text so callers can tell them apart).
struct SQLBlob {
    std::string bytes;
    bool operator==(const SQLBlob&) const = default;
};

// One value of a result in its stored type; monostate is SQL NULL.
using SQLValue = std::variant<std::monostate, int64_t, double, std::string, SQLBlob>;

// Finalizes a prepared statement when it goes out of scope.
struct StatementFinalizer {
    void operator()(sqlite3_stmt* stmt) const;
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// A database connection named by a connection text ("data source=PATH" or "URI=file:PATH").
// Closed until Open(); opening a database whose file does not exist creates the file.
class SQLiteConnection {
public:
    explicit SQLiteConnection(std::string connectionText);
    ~SQLiteConnection();
    SQLiteConnection(const SQLiteConnection&) = delete;
    SQLiteConnection& operator=(const SQLiteConnection&) = delete;

    const std::string& ConnectionText() const { return text_; }
    // The file named by the connection text; empty when the text names none.
    static std::string FilePathOf(const std::string& connectionText);

    bool IsClosed() const { return db_ == nullptr; }
    // Throws HostError when the text names no file or SQLite cannot open it.
    void Open();
    // Closes the connection (an open transaction is rolled back by SQLite). Every statement of
    // the connection must have been finalized before.
    void Close();
    sqlite3* Handle() const { return db_; }

    // Runs every statement of `sql` to its end, discarding rows.
    void ExecuteAll(std::string_view sql);
    // Prepares the first statement of `sql` from `offset` on, skipping empty statements (only
    // spaces or comments); advances `offset` past it. Null when no statement is left.
    StatementPtr PrepareNext(std::string_view sql, size_t& offset);
    // One step: true for a row, false at the end; throws HostError on an error.
    bool Step(sqlite3_stmt* stmt);

    // Throws HostError "SQLite error (<file>): <SQLite's message>".
    [[noreturn]] void ThrowError(int code) const;

private:
    std::string text_;
    sqlite3* db_ = nullptr;
};

// A result cursor over a statement text. Statements that yield no columns run to their end
// until the first that does; that one is the result, stepped once at once (so its errors come
// out here). Closing runs the statements after it. Every statement is finalized on every path.
class SQLCursor {
public:
    SQLCursor(SQLiteConnection& connection, std::string sql);
    SQLCursor(const SQLCursor&) = delete;
    SQLCursor& operator=(const SQLCursor&) = delete;

    // Advances to the next row; true while there is one.
    bool Read();
    // True once Read() has moved onto a row that is still current.
    bool OnRow() const { return onRow_; }
    int FieldCount() const;
    sqlite3_stmt* Statement() const { return stmt_.get(); }
    // The first column of the first row (NULL when there is no row); call before any Read().
    SQLValue FirstValue() const;
    // Finalizes the result statement and runs the rest of the text.
    void Close();

    static SQLValue ValueAt(sqlite3_stmt* stmt, int column);

private:
    SQLiteConnection& connection_;
    std::string sql_;
    size_t rest_ = 0;
    StatementPtr stmt_;
    bool firstPending_ = false;  // the first step was taken and not yet handed out by Read()
    bool firstHasRow_ = false;
    bool onRow_ = false;
    bool done_ = true;
};

} // namespace Zentrik::Game
