// The operations of a SQL connection: every verb (open, close, attach,
// detach, transactions and savepoints, analysis, compaction) is one work
// item, made on the player's thread with copies of everything the engine
// call needs, run by the connection's worker (or at once for a synchronous
// connection) and reported back on the player's thread to a responder or as
// an event; a failure carries the engine's code, detail id, message and
// detail arguments.
#pragma once

#include "storage/sql/BackgroundSQLWork.h"

#include <mutex>
#include <string>
#include <vector>

class SQLDatabase;
struct sqlErrorDetail;

namespace tolvane {

class BackgroundSQLOperation;

// A failure as the connection reports it.
struct SQLOperationFailure {
    int resultCode = 0;
    const char* verb = nullptr;
    bool hasMessage = false;
    std::string message;
    int detailID = -1;
    std::vector<std::string> detailArguments;
};

// The connection as its operations see it (implemented by the connection's
// native half).
class SQLOperationOwner : public SQLWorkConnection {
public:
    // The connection's database-handle field: an open writes the new handle
    // there, every other operation reads the handle it was made with.
    virtual SQLDatabase** databaseField() = 0;
    virtual void setCurrentOperation(BackgroundSQLOperation* operation) = 0;
    virtual BackgroundSQLOperation* currentOperation() = 0;
    virtual bool isSynchronous() = 0;
    virtual void setClosePending(bool pending) = 0;
    // The content version of the security context active when an operation
    // is made.
    virtual int activeContentVersion() = 0;
    // Whether a debugger is attached (a failed attach then shows the whole
    // path, otherwise only its file name).
    virtual bool debuggerAttached() = 0;
    // Player's thread: success, to the responder or as the verb's event.
    virtual void dispatchCompletion(const char* verb, SQLWorkResponder* responder) = 0;
    // Player's thread: failure, to the responder, thrown (throwError) or as
    // an error event.
    virtual void raiseError(const SQLOperationFailure& failure, bool throwError, SQLWorkResponder* responder) = 0;
    // Player's thread: the end of a schema load (101 is success). Nothing by
    // default.
    virtual void completeSchemaLoad(const SQLOperationFailure&, SQLWorkResponder*) {}

protected:
    ~SQLOperationOwner() = default;
};

class BackgroundSQLOperation : public BackgroundSQLWork {
public:
    // How an operation keeps its connection (and a statement operation its
    // statement) alive while it holds them.
    enum class Holding {
        // A counted reference: the operation may be queued, run on a worker
        // and completed later, after every script reference is gone.
        kCounted,
        // The operation is a local of the native that runs and completes it
        // at once on the player's thread: the collector's scan of that
        // thread's stack sees its pointers, which keeps both alive for as
        // long as the operation exists.
        kCallerFrame,
    };

    // contentVersion is read from the connection unless readsContentVersion
    // is false (an operation whose work does not depend on it).
    BackgroundSQLOperation(SQLOperationOwner* connection, SQLWorkResponder* responder, bool reportDetails,
                           Holding holding = Holding::kCounted, bool readsContentVersion = true);
    ~BackgroundSQLOperation() noexcept(false) override;

    void run(BackgroundServices& services) override;
    void runNow() override;
    void complete(CorePlayer* player) override;
    void completeNow(CorePlayer* player) override { complete(player); }
    void abandon() override;
    void releaseReferences() override;

    virtual void attachToOwners();
    virtual void detachFromOwners();
    virtual void reportResult() {}
    virtual void execute(SQLDatabase** databaseField) = 0;

    void setMessage(const char* text);
    void addDetailArgument(const std::string& text);
    // Copies the connection's last error record after a failing engine
    // call (nothing on success, without details or without a handle).
    void captureEngineError(SQLDatabase* database);
    // Takes the detail id, message and arguments of a copied error record
    // and frees it (null: nothing).
    void adoptErrorRecord(sqlErrorDetail* record);
    // Fails with a runtime detail and its text.
    void failWithDetail(int resultCode, int detailId);
    // The failure record of the operation under a verb.
    SQLOperationFailure failure(const char* verb) const;
    // Held by the worker for the whole of execute and by whoever drops the
    // operation's references from another thread.
    std::recursive_mutex& monitor() { return m_monitor; }

