#pragma once
#include <functional>
#include <memory>
#include <string>

#include "localdata/SQLDataReader.h"
#include "localdata/SQLiteConnection.h"

namespace Zentrik::Game {

// Result functions of the statement operations. A data reader is valid only during its call.
using DataReaderCallback = std::function<void(const std::shared_ptr<SQLDataReader>&)>;
using ScalarCallback = std::function<void(const SQLValue&)>;

// A pooled connection for read statements. Outside a statement its connection is closed and
// the reader is free (IsEnable). Each statement operation opens the connection, runs the
// statement text unchanged, closes the connection and puts the reader back on its database's
// stack; an error (SQL or one raised by the result function) does the same before it goes on
// to the caller, so no statement stays prepared and no connection stays open.
class SQLReader : public std::enable_shared_from_this<SQLReader> {
public:
    SQLReader(std::string dbName, std::string connectionText);

    const std::string& DBName() const { return mDBName; }
    SQLiteConnection& Connection() { return mConnection; }
    bool IsEnable() const { return mConnection.IsClosed(); }

    // onReaded(dataReader): one call with a cursor over the result, while the reader is taken.
    SQLReader& ExecuteReader(const std::string& sql, const DataReaderCallback& onReaded);
    // onReaded(value): the first column of the first row (NULL when there is none), called
    // after the reader is back on its stack.
    SQLReader& ExecuteScalar(const std::string& sql, const ScalarCallback& onReaded);

private:
    bool Begin(bool hasCallback, const char* missingWarning);
    void End();
    std::string mDBName;
    SQLiteConnection mConnection;
};

// The one connection of a database for writes and transactions. Outside a transaction each
// statement opens, runs and closes the connection. An error while a transaction is open rolls
// the transaction back and closes the connection before it goes on to the caller, so a script
// that fails half-way never leaves the database locked.
class SQLWriter : public std::enable_shared_from_this<SQLWriter> {
public:
    SQLWriter(std::string dbName, std::string connectionText);

    const std::string& DBName() const { return mDBName; }
    SQLiteConnection& Connection() { return mConnection; }
    bool IsEnable() const { return mConnection.IsClosed(); }
    // A transaction was begun and not yet committed or rolled back.
    bool HasTransaction() const { return transaction; }
    // A statement of this writer is running (its result function is being called).
    bool IsRunning() const { return mRunning > 0; }

    // Opens the connection and begins a transaction (which takes the write lock at once).
    SQLWriter& BeginTransaction();
    SQLWriter& ExecuteNonQuery(const std::string& sql);
    SQLWriter& ExecuteReader(const std::string& sql, const DataReaderCallback& onReaded);
    SQLWriter& ExecuteScalar(const std::string& sql, const ScalarCallback& onReaded);
    SQLWriter& Commit();
    SQLWriter& RollBack();

    // Closes the connection (SQLite rolls back an open transaction); while a statement of the
    // writer runs, the close waits for its end.
    void CloseConnection();

private:
    bool Begin(bool hasCallback, const char* missingWarning);
    void End(bool failed, const std::string& error);
    SQLWriter& Finish(const char* sql);
    bool transaction = false;
    int mRunning = 0;
    bool mCloseWhenIdle = false;
    std::string mDBName;
    SQLiteConnection mConnection;
};

// Finds the database file for a name, hands out readers and the writer, releases databases.
// Database names are file names inside the database folder of the platform: a name that is not
// a plain relative path (empty segments, ".", "..", a leading "/", "\\") is refused with an error.
class SQLiteUtils {
public:
    // An idle reader of the database (the last released first), or a new one; none for an empty name.
    static std::shared_ptr<SQLReader> GetReader(const std::string& dbName);
    // The database's writer, made on first request; none for an empty name and while the
    // writer's connection is open (in a transaction or while one of its statements runs).
    static std::shared_ptr<SQLWriter> GetWriter(const std::string& dbName);
    // Puts the reader back on its database's stack if that database still has one (a reader
    // already on it, or one whose statement is still running, is not pushed twice).
    static void ReleaseReader(const std::shared_ptr<SQLReader>& reader);
    // Forgets the database's reader stack and closes and forgets its writer. The path stays cached.
    static void ReleaseDB(const std::string& dbName);
    // Releases every database that has a reader stack or a writer.
    static void ReleaseDB();

    // The connection text of a database, computed once per name.
    static std::string ConnectionText(const std::string& dbName);
    // The folder that holds the databases on the running platform; empty where there is none.
    static std::string DatabaseFolder();
    // Forgets every database and cached path (a new run; tests).
    static void Reset();

private:
    friend class SQLReader;
    static std::string CreatePath(const std::string& dbName);
    static void CheckName(const std::string& dbName);
    // A reader that starts a statement is taken: it leaves its stack if it was on it.
    static void Take(const SQLReader& reader);
};

} // namespace Zentrik::Game
