// The native classes of zinth.globalization that stand on the locale
// services alone: LocaleID, Collator, StringTools and the two parse
// results. Each class object gives its class a plain prototype and makes
// its own instances; each instance keeps its service handle and its last
// operation status, and closes the handle when it is collected.
//
// Included by the compiled class library.
#pragma once

#include "api.slots.h"
#include "api/globalization/CaseService.h"
#include "api/globalization/CollationService.h"
#include "api/globalization/LocaleServices.h"
#include "vm/core/Atom.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

#include <cstdint>
#include <memory>

namespace tolvane {

class ObjectVectorObject;
namespace platformcase {
struct Latin1CaseMap;
}
class String;

class LocaleIDObject final : public ScriptObject {
public:
    LocaleIDObject(VTable* vtable, ScriptObject* delegate);
    ~LocaleIDObject() override;

    // ---- Natives
    void ctor(String* name);
    String* getLanguage();
    String* getRegion();
    String* getScript();
    String* getVariant();
    String* get_name();
    bool isRightToLeft();
    Atom getKeysAndValues();
    String* get_lastOperationStatus();

    const LocaleRecord* record() const { return m_record; }
    GlobalizationStatus lastStatus() const { return m_status; }

private:
    // One component through the record's reader, as a string.
    String* component(int32_t (*read)(const LocaleRecord*, char*, int32_t, GlobalizationStatus*));

    LocaleRecord* m_record = nullptr;
    GlobalizationStatus m_status = 0;
};

class LocaleIDClass final : public ClassClosure {
public:
    explicit LocaleIDClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<LocaleIDObject>(ivtable, prototype);
    }

    // ---- Natives
    // The entries of have that serve want, best first (others are left
    // out); TypeError 2007 for a null argument.
    ScriptObject* determinePreferredLocales(ScriptObject* want, ScriptObject* have, String* keyword);

    aot::api::LocaleIDClassSlots slots;
};

class CollatorObject final : public ScriptObject {
public:
    CollatorObject(VTable* vtable, ScriptObject* delegate);
    ~CollatorObject() override;

    // ---- Natives
    void ctor(String* requestedLocaleIDName, String* initialMode);
    int32_t compare(String* string1, String* string2);
    bool equals(String* string1, String* string2);
    // The option accessors (CollatorOptions.cpp): a getter answers whether
    // its bit is set and keeps the last operation status; a setter writes
    // it ("unsupportedError" for ignoreSymbols and ignoreKanaType, the bit
    // stored all the same; "illegalArgumentError" without a collator).
    bool get_ignoreCase();
    void set_ignoreCase(bool value);
    bool get_ignoreSymbols();
    void set_ignoreSymbols(bool value);
    bool get_ignoreKanaType();
    void set_ignoreKanaType(bool value);
    bool get_ignoreDiacritics();
    void set_ignoreDiacritics(bool value);
    bool get_ignoreCharacterWidth();
    void set_ignoreCharacterWidth(bool value);
    bool get_numericComparison();
    void set_numericComparison(bool value);
    String* get_lastOperationStatus();
    // The locale names: null without a collator; the status is kept.
    String* get_actualLocaleIDName();
    String* get_requestedLocaleIDName();

    // The name of a locale identifier copy (null for none), read through a
    // buffer of 256 characters; a record never holds a longer name (it
    // refuses one at construction with illegalArgumentError).
    String* localeIDToString(const LocaleRecord* identifier);
    // The interned text of a status code.
    String* statusName(int32_t status);

    CollatorHandle* handle() const { return m_handle; }
    GlobalizationStatus lastStatus() const { return m_status; }

private:
    bool option(uint32_t bit);
    void setOption(uint32_t bit, bool on);
    String* localeName(int32_t kind);
    // The comparison of compare and equals, its status stored.
    int32_t compareStrings(String* string1, String* string2);
    // compareStrings beyond two short 8-bit names: any texts, the null
    // checks, the platform collator made for the current options and the
    // status of a failed compare.
    int32_t compareStringsChecked(String* string1, String* string2);

    CollatorHandle* m_handle = nullptr;
    GlobalizationStatus m_status = 0;
};

class CollatorClass final : public ClassClosure {
public:
    explicit CollatorClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<CollatorObject>(ivtable, prototype);
    }

    // ---- Natives
    ObjectVectorObject* getAvailableLocaleIDNames();
};

class StringToolsObject final : public ScriptObject {
public:
    StringToolsObject(VTable* vtable, ScriptObject* delegate);
    ~StringToolsObject() override;

    // ---- Natives
    void ctor(String* requestedLocaleIDName);
    String* toLowerCase(String* s);
    String* toUpperCase(String* s);
    String* get_actualLocaleIDName() { return localeName(1); }
    String* get_requestedLocaleIDName() { return localeName(2); }
    String* get_lastOperationStatus();

    StringToolsHandle* handle() const { return m_handle; }
    GlobalizationStatus lastStatus() const { return m_status; }

private:
    String* convertStringCase(String* s, bool upper);
    // The conversion of an 8-bit string through the locale's Latin-1 case
    // map, built at its final size and width; null when there is no map.
    String* convertLatin1Case(String* s, bool upper);
    String* localeName(int32_t kind);

    StringToolsHandle* m_handle = nullptr;
    GlobalizationStatus m_status = 0;
    // The Latin-1 case maps of the actual locale (lower, upper), made when a
    // long 8-bit string is first converted; a map that cannot be made is
    // not tried again.
    std::unique_ptr<platformcase::Latin1CaseMap> m_latin1Maps[2];
    bool m_latin1MapFailed[2] = {false, false};
};

class StringToolsClass final : public ClassClosure {
public:
    explicit StringToolsClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<StringToolsObject>(ivtable, prototype);
    }

    // ---- Natives
    ObjectVectorObject* getAvailableLocaleIDNames();
};

class NumberParseResultObject final : public ScriptObject {
public:
    NumberParseResultObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

    // ---- Natives
    void ctor(double value, int32_t startIndex, int32_t endIndex);
    double get_value() const { return m_value; }
    int32_t get_startIndex() const { return m_startIndex; }
    int32_t get_endIndex() const { return m_endIndex; }

private:
    double m_value = 0;
    int32_t m_startIndex = 0;
    int32_t m_endIndex = 0;
};

class NumberParseResultClass final : public ClassClosure {
public:
    explicit NumberParseResultClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<NumberParseResultObject>(ivtable, prototype);
    }
};

class CurrencyParseResultObject final : public ScriptObject {
public:
    CurrencyParseResultObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

    // ---- Natives
    // TypeError 2007 ("symbol") for a null symbol.
    void ctor(double value, String* symbol);
    double get_value() const { return m_value; }
    // A new string with the stored text; null when none is stored.
    String* get_currencyString();

private:
    double m_value = 0;
    Krgc::WriteBarrierRC<String*> m_currencyString;
};

class CurrencyParseResultClass final : public ClassClosure {
public:
    explicit CurrencyParseResultClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<CurrencyParseResultObject>(ivtable, prototype);
    }
};

}  // namespace tolvane
