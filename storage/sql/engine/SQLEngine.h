// The project's one door to the SQLite 3 engine. A SQLDatabase is an engine
// connection with the layer's own state beside it: the detail record of its
// last error, its format version, the restricted-compilation flag its
// authorizer reads. A SQLCompiledStatement is one compiled statement with
// its own detail record and the typed columns its parameters bind to.
//
// The layer adds to the stock engine what the SQL API promises:
// - application SQL is compiled restricted: a classifier refuses
//   transaction, savepoint, ATTACH/DETACH, PRAGMA, VACUUM, ANALYZE and
//   CREATE VIRTUAL TABLE statements, and the authorizer refuses the same
//   actions and every read of a table named sqlite_..., which is reported
//   as not found;
// - every error carries a detail id and argument strings;
// - parameter positions are reported from 0 in range errors;
// - values bound to a parameter whose column the classifier can name (an
//   INSERT with a column list, UPDATE ... SET col = ?) get the column's
//   typed conversion (dates, booleans, strict numbers, byte arrays);
// - a file holding a table whose INT or UINT primary key was written as the
//   row id (no index of its own) is refused as "unsupported file format"
//   instead of being read with wrong ids.
//
// No C++ exception leaves an engine callback (authorizer, update hook).
// Connections run in the engine's serialized mode: the player's thread and a
// connection's worker may call one connection at once.
#pragma once

#include "storage/sql/engine/SQLErrorDetail.h"
#include "storage/sql/engine/SQLTypeCodes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The engine's result codes the layer's users test for.
enum SQLResultCode : int {
    kSQLOk = 0,
    kSQLError = 1,
    kSQLBusy = 5,
    kSQLNoMemory = 7,
    kSQLReadOnly = 8,
    kSQLInterrupted = 9,
    kSQLIOError = 10,
    kSQLCorrupt = 11,
    kSQLCantOpen = 14,
    kSQLMismatch = 20,
    kSQLMisuse = 21,
    kSQLRange = 25,
    kSQLNotADatabase = 26,
    kSQLRow = 100,
    kSQLDone = 101,
    // The runtime's result code for re-encrypting a database without the
    // encrypted page format.
    kSQLNotEncryptedFormat = 102,
};

// Open flags, as the SQL API passes them.
constexpr int kSQLOpenReadOnly = 1;
constexpr int kSQLOpenReadWrite = 2;
constexpr int kSQLOpenCreate = 4;
// The connection is used by one thread at a time and never from two at once
// (a synchronous SQLConnection: everything runs on the player's thread): the
// engine takes no mutex for its calls. Without it, every call of the engine
// and of this layer is serialized by the connection's mutex.
constexpr int kSQLOpenOneThread = 0x8000;

// The engine's row-change kinds.
constexpr int kSQLRowDeleted = 9;
constexpr int kSQLRowInserted = 18;
constexpr int kSQLRowUpdated = 23;

// The format version this system writes into the databases it creates.
constexpr int kSQLCreatedFormatVersion = 200600;

using SQLUpdateHook = void (*)(void* context, int kind, const char* database, const char* table, int64_t rowId);

class SQLCompiledStatement;
struct SQLColumnInfo;

// One value as a row holds it, not copied: numbers as doubles, text as
// UTF-8 bytes or as UTF-16 code units (units set), blobs as bytes. A value
// read from a statement's current row stays valid until the statement
// steps, resets or is finalized.
struct SQLValueView {
    SQLValue::Kind kind = SQLValue::Null;
    double number = 0;
    const char* bytes = nullptr;
    size_t size = 0;
    const uint16_t* units = nullptr;
    size_t unitCount = 0;
    bool emptyText() const { return units ? unitCount == 0 : size == 0; }
};

class SQLDatabase {
public:
    // Opens the file (":memory:" for an in-memory database) with the flags.
    // On failure the engine's handle is closed again and *database stays
    // null; the engine's message is given.
    static int open(const std::string& path, int flags, SQLDatabase** database, std::string* failureMessage = nullptr);

