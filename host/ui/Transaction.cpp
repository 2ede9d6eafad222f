/*
 * Keeps one process-wide stack of open transactions, a flag for each, and a separate flag that
 * serves while the stack is empty.
 */
#include "host/ui/Transaction.h"

#include <vector>

namespace host {

namespace {

struct TransactionState {
    bool implicitDisableActions = false;
    std::vector<bool> open;
};

// Allocated once and never freed, so it stays usable while other statics are destroyed at exit.
TransactionState& transactionState() {
    static TransactionState* const state = new TransactionState;
    return *state;
}

}  // namespace

// Starts with actions enabled, whatever the enclosing transaction says.
void Transaction::begin() { transactionState().open.push_back(false); }

void Transaction::commit() {
    TransactionState& state = transactionState();
    if (!state.open.empty()) {
        state.open.pop_back();
    }
}

void Transaction::setDisableActions(bool disable) {
    TransactionState& state = transactionState();
    if (state.open.empty()) {
        state.implicitDisableActions = disable;
    } else {
        state.open.back() = disable;
    }
}

bool Transaction::disableActions() {
    const TransactionState& state = transactionState();
    return state.open.empty() ? state.implicitDisableActions : state.open.back();
}

int Transaction::depth() { return static_cast<int>(transactionState().open.size()); }

}  // namespace host
