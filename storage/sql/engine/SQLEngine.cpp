/*
 * Wraps an engine connection and its compiled statements with reference counting, so that a
 * statement may outlive the close of its connection. Restricted SQL is classified first; the
 * engine then prepares the text while the authorizer, under the connection mutex, refuses
 * forbidden actions and notes the statement's kind. Binding converts values by the declared type
 * of the column a parameter is aimed at, and stepping yields rows that are read as copies or as
 * views. Failures are kept on the connection as a result code, mostly with a detail, for later
 * calls to read back.
 */
#include "storage/sql/engine/SQLEngine.h"

#include "storage/sql/engine/SQLCodecFiles.h"
#include "storage/sql/engine/SQLDates.h"
#include "storage/sql/engine/SQLStatementClassifier.h"

#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <strings.h>

namespace {

// Holds the engine's connection mutex (recursive in serialized mode; none for a
// connection opened for one thread).
class SQLConnectionLock {
public:
    // A null connection is allowed and locks nothing. Statements rely on this when they record an
    // error after their connection was closed, since m_db is null by then.
    explicit SQLConnectionLock(sqlite3* db) : m_mutex(db ? sqlite3_db_mutex(db) : nullptr)
    {
        if (m_mutex)
            sqlite3_mutex_enter(m_mutex);
    }
    ~SQLConnectionLock()
    {
        if (m_mutex)
            sqlite3_mutex_leave(m_mutex);
    }
    SQLConnectionLock(const SQLConnectionLock&) = delete;
    SQLConnectionLock& operator=(const SQLConnectionLock&) = delete;

private:
    sqlite3_mutex* m_mutex;
};

// Compares seven characters without regard to case: "SQLITE_master" matches, "sqlite3" does not. A
// null name, which the engine may pass to the authorizer, does not match.
bool startsWithSqlite(const char* name)
{
    return name && strncasecmp(name, "sqlite_", 7) == 0;
}

// Adapter with the plain function signature that applyTypeCode takes; the context must be the
// SQLDatabase whose engine is to read the text.
bool engineDateParser(void* context, const std::string& text, double* julianDay)
{
    return static_cast<SQLDatabase*>(context)->julianDayOfText(text, julianDay);
}

// A path the engine must take as a file name, never as a URI: relative
// names are given a "./" so that "file:..." is not read as one.
std::string engineFileName(const std::string& path)
{
    // An absolute path cannot begin with "file:", and the empty name and ":memory:" have a meaning
    // of their own to the engine, so these pass unchanged. "file:a.db" becomes "./file:a.db".
    if (path.empty() || path == ":memory:" || path[0] == '/')
        return path;
    return "./" + path;
}

}  // namespace

SQLDatabase::SQLDatabase(sqlite3* db) : m_db(db) {}

SQLDatabase::~SQLDatabase() = default;

// Drops one reference and deletes the object with the last one, so the caller must not touch it
// afterwards. The acquire-release order makes the writes of other threads, done before they let
// go, visible to the thread that deletes.
void SQLDatabase::release()
{
    if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

int SQLDatabase::open(const std::string& path, int flags, SQLDatabase** database, std::string* failureMessage)
{
    *database = nullptr;
    sqlite3* db = nullptr;
    // The three open flags are passed on to the engine bit for bit, which is right only while both
    // sets of constants agree.
    static_assert(kSQLOpenReadOnly == SQLITE_OPEN_READONLY && kSQLOpenReadWrite == SQLITE_OPEN_READWRITE &&
                  kSQLOpenCreate == SQLITE_OPEN_CREATE);
    const int threading = (flags & kSQLOpenOneThread) ? SQLITE_OPEN_NOMUTEX : SQLITE_OPEN_FULLMUTEX;
    // Only the three access flags go through; kSQLOpenOneThread is the layer's own and has already
    // been turned into the threading mode.
    int engineFlags = (flags & (SQLITE_OPEN_READONLY | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | threading;
    // Every file through the file system of the page codec, so that keys
    // can be installed on the database and on attached ones.
    int result = sqlite3_open_v2(engineFileName(path).c_str(), &db, engineFlags, tolvane::codecFileSystemName());
    // The engine may hand out a connection even when the open fails. Its message has to be read
    // before it is closed, and closing a null one does nothing.
    if (result != SQLITE_OK) {
        if (failureMessage)
            *failureMessage = db ? sqlite3_errmsg(db) : sqlite3_errstr(result);
        sqlite3_close(db);
        return result;
    }
    sqlite3_extended_result_codes(db, 1);
    // A database file is outside input: its schema may not call functions
    // with side effects, and SQL may not write the schema table itself.
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    SQLDatabase* wrapper = new SQLDatabase(db);
    // The wrapper is the authorizer's context and must live as long as anything can be compiled on
    // the connection. That includes a step, which recompiles its statement after a schema change;
    // this is one reason why compiled statements hold a reference to the wrapper.
    sqlite3_set_authorizer(db, &SQLDatabase::authorize, wrapper);
    *database = wrapper;
    return SQLITE_OK;
}

// Ends the use of the connection and drops the reference that came with open, so the wrapper may
// be deleted before this returns. With statements left, the result is the engine's busy error, yet
// the connection counts as closed all the same: m_db is null and later calls on it return
// SQLITE_MISUSE or a neutral value.
int SQLDatabase::close(sqlErrorDetail** failure)
{
    if (failure)
        *failure = nullptr;
    if (!m_db)
        return SQLITE_OK;
    // Statements left over can still run after this call; without the hook their row changes no
    // longer reach a context that the caller may have let go.
    sqlite3_update_hook(m_db, nullptr, nullptr);
    int result = sqlite3_close(m_db);
    if (result != SQLITE_OK) {
        // The error is captured and copied out while m_db is still set, because takeErrorDetail
        // answers for a connection without one with an out-of-memory detail.
        captureEngineError(result);
        if (failure)
            *failure = takeErrorDetail(this);
        // Statements still compiled: the engine frees the connection when
        // the last of them is finalized.
        sqlite3_close_v2(m_db);
    }
    m_db = nullptr;
    release();
    return result;
}

// Runs all statements of the text and discards their rows. The low byte of an extended code is the
// primary one: a unique constraint failure, 2067, is returned as 19, the plain constraint error,
// while the detail is made from the extended code.
int SQLDatabase::exec(const char* sql)
{
    if (!m_db)
        return SQLITE_MISUSE;
    int result = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK)
        captureEngineError(result);
    else
        m_lastResult = SQLITE_OK;
    return result & 0xff;
}

// Runs the first statement of the text with texts[0] bound to ?1, texts[1] to ?2 and so on. A
// failed bind ends the loop and skips the run. Rows are stepped over, since a statement has done
// its work only when the engine reports it done.
int SQLDatabase::execWithTexts(const char* sql, const std::vector<std::string>& texts)
{
    if (!m_db)
        return SQLITE_MISUSE;
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr);
    for (size_t i = 0; result == SQLITE_OK && i < texts.size(); ++i)
        result = sqlite3_bind_text(statement, int(i + 1), texts[i].data(), int(texts[i].size()), SQLITE_TRANSIENT);
    if (result == SQLITE_OK) {
        while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
        }
        if (result == SQLITE_DONE)
            result = SQLITE_OK;
    }
    // Captured before the statement is finalized, while the connection still holds the message of
    // the call that failed.
    if (result != SQLITE_OK)
        captureEngineError(result);
    sqlite3_finalize(statement);
    return result & 0xff;
}

