// One unit of SQL work of a connection, and what the work and the
// connection's worker need of the connection.
//
// A connection opened asynchronously queues its work on a worker of its own
// (BackgroundSQLWorkManager): run on the worker, complete later on the
// player's thread. A synchronous connection runs the same item at once on
// the player's thread: runNow, completeNow, then the item is deleted
// (submitWork).
#pragma once

#include "render/software/BackgroundWork.h"

#include <cstdint>
#include <string>

class CorePlayer;
class SQLDatabase;

namespace tolvane {

class BackgroundSQLWorkManager;
struct SQLSchemaBatch;

// A responder given to an operation, held by counted reference while the
// operation or a message carries it.
class SQLWorkResponder {
public:
    virtual void retainResponder() = 0;
    virtual void releaseResponder() = 0;

protected:
    ~SQLWorkResponder() = default;
};

// The connection as its work and its worker see it. Counted: operations and
// messages hold a reference while they wait or run.
class SQLWorkConnection {
public:
    virtual void retainConnection() = 0;
    virtual void releaseConnection() = 0;
    // The connection's database handle; null when it is not open.
    virtual SQLDatabase* connectionDatabase() = 0;
    // Finalizes the compiled handle of every statement of the connection
    // (the worker calls it while it completes a cancel).
    virtual void resetStatements() = 0;
    // Player's thread: the "CANCEL" completion, to the responder or as an
    // event on the connection.
    virtual void completeCancel(SQLWorkResponder* responder) = 0;
    // Player's thread: one row change as an update event.
    virtual void dispatchUpdateEvent(int kind, const std::string& table, double rowId) = 0;
    // Player's thread: rows of a schema load of the database; final on the
    // load's last batch. Nothing by default.
    virtual void appendSchemaRows(SQLSchemaBatch&, const std::string&, bool) {}
    // The manager of an asynchronous connection (made when create is set);
    // none for a synchronous connection or while the player shuts down.
    virtual BackgroundSQLWorkManager* workManager(bool create) = 0;

    // Executes "rollback;" when the connection's database has a transaction
    // open.
    void rollbackIfInTransaction();

protected:
    ~SQLWorkConnection() = default;
};

class BackgroundSQLWork : public BackgroundWork {
public:
    // Player's thread, after run. Nothing in this base.
    void complete(CorePlayer*) override {}
    // The manager stopping with the item queued or running is an abandon.
    void cancel() final { abandon(); }
    // Player's thread: the item will not complete. Nothing in this base.
    virtual void abandon() {}
    // Drops what the item holds of its connection and responder.
    virtual void releaseReferences() {}
    // The synchronous path: run and complete on the calling thread.
    virtual void runNow() = 0;
    virtual void completeNow(CorePlayer* player) = 0;
    // Whether a cancel was requested on the item's manager since it was
    // queued; once true it stays true. An item without a manager is never
    // cancelled this way.
    virtual bool isCancelled();

    BackgroundSQLWorkManager* manager = nullptr;
    bool synchronous = false;
    bool cancelled = false;
};

// Hands the item to the connection's worker, or (no manager: a synchronous
// connection) runs and completes it at once and deletes it; an error thrown
// on that path deletes the item and is thrown on.
void submitWork(SQLWorkConnection* connection, BackgroundSQLWork* item, CorePlayer* player);
// The synchronous path for an item its caller owns: run and complete it on
// the calling thread (an error thrown is thrown on; the item stays the
// caller's).
void runWorkNow(BackgroundSQLWork& item, CorePlayer* player);

}  // namespace tolvane
