/*
 * Converts the case of strings by a locale's rules and holds the two result objects that number
 * and currency parsing fill. Both case methods go through convertStringCase, which first offers an
 * 8-bit string to a cached Latin-1 map and otherwise has the platform convert its UTF-16 units.
 * The constructor has to run first, as it opens the handle that the conversions use. Handle, maps
 * and status belong to the object, and each conversion leaves its outcome in the status that
 * lastOperationStatus reports.
 */
#include "api/globalization/GlobalizationClasses.h"
#include "api/globalization/GlobalizationNatives.h"
#include "api/globalization/platform/PlatformLocale.h"

#include "api/toplevel/PlayerToplevel.h"
#include "vm/core/AvmCore.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringUtf16Buffer.h"

#include <algorithm>
#include <cstring>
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

// May run again on the same object: the former handle is closed before the new one is stored. The
// requested locale record is needed only to open the handle and is closed right after.
void StringToolsObject::ctor(String* requestedLocaleIDName)
{
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    top->checkNullArgument(requestedLocaleIDName ? requestedLocaleIDName->toAtom() : kNullObjectAtom,
                           "requestedLocaleIDName");
    LocaleRecord* requested = openLocaleRecordFromString(requestedLocaleIDName, &m_status);
    closeStringTools(m_handle);
    m_handle = openStringTools(requested, &m_status);
    closeLocaleRecord(requested);
    // The maps were filled for the former locale, so they must go along with its handle. Clearing
    // the failure flags lets the new locale try to build them again.
    for (int32_t i = 0; i < 2; ++i) {
        m_latin1Maps[i].reset();
        m_latin1MapFailed[i] = false;
    }
    // The null argument check doubles as the report of a failed construction: it is handed a null
    // and given this text in place of an argument name.
    if (!m_handle)
        top->checkNullArgument(kNullObjectAtom, "Constructor Failed");
}

namespace {

// 8-bit strings at least this long are converted through the Latin-1 case
// map (made with one platform call per character) rather than widened.
constexpr int32_t kLatin1MapMinimumLength = 256;

}  // namespace

// Returns null when it doesn't handle the string, and convertStringCase then takes the general
// path. The status is left alone until the result is certain to be made here, so a refusal leaves
// no trace in it.
String* StringToolsObject::convertLatin1Case(String* s, bool upper)
{
    if (!m_handle || !m_handle->actual)
        return nullptr;
    std::unique_ptr<platformcase::Latin1CaseMap>& slot = m_latin1Maps[upper ? 1 : 0];
    if (!slot) {
        // The length matters only for building the map; once it exists, short strings use it as
        // well. A failed build is remembered, so that its platform calls aren't repeated for every
        // string.
        if (s->length() < kLatin1MapMinimumLength || m_latin1MapFailed[upper ? 1 : 0])
            return nullptr;
        std::unique_ptr<platformcase::Latin1CaseMap> made(new (std::nothrow) platformcase::Latin1CaseMap);
        if (!made || !platformcase::fillLatin1CaseMap(m_handle->actual->platformLocale, upper, made.get())) {
            m_latin1MapFailed[upper ? 1 : 0] = true;
            return nullptr;
        }
        slot = std::move(made);
    }
    const platformcase::Latin1CaseMap& map = *slot;
    using Map = platformcase::Latin1CaseMap;

    // The text up to its first NUL, as the conversion reads it.
    const uint8_t* chars = s->chars8();
    int32_t length = s->length();
    if (const void* zero = length > 0 ? std::memchr(chars, 0, static_cast<size_t>(length)) : nullptr)
        length = static_cast<int32_t>(static_cast<const uint8_t*>(zero) - chars);
    // The result's length and width first, so that it is made once.
    int64_t total = 0;
    // seen gathers the flags of all characters. lengths stays 0 only if each character maps to
    // exactly one unit, since 1 ^ 1 is 0 while 0 ^ 1 and 2 ^ 1 are not.
    uint8_t seen = 0;
    uint8_t lengths = 0;
    for (int32_t i = 0; i < length; ++i) {
        const uint8_t info = map.info[chars[i]];
        total += info & Map::kLengthMask;
        seen |= info;
        lengths |= static_cast<uint8_t>((info & Map::kLengthMask) ^ 1);
    }
    // Keeps the total well inside int32_t for the cast below. Longer results are left to the
    // general path.
    if (total > INT32_MAX / 2)
        return nullptr;
    // The platform conversion isn't called on this path, so an earlier error has to be cleared
    // here.
    m_status = 0;
    AvmCore* c = core();
    if (total <= 1) {
        if (total == 0)
            return c->kEmptyString;
        const uint16_t unit = map.units[chars[0]][0];
        return c->newStringFromUtf16(&unit, 1);
    }
    // One character with a wide mapping makes the whole result 16-bit. An example is 0xFF, whose
    // capital is U+0178.
    const bool wide = (seen & Map::kWide) != 0;
    String* result = String::createDynamic(c->gc, nullptr, static_cast<int32_t>(total),
                                           wide ? String::kWidth16 : String::kWidth8, !(seen & Map::kNonAscii), 0);
    // The allocation may have collected: the source's characters are read
    // again.
    chars = s->chars8();
    void* out = const_cast<void*>(result->chars());
    // With one unit for each character, source and result share an index. The other two loops move
    // the output pointer by each character's own count, so a character that maps to two units
    // takes two places.
    if (!wide && lengths == 0) {
        auto* narrow = static_cast<uint8_t*>(out);
        for (int32_t i = 0; i < length; ++i)
            narrow[i] = static_cast<uint8_t>(map.units[chars[i]][0]);
    } else if (!wide) {
        auto* narrow = static_cast<uint8_t*>(out);
        for (int32_t i = 0; i < length; ++i) {
            const uint8_t c8 = chars[i];
            const int32_t count = map.info[c8] & Map::kLengthMask;
            for (int32_t k = 0; k < count; ++k)
                *narrow++ = static_cast<uint8_t>(map.units[c8][k]);
        }
    } else {
        auto* units = static_cast<uint16_t*>(out);
        for (int32_t i = 0; i < length; ++i) {
            const uint8_t c8 = chars[i];
            const int32_t count = map.info[c8] & Map::kLengthMask;
            for (int32_t k = 0; k < count; ++k)
                *units++ = map.units[c8][k];
        }
    }
    return result;
}