// Reads the first column of the first row only. No row is a success with hadRow false and
// firstColumn left as it was; a NULL value is a row with empty text, so the two cases can be told
// apart only by hadRow.
int SQLDatabase::queryText(const char* sql, std::string* firstColumn, bool* hadRow)
{
    *hadRow = false;
    if (!m_db)
        return SQLITE_MISUSE;
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr);
    if (result == SQLITE_OK) {
        result = sqlite3_step(statement);
        if (result == SQLITE_ROW) {
            *hadRow = true;
            const unsigned char* text = sqlite3_column_text(statement, 0);
            firstColumn->assign(text ? reinterpret_cast<const char*>(text) : "");
            result = SQLITE_OK;
        } else if (result == SQLITE_DONE) {
            result = SQLITE_OK;
        }
    }
    if (result != SQLITE_OK)
        captureEngineError(result);
    sqlite3_finalize(statement);
    return result & 0xff;
}

void SQLDatabase::interrupt()
{
    // The connection mutex is deliberately not taken: a running step holds it, and an interrupt
    // from another thread would wait for the very statement it is meant to stop. The connection
    // must not be closed while this runs.
    if (!m_db)
        return;
    m_interruptRequested.store(true);
    sqlite3_interrupt(m_db);
}

// Attaches a database file under a name, with a key when keyLength is above 0. Failures of the
// statement itself are recorded by execWithTexts; a refused key is recorded here.
int SQLDatabase::attach(const std::string& path, const std::string& name, const uint8_t* key, size_t keyLength)
{
    if (!m_db)
        return SQLITE_MISUSE;
    if (keyLength > 0 && path != ":memory:" && !path.empty()) {
        std::error_code ignored;
        // On failure file_size returns the largest value, not 0, so the error code has to be
        // looked at as well. A missing or empty file has no pages and goes on to be attached; one
        // with pages must already be in the encrypted format to take a key.
        const bool hasPages = std::filesystem::file_size(path, ignored) > 0 && !ignored;
        if (hasPages && !tolvane::fileIsEncryptedFormat(path)) {
            recordError(SQLITE_ERROR, 2109, "Invalid key value", {});
            return SQLITE_ERROR;
        }
    }
    int result;
    {
        // The inner block ends the pending key as soon as the attach is over, so that no file this
        // thread opens later can pick it up. It has to exist before the statement runs, because
        // the engine reads the schema during the attach.
        tolvane::PendingFileKey pending(engineFileName(path), key, int(keyLength));
        result = execWithTexts("attach ?1 as ?2", {path, name});
    }
    if (result != SQLITE_OK)
        return result;
    // Room for the tag and the IV on every page of a file with none yet.
    tolvane::reserveCodecRoom(this, name);
    if (keyLength > 0)
        exec("PRAGMA temp_store = MEMORY");
    return SQLITE_OK;
}

int64_t SQLDatabase::totalChanges()
{
    return m_db ? sqlite3_total_changes64(m_db) : 0;
}

int64_t SQLDatabase::changes()
{
    return m_db ? sqlite3_changes64(m_db) : 0;
}

int64_t SQLDatabase::lastInsertRowId()
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

void SQLDatabase::setUpdateHook(SQLUpdateHook hook, void* context)
{
    if (!m_db)
        return;
    // The engine calls the hook while it holds this mutex, so under the lock a running change
    // never sees the new function with the old context. A null hook unregisters the trampoline
    // altogether.
    SQLConnectionLock lock(m_db);
    m_updateHook = hook;
    m_updateContext = context;
    sqlite3_update_hook(m_db, hook ? &SQLDatabase::updateTrampoline : nullptr, hook ? this : nullptr);
}

void SQLDatabase::updateTrampoline(void* context, int kind, const char* database, const char* table,
                                   long long rowId) noexcept
{
    auto* self = static_cast<SQLDatabase*>(context);
    try {
        if (self->m_updateHook)
            self->m_updateHook(self->m_updateContext, kind, database, table, rowId);
    } catch (...) {
        // A row change the hook could not report is dropped: nothing may
        // unwind through the engine.
    }
}

namespace {

// The schema table answers to two names.
const char* canonicalEngineTable(const char* name)
{
    if (strcasecmp(name, "sqlite_schema") == 0)
        return "sqlite_master";
    if (strcasecmp(name, "sqlite_temp_schema") == 0)
        return "sqlite_temp_master";
    return name;
}

}  // namespace

