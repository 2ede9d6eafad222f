/*
 * Turns the connection's calls into work operations and answers simple state queries straight from
 * the open handle. The open call sets m_synchronous, which decides where later operations go:
 * submit looks for a worker through workManager, and without one the operation runs and completes
 * before the call returns. Row changes come back through onRowChanged, either directly as events
 * or by way of the manager. A close takes the handle out of the connection before it is submitted,
 * so queries made meanwhile find no database.
 */
#include "storage/sql/SQLConnectionCore.h"

#include "storage/sql/SQLSchemaLoading.h"

#include "storage/sql/BackgroundSQLWorkManager.h"
#include "storage/sql/SQLConnectionSupport.h"
#include "storage/sql/engine/SQLEngine.h"

#include <mutex>

namespace tolvane {

// A synchronous connection closes its own handle here. An asynchronous one just forgets it,
// because the manager holds the handle and closes it when it is aborted or destroyed.
void SQLConnectionCore::releaseOnDestruction()
{
    if (BackgroundSQLOperation* running = m_currentOperation.load()) {
        std::lock_guard<std::recursive_mutex> held(running->monitor());
        running->releaseReferences();
    }
    if (m_synchronous && m_database) {
        // Statements go first: SQLite does not fully close a database that still has unfinalized
        // statements.
        resetStatements();
        closeDatabase(m_database, transactionOpen(m_database));
        m_database = nullptr;
    }
    m_database = nullptr;
}

// Still true after internalClose has cleared the handle, for as long as the close is pending.
bool SQLConnectionCore::get_connected()
{
    return m_database != nullptr || m_closePending;
}

uint32_t SQLConnectionCore::get_pageSize()
{
    int value = 0;
    if (m_database)
        readIntegerPragma(m_database, "page_size", &value);
    return uint32_t(value);
}

uint32_t SQLConnectionCore::get_cacheSize()
{
    int value = 0;
    if (m_database)
        readIntegerPragma(m_database, "cache_size", &value);
    return uint32_t(value);
}

bool SQLConnectionCore::get_autoCompact()
{
    int value = 0;
    if (m_database)
        readIntegerPragma(m_database, "auto_vacuum", &value);
    // SQLite reports 0 for none, 1 for full and 2 for incremental auto-vacuum, so an incremental
    // database reads as false.
    return value == 1;
}

double SQLConnectionCore::get_totalChanges()
{
    return m_database ? double(m_database->totalChanges()) : 0;
}

// Asks the handle as it is now. A begin still waiting in the worker's queue does not count yet.
bool SQLConnectionCore::get_inTransaction()
{
    return m_database && transactionOpen(m_database);
}

double SQLConnectionCore::internalGetLastInsertRowID()
{
    return m_database ? double(m_database->lastInsertRowId()) : 0;
}

void SQLConnectionCore::internalSetCacheSize(uint32_t size)
{
    if (m_database)
        setIntegerPragma(m_database, "cache_size", int(size));
}

bool SQLConnectionCore::internalSetColumnNameStyle(const std::string& style)
{
    m_style = kDefaultStyle;
    if (style == "short")
        m_style = kShortStyle;
    else if (style == "long")
        m_style = kLongStyle;
    if (!m_database)
        return false;
    if (setIntegerPragma(m_database, "short_column_names", m_style == kShortStyle ? 1 : 0) != kSQLOk)
        return false;
    if (setIntegerPragma(m_database, "full_column_names", m_style == kLongStyle ? 1 : 0) != kSQLOk)
        return false;
    // Statements compiled under the old style would keep their old column names, so they are
    // marked to be finalized.
    flagStatementsForFinalize();
    return true;
}

const char* SQLConnectionCore::internalGetColumnNameStyle() const
{
    switch (m_style) {
    case kShortStyle:
        return "short";
    case kLongStyle:
        return "long";
    default:
        return "default";
    }
}

// Null sends the caller down the synchronous path of submitWork, which during shut-down also
// applies to an asynchronous connection.
BackgroundSQLWorkManager* SQLConnectionCore::workManager(bool create)
{
    if (m_synchronous || shuttingDown() || !workHub())
        return nullptr;
    BackgroundSQLWorkManager* manager = BackgroundSQLWorkManager::find(workHub(), m_clientId);
    if (!manager && create) {
        manager = BackgroundSQLWorkManager::make(workPlayer());
        // With no manager made the id becomes -1, which find rejects, so a later call with create
        // set tries again.
        m_clientId = manager ? manager->clientId() : -1;
    }
    return manager;
}

// Gives the operation away: it may already be deleted when this returns, so it must be fully set
// up before and not touched afterwards.
void SQLConnectionCore::submit(BackgroundSQLOperation* operation)
{
    submitWork(this, operation, completionPlayer());
}

void SQLConnectionCore::runVerb(const char* verb, std::string sql, SQLWorkResponder* responder, bool reportDetails,
                                std::vector<std::string> boundTexts)
{
    auto* operation =
        new ExecuteSQLConnectionOperation(this, responder, reportDetails, verb, std::move(sql), m_database);
    // Filled in before submit, because the worker may run the operation as soon as it is queued.
    operation->boundTexts = std::move(boundTexts);
    submit(operation);
}

// A bad mode or page size is returned before anything is submitted, so the responder hears nothing
// of it. A return of 0 from an asynchronous open means that the work was handed over, not that the
// database is open.
int SQLConnectionCore::startOpen(const SQLDatabaseReference& reference, const std::string* openMode,
                                 SQLWorkResponder* responder, bool autoCompact, int pageSize,
                                 const std::vector<uint8_t>* encryptionKey)
{
    int flags = openFlagsForMode(openMode);
    if (!flags)
        return kSQLErrorInvalidOpenMode;
    if (!validOpenPageSize(flags, pageSize))
        return kSQLErrorInvalidPageSize;
    // A synchronous connection's handle is only ever used on the player's
    // thread.
    if (m_synchronous)
        flags |= kSQLOpenOneThread;
    bool existed = false;
    std::string path = databasePath(reference, &existed);
    // Whether a key was given travels as a flag of its own, next to a copy of the bytes that does
    // not depend on the caller's vector.
    submit(new OpenSQLConnection(this, responder, m_database, std::move(path), existed, encryptionKey != nullptr,
                                 encryptionKey ? *encryptionKey : std::vector<uint8_t>(), autoCompact, flags,
                                 pageSize));
    return 0;
}

int SQLConnectionCore::internalOpen(const SQLDatabaseReference& reference, const std::string* openMode,
                                    bool autoCompact, int pageSize, const std::vector<uint8_t>* encryptionKey)
{
    // Set before startOpen, which picks the open flags and, through submit, the thread by it.
    m_synchronous = true;
    return startOpen(reference, openMode, nullptr, autoCompact, pageSize, encryptionKey);
}

int SQLConnectionCore::internalOpenAsync(const SQLDatabaseReference& reference, const std::string* openMode,
                                         SQLWorkResponder* responder, bool autoCompact, int pageSize,
                                         const std::vector<uint8_t>* encryptionKey)
{
    m_synchronous = false;
    return startOpen(reference, openMode, responder, autoCompact, pageSize, encryptionKey);
}

void SQLConnectionCore::internalAttach(const std::string& name, const SQLDatabaseReference& reference,
                                       SQLWorkResponder* responder, const std::vector<uint8_t>* encryptionKey)
{
    bool existed = false;
    std::string path = databasePath(reference, &existed);
    submit(new AttachOperation(this, responder, m_database, std::move(path), name, existed,
                               encryptionKey ? *encryptionKey : std::vector<uint8_t>()));
}

void SQLConnectionCore::internalClose(SQLWorkResponder* responder)
{
    auto* operation = new CloseSQLConnection(this, responder, m_database);
    // The operation was given the handle above. Both fields change before submit, because on a
    // synchronous connection the whole close, completion included, runs inside that call, and
    // setting them later would overwrite what it left.
    m_database = nullptr;
    m_closePending = true;
    submit(operation);
}

void SQLConnectionCore::internalBegin(const std::string& sql, SQLWorkResponder* responder)
{
    runVerb("BEGIN", sql, responder);
}

void SQLConnectionCore::internalCommit(SQLWorkResponder* responder)
{
    runVerb("COMMIT", "commit;", responder);
}

void SQLConnectionCore::internalRollback(SQLWorkResponder* responder)
{
    runVerb("ROLLBACK", "rollback;", responder);
}

void SQLConnectionCore::internalSetSavepoint(const std::string& sql, SQLWorkResponder* responder)
{
    runVerb("SET_SAVEPOINT", sql, responder);
}

void SQLConnectionCore::internalReleaseSavepoint(const std::string& sql, SQLWorkResponder* responder)
{
    runVerb("RELEASE_SAVEPOINT", sql, responder);
}

void SQLConnectionCore::internalRollbackSavepoint(const std::string& sql, SQLWorkResponder* responder)
{
    runVerb("ROLLBACK_TO_SAVEPOINT", sql, responder);
}

void SQLConnectionCore::internalDetach(const std::string& name, SQLWorkResponder* responder)
{
    // The name is bound as parameter 1 instead of being written into the text, so it needs no
    // quoting.
    runVerb("DETACH", "detach ?1", responder, true, {name});
}

void SQLConnectionCore::internalAnalyze(const std::string* resourceName, SQLWorkResponder* responder)
{
    // ANALYZE takes no bound parameter for its name, so the name is quoted into the text. A null
    // name analyzes everything.
    runVerb("ANALYZE", resourceName ? "analyze " + quoteIdentifier(*resourceName) + ";" : std::string("analyze;"),
            responder);
}

void SQLConnectionCore::internalDeanalyze(SQLWorkResponder* responder)
{
    // SQLite keeps the statistics gathered by ANALYZE in this table.
    runVerb("DEANALYZE", "delete from sqlite_stat1;", responder);
}

void SQLConnectionCore::internalClean(SQLWorkResponder* responder)
{
    runVerb("COMPACT", "vacuum;", responder, false);
}

void SQLConnectionCore::internalCancel(SQLWorkResponder* responder)
{
    // Interrupted first, from the calling thread: a request queued behind a long statement would
    // otherwise wait for it to finish.
    if (m_database)
        m_database->interrupt();
    // No worker is created just to cancel. With one running, it finalizes the statements and rolls
    // back once idle; without one, both are done below at once.
    if (BackgroundSQLWorkManager* manager = workManager(false)) {
        cancelStatements();
        manager->requestCancel(this, responder);
        return;
    }
    resetStatements();
    if (m_database && transactionOpen(m_database))
        internalRollback(responder);
}

// An in-memory database never counts as existing, even if the reference says so. For a file, the
// answer is the reference's own flag; the disk is not looked at here.
std::string SQLConnectionCore::databasePath(const SQLDatabaseReference& reference, bool* existed)
{
    *existed = !reference.inMemory && reference.exists;
    return reference.inMemory ? std::string(":memory:") : reference.path;
}

void SQLConnectionCore::onRowChanged(void* context, int kind, const char* database, const char* table,
                                     int64_t rowId)
{
    // The engine hands back a bare pointer, so the context registered with it must be exactly a
    // SQLConnectionCore pointer.
    auto* connection = static_cast<SQLConnectionCore*>(context);
    if (connection->m_synchronous) {
        try {
            connection->dispatchUpdateEvent(kind, table ? table : "", double(rowId));
        } catch (...) {
            // A listener's error does not reach the statement that changed
            // the row.
        }
        return;
    }
    // With no manager to be had, as during shut-down, the change goes unreported.
    if (BackgroundSQLWorkManager* manager = connection->workManager(true))
        manager->postUpdate(connection, kind, database, table, rowId);
}

void SQLConnectionCore::internalLoadSchema(const std::string* type, const std::string* name,
                                           const std::string& database, bool includeColumnSchema,
                                           SQLWorkResponder* responder)
{
    submit(new GetSQLSchemaOperation(this, responder, type, name, database, includeColumnSchema));
}

// Like the other submitted calls, this has run and completed on return when the connection is
// synchronous, and an error thrown by the operation reaches the caller.
void SQLConnectionCore::internalRekey(const std::vector<uint8_t>& newEncryptionKey, SQLWorkResponder* responder)
{
    submit(new RekeySQLOperation(this, responder, newEncryptionKey));
}

}  // namespace tolvane
