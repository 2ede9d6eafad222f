/*
 * Runs a connection's SQL verbs as objects in two steps: run or runNow calls the verb's execute,
 * and complete then reports the outcome and drops the references. The outcome travels in the
 * object itself: execute fills in the result code, message and detail fields, and reportResult
 * reads them later. A null connection marks an operation that was let go, which is then neither
 * executed nor reported. Open writes the connection's database field and rekey reads it, while the
 * other verbs work on the handle they were made with. Encryption keys are wiped from the object
 * once used, at the latest in its destructor.
 */
#include "storage/sql/BackgroundSQLOperation.h"

#include "storage/sql/BackgroundSQLWorkManager.h"
#include "storage/sql/SQLConnectionSupport.h"
#include "storage/sql/engine/SQLCodecFiles.h"
#include "storage/sql/engine/SQLEngine.h"

#include <algorithm>

namespace tolvane {

BackgroundSQLOperation::BackgroundSQLOperation(SQLOperationOwner* connection, SQLWorkResponder* responder,
                                               bool reportDetails, Holding holding, bool readsContentVersion)
    : connection(connection), responder(responder), reportDetails(reportDetails), holding(holding)
{
    if (connection) {
        // With kCallerFrame no reference is taken here, so releaseReferences must test the same
        // flag to keep the count balanced. The responder is counted in both modes.
        if (holding == Holding::kCounted)
            connection->retainConnection();
        if (readsContentVersion)
            contentVersion = connection->activeContentVersion();
    }
    if (responder)
        responder->retainResponder();
}

BackgroundSQLOperation::~BackgroundSQLOperation() noexcept(false)
{
    // Does nothing after complete or abandon, because both pointers are null by then.
    releaseReferences();
}

// The connection is tested again after the lock is taken, since abandon may have cleared it in
// between. runNow passes false and runs without the monitor.
void BackgroundSQLOperation::runWith(bool lock)
{
    if (!connection)
        return;
    std::unique_lock<std::recursive_mutex> held(m_monitor, std::defer_lock);
    if (lock)
        held.lock();
    // The connection may have let go of the operation while the worker
    // waited for the monitor.
    if (!connection)
        return;
    attachToOwners();
    execute(connection->databaseField());
    detachFromOwners();
}

void BackgroundSQLOperation::run(BackgroundServices&)
{
    runWith(true);
}

void BackgroundSQLOperation::runNow()
{
    runWith(false);
}

void BackgroundSQLOperation::complete(CorePlayer*)
{
    // An abandoned operation has no connection left and completes silently.
    if (connection)
        reportResult();
    releaseReferences();
}

void BackgroundSQLOperation::abandon()
{
    // Waits for a worker that is inside execute, so the references never vanish under a locked
    // run. A run that gets the monitor afterwards finds no connection and returns.
    std::lock_guard<std::recursive_mutex> held(m_monitor);
    releaseReferences();
}

void BackgroundSQLOperation::releaseReferences()
{
    if (connection) {
        // Another operation may have become the current one, and its entry must stay.
        if (connection->currentOperation() == this)
            connection->setCurrentOperation(nullptr);
        SQLOperationOwner* held = connection;
        // Cleared before the release, so that a nested call during the release finds null and
        // cannot release twice.
        connection = nullptr;
        if (holding == Holding::kCounted)
            held->releaseConnection();
    }
    if (responder) {
        responder->releaseResponder();
        responder = nullptr;
    }
}

void BackgroundSQLOperation::attachToOwners()
{
    if (connection)
        connection->setCurrentOperation(this);
}

void BackgroundSQLOperation::detachFromOwners()
{
    if (connection && connection->currentOperation() == this)
        connection->setCurrentOperation(nullptr);
}

void BackgroundSQLOperation::setMessage(const char* text)
{
    // Null means no message, while an empty string counts as a message that is empty.
    hasMessage = text != nullptr;
    message = text ? text : "";
}

void BackgroundSQLOperation::addDetailArgument(const std::string& text)
{
    detailArguments.push_back(text);
}

void BackgroundSQLOperation::captureEngineError(SQLDatabase* database)
{
    // resultCode must already hold the engine's code when this is called, as it decides whether
    // there is an error to fetch.
    if (!database || !reportDetails || resultCode == kSQLOk || resultCode == kSQLRow || resultCode == kSQLDone)
        return;
    adoptErrorRecord(takeErrorDetail(database));
}

void BackgroundSQLOperation::adoptErrorRecord(sqlErrorDetail* record)
{
    if (!record)
        return;
    // The detail id is taken even when the record has no message; arguments are copied only along
    // with one, and are appended to those already present.
    detailID = record->detailId;
    if (record->hasMessage) {
        setMessage(record->message.c_str());
        for (const std::string& argument : record->arguments)
            addDetailArgument(argument);
    }
    // The record belongs to this method once passed in, so callers must not touch it afterwards.
    freeErrorDetail(record);
}

// Replaces the code, id and text but leaves detailArguments as they were.
void BackgroundSQLOperation::failWithDetail(int code, int detailId)
{
    resultCode = code;
    detailID = detailId;
    setMessage(sqlDetailText(detailId));
}

SQLOperationFailure BackgroundSQLOperation::failure(const char* verb) const
{
    SQLOperationFailure failure;
    failure.resultCode = resultCode;
    // Only the pointer is copied, so the verb's text must outlive the failure; the verbs given in
    // this code are string literals.
    failure.verb = verb;
    failure.hasMessage = hasMessage;
    failure.message = message;
    failure.detailID = detailID;
    failure.detailArguments = detailArguments;
    return failure;
}

ExecuteSQLConnectionOperation::ExecuteSQLConnectionOperation(SQLOperationOwner* connection,
                                                             SQLWorkResponder* responder, bool reportDetails,
                                                             const char* verb, std::string sqlText,
                                                             SQLDatabase* database)
    : BackgroundSQLOperation(connection, responder, reportDetails), sqlText(std::move(sqlText)), verb(verb),
      database(database)
{
}

void ExecuteSQLConnectionOperation::execute(SQLDatabase**)
{
    if (!database) {
        failWithDetail(kSQLError, kSQLDetailNotOpen);
        return;
    }
    // boundTexts is not a constructor argument and must be filled in before the operation runs.
    resultCode = boundTexts.empty() ? database->exec(sqlText.c_str())
                                    : database->execWithTexts(sqlText.c_str(), boundTexts);
    captureEngineError(database);
}

void ExecuteSQLConnectionOperation::reportResult()
{
    if (resultCode == kSQLOk) {
        connection->dispatchCompletion(verb, responder);
        return;
    }
    // On a synchronous connection the failure is thrown, unless the responder takes it.
    connection->raiseError(failure(verb), connection->isSynchronous(), responder);
}

CloseSQLConnection::CloseSQLConnection(SQLOperationOwner* connection, SQLWorkResponder* responder,
                                       SQLDatabase* database)
    : ExecuteSQLConnectionOperation(connection, responder, true, "CLOSE", std::string(), database),
      databaseToClose(database)
{
}

CloseSQLConnection::~CloseSQLConnection() noexcept(false)
{
    // Abandoned before its turn: the handle it took over is still closed.
    if (databaseToClose && !manager)
        closeDatabase(databaseToClose, false);
}

void CloseSQLConnection::execute(SQLDatabase**)
{
    // Closing without a handle counts as success.
    if (!databaseToClose) {
        resultCode = kSQLOk;
        return;
    }
    // The manager lets go of the handle before it is closed, so it is not left with a dead
    // pointer.
    if (manager)
        manager->setDatabase(nullptr);
    databaseToClose->setUpdateHook(nullptr, nullptr);
    // Statements go first, because SQLite refuses a plain close while prepared statements remain.
    if (connection)
        connection->resetStatements();
    resultCode = kSQLOk;
    // Version 9 content gets its open transaction committed, version 10 content gets it rolled
    // back. The outcome of that text is not kept; the reported code is that of the close below.
    if (transactionOpen(databaseToClose))
        databaseToClose->exec(contentVersion > 9 ? "rollback;" : "commit;");
    sqlErrorDetail* record = nullptr;
    resultCode = databaseToClose->close(&record);
    adoptErrorRecord(record);
    // Cleared whatever close returned, so the destructor does not close the handle a second time.
    databaseToClose = nullptr;
}

void CloseSQLConnection::reportResult()
{
    // Cleared on success and failure alike, and before the report, so script run by the report no
    // longer sees a close pending.
    connection->setClosePending(false);
    ExecuteSQLConnectionOperation::reportResult();
}

FileDetailsOperation::FileDetailsOperation(SQLOperationOwner* connection, SQLWorkResponder* responder,
                                           const char* verb, std::string sqlText, SQLDatabase* database,
                                           std::string path, const std::string* schemaName, bool fileExisted,
                                           std::vector<uint8_t> key)
    : ExecuteSQLConnectionOperation(connection, responder, true, verb, std::move(sqlText), database),
      path(std::move(path)), hasSchemaName(schemaName != nullptr), schemaName(schemaName ? *schemaName : ""),
      fileExisted(fileExisted), encryptionKey(std::move(key))
{
}

FileDetailsOperation::~FileDetailsOperation() noexcept(false)
{
    // Covers an operation dropped before execute could wipe the key.
    wipeKey(&encryptionKey);
}

void FileDetailsOperation::execute(SQLDatabase**)
{
    if (!database) {
        wipeKey(&encryptionKey);
        failWithDetail(kSQLError, kSQLDetailNotOpen);
        return;
    }
    resultCode = database->attach(path, schemaName, encryptionKey.data(), encryptionKey.size());
    // The codec has had its chance to use the key, so it goes before the result is looked at, on
    // failure too.
    wipeKey(&encryptionKey);
    captureEngineError(database);
    if (resultCode != kSQLOk)
        return;
    // Only a file that did not exist before is stamped with the runtime's user version; an
    // existing file keeps its own.
    if (!fileExisted)
        setIntegerPragma(database, userVersionPragma(hasSchemaName ? schemaName.c_str() : nullptr),
                         kSQLUserVersionCreated);
    // A file whose row-id keys this engine would misread is detached again.
    resultCode = database->verifySchema(schemaName);
    if (resultCode != kSQLOk) {
        // The error is copied before the detach, which is another engine call on the same handle
        // and could replace the record. The reported code stays that of the schema check.
        captureEngineError(database);
        database->execWithTexts("detach ?1", {schemaName});
    }
}

std::string FileDetailsOperation::shownPath()
{
    // With no connection to ask, the short form is used.
    return connection && connection->debuggerAttached() ? path : fileNameOfPath(path);
}

void FileDetailsOperation::reportResult()
{
    if (resultCode == kSQLOk) {
        connection->dispatchCompletion(verb, responder);
        return;
    }
    SQLOperationFailure report = failure(verb);
    // For this detail the path joins the message and becomes the sole argument: text T and path
    // /a/b.db give T: 'b.db' without a debugger.
    if (detailID == 2201) {
        std::string shown = shownPath();
        report.hasMessage = true;
        report.message = message + ": '" + shown + "'";
        report.detailArguments = {shown};
    }
    connection->raiseError(report, connection->isSynchronous(), responder);
}

OpenSQLConnection::OpenSQLConnection(SQLOperationOwner* connection, SQLWorkResponder* responder,
                                     SQLDatabase* database, std::string path, bool fileExisted, bool hasKey,
                                     std::vector<uint8_t> key, bool autoCompact, int openFlags, int pageSize)
    : FileDetailsOperation(connection, responder, "OPEN", std::string(), database, std::move(path), nullptr,
                           fileExisted, std::move(key)),
      hasKey(hasKey), autoCompact(autoCompact), openFlags(openFlags), pageSize(pageSize)
{
}

void OpenSQLConnection::failAndClose(SQLDatabase** databaseField, SQLDatabase* handle, int code, int detailId)
{
    // A detailId of 0 keeps the message and detail captured earlier and replaces only the code.
    if (detailId > 0)
        failWithDetail(code, detailId);
    else
        resultCode = code;
    closeDatabase(handle, false);
    *databaseField = nullptr;
}

void OpenSQLConnection::execute(SQLDatabase** databaseField)
{
    SQLDatabase* handle = nullptr;
    std::string failureMessage;
    // The field receives the handle before it is set up, so every failure below has to set the
    // field back to null.
    resultCode = SQLDatabase::open(path, openFlags, &handle, &failureMessage);
    *databaseField = handle;
    if (resultCode != kSQLOk) {
        failWithDetail(kSQLCantOpen, kSQLDetailConnectionClosed);
        *databaseField = nullptr;
        return;
    }
    setFormatVersion(handle, 0);
    if (hasKey) {
        // An existing file without the room for encrypted pages is never
        // given a key.
        if (fileExisted && !isEncryptedFormat(handle)) {
            wipeKey(&encryptionKey);
            failAndClose(databaseField, handle, kSQLCantOpen, kSQLDetailKeyNotEncrypted);
            return;
        }
        resultCode = sqlite3_key(handle, encryptionKey.data(), int(encryptionKey.size()));
        // The codec keeps what it derived; the key itself goes at once.
        wipeKey(&encryptionKey);
        if (resultCode != kSQLOk) {
            failAndClose(databaseField, handle, kSQLCantOpen, 0);
            return;
        }
    }
    // SQLite fixes the text encoding once a database has content, so this comes before the first
    // write to a new file.
    resultCode = handle->exec("PRAGMA encoding = 'UTF-16'");
    if (resultCode != kSQLOk) {
        // Must come before failAndClose, which overwrites the engine's code and closes the handle
        // holding the error record.
        captureEngineError(handle);
        failAndClose(databaseField, handle, kSQLCantOpen, 0);
        return;
    }
    if (autoCompact && setIntegerPragma(handle, "auto_vacuum", 1) != kSQLOk) {
        failAndClose(databaseField, handle, kSQLCantOpen, kSQLDetailAutoCompact);
        return;
    }
    // Set even for the default size: this engine's own default is larger,
    // and on an existing file the pragma changes nothing.
    if (setIntegerPragma(handle, "page_size", pageSize) != kSQLOk) {
        failAndClose(databaseField, handle, kSQLCantOpen, kSQLDetailPageSize);
        return;
    }
    // Reading the schema proves the file is a database (and refuses tables
    // whose row-id keys this engine would misread).
    resultCode = handle->verifySchema("main");
    // The check's own code is reported here, whereas the earlier failures all become kSQLCantOpen.
    if (resultCode != kSQLOk) {
        captureEngineError(handle);
        closeDatabase(handle, false);
        *databaseField = nullptr;
        return;
    }
    int version = 0;
    if (fileExisted)
        readIntegerPragma(handle, "user_version", &version);
    else
        version = kSQLUserVersionCreated;
    setFormatVersion(handle, version);
    if (!fileExisted)
        setIntegerPragma(handle, userVersionPragma(nullptr), kSQLUserVersionCreated);
    if (connection) {
        // The manager learns of the handle only now, when every check has passed. Without a
        // connection nobody would own it, so it is closed instead.
        if (manager)
            manager->setDatabase(handle);
    } else {
        closeDatabase(handle, false);
        *databaseField = nullptr;
    }
}

AttachOperation::AttachOperation(SQLOperationOwner* connection, SQLWorkResponder* responder, SQLDatabase* database,
                                 std::string path, std::string schemaName, bool fileExisted, std::vector<uint8_t> key)
    : FileDetailsOperation(connection, responder, "ATTACH", "attach ?1 as ?2", database, path, &schemaName,
                           fileExisted, std::move(key))
{
}

void AttachOperation::reportResult()
{
    // A general engine error is reported as a failure to open; other codes pass unchanged. The
    // code is changed first because the base method copies it into the failure.
    if (resultCode == kSQLError)
        resultCode = kSQLCantOpen;
    FileDetailsOperation::reportResult();
}

RekeySQLOperation::RekeySQLOperation(SQLOperationOwner* connection, SQLWorkResponder* responder,
                                     std::vector<uint8_t> newKey)
    : BackgroundSQLOperation(connection, responder, false), newKey(std::move(newKey))
{
}

RekeySQLOperation::~RekeySQLOperation() noexcept(false)
{
    wipeKey(&newKey);
}

void RekeySQLOperation::execute(SQLDatabase** databaseField)
{
    // Read when the operation runs, not when it is made, so it is whatever handle the field holds
    // then. Null gives kSQLMisuse.
    SQLDatabase* database = *databaseField;
    resultCode = database ? sqlite3_rekey(database, newKey.data(), int(newKey.size())) : kSQLMisuse;
    wipeKey(&newKey);
}

void RekeySQLOperation::reportResult()
{
    if (resultCode == kSQLOk) {
        connection->dispatchCompletion("REENCRYPT", responder);
        return;
    }
    // Built by hand with the code and verb alone; hasMessage stays false and detailID stays -1.
    SQLOperationFailure failure;
    failure.resultCode = resultCode;
    failure.verb = "REENCRYPT";
    connection->raiseError(failure, connection->isSynchronous(), responder);
}

}  // namespace tolvane