// Tells whether the SQL text itself names the table. Both sides are brought to one spelling first,
// so a text that says sqlite_schema matches the sqlite_master that the engine reports. The names
// are set only while compile runs a prepare.
bool SQLDatabase::namesInStatement(const char* table) const
{
    const char* wanted = canonicalEngineTable(table);
    for (const std::string& name : m_statementNames) {
        if (strcasecmp(canonicalEngineTable(name.c_str()), wanted) == 0)
            return true;
    }
    return false;
}

// Called by the engine while it compiles, possibly many times for one statement. It has two tasks:
// to keep the first action that tells the statement's kind, and, for restricted SQL, to refuse.
// The first task comes before the test of m_restricted because the kind is wanted for unrestricted
// statements too.
int SQLDatabase::authorize(void* context, int action, const char* first, const char*, const char*, const char*) noexcept
{
    auto* self = static_cast<SQLDatabase*>(context);
    // The statement's kind is its first action on a table of its own: a
    // CREATE TABLE first inserts into the schema table.
    const bool onSchemaTable = (action == SQLITE_INSERT || action == SQLITE_UPDATE || action == SQLITE_DELETE ||
                                action == SQLITE_READ) &&
                               first && startsWithSqlite(first);
    // Reads of columns and calls of functions are parts of a statement, never
    // its kind: an UPDATE resolves its SET expressions, which may read columns
    // or call functions, before it reports the change itself.
    const bool partOfStatement = action == SQLITE_READ || action == SQLITE_FUNCTION;
    // The engine reports CREATE TABLE as an insert into sqlite_master followed by the create
    // action; skipping the insert leaves SQLITE_CREATE_TABLE as the kind. Later actions do not
    // replace it until compile sets it back to -1.
    if (self->m_firstAction < 0 && !onSchemaTable && !partOfStatement)
        self->m_firstAction = action;
    if (!self->m_restricted)
        return SQLITE_OK;
    struct Refusal {
        int action;
        int detailId;
        const char* message;
    };
    static const Refusal kRefusals[] = {
        {SQLITE_TRANSACTION, 2083, "BEGIN is not allowed in SQL."},
        {SQLITE_SAVEPOINT, 2506, "SAVEPOINT is not allowed in SQL."},
        {SQLITE_ATTACH, 2053, "ATTACH is not allowed from SQL."},
        {SQLITE_DETACH, 2053, "ATTACH is not allowed from SQL."},
        {SQLITE_PRAGMA, 2005, "PRAGMA is not allowed in SQL."},
        {SQLITE_ANALYZE, 2051, "ANALYZE is not allowed in SQL."},
        {SQLITE_CREATE_VTABLE, 2038, "CREATE VIRTUAL TABLE is not allowed in SQL."},
    };
    try {
        for (const Refusal& refusal : kRefusals) {
            if (refusal.action != action)
                continue;
            // Only the first refusal is kept; compile has set the detail to -1 before the prepare.
            // The engine itself would say no more than that the statement is not authorized, so
            // compile reports this detail in its place.
            if (self->m_deniedDetail < 0) {
                self->m_deniedDetail = refusal.detailId;
                self->m_deniedMessage = refusal.message;
                self->m_deniedArguments.clear();
            }
            return SQLITE_DENY;
        }
        // Reads of engine tables that the statement names itself; the
        // engine's own reads while it compiles a schema change pass.
        if (action == SQLITE_READ && startsWithSqlite(first) && self->namesInStatement(first)) {
            if (self->m_deniedDetail < 0) {
                self->m_deniedDetail = 2013;
                self->m_deniedMessage = std::string("no such table: '") + first + "'";
                self->m_deniedArguments.assign(1, first);
            }
            return SQLITE_DENY;
        }
    } catch (...) {
        // Nothing may be thrown through the engine, and building the message can run out of
        // memory. In that case the action is still denied, possibly without a complete detail.
        return SQLITE_DENY;
    }
    return SQLITE_OK;
}

// Records an error that the layer itself found, in place of the engine's message. The code, flag
// and detail change under one lock, so a reader that takes the lock sees them together. Calling it
// with the mutex already held is fine, as the mutex is recursive.
void SQLDatabase::recordError(int resultCode, int detailId, const std::string& message, std::vector<std::string> arguments)
{
    SQLConnectionLock lock(m_db);
    m_lastResult = resultCode;
    m_errorNoted.store(true, std::memory_order_release);
    m_detail.detailId = detailId;
    m_detail.hasMessage = true;
    m_detail.message = message;
    m_detail.arguments = std::move(arguments);
    m_hasDetail = true;
}

// Must follow the failed call directly: the engine keeps only the message of its latest call on
// the connection, and another call would replace it. The stored result is the primary code, while
// the detail is chosen with the extended one. On a closed connection only the code is noted.
void SQLDatabase::captureEngineError(int resultCode)
{
    SQLConnectionLock lock(m_db);
    m_lastResult = resultCode & 0xff;
    m_errorNoted.store(true, std::memory_order_release);
    if (!m_db)
        return;
    std::string message = sqlite3_errmsg(m_db);
    std::vector<std::string> arguments;
    int detailId = engineMessageDetail(message, sqlite3_extended_errcode(m_db), &arguments);
    m_detail.detailId = detailId;
    m_detail.hasMessage = true;
    m_detail.message = message;
    m_detail.arguments = std::move(arguments);
    m_hasDetail = true;
}

void SQLDatabase::clearNotedError()
{
    SQLConnectionLock lock(m_db);
    m_lastResult = SQLITE_OK;
    // The flag is atomic so that it can be tested without taking the mutex; the code and the
    // detail are to be read under it.
    m_errorNoted.store(false, std::memory_order_relaxed);
    if (!m_hasDetail)
        return;
    m_detail = sqlErrorDetail();
    m_hasDetail = false;
}

std::string SQLDatabase::errorMessage()
{
    SQLConnectionLock lock(m_db);
    // The recorded detail goes first because the layer's own errors, such as a refused key, are
    // unknown to the engine. Without a connection the answer is the out-of-memory text, as in
    // takeErrorDetail.
    if (m_hasDetail && m_detail.hasMessage)
        return m_detail.message;
    return m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(SQLITE_NOMEM);
}

