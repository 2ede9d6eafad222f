// The native half of a SQL connection below the script object: its state
// (database handle, synchronous or with a worker, close pending, the running
// operation, the column name style, update listeners), the property reads,
// and the natives that build an operation and submit it. The script object
// derives from it and supplies the deliveries (responder, events, thrown
// errors) and the player.
//
// Argument errors the natives find before any work is queued (3113 is the
// caller's, 3114 a bad open mode, 3139 a bad page size) are returned as the
// script error id, 0 when the operation was submitted.
#pragma once

#include "storage/sql/BackgroundSQLOperation.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class ASyncManager;
class CorePlayer;
class SQLDatabase;

namespace tolvane {

// A database file as a native receives it: a path (null for an in-memory
// database) and whether the file exists.
struct SQLDatabaseReference {
    bool inMemory = true;
    std::string path;
    bool exists = false;
};

class SQLConnectionCore : public SQLOperationOwner {
public:
    enum ColumnNameStyle { kDefaultStyle = 0, kShortStyle = 1, kLongStyle = 2 };

    SQLConnectionCore() = default;
    SQLConnectionCore(const SQLConnectionCore&) = delete;
    SQLConnectionCore& operator=(const SQLConnectionCore&) = delete;

    // Called by the owner's destructor: a running operation lets go of the
    // connection (waiting for its work on the worker); a synchronous
    // connection's statements are finalized and its handle closed, an open
    // transaction committed. An asynchronous connection's handle stays with
    // its worker until the worker is shut down.
    void releaseOnDestruction();

    // Property natives; each is 0 or false without a handle.
    bool get_connected();
    uint32_t get_pageSize();
    uint32_t get_cacheSize();
    bool get_autoCompact();
    double get_totalChanges();
    bool get_inTransaction();
    double internalGetLastInsertRowID();
    void internalSetCacheSize(uint32_t size);
    // The style is "short", "long" or anything else (the default); false
    // when its pragmas fail (the caller raises 2004). On success every
    // statement of the connection is flagged to compile again.
    bool internalSetColumnNameStyle(const std::string& style);
    const char* internalGetColumnNameStyle() const;
    int getColumnNameStyle() const { return m_style; }
    void registerUpdateNotification() { ++m_updateListeners; }
    void unregisterUpdateNotification()
    {
        if (m_updateListeners > 0)
            --m_updateListeners;
    }
    int updateListenerCount() const { return m_updateListeners; }

    // Natives that start operations.
    int internalOpen(const SQLDatabaseReference& reference, const std::string* openMode, bool autoCompact,
                     int pageSize, const std::vector<uint8_t>* encryptionKey);
    int internalOpenAsync(const SQLDatabaseReference& reference, const std::string* openMode,
                          SQLWorkResponder* responder, bool autoCompact, int pageSize,
                          const std::vector<uint8_t>* encryptionKey);
    void internalAttach(const std::string& name, const SQLDatabaseReference& reference, SQLWorkResponder* responder,
                        const std::vector<uint8_t>* encryptionKey);
    void internalClose(SQLWorkResponder* responder);
    void internalBegin(const std::string& sql, SQLWorkResponder* responder);
    void internalCommit(SQLWorkResponder* responder);
    void internalRollback(SQLWorkResponder* responder);
    void internalSetSavepoint(const std::string& sql, SQLWorkResponder* responder);
    void internalReleaseSavepoint(const std::string& sql, SQLWorkResponder* responder);
    void internalRollbackSavepoint(const std::string& sql, SQLWorkResponder* responder);
    void internalDetach(const std::string& name, SQLWorkResponder* responder);
    void internalAnalyze(const std::string* resourceName, SQLWorkResponder* responder);
    void internalDeanalyze(SQLWorkResponder* responder);
    void internalClean(SQLWorkResponder* responder);
    void internalCancel(SQLWorkResponder* responder);
    void internalRekey(const std::vector<uint8_t>& newEncryptionKey, SQLWorkResponder* responder);
    // Type and name null for none.
    void internalLoadSchema(const std::string* type, const std::string* name, const std::string& database,
                            bool includeColumnSchema, SQLWorkResponder* responder);

    // SQLOperationOwner
    SQLDatabase* connectionDatabase() override { return m_database; }
    SQLDatabase** databaseField() override { return &m_database; }
    // Published with a release store, read with an acquire load (the
    // operation's monitor orders the rest).
    void setCurrentOperation(BackgroundSQLOperation* operation) override
    {
        m_currentOperation.store(operation, std::memory_order_release);
    }
    BackgroundSQLOperation* currentOperation() override { return m_currentOperation.load(std::memory_order_acquire); }
    bool isSynchronous() override { return m_synchronous; }
    void setClosePending(bool pending) override { m_closePending = pending; }
    BackgroundSQLWorkManager* workManager(bool create) override;

    // The engine's update hook for statements of this connection (context:
    // the connection). Synchronous: the update event at once (an error it
    // throws is dropped); otherwise (on the worker) posted through the
    // connection's manager, made when needed.
    static void onRowChanged(void* context, int kind, const char* database, const char* table, int64_t rowId);

    // The engine's file name of a reference: ":memory:" for an in-memory
    // database (existed false), else the path and whether the file exists.
    static std::string databasePath(const SQLDatabaseReference& reference, bool* existed);

    bool closePending() const { return m_closePending; }
    int managerClientId() const { return m_clientId; }

protected:
    ~SQLConnectionCore() = default;

    // The player the operations complete on and the hub their managers are
    // found in; none makes every connection run its work at once.
    virtual CorePlayer* completionPlayer() = 0;
    virtual class PlatformPlayerServices* workPlayer() = 0;
    virtual ASyncManager* workHub() = 0;
    // Whether the virtual machine is being torn down (no new manager then).
    virtual bool shuttingDown() { return false; }
    // Statements of the connection: cancel each, flag each to compile again.
    virtual void cancelStatements() {}
    virtual void flagStatementsForFinalize() {}

private:
    void submit(BackgroundSQLOperation* operation);
    void runVerb(const char* verb, std::string sql, SQLWorkResponder* responder, bool reportDetails = true,
                 std::vector<std::string> boundTexts = {});
    int startOpen(const SQLDatabaseReference& reference, const std::string* openMode, SQLWorkResponder* responder,
                  bool autoCompact, int pageSize, const std::vector<uint8_t>* encryptionKey);

    SQLDatabase* m_database = nullptr;
    // Written by the operation on the thread that runs it.
    std::atomic<BackgroundSQLOperation*> m_currentOperation{nullptr};
    int m_clientId = -1;
    int m_style = kDefaultStyle;
    int m_updateListeners = 0;
    bool m_synchronous = false;
    bool m_closePending = false;
};

}  // namespace tolvane