    // Closes the engine connection: the result of the engine's close, with
    // its error captured. The object itself lives on, unusable, until its
    // last compiled statement is finalized. When the close fails and failure
    // is given, it receives a copy of the error record (freed with
    // freeErrorDetail), taken while the object is sure to exist.
    int close(sqlErrorDetail** failure = nullptr);
    bool isOpen() const { return m_db != nullptr; }

    // The runtime's own SQL (unrestricted; several statements allowed).
    int exec(const char* sql);
    // One statement of the runtime's own SQL with text parameters bound to
    // ?1, ?2 ... (names and paths never go into the SQL text).
    int execWithTexts(const char* sql, const std::vector<std::string>& texts);
    // The first column of the first row of one statement of the runtime's
    // own SQL; *hadRow false when no row came back.
    int queryText(const char* sql, std::string* firstColumn, bool* hadRow);

    // Any thread: stops the statement running on the connection (and a
    // re-encryption between its steps).
    void interrupt();
    int64_t totalChanges();
    // The rows the connection's last finished INSERT, UPDATE or DELETE
    // changed.
    int64_t changes();
    int64_t lastInsertRowId();
    // Null removes it. The hook runs on the thread that steps the statement.
    void setUpdateHook(SQLUpdateHook hook, void* context);

    // Checks the named schema ("main" or an attached name) for tables whose
    // INT or UINT primary key the file keeps as the row id: 0, or 1 with
    // "unsupported file format" (detail 2208) recorded.
    int checkRowIdKeys(const std::string& schema);
    // Reads the schema of the named database (compiles a select of its
    // schema table) and then checks its row-id keys; the engine's code.
    int verifySchema(const std::string& schema);

    // sqlite3_table_column_metadata with the layer's errors: a missing
    // table, a view or a missing column fail with 1 and "no such table
    // column: '%s.%s'" (detail 2036).
    int tableColumnMetadata(const char* database, const char* table, const char* column, std::string* declaredType,
                            std::string* collation, bool* notNull, bool* primaryKey, bool* autoIncrement);

    // The Julian day of a date text by the engine's julianday() (false when
    // the text is no date).
    bool julianDayOfText(const std::string& text, double* julianDay);

    // The connection's last error message (the layer's own when it refused
    // the statement) and result code.
    std::string errorMessage();
    int lastResult();

    // Attaches the database file under the name (both bound as parameters)
    // with a page codec for the file: with the key, or without one (an
    // empty key: its pages are stored as they are). A new file gets the room
    // for encrypted pages. A key for an existing file that is not in the
    // encrypted page format fails with 1 and "Invalid key value" (detail
    // 2109); the engine's code otherwise.
    int attach(const std::string& path, const std::string& name, const uint8_t* key, size_t keyLength);

    // Records an error of the runtime (or of a refusal) as the connection's
    // last error.
    void recordError(int resultCode, int detailId, const std::string& message, std::vector<std::string> arguments);
    // Records the engine's current error for the result code.
    void captureEngineError(int resultCode);
    // A successful bind clears the record.
    void clearError()
    {
        // Nothing recorded since the last clear (every bind of a statement
        // that runs without errors): no lock needed.
        if (m_errorNoted.load(std::memory_order_acquire))
            clearNotedError();
    }

private:
    friend class SQLCompiledStatement;
    friend struct SQLCodecAccess;
    void clearNotedError();
    friend sqlErrorDetail* takeErrorDetail(SQLDatabase* database);
    friend int formatVersion(SQLDatabase* database);
    friend void setFormatVersion(SQLDatabase* database, int version);
    friend bool transactionOpen(SQLDatabase* database);

    explicit SQLDatabase(sqlite3* db);
    ~SQLDatabase();
    void retain() { m_references.fetch_add(1, std::memory_order_relaxed); }
    void release();
    bool namesInStatement(const char* table) const;
    static int authorize(void* context, int action, const char* first, const char* second, const char* database,
                         const char* trigger) noexcept;
    static void updateTrampoline(void* context, int kind, const char* database, const char* table,
                                 long long rowId) noexcept;