int SQLDatabase::lastResult()
{
    SQLConnectionLock lock(m_db);
    return m_lastResult;
}

// Refuses files whose INT or UINT primary key is stored as the row id. The engine treats only a
// key declared INTEGER that way; for INT it expects a column of its own and a sqlite_autoindex_
// entry in the schema table. A table declared with "id INT PRIMARY KEY" therefore passes when the
// file lists that index and fails when it does not.
int SQLDatabase::checkRowIdKeys(const std::string& schema)
{
    if (!m_db)
        return SQLITE_MISUSE;
    // Rowid tables of the schema with exactly one primary key column.
    static const char kCandidates[] =
        "select l.name, (select i.type from pragma_table_info(l.name, ?1) i where i.pk > 0), "
        "(select count(*) from pragma_table_info(l.name, ?1) i where i.pk > 0) "
        "from pragma_table_list l where l.schema = ?1 and l.type = 'table' and l.wr = 0 and l.name not like 'sqlite\\_%' escape '\\'";
    // The key's own index as the file stores it (the engine lists one in
    // memory for such a key whether or not the file has it).
    std::string autoIndex = "select count(*) from " + quoteIdentifier(schema)
                            + ".sqlite_master where type = 'index' and tbl_name = ?2 and name like "
                              "'sqlite\\_autoindex\\_%' escape '\\'";
    sqlite3_stmt* candidates = nullptr;
    int result = sqlite3_prepare_v2(m_db, kCandidates, -1, &candidates, nullptr);
    if (result != SQLITE_OK) {
        captureEngineError(result);
        return result & 0xff;
    }
    sqlite3_bind_text(candidates, 1, schema.data(), int(schema.size()), SQLITE_TRANSIENT);
    std::vector<std::string> suspects;
    while ((result = sqlite3_step(candidates)) == SQLITE_ROW) {
        const char* type = reinterpret_cast<const char*>(sqlite3_column_text(candidates, 1));
        // Column 2 is the number of primary key columns and column 1 the type of the key; a table
        // with no key or with a key of several columns cannot have it as its row id.
        if (sqlite3_column_int(candidates, 2) != 1 || !type)
            continue;
        // The names are collected first and the index query runs only after this statement is
        // finalized, so the two are never open together.
        if (strcasecmp(type, "INT") == 0 || strcasecmp(type, "UINT") == 0)
            suspects.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(candidates, 0)));
    }
    sqlite3_finalize(candidates);
    if (result != SQLITE_DONE) {
        captureEngineError(result);
        return result & 0xff;
    }
    for (const std::string& table : suspects) {
        sqlite3_stmt* indexes = nullptr;
        result = sqlite3_prepare_v2(m_db, autoIndex.c_str(), -1, &indexes, nullptr);
        if (result != SQLITE_OK) {
            captureEngineError(result);
            return result & 0xff;
        }
        // The query uses only ?2, so that is the number to bind, although it is the only
        // parameter. The schema name is part of the text, since a database name cannot be a
        // parameter.
        sqlite3_bind_text(indexes, 2, table.data(), int(table.size()), SQLITE_TRANSIENT);
        int64_t count = sqlite3_step(indexes) == SQLITE_ROW ? sqlite3_column_int64(indexes, 0) : 0;
        sqlite3_finalize(indexes);
        if (count == 0) {
            // The key of this table is the row id in the file, which the
            // engine here would read as a column of its own.
            recordError(SQLITE_ERROR, 2208, "unsupported file format", {});
            return SQLITE_ERROR;
        }
    }
    return SQLITE_OK;
}

// Compiling the query is enough, and it is never stepped: to resolve the table the engine has to
// read and parse the schema, which is where a wrong key or a file that is no database shows. A
// failed prepare leaves the statement null, so finalizing it does not disturb the error captured
// next.
int SQLDatabase::verifySchema(const std::string& schema)
{
    if (!m_db)
        return SQLITE_MISUSE;
    std::string sql = "select * from " + quoteIdentifier(schema) + ".sqlite_master;";
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr);
    sqlite3_finalize(statement);
    if (result != SQLITE_OK) {
        captureEngineError(result);
        return result & 0xff;
    }
    return checkRowIdKeys(schema);
}

// Looks up one column of a table. Each output may be null when it is not wanted, and none is
// written on failure. Whatever the engine's reason, a failure is recorded as a missing column, for
// example 'people.age'. A column declared without a type gives an empty string.
int SQLDatabase::tableColumnMetadata(const char* database, const char* table, const char* column,
                                     std::string* declaredType, std::string* collation, bool* notNull,
                                     bool* primaryKey, bool* autoIncrement)
{
    if (!m_db)
        return SQLITE_MISUSE;
    const char* type = nullptr;
    const char* sequence = nullptr;
    int isNotNull = 0;
    int isPrimaryKey = 0;
    int isAutoIncrement = 0;
    int result = sqlite3_table_column_metadata(m_db, database, table, column, &type, &sequence, &isNotNull,
                                               &isPrimaryKey, &isAutoIncrement);
    if (result != SQLITE_OK) {
        std::string tableName = table ? table : "";
        std::string columnName = column ? column : "";
        recordError(SQLITE_ERROR, 2036, "no such table column: '" + tableName + "." + columnName + "'",
                    {tableName, columnName});
        return SQLITE_ERROR;
    }
    if (declaredType)
        declaredType->assign(type ? type : "");
    if (collation)
        collation->assign(sequence ? sequence : "");
    if (notNull)
        *notNull = isNotNull != 0;
    if (primaryKey)
        *primaryKey = isPrimaryKey != 0;
    if (autoIncrement)
        *autoIncrement = isAutoIncrement != 0;
    return SQLITE_OK;
}

