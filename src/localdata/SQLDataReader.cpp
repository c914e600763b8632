/*
 * Reads columns of the current row and converts them to the type the caller asks for. A typed
 * getter fetches the stored value through GetValue(), which checks cursor, column and row in
 * Row(), and then converts it with AsReal() or AsInteger() or by its own rules. Failures are
 * exceptions throughout; Typed() wraps the typed getters and turns these into a warning and a
 * fallback. Column names need only an open cursor, while values need a successful Read() first.
 */
#include "localdata/SQLDataReader.h"

#include <sqlite3.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <strings.h>

#include "engine/HostError.h"
#include "engine/Log.h"

namespace Zentrik::Game {

namespace {

using engine::HostError;

// The whole text as a number (no leading or trailing characters).
std::optional<int64_t> ParseInteger(const std::string& s) {
    int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first character that does not fit, so "12a" is refused because p
    // falls short of the end. A number beyond 64 bits sets ec and is refused too.
    if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}
std::optional<double> ParseReal(const std::string& s) {
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

const char* TypeName(const SQLValue& v) {
    // The case numbers follow the order of the alternatives in SQLValue.
    switch (v.index()) {
    case 0: return "NULL";
    case 1: return "an integer";
    case 2: return "a real";
    case 3: return "text";
    default: return "a BLOB";
    }
}

std::string Describe(const SQLValue& v) {
    switch (v.index()) {
    case 1: return std::to_string(std::get<int64_t>(v));
    case 2: return std::to_string(std::get<double>(v));
    case 3: return "'" + std::get<std::string>(v) + "'";
    default: return TypeName(v);
    }
}

[[noreturn]] void CannotRead(const SQLValue& v, const char* as) {
    throw HostError("cannot read " + Describe(v) + " as " + as);
}

double AsReal(const SQLValue& v, const char* as) {
    if (auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
    if (auto* d = std::get_if<double>(&v)) return *d;
    if (auto* s = std::get_if<std::string>(&v)) {
        // Text without a fraction or exponent is taken as an integer first; "1.5" and "1e3" fail
        // there and are parsed as reals. NULL, BLOBs and other text reach CannotRead().
        if (auto i = ParseInteger(*s)) return static_cast<double>(*i);
        if (auto d = ParseReal(*s)) return *d;
    }
    CannotRead(v, as);
}

// Converts to a whole number within the range of I. An integer, or text holding one, is used
// directly and never passes through a double. Anything else goes through AsReal(): "5.0" becomes
// 5, "5.5" is refused for its fraction, and NULL or a BLOB throws inside AsReal().
template <class I>
double AsInteger(const SQLValue& v, const char* as) {
    constexpr auto lo = std::numeric_limits<I>::min();
    constexpr auto hi = std::numeric_limits<I>::max();
    std::optional<int64_t> whole;
    if (auto* i = std::get_if<int64_t>(&v)) whole = *i;
    else if (auto* s = std::get_if<std::string>(&v)) whole = ParseInteger(*s);
    if (!whole) {
        double d = AsReal(v, as);
        // A whole real inside the range of a 64-bit integer ([-2^63, 2^63)).
        if (std::isfinite(d) && d == std::floor(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            whole = static_cast<int64_t>(d);
        else CannotRead(v, as);
    }
    // 40000 passes the steps above but is refused here for Int16, whose highest value is 32767.
    if (*whole < lo || *whole > hi) throw HostError(std::to_string(*whole) + " is out of the range of " + as);
    // A double holds each Int16 and Int32 value exactly; integers beyond 2^53 may be rounded to
    // the nearest double.
    return static_cast<double>(*whole);
}

// Callers fetch the value inside `read`, not before it, so a closed reader, a bad column index and
// a missing row also end in the warning and the fallback.
template <class F>
auto Typed(const char* op, int i, F&& read, decltype(read()) fallback) -> decltype(read()) {
    try {
        return read();
    } catch (const std::exception& e) {
        engine::Log::Warning(std::string("SQLDataReader.") + op + "(" + std::to_string(i) + "): " + e.what());
        return fallback;
    }
}

} // namespace

SQLCursor& SQLDataReader::Cursor() {
    if (!DataReader)
        throw HostError("SQLDataReader is closed: it can be used only inside the function it was handed to");
    return *DataReader;
}

sqlite3_stmt* SQLDataReader::Row(int i) {
    SQLCursor& c = Cursor();
    if (i < 0 || i >= c.FieldCount())
        throw HostError("column index " + std::to_string(i) + " is out of range (" + std::to_string(c.FieldCount()) +
                        " columns)");
    // A valid column is not enough: before the first Read() and after the last row there are no
    // values to fetch.
    if (!c.OnRow()) throw HostError("no current row (call Read() first)");
    return c.Statement();
}

bool SQLDataReader::Read() { return Cursor().Read(); }

std::string SQLDataReader::GetName(int i) {
    SQLCursor& c = Cursor();
    // Row() is not used here because names belong to the statement, so they can be read before the
    // first Read().
    if (i < 0 || i >= c.FieldCount())
        throw HostError("column index " + std::to_string(i) + " is out of range (" + std::to_string(c.FieldCount()) +
                        " columns)");
    const char* name = sqlite3_column_name(c.Statement(), i);
    return name ? name : "";
}

int SQLDataReader::GetOrdinal(const std::string& name) {
    SQLCursor& c = Cursor();
    int n = c.FieldCount();
    // An exact match wins over one that differs in case: with columns "ID" and "id", asking for
    // "id" gives 1, not 0. Among equal names the leftmost is taken.
    for (int i = 0; i < n; ++i)
        if (const char* col = sqlite3_column_name(c.Statement(), i); col && name == col) return i;
    // Column names compare as SQL does: without regard to ASCII case.
    for (int i = 0; i < n; ++i)
        if (const char* col = sqlite3_column_name(c.Statement(), i); col && strcasecmp(name.c_str(), col) == 0) return i;
    throw HostError("no column named '" + name + "'");
}

SQLValue SQLDataReader::GetValue(int i) { return SQLCursor::ValueAt(Row(i), i); }

bool SQLDataReader::GetBoolean(int i) {
    return Typed("GetBoolean", i, [&] {
        SQLValue v = GetValue(i);
        if (auto* s = std::get_if<std::string>(&v)) {
            if (strcasecmp(s->c_str(), "true") == 0) return true;
            if (strcasecmp(s->c_str(), "false") == 0) return false;
        }
        // Text other than the two words must be a number: "0" is false and "2" is true, while
        // "yes" throws and so ends as false with a warning.
        return AsReal(v, "a boolean") != 0.0;
    }, false);
}

double SQLDataReader::GetInt16(int i) {
    return Typed("GetInt16", i, [&] { return AsInteger<int16_t>(GetValue(i), "Int16"); }, 0.0);
}
double SQLDataReader::GetInt32(int i) {
    return Typed("GetInt32", i, [&] { return AsInteger<int32_t>(GetValue(i), "Int32"); }, 0.0);
}
double SQLDataReader::GetInt64(int i) {
    return Typed("GetInt64", i, [&] { return AsInteger<int64_t>(GetValue(i), "Int64"); }, 0.0);
}

double SQLDataReader::GetFloat(int i) {
    return Typed("GetFloat", i, [&] {
        double d = AsReal(GetValue(i), "a float");
        // 1e39 is refused because it exceeds FLT_MAX, but an infinity passes. The cast below
        // rounds to float precision, so 0.1 comes back as the nearest float, widened to a double.
        if (std::isfinite(d) && std::fabs(d) > FLT_MAX) throw HostError(std::to_string(d) + " is out of the range of a float");
        return static_cast<double>(static_cast<float>(d));
    }, 0.0);
}

double SQLDataReader::GetDouble(int i) {
    return Typed("GetDouble", i, [&] { return AsReal(GetValue(i), "a double"); }, 0.0);
}

std::optional<std::string> SQLDataReader::GetString(int i) {
    return Typed("GetString", i, [&]() -> std::optional<std::string> {
        SQLValue v = GetValue(i);
        if (auto* s = std::get_if<std::string>(&v)) return std::move(*s);
        if (auto* n = std::get_if<int64_t>(&v)) return std::to_string(*n);
        if (auto* d = std::get_if<double>(&v)) {
            // SQLite's own text form of a real (the one CAST(x AS TEXT) gives).
            char buf[64];
            // The "!" keeps a decimal point in whole reals, so 2.0 becomes "2.0" and stays
            // distinct from the integer text "2".
            sqlite3_snprintf(sizeof buf, buf, "%!.15g", *d);
            return std::string(buf);
        }
        CannotRead(v, "a string");
    }, std::nullopt);
}

} // namespace Zentrik::Game
