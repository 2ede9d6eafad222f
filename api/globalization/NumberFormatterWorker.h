// The number formatter worker: what NumberFormatter and CurrencyFormatter
// objects embed (the number formatting handle and the status behind
// lastOperationStatus). Every native of both classes, the property accessors
// included, goes through it.
#pragma once

#include "api/globalization/NumberFormatService.h"

#include <cstdint>

namespace tolvane {

class ScriptObject;
class String;

class NumberFormatterWorker {
public:
    // TypeError 2007 for a null name ("requestedLocaleIDName") or when no
    // handle can be made ("Constructor Failed").
    void init(ScriptObject* owner, String* requestedLocaleIDName, int32_t kind);
    void release();

    // The status is stored.
    void setAttribute(int32_t id, int32_t value);
    // A private status; the stored one is left alone.
    int32_t getAttribute(int32_t id) const;
    // A null string passes as no characters; the status is stored.
    void setTextAttributeOrSymbol(bool isTextAttribute, int32_t id, String* value);
    // A private status (a failing measurement or allocation stores its
    // status and raises MemoryError 1067); other failures give "".
    String* getTextAttributeOrSymbol(ScriptObject* owner, bool isTextAttribute, int32_t id);

    // NaN gives "NaN" at once. Currency formatters use the currency symbol
    // when withCurrencySymbol, else the ISO code.
    String* formatNumber(ScriptObject* owner, double value, int32_t kind, bool withCurrencySymbol);
    // formatInt and formatUint (MemoryError 1000 when a long result cannot
    // be allocated).
    String* formatInteger(ScriptObject* owner, double value, bool isSigned);

    String* getActualLocaleIDName(ScriptObject* owner) const;
    String* getRequestedLocaleIDName(ScriptObject* owner) const;
    String* getLastOperationStatus(ScriptObject* owner) const;

    NumberFormatHandle* handle() const { return m_handle; }
    GlobalizationStatus status() const { return m_status; }
    GlobalizationStatus* statusSlot() { return &m_status; }
    void setStatus(GlobalizationStatus status) { m_status = status; }

private:
    String* localeName(ScriptObject* owner, int32_t type) const;

    GlobalizationStatus m_status = 0;
    NumberFormatHandle* m_handle = nullptr;
};

}  // namespace tolvane