// Lets the engine's own julianday function read the text, so it follows the same rules as dates in
// SQL: "2000-01-01 12:00" gives 2451545.0. Text that is no date yields NULL, hence false with the
// output untouched and no error recorded.
bool SQLDatabase::julianDayOfText(const std::string& text, double* julianDay)
{
    if (!m_db)
        return false;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, "select julianday(?1)", -1, &statement, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_text(statement, 1, text.data(), int(text.size()), SQLITE_TRANSIENT);
    bool found = sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL;
    if (found)
        *julianDay = sqlite3_column_double(statement, 0);
    sqlite3_finalize(statement);
    return found;
}

// Returns a detail that the caller owns and frees with freeErrorDetail, or null when none is
// recorded. The connection keeps its own copy.
sqlErrorDetail* takeErrorDetail(SQLDatabase* database)
{
    if (!database || !database->m_db) {
        auto* detail = new sqlErrorDetail();
        detail->hasMessage = true;
        detail->message = sqlite3_errstr(SQLITE_NOMEM);
        return detail;
    }
    SQLConnectionLock lock(database->m_db);
    // A misuse is noted as a bare code, as checkBindPositionAsked does, and m_detail may still
    // describe an earlier error; the text therefore comes from the code.
    if (database->m_lastResult == SQLITE_MISUSE) {
        auto* detail = new sqlErrorDetail();
        detail->hasMessage = true;
        detail->message = sqlite3_errstr(SQLITE_MISUSE);
        return detail;
    }
    if (!database->m_hasDetail)
        return nullptr;
    return copyErrorDetail(&database->m_detail);
}

int formatVersion(SQLDatabase* database)
{
    if (!database)
        return 0;
    SQLConnectionLock lock(database->m_db);
    return database->m_formatVersion;
}

void setFormatVersion(SQLDatabase* database, int version)
{
    if (!database)
        return;
    SQLConnectionLock lock(database->m_db);
    database->m_formatVersion = version;
}

// The second test finds what the first cannot: in autocommit mode a SELECT that has been stepped
// but not finished still holds a read transaction.
bool transactionOpen(SQLDatabase* database)
{
    if (!database || !database->m_db)
        return false;
    // A BEGIN that has not touched a database yet counts too: the
    // connection has left autocommit mode.
    return sqlite3_get_autocommit(database->m_db) == 0
           || sqlite3_txn_state(database->m_db, nullptr) != SQLITE_TXN_NONE;
}

// Doubles each quote inside the name, so that it cannot end the identifier early: a"b becomes
// "a""b". Needed wherever a schema name is put into SQL text.
std::string quoteIdentifier(const std::string& name)
{
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    quoted += '"';
    return quoted;
}

// ---- Compiled statements

SQLCompiledStatement::SQLCompiledStatement(SQLDatabase* database, sqlite3_stmt* statement)
    : m_database(database), m_statement(statement), m_parameterCount(sqlite3_bind_parameter_count(statement))
{
    m_database->retain();
}

SQLCompiledStatement::~SQLCompiledStatement()
{
    // The statement is finalized before the member texts go away, because the engine may still
    // point into m_boundTexts. The reference is dropped last, as it can delete the database
    // object.
    sqlite3_finalize(m_statement);
    m_database->release();
}

void SQLCompiledStatement::finalize()
{
    delete this;
}

// Compiles the first statement of the text. On success tail is the offset behind it: 9 for "select
// 1; select 2", so the caller can go on from there. On any failure tail stays at the full length.
// Success with a null statement means there was nothing to run.
int SQLCompiledStatement::compile(SQLDatabase* database, const char* text, size_t length, bool restrictedSQL,
                                  SQLCompiledStatement** statement, size_t* tail)
{
    *statement = nullptr;
    if (tail)
        *tail = length;
    if (!database || !database->m_db)
        return SQLITE_MISUSE;
    // The engine takes the length as an int; a larger one would not survive the cast, and a
    // negative length means "up to the first null byte" to the engine.
    if (length > size_t(0x7fffffff)) {
        database->recordError(SQLITE_TOOBIG, 2102, "statement too long", {});
        return SQLITE_TOOBIG;
    }
    SQLClassification classification;
    if (restrictedSQL) {
        classification = classifyStatement(text, length);
        if (classification.refused) {
            if (!classification.pragmaDatabase.empty()) {
                sqlite3* db = database->m_db;
                SQLConnectionLock lock(db);
                if (sqlite3_db_filename(db, classification.pragmaDatabase.c_str()) == nullptr) {
                    std::string name = classification.pragmaDatabase;
                    database->recordError(SQLITE_ERROR, 2408, "no such database: '" + name + "'", {name});
                    return SQLITE_ERROR;
                }
            }
            database->recordError(SQLITE_ERROR, classification.detailId, classification.message, {});
            return SQLITE_ERROR;
        }
    }
    sqlite3_stmt* compiled = nullptr;
    const char* end = nullptr;
    int result;
    {
        // The fields set here are the authorizer's input and output, and it runs inside the
        // prepare on this thread. The lock is held from setting them to reading the denial, so
        // that a compilation on another thread cannot mix with this one. Restriction is lifted
        // right after the prepare, which leaves the layer's own statements unrestricted.
        SQLConnectionLock lock(database->m_db);
        database->m_restricted = restrictedSQL;
        database->m_statementNames = std::move(classification.engineTableNames);
        database->m_deniedDetail = -1;
        database->m_firstAction = -1;
        result = sqlite3_prepare_v2(database->m_db, text, int(length), &compiled, &end);
        database->m_restricted = false;
        database->m_statementNames.clear();
        if (result != SQLITE_OK) {
            // A denial reaches this point as the engine's authorization error; the detail that the
            // authorizer kept replaces both the code and the message.
            if (database->m_deniedDetail >= 0) {
                result = SQLITE_ERROR;
                database->recordError(SQLITE_ERROR, database->m_deniedDetail, database->m_deniedMessage,
                                      database->m_deniedArguments);
            } else {
                database->captureEngineError(result);
            }
            database->m_statementNames.clear();
            sqlite3_finalize(compiled);
            return result & 0xff;
        }
        database->m_lastResult = SQLITE_OK;
    }
    if (tail && end)
        *tail = size_t(end - text);
    if (!compiled) {
        // Only spaces and comments: nothing to run.
        return SQLITE_OK;
    }
    auto* made = new SQLCompiledStatement(database, compiled);
    {
        SQLConnectionLock lock(database->m_db);
        made->m_kind = database->m_firstAction;
    }
    // One metadata look-up per column, however many parameters bind to it.
    std::vector<char> columnCodes(classification.columns.size(), 0);
    // With no database named, the null schema lets the engine search all databases of the
    // connection. A column that is not found keeps code 0, which means that values are bound
    // without conversion.
    const char* schema = classification.database.empty() ? nullptr : classification.database.c_str();
    for (size_t column = 0; column < classification.columns.size(); ++column) {
        const char* declared = nullptr;
        if (sqlite3_table_column_metadata(database->m_db, schema, classification.table.c_str(),
                                          classification.columns[column].c_str(), &declared, nullptr, nullptr, nullptr,
                                          nullptr)
            == SQLITE_OK)
            columnCodes[column] = declaredTypeCode(declared);
    }
    // One slot more than there are parameters, so that positions, which start at 1, index it
    // directly: two parameters need slots 0 to 2. Without targets, as for unrestricted SQL, the
    // list stays empty.
    if (!classification.targets.empty())
        made->m_parameterCodes.assign(size_t(sqlite3_bind_parameter_count(compiled)) + 1, 0);
    for (const SQLParameterTarget& target : classification.targets) {
        if (target.number > 0 && size_t(target.number) < made->m_parameterCodes.size())
            made->m_parameterCodes[size_t(target.number)] = columnCodes[target.column];
    }
    *statement = made;
    return SQLITE_OK;
}

