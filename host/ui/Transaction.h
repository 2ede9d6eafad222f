// Transactions group layer changes, as the shell brackets its layer
// updates. Layer changes take effect at once whatever the transaction says
// (the host makes no implicit animations), so a transaction only records
// whether actions are disabled, for code that asks.
#pragma once

namespace host {

class Transaction {
public:
    static void begin();
    // Ends the innermost transaction; does nothing without one.
    static void commit();
    // Of the innermost transaction (outside one: of the implicit one).
    static void setDisableActions(bool disable);
    static bool disableActions();
    static int depth();
};

}  // namespace host