String* StringToolsObject::convertStringCase(String* s, bool upper)
{
    PlayerToplevel::of(toplevel())->checkNullArgument(s ? s->toAtom() : kNullObjectAtom, "s");
    if (s->is8Bit()) {
        // A null here isn't an error; it means the map wasn't used, and the code below converts
        // the string from the start.
        if (String* converted = convertLatin1Case(s, upper))
            return converted;
    }
    AvmCore* c = core();
    const int32_t length = s->length();
    // The source's UTF-16 units: its own storage, or its 8-bit characters
    // widened once.
    static const uint16_t kNoUnits[1] = {0};
    const uint16_t* units = kNoUnits;
    // Must live until the last convertCase call, because units points into it for 8-bit strings.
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
    // A source of 100 units gets 100 + 25 + 16 = 141. The fixed 16 leaves room for the terminator
    // and some growth in very short strings, and the minimum keeps the 64-bit sum within int32_t.
    std::unique_ptr<uint16_t[]> buffer(new (std::nothrow) uint16_t[static_cast<size_t>(capacity)]);
    if (!buffer) {
        m_status = kStatusMemoryAllocationError;
        return c->kEmptyString;
    }
    int32_t converted = convertCase(m_handle, buffer.get(), capacity, units, length, upper, &m_status);
    if (m_status == kStatusBufferOverflowError) {
        // A capacity of 0 only measures, and the size returned includes the terminator, so it can
        // be allocated as it is. The conversion is then run again from the unchanged source.
        capacity = convertCase(m_handle, nullptr, 0, units, length, upper, &m_status);
        if (m_status != 0 || capacity <= 0)
            return c->kEmptyString;
        buffer.reset(new (std::nothrow) uint16_t[static_cast<size_t>(capacity)]);
        if (!buffer) {
            m_status = kStatusMemoryAllocationError;
            return c->kEmptyString;
        }
        converted = convertCase(m_handle, buffer.get(), capacity, units, length, upper, &m_status);
    }
    if (m_status != 0 || converted <= 0)
        return c->kEmptyString;
    // The characters up to the terminator the conversion wrote.
    return c->newStringFromUtf16(buffer.get(), converted - 1);
}

String* StringToolsObject::toLowerCase(String* s)
{
    return convertStringCase(s, false);
}

String* StringToolsObject::toUpperCase(String* s)
{
    return convertStringCase(s, true);
}

String* StringToolsObject::localeName(int32_t kind)
{
    // A private status, so that asking for a locale name doesn't change what lastOperationStatus
    // reports about the last conversion.
    GlobalizationStatus status = 0;
    LocaleRecord* copy = getStringToolsLocale(m_handle, kind, &status);
    // The name has to be made before the record it is read from is closed.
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
    // A class method has no object whose status it could set, so the outcome is kept in a local
    // and passed on with the enumerator.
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
    // Checked before either field is written, so a null symbol doesn't leave a half-filled result.
    PlayerToplevel::of(toplevel())->checkNullArgument(symbol ? symbol->toAtom() : kNullObjectAtom, "symbol");
    m_value = value;
    m_currencyString = symbol;
}

// Builds the string anew from the stored one's UTF-16 units on each read. It gives null as long as
// the constructor hasn't stored a symbol.
String* CurrencyParseResultObject::get_currencyString()
{
    String* stored = m_currencyString.value();
    if (!stored)
        return nullptr;
    StringUtf16Buffer units(stored);
    return core()->newStringFromUtf16(units.units(), units.length());
}

}  // namespace tolvane
