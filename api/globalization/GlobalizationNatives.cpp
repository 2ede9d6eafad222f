/*
 * Carries text and errors between the script side and the locale services. Strings go in as UTF-8
 * for locale records or as zero-terminated UTF-16 for calls that read units, and come back as new
 * script strings. Service results travel in a GlobalizationStatus, where a value above 0 is a
 * failure; some helpers answer it with an empty string, while the locale listing raises. The
 * raising helpers end in raiseGlobalizationError, which puts the caller's label into the message.
 */
#include "api/globalization/GlobalizationNatives.h"

#include "api/toplevel/PlayerToplevel.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringUtf8Buffer.h"
#include "vm/values/vectors/VectorClass.h"
#include "vm/values/vectors/VectorObject.h"

#include <cstring>

namespace tolvane {

namespace {

constexpr int32_t kIllegalMethodBody = 1067;
constexpr int32_t kOutOfMemory = 1000;
constexpr int32_t kIllegalOperationErrorClassId = 0;

// Closes the enumerator when the holder leaves scope, so the exits of getAvailableLocaleNames need
// no close of their own.
struct EnumeratorCloser {
    LocaleEnumerator* enumerator;
    ~EnumeratorCloser() { closeLocaleEnumerator(enumerator); }
};

struct RecordCloser {
    LocaleRecord* record;
    ~RecordCloser() { closeLocaleRecord(record); }
};

// The class is looked up only when an error is about to be raised, so successful calls do not
// resolve it.
ClassClosure* illegalOperationClass(Toplevel* toplevel)
{
    return PlayerToplevel::of(toplevel)->resolveClassById(kIllegalOperationErrorClassId);
}

}  // namespace

LocaleRecord* openLocaleRecordFromString(String* string, GlobalizationStatus* status)
{
    if (!string)
        return openLocaleRecord(nullptr, status);
    // The converted bytes live in this local holder, so the pointer passed on is valid only until
    // the function returns.
    StringUtf8Buffer utf8(string);
    return openLocaleRecord(utf8.c_str(), status);
}

String* localeNameString(ScriptObject* owner, const LocaleRecord* record)
{
    if (!record)
        return nullptr;
    char name[256];
    GlobalizationStatus status = 0;
    getLocaleName(record, name, sizeof name, &status);
    // A failed read gives an empty string, which callers can tell from the null of a missing
    // record. The failure itself stays in the local status.
    if (status > 0)
        name[0] = 0;
    return owner->core()->newStringFromUtf8(reinterpret_cast<const uint8_t*>(name),
                                            static_cast<int32_t>(std::strlen(name)), false);
}

String* stringFromUtf16Buffer(ScriptObject* owner, const uint16_t* buffer)
{
    if (!buffer)
        return nullptr;
    int32_t length = 0;
    // Stops at the first zero unit, so the buffer must be terminated and text after an embedded
    // zero is dropped.
    while (buffer[length] != 0)
        ++length;
    return owner->core()->newStringFromUtf16(buffer, length);
}

ScriptTextUnits::ScriptTextUnits(String* string)
{
    m_inline[0] = 0;
    if (!string || string->isEmpty())
        return;
    const int32_t length = string->length();
    // 128 units still fit inline, as the array has one more place for the terminator; 129 go to
    // the larger holder, which then owns the units that m_units points to.
    if (length > kInlineUnits) {
        m_large.emplace(string);
        m_units = m_large->units();
        m_length = m_large->length();
        return;
    }
    if (string->is8Bit()) {
        // An 8-bit character has the same value as its UTF-16 unit, so widening is a plain copy
        // per element.
        const uint8_t* chars = string->chars8();
        for (int32_t i = 0; i < length; ++i)
            m_inline[i] = chars[i];
    } else {
        std::memcpy(m_inline, string->chars16(), static_cast<size_t>(length) * sizeof(uint16_t));
    }
    m_inline[length] = 0;
    m_length = length;
}

String* statusToString(ScriptObject* owner, int32_t code)
{
    return owner->core()->internConstantCString(statusName(code));
}

ObjectVectorObject* getAvailableLocaleNames(ClassClosure* classObject, LocaleEnumerator* enumerator,
                                            const char* label, GlobalizationStatus* status)
{
    // Set up before the first check, so the enumerator is covered on the error paths too.
    EnumeratorCloser closer{enumerator};
    Toplevel* toplevel = classObject->toplevel();
    if (!enumerator || !status || *status != 0)
        raiseGlobalizationError(illegalOperationClass(toplevel), label);
    ObjectVectorObject* names = VectorClass::of(toplevel)->newVector(toplevel->stringClass, 0);
    uint32_t count = 0;
    while (nextEnumeratedLocale(enumerator, status)) {
        // Each pass owns a copy of the current locale and closes it at the end of the pass.
        RecordCloser copy{copyEnumeratedLocale(enumerator, status)};
        if (!copy.record)
            raiseGlobalizationError(illegalOperationClass(toplevel), label);
        // Read through a buffer of the record's own limit: every name a
        // record can hold fits.
        char name[kLocaleNameCapacity];
        getLocaleName(copy.record, name, sizeof name, status);
        String* text = *status == 0 ? classObject->core()->newStringFromUtf8(
                                          reinterpret_cast<const uint8_t*>(name),
                                          static_cast<int32_t>(std::strlen(name)), false)
                                    : nullptr;
        // Tested before the general failure below, which would otherwise report a lack of memory
        // as error 1067. A null string with a good status also counts as out of memory.
        if (*status == kStatusMemoryAllocationError || (*status == 0 && !text))
            ErrorClass::throwError(illegalOperationClass(toplevel), kOutOfMemory);
        if (*status != 0)
            raiseGlobalizationError(illegalOperationClass(toplevel), label);
        names->setElement(count++, text->toAtom());
    }
    // The enumeration's end (indexOutOfBoundsError) is its normal end; a
    // step that ran out of memory is not.
    if (*status == kStatusMemoryAllocationError)
        ErrorClass::throwError(illegalOperationClass(toplevel), kOutOfMemory);
    *status = 0;
    return names;
}

void raiseGlobalizationError(ClassClosure* errorClass, const char* label)
{
    // The label fills the placeholder of the message, so it should name the native or class that
    // failed.
    ErrorClass::throwError(errorClass, kIllegalMethodBody, errorClass->core()->newStringFromUtf8CString(label));
}

void raiseGlobalizationMemoryError(ScriptObject* owner, const char* label)
{
    // Keeps error number 1067 and changes only the class, so scripts can catch it as a memory
    // error.
    raiseGlobalizationError(owner->toplevel()->memoryErrorClass(), label);
}

void raiseIllegalOperation(ScriptObject* owner, const char* label)
{
    raiseGlobalizationError(illegalOperationClass(owner->toplevel()), label);
}

}  // namespace tolvane
