/*
 * Carries results, row changes and cancels between an asynchronous connection's worker and the
 * player's thread. Messages posted to the player's thread end in the handleMessage overloads,
 * which call back into the connection or statement, and each message holds counted references to
 * its targets until it is destroyed. The pending cancel, the cancel flag and the database handle
 * are shared state, read and written under m_cancel. Code that takes the pending message out of
 * that state becomes responsible for it, so it is posted or deleted once.
 */
#include "storage/sql/BackgroundSQLWorkManager.h"

#include "platform/background/PlatformPlayerServices.h"
#include "player/foundation/platform/ASyncManager.h"
#include "storage/sql/engine/SQLEngine.h"

namespace tolvane {

namespace {

// Holds the cancel monitor for the length of a block, so that an early return, as in onWorkerIdle,
// or an exception still leaves it. Copying is ruled out because a second guard would leave a
// monitor it never entered.
class CancelMonitorScope {
public:
    explicit CancelMonitorScope(Monitor<BackgroundSQLWorkManager::CancelState>& monitor) : m_monitor(monitor)
    {
        m_monitor.enter();
    }
    ~CancelMonitorScope() { m_monitor.leave(); }
    CancelMonitorScope(const CancelMonitorScope&) = delete;
    CancelMonitorScope& operator=(const CancelMonitorScope&) = delete;

private:
    Monitor<BackgroundSQLWorkManager::CancelState>& m_monitor;
};

}  // namespace

// The connection is retained here and released in the destructor, so it outlives the wait between
// posting and delivery. A message deleted undelivered gives its reference back the same way.
BackgroundSQLWorkManager::UpdateMessage::UpdateMessage(SQLWorkConnection* connection, int kind, double rowId,
                                                       std::string table, std::string database)
    : connection(connection), kind(kind), rowID(rowId), table(std::move(table)), database(std::move(database))
{
    if (connection)
        connection->retainConnection();
}

BackgroundSQLWorkManager::UpdateMessage::~UpdateMessage()
{
    if (connection)
        connection->releaseConnection();
}

// The responder is counted separately from the connection, since the caller may drop its own
// reference long before the worker gets to the cancel.
BackgroundSQLWorkManager::CancelMessage::CancelMessage(SQLWorkConnection* connection, SQLWorkResponder* responder)
    : connection(connection), responder(responder)
{
    if (connection)
        connection->retainConnection();
    if (responder)
        responder->retainResponder();
}

BackgroundSQLWorkManager::CancelMessage::~CancelMessage()
{
    if (responder)
        responder->releaseResponder();
    if (connection)
        connection->releaseConnection();
}

// Takes over the batch and holds the receiver, so the rows can still be delivered after the
// execution that read them has gone.
BackgroundSQLWorkManager::DataResultMessage::DataResultMessage(SQLResultReceiver* statement, SQLResultBatch rows)
    : statement(statement), rows(std::move(rows))
{
    if (statement)
        statement->retainReceiver();
}

BackgroundSQLWorkManager::DataResultMessage::~DataResultMessage()
{
    if (statement)
        statement->releaseReceiver();
}

void BackgroundSQLWorkManager::DataResultMessage::handleResult()
{
    if (statement)
        statement->receiveRows(rows);
}

void BackgroundSQLWorkManager::handleMessage(DataResultMessage* message)
{
    message->handleResult();
}

BackgroundSQLWorkManager::SchemaResultMessage::SchemaResultMessage(SQLWorkConnection* connection,
                                                                   SQLSchemaBatch rows, std::string databaseName,
                                                                   bool final)
    : connection(connection), rows(std::move(rows)), databaseName(std::move(databaseName)), final(final)
{
    if (connection)
        connection->retainConnection();
}

BackgroundSQLWorkManager::SchemaResultMessage::~SchemaResultMessage()
{
    if (connection)
        connection->releaseConnection();
}

void BackgroundSQLWorkManager::SchemaResultMessage::handleResult()
{
    if (connection)
        connection->appendSchemaRows(rows, databaseName, final);
}

void BackgroundSQLWorkManager::handleMessage(SchemaResultMessage* message)
{
    message->handleResult();
}

// The worker is started after the constructor has finished, because the thread calls the virtual
// onIdle and must find a complete object.
BackgroundSQLWorkManager* BackgroundSQLWorkManager::make(PlatformPlayerServices* player)
{
    if (!player || !player->acceptsBackgroundWork())
        return nullptr;
    auto* manager = new BackgroundSQLWorkManager(player);
    manager->start();
    return manager;
}

// A negative id means that the connection has no manager yet. The cast gives null when the id
// belongs to another kind of client.
BackgroundSQLWorkManager* BackgroundSQLWorkManager::find(ASyncManager* hub, int clientId)
{
    if (!hub || clientId < 0)
        return nullptr;
    NetworkASync* client = hub->findClient(clientId);
    if (!client || client->isClosed())
        return nullptr;
    return dynamic_cast<BackgroundSQLWorkManager*>(client);
}

BackgroundSQLWorkManager::BackgroundSQLWorkManager(PlatformPlayerServices* player) : BackgroundWorkManager(player)
{
    // Work waits for its connection's next request without limit.
    setIdleTimeoutMs(-1);
}

// After abort both the pending message and the handle are already null, so nothing is left to do
// here. After stop the handle is still in the state, and this is where it gets closed.
BackgroundSQLWorkManager::~BackgroundSQLWorkManager() noexcept
{
    // The base destructor ends a worker still running; the state below is
    // the player's thread's alone from here on.
    CancelMessage* pending = nullptr;
    SQLDatabase* database = nullptr;
    {
        CancelMonitorScope scope(m_cancel);
        pending = m_cancel.state.pendingCancel;
        m_cancel.state.pendingCancel = nullptr;
        database = m_cancel.state.database;
        m_cancel.state.database = nullptr;
    }
    // Deleted outside the monitor, because its destructor releases the connection and the
    // responder, which may run further code.
    delete pending;
    // A manager destroyed without a shut-down (never through the message
    // manager) still leaves no engine connection open.
    if (database) {
        stopWorkerForDestruction();
        database->close();
    }
}

// Names the base abort explicitly, as only the worker has to end here: the destructor has already
// taken the handle out and closes it itself. The wait keeps that close from overtaking an item
// that still uses the handle.
void BackgroundSQLWorkManager::stopWorkerForDestruction()
{
    BackgroundWorkManager::abort();
    waitForThread();
}

// Replaces the handle without closing the previous one. Whoever closes the handle elsewhere has to
// set null here, or abort and the destructor would close it again.
void BackgroundSQLWorkManager::setDatabase(SQLDatabase* database)
{
    CancelMonitorScope scope(m_cancel);
    m_cancel.state.database = database;
}

SQLDatabase* BackgroundSQLWorkManager::database()
{
    CancelMonitorScope scope(m_cancel);
    return m_cancel.state.database;
}

bool BackgroundSQLWorkManager::cancelRequested()
{
    CancelMonitorScope scope(m_cancel);
    return m_cancel.state.cancelRequested;
}

void BackgroundSQLWorkManager::requestCancel(SQLWorkConnection* connection, SQLWorkResponder* responder)
{
    {
        CancelMonitorScope scope(m_cancel);
        CancelState& state = m_cancel.state;
        // Two requests before the worker idles make one message, as the second finds both fields
        // set. A request after the message was posted finds pendingCancel null but the flag still
        // true, and again adds none. Once completeCancel has cleared the flag, the next request
        // makes a new message.
        if (!state.cancelRequested && !state.pendingCancel)
            state.pendingCancel = new CancelMessage(connection, responder);
        state.cancelRequested = true;
    }
    // Left before the base monitor is taken: the worker takes them the other
    // way round.
    if (isQueueEmpty())
        wakeWorker();
}

void BackgroundSQLWorkManager::onWorkerIdle()
{
    CancelMonitorScope scope(m_cancel);
    CancelState& state = m_cancel.state;
    CancelMessage* message = state.pendingCancel;
    if (!message)
        return;
    // Cleared before posting, so that abort or the destructor cannot delete a message that is
    // already on its way. The flag stays set until completeCancel.
    state.pendingCancel = nullptr;
    if (message->connection) {
        // Statements are finalized before the rollback, so that none is left half-stepped when the
        // transaction is undone.
        message->connection->resetStatements();
        message->connection->rollbackIfInTransaction();
    }
    postMessage(message);
}

void BackgroundSQLWorkManager::completeCancel(CancelMessage* message)
{
    {
        CancelMonitorScope scope(m_cancel);
        // Cleared before the connection is told, so a listener that cancels again from its handler
        // starts a new request instead of being taken for a repeat.
        m_cancel.state.cancelRequested = false;
    }
    if (message->connection)
        message->connection->completeCancel(message->responder);
}

void BackgroundSQLWorkManager::postUpdate(SQLWorkConnection* connection, int kind, const char* database,
                                          const char* table, int64_t rowId)
{
    // The names are copied into strings, since the caller's pointers need not outlive this call;
    // null becomes an empty string. A double holds row ids exactly up to 2^53.
    postMessage(new UpdateMessage(connection, kind, double(rowId), table ? table : "", database ? database : ""));
}

void BackgroundSQLWorkManager::handleMessage(UpdateMessage* message)
{
    if (message->connection)
        message->connection->dispatchUpdateEvent(message->kind, message->table, message->rowID);
}

// Hides the handle while the base stops the worker, so that anything looking at the state
// meanwhile finds no database to interrupt or close, then puts it back.
void BackgroundSQLWorkManager::stop()
{
    SQLDatabase* kept = nullptr;
    {
        CancelMonitorScope scope(m_cancel);
        kept = m_cancel.state.database;
        m_cancel.state.database = nullptr;
    }
    BackgroundWorkManager::stop();
    CancelMonitorScope scope(m_cancel);
    m_cancel.state.database = kept;
}

void BackgroundSQLWorkManager::abort()
{
    // Under the base monitor the worker cannot finish its item unseen: the
    // item that runs now is the one abandoned. A long statement would hold
    // the worker (and an abandon that waits for it), so it is interrupted
    // first.
    m_monitor.enter();
    {
        // Held across the check and the interrupt, so the handle cannot be replaced or cleared
        // between the two.
        CancelMonitorScope scope(m_cancel);
        if (m_cancel.state.database)
            m_cancel.state.database->interrupt();
    }
    BackgroundWorkManager::abort();
    m_monitor.leave();
    // The handle is closed only once no item can use it any more.
    waitForThreadExit();
    CancelMessage* pending = nullptr;
    SQLDatabase* database = nullptr;
    {
        CancelMonitorScope scope(m_cancel);
        pending = m_cancel.state.pendingCancel;
        m_cancel.state.pendingCancel = nullptr;
        database = m_cancel.state.database;
        m_cancel.state.database = nullptr;
    }
    delete pending;
    if (database)
        database->close();
}

}  // namespace tolvane
