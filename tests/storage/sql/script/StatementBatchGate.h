// A gate for the worker of an asynchronous statement: installed as the
// batch-posted hook, it holds the worker after its first posted batch until
// the test opens it, so a test acts between two batches without racing the
// worker.
#pragma once

#include "storage/sql/SQLStatementExecution.h"

#include <condition_variable>
#include <mutex>

namespace tolvane {

struct StatementBatchGate {
    std::mutex lock;
    std::condition_variable changed;
    bool posted = false;
    bool open = false;
};
inline StatementBatchGate* g_statementGate = nullptr;

inline void holdAfterFirstBatch(ExecuteSQLStatement*)
{
    StatementBatchGate* gate = g_statementGate;
    if (!gate)
        return;
    std::unique_lock<std::mutex> held(gate->lock);
    gate->posted = true;
    gate->changed.notify_all();
    gate->changed.wait(held, [&] { return gate->open; });
}

}  // namespace tolvane