    SQLOperationOwner* connection;
    SQLWorkResponder* responder;
    int resultCode = 0;
    // The content version active when the operation was made (0 when not
    // read).
    int contentVersion = 0;
    bool hasMessage = false;
    std::string message;
    int detailID = -1;
    bool reportDetails;
    std::vector<std::string> detailArguments;
    const Holding holding;

private:
    void runWith(bool lock);

    std::recursive_mutex m_monitor;
};

// One verb that runs one text of the runtime's own SQL. Texts with names or
// paths in them bind those as parameters (boundTexts: ?1, ?2 ...).
class ExecuteSQLConnectionOperation : public BackgroundSQLOperation {
public:
    ExecuteSQLConnectionOperation(SQLOperationOwner* connection, SQLWorkResponder* responder, bool reportDetails,
                                  const char* verb, std::string sqlText, SQLDatabase* database);
    void reportResult() override;
    void execute(SQLDatabase** databaseField) override;

    std::string sqlText;
    std::vector<std::string> boundTexts;
    const char* verb;
    SQLDatabase* database;
};

// Closes the handle the connection gave up: statements finalized, an open
// transaction ended (rolled back for content of version 10 and later,
// committed for older content), then the engine's close.
class CloseSQLConnection final : public ExecuteSQLConnectionOperation {
public:
    CloseSQLConnection(SQLOperationOwner* connection, SQLWorkResponder* responder, SQLDatabase* database);
    ~CloseSQLConnection() noexcept(false) override;
    void reportResult() override;
    void execute(SQLDatabase** databaseField) override;

    SQLDatabase* databaseToClose;
};

// A database file with its path, schema name, whether it existed and the
// key of its pages. Its execute is the attach: the key is handed to the page
// codec for that path before the engine opens the file, never written into
// SQL text; no key (or an empty one) stores the file's pages as they are.
class FileDetailsOperation : public ExecuteSQLConnectionOperation {
public:
    FileDetailsOperation(SQLOperationOwner* connection, SQLWorkResponder* responder, const char* verb,
                         std::string sqlText, SQLDatabase* database, std::string path, const std::string* schemaName,
                         bool fileExisted, std::vector<uint8_t> key);
    ~FileDetailsOperation() noexcept(false) override;
    void reportResult() override;
    void execute(SQLDatabase** databaseField) override;
    // The path as a failure shows it: whole with a debugger attached, else
    // only its file name.
    std::string shownPath();

    std::string path;
    bool hasSchemaName;
    std::string schemaName;
    bool fileExisted;
    // Wiped as soon as the codec has derived its own.
    std::vector<uint8_t> encryptionKey;
};

// Opens the connection's main database and writes the handle into the
// connection's database field.
class OpenSQLConnection final : public FileDetailsOperation {
public:
    OpenSQLConnection(SQLOperationOwner* connection, SQLWorkResponder* responder, SQLDatabase* database,
                      std::string path, bool fileExisted, bool hasKey, std::vector<uint8_t> key, bool autoCompact,
                      int openFlags, int pageSize);
    void execute(SQLDatabase** databaseField) override;

    bool hasKey;
    bool autoCompact;
    int openFlags;
    int pageSize;

private:
    void failAndClose(SQLDatabase** databaseField, SQLDatabase* handle, int code, int detailId);
};

// Attaches a database file under a schema name (path and name bound; the
// attach itself is FileDetailsOperation's).
class AttachOperation final : public FileDetailsOperation {
public:
    AttachOperation(SQLOperationOwner* connection, SQLWorkResponder* responder, SQLDatabase* database,
                    std::string path, std::string schemaName, bool fileExisted, std::vector<uint8_t> key);
    void reportResult() override;
};

// Re-encrypts the pages of the connection's database with a new key (only a
// database in the encrypted page format; 102 otherwise). A failure carries
// only its code.
class RekeySQLOperation final : public BackgroundSQLOperation {
public:
    RekeySQLOperation(SQLOperationOwner* connection, SQLWorkResponder* responder, std::vector<uint8_t> newKey);
    ~RekeySQLOperation() noexcept(false) override;
    void reportResult() override;
    void execute(SQLDatabase** databaseField) override;

    std::vector<uint8_t> newKey;
};

}  // namespace tolvane
