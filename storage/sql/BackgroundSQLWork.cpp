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
        item->manager = manager;
        manager->addWork(item);
        return;
    }
    item->synchronous = true;
    try {
        item->runNow();
        item->completeNow(player);
    } catch (...) {
        delete item;
        throw;
    }
    delete item;
}

}  // namespace tolvane
