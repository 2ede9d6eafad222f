// What every globalization native shares: locale records opened from script
// strings, record names and UTF-16 buffers as script strings, status texts,
// the body of every static getAvailableLocaleIDNames, and the errors the
// natives raise.
#pragma once

#include "api/globalization/LocaleServices.h"
#include "vm/values/strings/StringUtf16Buffer.h"

#include <cstdint>
#include <optional>

namespace tolvane {

class ClassClosure;
class ObjectVectorObject;
class ScriptObject;
class String;

// A record opened on the UTF-8 form of string (null: "i-default").
LocaleRecord* openLocaleRecordFromString(String* string, GlobalizationStatus* status);
// The record's name as a string; null for a null record.
String* localeNameString(ScriptObject* owner, const LocaleRecord* record);
// A string of a NUL-terminated UTF-16 buffer; null for a null buffer.
String* stringFromUtf16Buffer(ScriptObject* owner, const uint16_t* buffer);
// A string's units, zero-terminated, for a native call that reads them while
// it runs: a short string is widened into the holder itself (no collector
// allocation on every format or parse call), a longer one through
// StringUtf16Buffer. A null or empty string gives no units and length 0.
class ScriptTextUnits {
public:
    static constexpr int32_t kInlineUnits = 128;
    explicit ScriptTextUnits(String* string);
    ScriptTextUnits(const ScriptTextUnits&) = delete;
    ScriptTextUnits& operator=(const ScriptTextUnits&) = delete;

    // Never null: an empty string's units are a lone terminator.
    const uint16_t* units() const { return m_units; }
    int32_t length() const { return m_length; }

private:
    uint16_t m_inline[kInlineUnits + 1];
    std::optional<StringUtf16Buffer> m_large;
    const uint16_t* m_units = m_inline;
    int32_t m_length = 0;
};

// The interned lastOperationStatus text of a code.
String* statusToString(ScriptObject* owner, int32_t code);
// A new Vector.<String> of the enumerated names (the enumerator is closed).
// A null enumerator or a failed status raises IllegalOperationError 1067
// with the label; only a real allocation failure raises 1000.
ObjectVectorObject* getAvailableLocaleNames(ClassClosure* classObject, LocaleEnumerator* enumerator,
                                            const char* label, GlobalizationStatus* status);
// Error 1067 ("Native method %1 has illegal method body.") of errorClass.
[[noreturn]] void raiseGlobalizationError(ClassClosure* errorClass, const char* label);
[[noreturn]] void raiseGlobalizationMemoryError(ScriptObject* owner, const char* label);
[[noreturn]] void raiseIllegalOperation(ScriptObject* owner, const char* label);

}  // namespace tolvane
