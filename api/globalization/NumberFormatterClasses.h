// The native classes NumberFormatter and CurrencyFormatter: each instance
// embeds a NumberFormatterWorker (the number formatting handle, kind 1 or 2,
// and the last operation status), and every native, the property accessors
// included, goes through it. The accessors both classes share live in their
// common base.
//
// Included by the compiled class library.
#pragma once

#include "api.slots.h"
#include "api/globalization/GlobalizationClasses.h"
#include "api/globalization/NumberFormatterWorker.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

#include <cstdint>

namespace tolvane {

class ObjectVectorObject;
class String;

// Constructing the C++ object only records the kind; the handle is opened when the subclass's ctor
// native calls the worker's init. The setters store their outcome as the last status, while the
// integer getters leave it alone, so script can set a value, read others and still see how the set
// went.
class NumberFormatterBaseObject : public ScriptObject {
public:
    NumberFormatterBaseObject(VTable* vtable, ScriptObject* delegate, int32_t kind)
        : ScriptObject(vtable, delegate), m_kind(kind)
    {
    }
    // Releases the worker's handle, so a reference taken from worker() may not be used past this
    // point.
    ~NumberFormatterBaseObject() override;

    // ---- The shared property accessors
    int32_t get_fractionalDigits();
    void set_fractionalDigits(int32_t value);
    bool get_useGrouping();
    void set_useGrouping(bool value);
    uint32_t get_digitsType();
    // The code point of the digit zero to show: with 0x0660 a formatted 7 becomes 0x0667, since a
    // digit keeps its offset from zero.
    void set_digitsType(uint32_t value);
    bool get_leadingZero();
    void set_leadingZero(bool value);
    bool get_trailingZeros();
    void set_trailingZeros(bool value);
    String* get_decimalSeparator();
    void set_decimalSeparator(String* value);
    String* get_groupingSeparator();
    void set_groupingSeparator(String* value);
    String* get_negativeSymbol();
    void set_negativeSymbol(String* value);
    String* get_groupingPattern();
    void set_groupingPattern(String* value);
    String* get_actualLocaleIDName();
    String* get_requestedLocaleIDName();
    String* get_lastOperationStatus();

    NumberFormatterWorker& worker() { return m_worker; }

protected:
    // The exposed symbol ids of the separators for this kind.
    int32_t decimalSeparatorId() const;
    int32_t groupingSeparatorId() const;
    // The null-argument check of the String setters ("value").
    void checkValue(String* value);

    NumberFormatterWorker m_worker;
    // Picks the separator ids, so it has to match the kind the subclass passes to the worker's
    // init; with a mismatch, decimalSeparator would set the currency separator on a plain number
    // handle, or the reverse.
    int32_t m_kind;
};

class NumberFormatterObject final : public NumberFormatterBaseObject {
public:
    NumberFormatterObject(VTable* vtable, ScriptObject* delegate)
        : NumberFormatterBaseObject(vtable, delegate, kNumberFormatterKind)
    {
    }

    // ---- Natives
    void ctor(String* requestedLocaleIDName);
    String* formatNumber(double value);
    String* formatInt(int32_t value);
    String* formatUint(uint32_t value);
    // Reports the value with the bounds of the number found, whereas parseNumber accepts the text
    // only when the number covers all of it.
    NumberParseResultObject* parse(String* parseString);
    double parseNumber(String* parseString);
    uint32_t get_negativeNumberFormat();
    void set_negativeNumberFormat(uint32_t value);
};

class NumberFormatterClass final : public ClassClosure {
public:
    explicit NumberFormatterClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<NumberFormatterObject>(ivtable, prototype);
    }

    // ---- Natives
    ObjectVectorObject* getAvailableLocaleIDNames();
};

class CurrencyFormatterObject final : public NumberFormatterBaseObject {
public:
    CurrencyFormatterObject(VTable* vtable, ScriptObject* delegate)
        : NumberFormatterBaseObject(vtable, delegate, kCurrencyFormatterKind)
    {
    }

    // ---- Natives
    void ctor(String* requestedLocaleIDName);
    // Stores the ISO code first and goes on to the symbol only when the status is 0, so a refused
    // code leaves the symbol as it was.
    void setCurrency(String* currencyISOCode, String* currencySymbol);
    // True only for a non-empty code equal to the formatter's own, which tells script that the
    // symbol it would print is the one set for that currency.
    bool formattingWithCurrencySymbolIsSafe(String* requestedISOCode);
    CurrencyParseResultObject* parse(String* inputString);
    // With withCurrencySymbol false the amount carries the ISO code instead of the symbol.
    String* formatImplementation(double value, bool withCurrencySymbol);
    uint32_t get_negativeCurrencyFormat();
    void set_negativeCurrencyFormat(uint32_t value);
    uint32_t get_positiveCurrencyFormat();
    void set_positiveCurrencyFormat(uint32_t value);
    String* get_currencySymbol();
    String* get_currencyISOCode();
};

class CurrencyFormatterClass final : public ClassClosure {
public:
    explicit CurrencyFormatterClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<CurrencyFormatterObject>(ivtable, prototype);
    }

    // ---- Natives
    ObjectVectorObject* getAvailableLocaleIDNames();
};

}  // namespace tolvane
