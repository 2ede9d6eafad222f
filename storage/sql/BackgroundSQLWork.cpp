/*
 * Sends an item of SQL work to its connection's worker or, when there is no manager, runs and
 * completes it on the calling thread, and lets work poll for a cancel.
 */
#include "storage/sql/BackgroundSQLWork.h"

#include "storage/sql/BackgroundSQLWorkManager.h"
#include "storage/sql/engine/SQLEngine.h"

namespace tolvane {

void SQLWorkConnection::rollbackIfInTransaction()
{
    SQLDatabase* database = connectionDatabase();
    if (transactionOpen(database))
        database->exec("rollback;");
}

bool BackgroundSQLWork::isCancelled()
{
    if (cancelled)
        return true;
    // Latched in the item, because completeCancel clears the manager's flag while the item may
    // still be polling.
    if (manager)
        cancelled = manager->cancelRequested();
    return cancelled;
}

void submitWork(SQLWorkConnection* connection, BackgroundSQLWork* item, CorePlayer* player)
{
    if (!item)
        return;
    BackgroundSQLWorkManager* manager = connection ? connection->workManager(true) : nullptr;
    if (manager) {
        // Set before addWork, since the worker may start the item at once.
        item->manager = manager;
        manager->addWork(item);
        return;
    }
    try {
        runWorkNow(*item, player);
    } catch (...) {
        delete item;
        throw;
    }
    delete item;
}

void runWorkNow(BackgroundSQLWork& item, CorePlayer* player)
{
    item.synchronous = true;
    item.runNow();
    item.completeNow(player);
}

}  // namespace tolvane
