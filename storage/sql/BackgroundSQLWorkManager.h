// The worker of one asynchronous SQL connection: its work items run one at
// a time in queue order on a thread of its own and complete on the player's
// thread (the player's background work manager machinery), and it carries
// the connection's cancel requests and row changes back to the player's
// thread.
//
// Cancel protocol (under the cancel monitor): idle -> requested
// (requestCancel: flag set, a CancelMessage pending) -> posted (the idle
// worker has finalized the connection's statements, rolled back an open
// transaction and posted the message) -> idle (completeCancel on the
// player's thread). A request while one is outstanding makes no second
// message. Items polling isCancelled see the request until it completes.
//
// The manager owns the connection's database handle while it runs (set by
// the open, cleared by the close): shutting it down (abort, as at the
// player's shut-down) interrupts the running statement, abandons the work,
// waits for the worker and closes the handle; stop ends the worker and
// leaves the handle open. The idle time-out of the base does nothing here:
// the worker waits for work without limit.
#pragma once

#include "platform/background/BackgroundWorkManager.h"
#include "storage/sql/BackgroundSQLWork.h"
#include "storage/sql/SQLResultRows.h"
#include "vm/gc/Monitor.h"

#include <cstdint>
#include <string>

class ASyncManager;
class PlatformPlayerServices;
class SQLDatabase;

namespace tolvane {

class BackgroundSQLWorkManager final : public BackgroundWorkManager {
public:
    class CancelMessage;

    struct CancelState {
        CancelMessage* pendingCancel = nullptr;
        bool cancelRequested = false;
        SQLDatabase* database = nullptr;
    };

    // A row change made on the worker, delivered as an update event.
    class UpdateMessage final : public NetworkASyncMessage<UpdateMessage, BackgroundSQLWorkManager> {
    public:
        UpdateMessage(SQLWorkConnection* connection, int kind, double rowId, std::string table, std::string database);
        ~UpdateMessage() override;
        SQLWorkConnection* connection;
        int kind;
        double rowID;
        std::string table;
        std::string database;
    };

    // Rows of an executed statement, delivered in the order posted (before
    // the completion of the execution that posted them).
    class DataResultMessage final : public NetworkASyncMessage<DataResultMessage, BackgroundSQLWorkManager> {
    public:
        DataResultMessage(SQLResultReceiver* statement, SQLResultBatch rows);
        ~DataResultMessage() override;
        // Player's thread: the rows become items of the statement's result.
        void handleResult();
        SQLResultReceiver* statement;
        SQLResultBatch rows;
    };

    // Rows of a schema load, delivered in the order posted.
    class SchemaResultMessage final : public NetworkASyncMessage<SchemaResultMessage, BackgroundSQLWorkManager> {
    public:
        SchemaResultMessage(SQLWorkConnection* connection, SQLSchemaBatch rows, std::string databaseName, bool final);
        ~SchemaResultMessage() override;
        // Player's thread: the rows become schema descriptions.
        void handleResult();
        SQLWorkConnection* connection;
        SQLSchemaBatch rows;
        std::string databaseName;
        bool final;
    };

    // Completes one cancel request on the player's thread.
    class CancelMessage final : public NetworkASyncMessage<CancelMessage, BackgroundSQLWorkManager> {
    public:
        CancelMessage(SQLWorkConnection* connection, SQLWorkResponder* responder);
        ~CancelMessage() override;
        SQLWorkConnection* connection;
        SQLWorkResponder* responder;
    };

    // A new manager with its worker started; none when the player takes no
    // more work.
    static BackgroundSQLWorkManager* make(PlatformPlayerServices* player);
    // The open manager with the client id; none when it is gone or closed.
    static BackgroundSQLWorkManager* find(ASyncManager* hub, int clientId);

    explicit BackgroundSQLWorkManager(PlatformPlayerServices* player);
    ~BackgroundSQLWorkManager() noexcept override;

    void setDatabase(SQLDatabase* database);
    SQLDatabase* database();
    bool cancelRequested();
    // Player's thread.
    void requestCancel(SQLWorkConnection* connection, SQLWorkResponder* responder);
    void wakeWorker() { wake(); }
    void waitForThreadExit() { waitForThread(); }
    // Any thread (the worker, from the engine's update hook).
    void postUpdate(SQLWorkConnection* connection, int kind, const char* database, const char* table, int64_t rowId);

    // Deliveries on the player's thread.
    using BackgroundWorkManager::handleMessage;
    void handleMessage(UpdateMessage* message);
    void handleMessage(CancelMessage* message) { completeCancel(message); }
    void handleMessage(DataResultMessage* message);
    void handleMessage(SchemaResultMessage* message);
    void completeCancel(CancelMessage* message);

    // Ends the worker; the database handle stays open.
    void stop() override;
    // Interrupts the running statement, abandons the running and queued
    // items, waits for the worker and closes the database handle.
    void abort() override;

    // The worker's idle hook: completes a pending cancel.
    void onWorkerIdle();

protected:
    void onIdle() override { onWorkerIdle(); }

private:
    void stopWorkerForDestruction();

    Monitor<CancelState> m_cancel;
};

}  // namespace tolvane