    sqlite3* m_db;
    std::atomic<int> m_references{1};
    // Set by interrupt; a re-encryption stops at it.
    std::atomic<bool> m_interruptRequested{false};
    // Guarded by the engine's connection mutex.
    sqlErrorDetail m_detail;
    bool m_hasDetail = false;
    int m_lastResult = 0;
    // Set with every failure recorded (result or detail), cleared by
    // clearError; read without the lock, so a clear with nothing to clear
    // costs no lock.
    std::atomic<bool> m_errorNoted{false};
    int m_formatVersion = 0;
    // Set while the layer compiles application SQL; the authorizer's denial
    // lands in the fields after it.
    bool m_restricted = false;
    // The first action the authorizer heard while the layer compiled.
    int m_firstAction = -1;
    int m_deniedDetail = -1;
    std::string m_deniedMessage;
    std::vector<std::string> m_deniedArguments;
    // The names beginning with "sqlite_" that the statement being compiled
    // writes itself.
    std::vector<std::string> m_statementNames;
    SQLUpdateHook m_updateHook = nullptr;
    void* m_updateContext = nullptr;
};

// A copy of the connection's last error record (the caller frees it with
// freeErrorDetail); none when there is no record. A missing connection gives
// id -1 and the engine's out-of-memory text, a connection whose last result
// was misuse id -1 and the misuse text.
sqlErrorDetail* takeErrorDetail(SQLDatabase* database);
int formatVersion(SQLDatabase* database);
void setFormatVersion(SQLDatabase* database, int version);
// Some database of the connection (main and temp included) has a read or a
// write transaction open; false for a missing connection.
bool transactionOpen(SQLDatabase* database);

// A name written as an identifier of SQL text: in double quotes, every
// double quote doubled.
std::string quoteIdentifier(const std::string& name);

class SQLCompiledStatement {
public:
    // Compiles the first statement of the text; *tail receives the offset of
    // the text after it. restrictedSQL is set for application SQL only.
    static int compile(SQLDatabase* database, const char* text, size_t length, bool restrictedSQL,
                       SQLCompiledStatement** statement, size_t* tail = nullptr);
    // Finalizes and frees.
    void finalize();

    int parameterCount() const { return m_parameterCount; }
    // 0 when the name is not a parameter of the statement.
    int parameterIndex(const std::string& name);
    // The name of the parameter at the position, prefix included; false for
    // a nameless parameter ("?") or a position out of range.
    bool parameterName(int position, std::string* name);
    // The first action code the engine's authorizer reported while the
    // statement was compiled (18 insert, 23 update, 9 delete, 21 select ...);
    // -1 when it reported none.
    int statementKind() const { return m_kind; }
    // Positions from 1. Outside 1..count: 25 with "variable number must be
    // between ?0 and ?%d" (count - 1) and detail 2090; after a step and
    // before a reset: 21 without a message; a value the parameter's typed
    // column refuses: 20 with the conversion's detail.
    int bind(int position, SQLValue value);
    // bind of a number, without making a value when the parameter's column
    // keeps numbers as they are (typeCodeKeepsNumbers).
    int bindInteger(int position, int64_t value);
    int bindReal(int position, double value);
    // The type code of the column a parameter binds to; 0 when none is known.
    char parameterTypeCode(int position) const
    {
        if (position <= 0 || size_t(position) >= m_parameterCodes.size())
            return 0;
        return m_parameterCodes[size_t(position)];
    }
    // Binds text given as UTF-16 code units, which the databases made here
    // store as they are. Only for a parameter whose column keeps text as it
    // is (typeCodeConvertsText false for its code; 21 otherwise, since the
    // conversion reads UTF-8); the checks and errors of bind otherwise.
    int bindText16(int position, const char16_t* units, size_t count);
    // The same for text the statement takes over (*units receives what the
    // position held before): the engine reads it where it is, without a
    // copy, until the position is bound again or the statement is finalized.
    int bindText16(int position, std::u16string* units);

