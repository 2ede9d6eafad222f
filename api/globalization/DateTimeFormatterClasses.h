// The native class DateTimeFormatter: each instance keeps its date
// formatting handle and its last operation status, and closes the handle
// when it is collected.
//
// Included by the compiled class library.
#pragma once

#include "api.slots.h"
#include "api/globalization/DateFormatService.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

#include <cstdint>

namespace tolvane {

class DateObject;
class ObjectVectorObject;
class String;

class DateTimeFormatterObject final : public ScriptObject {
public:
    DateTimeFormatterObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
    ~DateTimeFormatterObject() override;

    // ---- Natives
    void ctor(String* requestedLocaleIDName, String* dateStyle, String* timeStyle);
    void setDateTimeStyles(String* dateStyle, String* timeStyle);
    String* getDateStyle();
    String* getTimeStyle();
    void setDateTimePattern(String* pattern);
    String* getDateTimePattern();
    int32_t getFirstWeekday();
    ObjectVectorObject* getMonthNames(String* nameStyle, String* context);
    ObjectVectorObject* getWeekdayNames(String* nameStyle, String* context);
    String* formatImplementation(DateObject* dateTime, bool isUTC);
    String* get_actualLocaleIDName() { return localeName(1); }
    String* get_requestedLocaleIDName() { return localeName(2); }
    String* get_lastOperationStatus();

    // The style code of an interned style name; -1 for any other string.
    int32_t styleFromString(String* style);
    // The interned name of a style code; null for a code outside 0 to 4.
    String* styleToString(int32_t code);
    // The list kind of a name style and context (ArgumentError 2008 "invalid
    // style or context" for any other string).
    int32_t monthSymbolKind(String* nameStyle, String* context);
    int32_t weekdaySymbolKind(String* nameStyle, String* context);
    // The names of a list as a Vector.<String> (those gathered before a failure).
    ObjectVectorObject* getDateNames(int32_t kind);

    DateFormatHandle* handle() const { return m_handle; }
    GlobalizationStatus lastStatus() const { return m_status; }

private:
    String* localeName(int32_t type);
    String* styleOf(int32_t type, const char* label);
    // A style code of the name, ArgumentError 2008 "DateTimeFormatterStyle" otherwise.
    int32_t requireStyle(String* style);
    void checkNull(String* value, const char* name);

    DateFormatHandle* m_handle = nullptr;
    GlobalizationStatus m_status = 0;
};

class DateTimeFormatterClass final : public ClassClosure {
public:
    explicit DateTimeFormatterClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<DateTimeFormatterObject>(ivtable, prototype);
    }

    // ---- Natives
    ObjectVectorObject* getAvailableLocaleIDNames();
};

}  // namespace tolvane