// Returns the position from 1, or 0 when there is no such name. Names include their prefix
// character, as in ":id". A nameless "?" is stored as an empty string, which is why an empty name
// is turned away before the search.
int SQLCompiledStatement::parameterIndex(const std::string& name)
{
    // The names by position, read once: the engine's own look-up measures
    // the name and walks its list on every call. The first position with
    // the name is the engine's (a name used twice has one position).
    if (!m_parameterNamesRead) {
        const int count = sqlite3_bind_parameter_count(m_statement);
        m_parameterNames.resize(size_t(count));
        for (int position = 1; position <= count; ++position) {
            const char* found = sqlite3_bind_parameter_name(m_statement, position);
            m_parameterNames[size_t(position - 1)] = found ? found : "";
        }
        m_parameterNamesRead = true;
    }
    if (name.empty())
        return 0;
    for (size_t i = 0; i < m_parameterNames.size(); ++i) {
        if (m_parameterNames[i] == name)
            return int(i + 1);
    }
    return 0;
}

bool SQLCompiledStatement::parameterName(int position, std::string* name)
{
    const char* found = sqlite3_bind_parameter_name(m_statement, position);
    if (!found)
        return false;
    *name = found;
    return true;
}

int SQLCompiledStatement::checkBindPositionAsked(int position)
{
    // A statement in the middle of its rows cannot take new values; it has to be reset first. Only
    // the code is noted, because takeErrorDetail makes the text for a misuse itself.
    if (sqlite3_stmt_busy(m_statement)) {
        SQLConnectionLock lock(m_database->m_db);
        m_database->m_lastResult = SQLITE_MISUSE;
        m_database->m_errorNoted.store(true, std::memory_order_release);
        return SQLITE_MISUSE;
    }
    // Only a step makes it busy again.
    m_knownIdle = true;
    int count = parameterCount();
    if (position < 1 || position > count) {
        // Positions start at 1 but the message counts from 0: position 4 of a statement with three
        // parameters reports "between ?0 and ?2".
        std::string largest = std::to_string(count - 1);
        m_database->recordError(SQLITE_RANGE, 2090, "variable number must be between ?0 and ?" + largest, {largest});
        return SQLITE_RANGE;
    }
    return SQLITE_OK;
}

int SQLCompiledStatement::finishFailedBind(int result)
{
    m_database->captureEngineError(result);
    return result & 0xff;
}

// Binds a copy of the text. For a column that converts text it returns SQLITE_MISUSE without
// recording an error, since binding the units as they are would skip the conversion; bind does
// that work.
int SQLCompiledStatement::bindText16(int position, const char16_t* units, size_t count)
{
    const int checked = checkBindPosition(position);
    if (checked != SQLITE_OK)
        return checked;
    if (typeCodeConvertsText(parameterTypeCode(position)))
        return SQLITE_MISUSE;
    return finishBind(sqlite3_bind_text64(m_statement, position, reinterpret_cast<const char*>(units),
                                          count * sizeof(char16_t), SQLITE_TRANSIENT, SQLITE_UTF16));
}

// Binds without copying the characters: the string is swapped into the statement and the engine
// gets a pointer to it. The caller gets back the text bound at this position before, or an empty
// one the first time, and can reuse its buffer.
int SQLCompiledStatement::bindText16(int position, std::u16string* units)
{
    const int checked = checkBindPosition(position);
    if (checked != SQLITE_OK)
        return checked;
    if (typeCodeConvertsText(parameterTypeCode(position)))
        return SQLITE_MISUSE;
    // Made once with a place for every parameter, never moved afterwards: a
    // short text lives inside its string object, where the engine points.
    if (m_boundTexts.empty())
        m_boundTexts.resize(size_t(parameterCount()) + 1);
    std::u16string& kept = m_boundTexts[size_t(position)];
    // The text bound before stays alive until the engine has let it go.
    kept.swap(*units);
    // SQLITE_STATIC means the engine makes no copy, so the kept string must not change until this
    // position is bound again or the statement is finalized.
    return finishBind(sqlite3_bind_text64(m_statement, position, reinterpret_cast<const char*>(kept.data()),
                                          kept.size() * sizeof(char16_t), SQLITE_STATIC, SQLITE_UTF16));
}

