#include "api/globalization/GlobalizationClasses.h"
#include "api/globalization/GlobalizationNatives.h"

#include "api/toplevel/PlayerToplevel.h"
#include "vm/core/AvmCore.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringUtf16Buffer.h"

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
    StringUtf16Buffer source(s);
    const int32_t needed = convert(m_handle, nullptr, 0, source.units(), source.length(), &m_status);
    AvmCore* c = core();
    if (m_status != 0 || needed <= 0)
        return c->kEmptyString;
    std::unique_ptr<uint16_t[]> buffer(new (std::nothrow) uint16_t[static_cast<size_t>(needed)]);
    if (!buffer) {
        m_status = kStatusMemoryAllocationError;
        return c->kEmptyString;
    }
    convert(m_handle, buffer.get(), needed, source.units(), source.length(), &m_status);
    if (m_status > 0)
        return c->kEmptyString;
    return stringFromUtf16Buffer(this, buffer.get());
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
