#pragma once
#include <optional>
#include <string>

#include "localdata/SQLiteConnection.h"

namespace Zentrik::Game {

// A cursor over one result, handed to a script function; valid only during that call (any use
// afterwards is an error). Column indexes count from 0.
//
// Typed reads catch their own errors: the error goes to the log as a warning and the default
// comes back (0, false or none). A value is read as follows (NULL and a missing row or column
// are failures of every typed read):
//   GetBoolean   integers and reals: non-zero; text "true"/"false" (any case) or a number
//   GetInt16/32/64  integers in the type's range; reals and numeric text with no fraction in range
//   GetFloat/GetDouble  integers, reals, numeric text (GetFloat: within the float range)
//   GetString    text, and integers and reals in SQLite's text form (a BLOB fails)
// Read, GetName, GetOrdinal and GetValue let their errors through.
class SQLDataReader {
public:
    explicit SQLDataReader(SQLCursor* cursor) : DataReader(cursor) {}

    bool Read();
    std::string GetName(int i);
    int GetOrdinal(const std::string& name);
    bool GetBoolean(int i);
    double GetInt16(int i);
    double GetInt32(int i);
    double GetInt64(int i);
    double GetFloat(int i);
    double GetDouble(int i);
    std::optional<std::string> GetString(int i);
    // The value in its stored type: NULL as none, integer, real, text, or a BLOB's bytes.
    SQLValue GetValue(int i);

    // Ends the reader's validity (the cursor is closed by its owner).
    void Close() { DataReader = nullptr; }
    bool IsClosed() const { return DataReader == nullptr; }

    SQLCursor* DataReader;

private:
    SQLCursor& Cursor();
    // The current row's statement, checked for column `i`.
    sqlite3_stmt* Row(int i);
};

} // namespace Zentrik::Game