namespace {

// The number as a value for a column that converts it (kept out of the
// plain binds, which then need no frame of their own).
[[gnu::noinline]] int bindIntegerValue(SQLCompiledStatement* statement, int position, int64_t value)
{
    return statement->bind(position, SQLValue::ofInteger(value));
}

[[gnu::noinline]] int bindRealValue(SQLCompiledStatement* statement, int position, double value)
{
    return statement->bind(position, SQLValue::ofReal(value));
}

}  // namespace

// A column that keeps integers as they are gets the direct engine call, without building an
// SQLValue. The others go through bind, which checks the position itself and converts.
int SQLCompiledStatement::bindInteger(int position, int64_t value)
{
    if (!typeCodeKeepsNumbers(parameterTypeCode(position), true))
        return bindIntegerValue(this, position, value);
    const int checked = checkBindPosition(position);
    if (checked != SQLITE_OK)
        return checked;
    return finishBind(sqlite3_bind_int64(m_statement, position, value));
}

int SQLCompiledStatement::bindReal(int position, double value)
{
    if (!typeCodeKeepsNumbers(parameterTypeCode(position), false))
        return bindRealValue(this, position, value);
    const int checked = checkBindPosition(position);
    if (checked != SQLITE_OK)
        return checked;
    return finishBind(sqlite3_bind_double(m_statement, position, value));
}

// The value is taken by copy because the conversion changes it in place, possibly to another kind;
// the switch below therefore looks at the kind only after applyTypeCode. A failed conversion is
// recorded and leaves the earlier binding in place.
int SQLCompiledStatement::bind(int position, SQLValue value)
{
    const int checked = checkBindPosition(position);
    if (checked != SQLITE_OK)
        return checked;
    char code = parameterTypeCode(position);
    if (code) {
        sqlErrorDetail failure;
        int converted = applyTypeCode(code, &value, &engineDateParser, m_database, &failure);
        if (converted != SQLITE_OK) {
            m_database->recordError(converted, failure.detailId, failure.message, failure.arguments);
            return converted;
        }
    }
    int result;
    switch (value.kind) {
    case SQLValue::Null:
        result = sqlite3_bind_null(m_statement, position);
        break;
    case SQLValue::Integer:
        result = sqlite3_bind_int64(m_statement, position, value.integer);
        break;
    case SQLValue::Real:
        result = sqlite3_bind_double(m_statement, position, value.real);
        break;
    case SQLValue::Text:
        // The length is passed along, so zero bytes inside the text are kept. The engine copies
        // the bytes, as value ends with this call.
        result = sqlite3_bind_text64(m_statement, position, value.bytes.data(), value.bytes.size(), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
        break;
    case SQLValue::Blob:
    default:
        // The data pointer of an empty string is not null, so an empty blob is bound as an empty
        // blob and not as NULL.
        result = sqlite3_bind_blob64(m_statement, position, value.bytes.data(), value.bytes.size(), SQLITE_TRANSIENT);
        break;
    }
    return finishBind(result);
}

// Copies the detail into the statement as well, because the connection's own is replaced by the
// next error of any statement on it. takeErrorDetail hands over an object, which is freed once
// copied.
void SQLCompiledStatement::recordFailure(int resultCode)
{
    m_database->captureEngineError(resultCode);
    sqlErrorDetail* taken = takeErrorDetail(m_database);
    if (taken) {
        m_detail = *taken;
        m_hasDetail = true;
        freeErrorDetail(taken);
    }
}

// Returns SQLITE_ROW or SQLITE_DONE, or the primary code of an error after recording it. The idle
// mark is cleared before the engine runs, so the next bind cannot rely on a stale one.
int SQLCompiledStatement::step()
{
    m_knownIdle = false;
    int result = sqlite3_step(m_statement);
    if (result == SQLITE_ROW || result == SQLITE_DONE)
        return result;
    recordFailure(result);
    return result & 0xff;
}

// Makes the statement ready to run again; bound values stay. The engine repeats the error of a
// failed run here, so a result other than 0 does not mean that the reset failed, and nothing is
// recorded.
int SQLCompiledStatement::reset()
{
    // The engine's reset always ends the run, whatever it reports.
    const int result = sqlite3_reset(m_statement) & 0xff;
    m_knownIdle = true;
    return result;
}

int SQLCompiledStatement::columnCount()
{
    return sqlite3_column_count(m_statement);
}

std::string SQLCompiledStatement::columnName(int column)
{
    const char* name = sqlite3_column_name(m_statement, column);
    return name ? name : "";
}

std::string SQLCompiledStatement::columnDeclaredType(int column)
{
    const char* type = sqlite3_column_decltype(m_statement, column);
    return type ? type : "";
}

SQLValue SQLCompiledStatement::columnValue(int column)
{
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return SQLValue::ofInteger(sqlite3_column_int64(m_statement, column));
    case SQLITE_FLOAT:
        return SQLValue::ofReal(sqlite3_column_double(m_statement, column));
    case SQLITE_TEXT: {
        // The text is asked for before its size: the call may convert the value to UTF-8, and the
        // size is that of the converted form.
        const unsigned char* text = sqlite3_column_text(m_statement, column);
        int bytes = sqlite3_column_bytes(m_statement, column);
        return SQLValue::ofText(std::string(reinterpret_cast<const char*>(text), size_t(bytes)));
    }
    case SQLITE_BLOB: {
        const void* blob = sqlite3_column_blob(m_statement, column);
        int bytes = sqlite3_column_bytes(m_statement, column);
        return SQLValue::ofBlob(blob ? std::string(static_cast<const char*>(blob), size_t(bytes)) : std::string());
    }
    default:
        return SQLValue::null();
    }
}

