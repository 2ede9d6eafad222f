#include "api/globalization/GlobalizationClasses.h"
#include "api/globalization/GlobalizationNatives.h"

#include "api/toplevel/PlayerToplevel.h"
#include "vm/core/AvmCore.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringUtf16Buffer.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

namespace tolvane {

StringToolsObject::StringToolsObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

StringToolsObject::~StringToolsObject()
{
    closeStringTools(m_handle);
    m_handle = nullptr;
}

void StringToolsObject::ctor(String* requestedLocaleIDName)
{
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    top->checkNullArgument(requestedLocaleIDName ? requestedLocaleIDName->toAtom() : kNullObjectAtom,
                           "requestedLocaleIDName");
    LocaleRecord* requested = openLocaleRecordFromString(requestedLocaleIDName, &m_status);
    closeStringTools(m_handle);
    m_handle = openStringTools(requested, &m_status);
    closeLocaleRecord(requested);
    if (!m_handle)
        top->checkNullArgument(kNullObjectAtom, "Constructor Failed");
}

String* StringToolsObject::convertStringCase(String* s, Conversion convert)
{
    PlayerToplevel::of(toplevel())->checkNullArgument(s ? s->toAtom() : kNullObjectAtom, "s");
    AvmCore* c = core();
    const int32_t length = s->length();
    // The source's UTF-16 units: its own storage, or its 8-bit characters
    // widened once.
    static const uint16_t kNoUnits[1] = {0};
    const uint16_t* units = kNoUnits;
    std::unique_ptr<uint16_t[]> widened;
    if (length > 0 && s->is8Bit()) {
        widened.reset(new (std::nothrow) uint16_t[static_cast<size_t>(length)]);
        if (!widened) {
            m_status = kStatusMemoryAllocationError;
            return c->kEmptyString;
        }
        const uint8_t* chars = s->chars8();
        for (int32_t i = 0; i < length; ++i)
            widened[static_cast<size_t>(i)] = chars[i];
        units = widened.get();
    } else if (length > 0) {
        units = s->chars16();
    }
    // Case mapping rarely grows text by much: a buffer a quarter larger than
    // the source is tried first, and the needed size is measured only when
    // it is too small (the result is the same as measuring first).
    int32_t capacity = static_cast<int32_t>(std::min<int64_t>(int64_t{length} + length / 4 + 16, INT32_MAX));
    std::unique_ptr<uint16_t[]> buffer(new (std::nothrow) uint16_t[static_cast<size_t>(capacity)]);
    if (!buffer) {
        m_status = kStatusMemoryAllocationError;
        return c->kEmptyString;
    }
    int32_t converted = convert(m_handle, buffer.get(), capacity, units, length, &m_status);
    if (m_status == kStatusBufferOverflowError) {
        capacity = convert(m_handle, nullptr, 0, units, length, &m_status);
        if (m_status != 0 || capacity <= 0)
            return c->kEmptyString;
        buffer.reset(new (std::nothrow) uint16_t[static_cast<size_t>(capacity)]);
        if (!buffer) {
            m_status = kStatusMemoryAllocationError;
            return c->kEmptyString;
        }
        converted = convert(m_handle, buffer.get(), capacity, units, length, &m_status);
    }
    if (m_status != 0 || converted <= 0)
        return c->kEmptyString;
    // The characters up to the terminator the conversion wrote.
    return c->newStringFromUtf16(buffer.get(), converted - 1);
}

String* StringToolsObject::toLowerCase(String* s)
{
    return convertStringCase(s, lowerCaseChars);
}

String* StringToolsObject::toUpperCase(String* s)
{
    return convertStringCase(s, upperCaseChars);
}

String* StringToolsObject::localeName(int32_t kind)
{
    GlobalizationStatus status = 0;
    LocaleRecord* copy = getStringToolsLocale(m_handle, kind, &status);
    String* name = localeNameString(this, copy);
    closeLocaleRecord(copy);
    return name;
}

String* StringToolsObject::get_lastOperationStatus()
{
    return statusToString(this, m_status);
}

ObjectVectorObject* StringToolsClass::getAvailableLocaleIDNames()
{
    GlobalizationStatus status = 0;
    LocaleEnumerator* enumerator = openStringToolsEnumerator(&status);
    return getAvailableLocaleNames(this, enumerator, "StringTools.getAvailableLocaleIDNames", &status);
}

void NumberParseResultObject::ctor(double value, int32_t startIndex, int32_t endIndex)
{
    m_value = value;
    m_startIndex = startIndex;
    m_endIndex = endIndex;
}

void CurrencyParseResultObject::ctor(double value, String* symbol)
{
    PlayerToplevel::of(toplevel())->checkNullArgument(symbol ? symbol->toAtom() : kNullObjectAtom, "symbol");
    m_value = value;
    m_currencyString = symbol;
}

String* CurrencyParseResultObject::get_currencyString()
{
    String* stored = m_currencyString.value();
    if (!stored)
        return nullptr;
    StringUtf16Buffer units(stored);
    return core()->newStringFromUtf16(units.units(), units.length());
}

}  // namespace tolvane
