/*
 * Joins script strings and numbers to the number formatting service through one handle that init
 * opens and release closes, so init has to come before the other calls. Setters and formatting
 * record their outcome in m_status, which the last status is read from, while the getters work on
 * a local status, so reading a property normally leaves the last one as it was. Text of unknown
 * length takes up to three calls: into a stack buffer, then with no buffer to learn the size, then
 * into a heap block of that size.
 */
#include "api/globalization/NumberFormatterWorker.h"

#include "api/globalization/GlobalizationNatives.h"

#include "api/toplevel/PlayerToplevel.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringUtf16Buffer.h"

#include <cmath>
#include <memory>
#include <new>

namespace tolvane {

namespace {

constexpr int32_t kFormatBufferLength = 1024;
// Shorter than the settings' slots for the currency symbol (128 units) and the grouping pattern
// (64), so the overflow path in getTextAttributeOrSymbol can be reached.
constexpr int32_t kSymbolBufferLength = 32;
constexpr int32_t kOutOfMemory = 1000;

}  // namespace

void NumberFormatterWorker::init(ScriptObject* owner, String* requestedLocaleIDName, int32_t kind)
{
    PlayerToplevel* top = PlayerToplevel::of(owner->toplevel());
    // Raises for a null name before anything is opened, so there is nothing to close.
    top->checkNullArgument(requestedLocaleIDName ? requestedLocaleIDName->toAtom() : kNullObjectAtom,
                           "requestedLocaleIDName");
    LocaleRecord* requested = openLocaleRecordFromString(requestedLocaleIDName, &m_status);
    // Lets init run again on the same object: the old handle is closed before its pointer is
    // overwritten.
    release();
    m_handle = openNumberFormat(kind, requested, &m_status);
    // The record is closed whether or not the open worked, and before the check below can raise
    // and skip it.
    closeLocaleRecord(requested);
    if (!m_handle)
        top->checkNullArgument(kNullObjectAtom, "Constructor Failed");
}

void NumberFormatterWorker::release()
{
    closeNumberFormat(m_handle);
    // Cleared so that a later release does not close the same handle twice.
    m_handle = nullptr;
}

void NumberFormatterWorker::setAttribute(int32_t id, int32_t value)
{
    setNumberAttribute(m_handle, id, value, &m_status);
}

int32_t NumberFormatterWorker::getAttribute(int32_t id) const
{
    GlobalizationStatus status = 0;
    return getNumberAttribute(m_handle, id, &status);
}

void NumberFormatterWorker::setTextAttributeOrSymbol(bool isTextAttribute, int32_t id, String* value)
{
    StringUtf16Buffer units(value);
    static const uint16_t kEmpty[1] = {0};
    const uint16_t* chars = units.units() ? units.units() : kEmpty;
    // The length is given explicitly, since a negative one would mean up to the terminator;
    // missing units become an empty string of length 0.
    const int32_t length = units.units() ? units.length() : 0;
    if (isTextAttribute)
        setTextAttributeById(m_handle, id, chars, length, &m_status);
    else
        setNumberSymbolById(m_handle, id, chars, length, &m_status);
}

String* NumberFormatterWorker::getTextAttributeOrSymbol(ScriptObject* owner, bool isTextAttribute, int32_t id)
{
    auto read = [&](uint16_t* buffer, int32_t capacity, GlobalizationStatus* status) {
        return isTextAttribute ? getTextAttributeById(m_handle, id, buffer, capacity, status)
                               : getNumberSymbolById(m_handle, id, buffer, capacity, status);
    };
    uint16_t buffer[kSymbolBufferLength];
    GlobalizationStatus status = 0;
    read(buffer, kSymbolBufferLength, &status);
    if (status == 0)
        return stringFromUtf16Buffer(owner, buffer);
    if (status != kStatusBufferOverflowError)
        return owner->core()->kEmptyString;
    // Drops the overflow status first, so the test after the measuring call sees that call's
    // outcome only.
    status = 0;
    const int32_t needed = read(nullptr, 0, &status);
    if (status > 0 || needed <= 0) {
        m_status = status;
        raiseGlobalizationMemoryError(owner, "getTextAttributeOrSymbol");
    }
    std::unique_ptr<uint16_t[]> large(new (std::nothrow) uint16_t[static_cast<size_t>(needed)]);
    if (!large)
        raiseGlobalizationMemoryError(owner, "getTextAttributeOrSymbol");
    read(large.get(), needed, &status);
    if (status > 0)
        return owner->core()->kEmptyString;
    return stringFromUtf16Buffer(owner, large.get());
}

namespace {

// Formats into a buffer of 1024 units, and on bufferOverflowError measures
// and formats again into a buffer of the measured size; failing allocation
// calls outOfMemory (which raises).
template <typename Format, typename OutOfMemory>
String* formatGrowing(ScriptObject* owner, const GlobalizationStatus* status, Format format, OutOfMemory outOfMemory)
{
    uint16_t buffer[kFormatBufferLength];
    const int32_t written = format(buffer, kFormatBufferLength);
    if (*status != kStatusBufferOverflowError) {
        // The length with its terminator, or 0 (an empty buffer) on failure.
        if (written <= 0 || written > kFormatBufferLength || buffer[written - 1] != 0)
            return stringFromUtf16Buffer(owner, buffer);
        // For "12.5" written is 5 and buffer[4] is 0, so 4 units are taken with no search for the
        // end.
        return owner->core()->newStringFromUtf16(buffer, written - 1);
    }
    const int32_t needed = format(nullptr, 0);
    std::unique_ptr<uint16_t[]> large(needed > 0 ? new (std::nothrow) uint16_t[static_cast<size_t>(needed)]
                                                 : nullptr);
    // Also reached when measuring gives 0 or less; outOfMemory must not return, as the code below
    // uses the block without another test.
    if (!large)
        outOfMemory();
    format(large.get(), needed);
    return stringFromUtf16Buffer(owner, large.get());
}

}  // namespace

String* NumberFormatterWorker::formatNumber(ScriptObject* owner, double value, int32_t kind, bool withCurrencySymbol)
{
    // Answered before the service is called, so NaN reads the same in every locale and the last
    // status keeps its earlier value.
    if (std::isnan(value))
        return owner->core()->internConstantCString("NaN");
    return formatGrowing(
        owner, &m_status,
        [&](uint16_t* buffer, int32_t capacity) {
            if (kind == kCurrencyFormatterKind && !withCurrencySymbol)
                return formatDoubleWithIsoCode(m_handle, value, buffer, capacity, &m_status);
            return formatDouble(m_handle, value, buffer, capacity, &m_status);
        },
        [&] { raiseGlobalizationMemoryError(owner, "NumberFormatterWorker:formatNumber"); });
}

String* NumberFormatterWorker::formatInteger(ScriptObject* owner, double value, bool isSigned)
{
    return formatGrowing(
        owner, &m_status,
        [&](uint16_t* buffer, int32_t capacity) {
            if (isSigned)
                return formatSigned(m_handle, static_cast<int32_t>(value), buffer, capacity, &m_status);
            return formatUnsigned(m_handle, static_cast<uint32_t>(value), buffer, capacity, &m_status);
        },
        [&] { ErrorClass::throwError(owner->toplevel()->memoryErrorClass(), kOutOfMemory); });
}

String* NumberFormatterWorker::localeName(ScriptObject* owner, int32_t type) const
{
    GlobalizationStatus status = 0;
    LocaleRecord* record = getNumberFormatLocale(m_handle, type, &status);
    // The string is made first because the record it reads is closed next.
    String* name = localeNameString(owner, record);
    closeLocaleRecord(record);
    return name;
}

String* NumberFormatterWorker::getActualLocaleIDName(ScriptObject* owner) const
{
    return localeName(owner, 1);
}

String* NumberFormatterWorker::getRequestedLocaleIDName(ScriptObject* owner) const
{
    return localeName(owner, 2);
}

String* NumberFormatterWorker::getLastOperationStatus(ScriptObject* owner) const
{
    return statusToString(owner, m_status);
}

}  // namespace tolvane