namespace {

// The view of a column's value; the connection's lock is held by the caller.
SQLValueView viewOfColumn(sqlite3_stmt* statement, int column)
{
    // The pointers in the view belong to the engine and hold only until the statement is stepped,
    // reset or finalized or the column is converted to another form. Whoever needs the value
    // longer must copy it.
    sqlite3_value* value = sqlite3_column_value(statement, column);
    SQLValueView view;
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        view.kind = SQLValue::Integer;
        // Integers are given as doubles, which are exact up to 2 to the power of 53; columnValue
        // returns all 64 bits.
        view.number = sqlite3_value_double(value);
        break;
    case SQLITE_FLOAT:
        view.kind = SQLValue::Real;
        view.number = sqlite3_value_double(value);
        break;
    case SQLITE_TEXT: {
        view.kind = SQLValue::Text;
        static const uint16_t kNoUnits = 0;
        // Null only when the engine ran out of memory: read as empty text,
        // as a copied row reads it.
        const auto* units = static_cast<const uint16_t*>(sqlite3_value_text16(value));
        view.units = units ? units : &kNoUnits;
        // The engine counts bytes and the view counts UTF-16 units: "ab" is 4 bytes and 2 units.
        // The size is read after the text, which may have been converted by that call.
        view.unitCount = units ? size_t(sqlite3_value_bytes16(value)) / 2 : 0;
        break;
    }
    case SQLITE_BLOB:
        view.kind = SQLValue::Blob;
        view.bytes = static_cast<const char*>(sqlite3_value_blob(value));
        // The engine returns a null pointer for an empty blob, so the size is then 0 and the kind
        // still says blob.
        view.size = view.bytes ? size_t(sqlite3_value_bytes(value)) : 0;
        break;
    default:
        break;
    }
    return view;
}

}  // namespace

SQLValueView SQLCompiledStatement::columnView(int column)
{
    // One engine call and one lock for the value: the value's own readers
    // take no lock of their own, so the connection's lock is held around
    // them (which is what makes the column's value a protected one).
    SQLConnectionLock lock(m_database->m_db);
    return viewOfColumn(m_statement, column);
}

void SQLCompiledStatement::columnViews(int count, SQLValueView* views)
{
    // One lock for the whole row instead of one per column. The caller provides room for count
    // views.
    SQLConnectionLock lock(m_database->m_db);
    for (int column = 0; column < count; ++column)
        views[column] = viewOfColumn(m_statement, column);
}

// Finds the table column behind a result column. An expression such as count(*) has none; the
// result is then false and no output is written.
bool SQLCompiledStatement::columnSource(int column, std::string* database, std::string* table, std::string* origin)
{
    const char* databaseName = sqlite3_column_database_name(m_statement, column);
    const char* tableName = sqlite3_column_table_name(m_statement, column);
    const char* originName = sqlite3_column_origin_name(m_statement, column);
    if (!databaseName || !tableName || !originName)
        return false;
    *database = databaseName;
    *table = tableName;
    *origin = originName;
    return true;
}

bool SQLCompiledStatement::readOnly()
{
    return sqlite3_stmt_readonly(m_statement) != 0;
}

// The list is built once and kept until the engine recompiles the statement, which it does by
// itself after a schema change: "select *" may then have more columns. The engine's count of
// recompilations shows this; the last argument 0 leaves the counter running. Holders of the
// earlier list keep it unchanged, because a new object takes its place.
std::shared_ptr<const SQLColumnInfo> SQLCompiledStatement::resultColumns()
{
    const int compilation = sqlite3_stmt_status(m_statement, SQLITE_STMTSTATUS_REPREPARE, 0);
    if (m_columns && compilation == m_columnsCompilation)
        return m_columns;
    auto made = std::make_shared<SQLColumnInfo>();
    made->fill(this, false);
    m_columns = std::move(made);
    m_columnsCompilation = compilation;
    return m_columns;
}

int bindDate(SQLCompiledStatement* statement, int position, int year, int month, int day, int hours, int minutes,
             int seconds, int milliseconds)
{
    // The milliseconds travel as a fraction and are rounded back to whole ones: 30 seconds and 250
    // milliseconds become 30.25, then 30250. Dividing the whole count by the milliseconds of a day
    // gives the real day number that is bound.
    double secondsWithFraction = seconds + milliseconds / 1000.0;
    int64_t count = julianDayMilliseconds(year, month, day, hours, minutes, secondsWithFraction);
    SQLValue value = SQLValue::ofReal(double(count) / 86400000.0);
    value.isDate = true;
    return statement->bind(position, value);
}

// Gives the type code of the declared type of the table column behind the result column.
// Expressions and failed look-ups get 'b'.
char resultColumnTypeCode(SQLCompiledStatement* statement, int column)
{
    std::string database;
    std::string table;
    std::string origin;
    if (!statement->columnSource(column, &database, &table, &origin))
        return 'b';
    std::string type;
    // The engine's metadata call compares the column name without regard to
    // case and fails for a view.
    if (statement->database()->tableColumnMetadata(database.c_str(), table.c_str(), origin.c_str(), &type, nullptr,
                                                   nullptr, nullptr, nullptr)
        != SQLITE_OK)
        return 'b';
    return declaredTypeCode(type.c_str());
}

// Tests only whether the text ends in a finished statement, not whether it is valid: "select 1;"
// is complete, "select 1" is not, nor is a semicolon inside an open string.
bool sqlTextComplete(const std::string& text)
{
    return sqlite3_complete(text.c_str()) > 0;
}

// Fills two lists that run in step, a name and a type code per result column; a null statement
// leaves both empty. A name with dots is changed: "t.id" becomes "id" with shortNames and "t_id"
// without.
void SQLColumnInfo::fill(SQLCompiledStatement* statement, bool shortNames)
{
    clear();
    int count = statement ? statement->columnCount() : 0;
    names.reserve(size_t(count));
    typeCodes.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        std::string name = statement->columnName(i);
        const size_t stop = name.find('.');
        if (stop != std::string::npos) {
            if (shortNames) {
                // Cuts at the first dot only, so "a.b.c" becomes "b.c", while the other branch
                // replaces each dot and gives "a_b_c".
                name.erase(0, stop + 1);
            } else {
                for (char& c : name) {
                    if (c == '.')
                        c = '_';
                }
            }
        }
        names.push_back(std::move(name));
        typeCodes.push_back(resultColumnTypeCode(statement, i));
    }
}

void SQLColumnInfo::clear()
{
    names.clear();
    typeCodes.clear();
}