    int step();
    int reset();
    int columnCount();
    std::string columnName(int column);
    // The declared type of a result column taken straight from a table
    // column (empty otherwise).
    std::string columnDeclaredType(int column);
    SQLValue columnValue(int column);
    // The same value without a copy (integers as doubles, text as the
    // engine's UTF-16, which is what the databases made here store).
    SQLValueView columnView(int column);
    // The views of the first count columns under one lock (a row read at
    // once; the views stay valid as columnView's do).
    void columnViews(int count, SQLValueView* views);
    // The source of a result column: database, table and column names
    // (false when the engine knows none).
    bool columnSource(int column, std::string* database, std::string* table, std::string* origin);
    bool readOnly();
    // The result columns' names and type codes as executions name them (no
    // short names), made once and kept while the engine runs the statement
    // as it was compiled: the engine compiles it again by itself after a
    // schema change (or a column-name pragma), and the table is made again
    // then. Shared with the row batches that carry it.
    std::shared_ptr<const SQLColumnInfo> resultColumns();
    SQLDatabase* database() const { return m_database; }
    // The statement's own detail record (its last run-time failure).
    const sqlErrorDetail* detail() const { return m_hasDetail ? &m_detail : nullptr; }

private:
    SQLCompiledStatement(SQLDatabase* database, sqlite3_stmt* statement);
    ~SQLCompiledStatement();
    void recordFailure(int resultCode);
    // The checks every bind makes first (busy, position); 0 when they pass.
    // A statement not stepped since it was compiled or reset is known not to
    // be busy: the engine is not asked again for every bind of a run.
    int checkBindPosition(int position)
    {
        if (m_knownIdle && position >= 1 && position <= m_parameterCount)
            return 0;
        return checkBindPositionAsked(position);
    }
    int checkBindPositionAsked(int position);
    // A bind's result recorded as the connection's error, or the error
    // cleared.
    int finishBind(int result)
    {
        if (result != 0)
            return finishFailedBind(result);
        m_database->clearError();
        return 0;
    }
    int finishFailedBind(int result);

    SQLDatabase* m_database;
    sqlite3_stmt* m_statement;
    // The engine's count, fixed for the text (a statement the engine compiles
    // again keeps its text).
    int m_parameterCount;
    // Not stepped since it was compiled or last reset (when the engine's
    // busy flag is certainly clear).
    bool m_knownIdle = true;
    // By parameter number; 0 where no typed column is known.
    std::vector<char> m_parameterCodes;
    // The parameters' names by position ("" for a nameless one), read on
    // the first look-up.
    std::vector<std::string> m_parameterNames;
    bool m_parameterNamesRead = false;
    // Texts bound without a copy, by position (sized once for every
    // parameter, so that no string moves); they outlive the engine's
    // statement (destroyed after it is finalized).
    std::vector<std::u16string> m_boundTexts;
    std::shared_ptr<const SQLColumnInfo> m_columns;
    // The engine's count of its own re-compilations when m_columns was made.
    int m_columnsCompilation = -1;
    int m_kind = -1;
    sqlErrorDetail m_detail;
    bool m_hasDetail = false;
};

// Binds a date given by its fields as its Julian day number (a real: the
// day's millisecond count / 86400000); the position is checked as for every
// bind.
int bindDate(SQLCompiledStatement* statement, int position, int year, int month, int day, int hours, int minutes,
             int seconds, int milliseconds);

// The type code stored with the table column a result column comes from;
// 'b' when the engine knows no source, the table is missing or a view, or
// the column is not found.
char resultColumnTypeCode(SQLCompiledStatement* statement, int column);

// Whether the text holds one or more complete SQL statements (each ended
// by a semicolon outside literals, comments and trigger bodies).
bool sqlTextComplete(const std::string& text);

// The column names and type codes of a compiled statement. A name holding a
// full stop ("table.column") is cut to what follows its first full stop with
// short names; without them every full stop becomes an underscore.
struct SQLColumnInfo {
    std::vector<std::string> names;
    std::vector<char> typeCodes;
    void fill(SQLCompiledStatement* statement, bool shortNames);
    void clear();
    size_t count() const { return names.size(); }
};
