// The natives of NumberFormatter and CurrencyFormatter, and the property
// accessors they share, all through the embedded worker.
#include "api/globalization/NumberFormatterClasses.h"

#include "api/globalization/GlobalizationNatives.h"

#include "api/toplevel/PlayerToplevel.h"
#include "vm/core/AvmCore.h"
#include "vm/values/strings/String.h"

#include <cmath>
#include <limits>
#include <memory>
#include <new>

namespace tolvane {

namespace {

constexpr int32_t kCurrencyParseResultClassId = 240;
constexpr int32_t kNumberParseResultClassId = 249;

// Exposed symbol ids.
constexpr int32_t kExposedDecimalSeparator = 0;
constexpr int32_t kExposedGroupingSeparator = 1;
constexpr int32_t kExposedMinusSign = 2;
// From here the exposed ids part from the service's own: the ISO code is 3 here and 20 in
// NumberSymbolId, the currency symbol 4 against 7. These values may go only to calls that take
// exposed ids.
constexpr int32_t kExposedISOCode = 3;
constexpr int32_t kExposedCurrencySymbol = 4;
constexpr int32_t kExposedCurrencyDecimalSeparator = 5;
constexpr int32_t kExposedCurrencyGroupingSeparator = 6;

// A parse status that still yields the value.
bool parsedCleanly(GlobalizationStatus status)
{
    // A locale fallback still gives a usable number, so its two warnings pass; with any other
    // nonzero status the parse natives return NaN.
    return status == 0 || status == kStatusUsingFallbackWarning || status == kStatusUsingDefaultWarning;
}

// Callers use the string right after this call without testing it again, so they depend on
// checkNullArgument raising for the null atom.
void checkNull(ScriptObject* owner, String* value, const char* name)
{
    // Only a null raises; the toplevel is looked up for that case alone.
    if (!value)
        PlayerToplevel::of(owner->toplevel())->checkNullArgument(kNullObjectAtom, name);
}

}  // namespace

// ---- Shared accessors

NumberFormatterBaseObject::~NumberFormatterBaseObject()
{
    m_worker.release();
}

int32_t NumberFormatterBaseObject::decimalSeparatorId() const
{
    // Both classes expose one decimalSeparator property, but a currency handle gets id 5 and a
    // number handle id 0, because the settings keep the two separators in distinct slots.
    return m_kind == kCurrencyFormatterKind ? kExposedCurrencyDecimalSeparator : kExposedDecimalSeparator;
}

int32_t NumberFormatterBaseObject::groupingSeparatorId() const
{
    return m_kind == kCurrencyFormatterKind ? kExposedCurrencyGroupingSeparator : kExposedGroupingSeparator;
}

void NumberFormatterBaseObject::checkValue(String* value)
{
    checkNull(this, value, "value");
}

int32_t NumberFormatterBaseObject::get_fractionalDigits()
{
    return m_worker.getAttribute(kAttrFractionalDigits);
}

void NumberFormatterBaseObject::set_fractionalDigits(int32_t value)
{
    m_worker.setAttribute(kAttrFractionalDigits, value);
}

bool NumberFormatterBaseObject::get_useGrouping()
{
    return m_worker.getAttribute(kAttrUseGrouping) != 0;
}

void NumberFormatterBaseObject::set_useGrouping(bool value)
{
    m_worker.setAttribute(kAttrUseGrouping, value ? 1 : 0);
}

uint32_t NumberFormatterBaseObject::get_digitsType()
{
    return static_cast<uint32_t>(m_worker.getAttribute(kAttrDigitsType));
}

void NumberFormatterBaseObject::set_digitsType(uint32_t value)
{
    m_worker.setAttribute(kAttrDigitsType, static_cast<int32_t>(value));
}

bool NumberFormatterBaseObject::get_leadingZero()
{
    return m_worker.getAttribute(kAttrLeadingZero) != 0;
}

void NumberFormatterBaseObject::set_leadingZero(bool value)
{
    m_worker.setAttribute(kAttrLeadingZero, value ? 1 : 0);
}

bool NumberFormatterBaseObject::get_trailingZeros()
{
    return m_worker.getAttribute(kAttrTrailingZeros) != 0;
}

void NumberFormatterBaseObject::set_trailingZeros(bool value)
{
    m_worker.setAttribute(kAttrTrailingZeros, value ? 1 : 0);
}

String* NumberFormatterBaseObject::get_decimalSeparator()
{
    return m_worker.getTextAttributeOrSymbol(this, false, decimalSeparatorId());
}

void NumberFormatterBaseObject::set_decimalSeparator(String* value)
{
    // Must precede the worker call, which raises no null argument error of its own.
    checkValue(value);
    m_worker.setTextAttributeOrSymbol(false, decimalSeparatorId(), value);
}

String* NumberFormatterBaseObject::get_groupingSeparator()
{
    return m_worker.getTextAttributeOrSymbol(this, false, groupingSeparatorId());
}

void NumberFormatterBaseObject::set_groupingSeparator(String* value)
{
    checkValue(value);
    m_worker.setTextAttributeOrSymbol(false, groupingSeparatorId(), value);
}

String* NumberFormatterBaseObject::get_negativeSymbol()
{
    return m_worker.getTextAttributeOrSymbol(this, false, kExposedMinusSign);
}

void NumberFormatterBaseObject::set_negativeSymbol(String* value)
{
    checkValue(value);
    m_worker.setTextAttributeOrSymbol(false, kExposedMinusSign, value);
}

String* NumberFormatterBaseObject::get_groupingPattern()
{
    // The flag true selects the text attributes, a separate id space: 1 means the grouping pattern
    // here, but the grouping separator among the symbols.
    return m_worker.getTextAttributeOrSymbol(this, true, kTextAttrGroupingPattern);
}

void NumberFormatterBaseObject::set_groupingPattern(String* value)
{
    checkValue(value);
    m_worker.setTextAttributeOrSymbol(true, kTextAttrGroupingPattern, value);
}

String* NumberFormatterBaseObject::get_actualLocaleIDName()
{
    return m_worker.getActualLocaleIDName(this);
}

String* NumberFormatterBaseObject::get_requestedLocaleIDName()
{
    return m_worker.getRequestedLocaleIDName(this);
}

String* NumberFormatterBaseObject::get_lastOperationStatus()
{
    return m_worker.getLastOperationStatus(this);
}

// ---- NumberFormatter

void NumberFormatterObject::ctor(String* requestedLocaleIDName)
{
    m_worker.init(this, requestedLocaleIDName, kNumberFormatterKind);
}

String* NumberFormatterObject::formatNumber(double value)
{
    // The final false has no effect here, as the worker looks at the currency symbol flag only for
    // the currency kind.
    return m_worker.formatNumber(this, value, kNumberFormatterKind, false);
}

String* NumberFormatterObject::formatInt(int32_t value)
{
    // The worker takes a double, which holds any 32-bit integer exactly; the flag makes it cast
    // back to int32_t here and to uint32_t for formatUint, so 4294967295 does not turn into -1.
    return m_worker.formatInteger(this, value, true);
}

String* NumberFormatterObject::formatUint(uint32_t value)
{
    return m_worker.formatInteger(this, value, false);
}

// Builds a result object even after a failed parse; script tells failure by the NaN and the last
// status. The bounds go in as the whole text and come back as the part taken as the number.
NumberParseResultObject* NumberFormatterObject::parse(String* parseString)
{
    checkNull(this, parseString, "parseString");
    ScriptTextUnits units(parseString);
    int32_t start = 0;
    int32_t end = units.length();
    GlobalizationStatus status = 0;
    double value = parseNumberWithMode(m_worker.handle(), units.units(), &start, &end, 0,
                                       &status);
    m_worker.setStatus(status);
    if (!parsedCleanly(status)) {
        value = std::numeric_limits<double>::quiet_NaN();
        // After a failure both bounds get the largest int32_t, so they cannot pass for the
        // position of a number in the text.
        start = end = 0x7FFFFFFF;
    }
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    auto* result = dynamic_cast<NumberParseResultObject*>(
        top->constructWithSignature(top->resolveClassById(kNumberParseResultClassId), "nii", value, start, end));
    // Reached when construction yields no object of the expected class; the parse error then
    // replaces the status stored above, and script gets null.
    if (!result)
        m_worker.setStatus(kStatusParseError);
    return result;
}

double NumberFormatterObject::parseNumber(String* parseString)
{
    checkNull(this, parseString, "parseString");
    ScriptTextUnits units(parseString);
    int32_t start = 0;
    int32_t end = units.length();
    GlobalizationStatus status = 0;
    const double value = parseNumberWithMode(m_worker.handle(), units.units(), &start,
                                             &end, 1, &status);
    // A clean status is not enough: a parse of "12kg" that came back with end 2 against length 4
    // becomes a parse error here. An empty text passes this test, with 0 and 0, so its outcome is
    // the parser's status alone.
    if (parsedCleanly(status) && (start != 0 || end != units.length()))
        status = kStatusParseError;
    m_worker.setStatus(status);
    return parsedCleanly(status) ? value : std::numeric_limits<double>::quiet_NaN();
}

uint32_t NumberFormatterObject::get_negativeNumberFormat()
{
    return static_cast<uint32_t>(m_worker.getAttribute(kAttrNegativeNumberFormat));
}

void NumberFormatterObject::set_negativeNumberFormat(uint32_t value)
{
    m_worker.setAttribute(kAttrNegativeNumberFormat, static_cast<int32_t>(value));
}

ObjectVectorObject* NumberFormatterClass::getAvailableLocaleIDNames()
{
    // The listing belongs to the class and has no worker, so its status stays local and shows in
    // no formatter's last status.
    GlobalizationStatus status = 0;
    LocaleEnumerator* enumerator = openNumberFormatEnumerator(&status);
    return getAvailableLocaleNames(this, enumerator, " NumberFormatter.getAvailableLocaleIDNames", &status);
}

// ---- CurrencyFormatter

void CurrencyFormatterObject::ctor(String* requestedLocaleIDName)
{
    m_worker.init(this, requestedLocaleIDName, kCurrencyFormatterKind);
}

void CurrencyFormatterObject::setCurrency(String* currencyISOCode, String* currencySymbol)
{
    // Both arguments are checked before either is stored; otherwise a null symbol would raise with
    // the new code already in place.
    checkNull(this, currencyISOCode, "currencyISOCode");
    checkNull(this, currencySymbol, "currencySymbol");
    m_worker.setTextAttributeOrSymbol(false, kExposedISOCode, currencyISOCode);
    if (m_worker.status() == 0)
        m_worker.setTextAttributeOrSymbol(false, kExposedCurrencySymbol, currencySymbol);
}

bool CurrencyFormatterObject::formattingWithCurrencySymbolIsSafe(String* requestedISOCode)
{
    checkNull(this, requestedISOCode, "requestedISOCode");
    String* code = m_worker.getTextAttributeOrSymbol(this, false, kExposedISOCode);
    // This query sets the last status to 0, whatever an earlier operation left there.
    m_worker.setStatus(0);
    // An empty request gives false even when the formatter's own code is empty, where a bare
    // comparison would call the two equal.
    return requestedISOCode->length() > 0 && code && String::equals(code, requestedISOCode);
}

CurrencyParseResultObject* CurrencyFormatterObject::parse(String* inputString)
{
    checkNull(this, inputString, "value");
    ScriptTextUnits units(inputString);
    const int32_t length = units.length();
    // The currency text is a piece of the input, so the input's length plus a terminator is room
    // enough: "$5" gets 3 units. An empty input still gets one unit, which the write below needs.
    std::unique_ptr<uint16_t[]> currency(new (std::nothrow) uint16_t[static_cast<size_t>(length) + 1]);
    if (!currency)
        raiseGlobalizationMemoryError(this, "CurrencyFormatter.parse");
    // Makes the buffer a valid empty string in case the parser finds no currency text and writes
    // nothing.
    currency[0] = 0;
    GlobalizationStatus status = 0;
    double value = parseCurrencyCore(m_worker.handle(), units.units(), length,
                                     currency.get(), length + 1, &status);
    m_worker.setStatus(status);
    String* text = nullptr;
    // Text in the buffer counts only after a clean parse; a failed one gives NaN with the empty
    // string, so no half-read currency reaches script.
    if (parsedCleanly(status)) {
        text = stringFromUtf16Buffer(this, currency.get());
    } else {
        value = std::numeric_limits<double>::quiet_NaN();
        text = core()->kEmptyString;
    }
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    auto* result = dynamic_cast<CurrencyParseResultObject*>(
        top->constructWithSignature(top->resolveClassById(kCurrencyParseResultClassId), "nS", value, text));
    if (!result)
        m_worker.setStatus(kStatusParseError);
    return result;
}

String* CurrencyFormatterObject::formatImplementation(double value, bool withCurrencySymbol)
{
    return m_worker.formatNumber(this, value, kCurrencyFormatterKind, withCurrencySymbol);
}

uint32_t CurrencyFormatterObject::get_negativeCurrencyFormat()
{
    return static_cast<uint32_t>(m_worker.getAttribute(kAttrNegativeCurrencyFormat));
}

void CurrencyFormatterObject::set_negativeCurrencyFormat(uint32_t value)
{
    m_worker.setAttribute(kAttrNegativeCurrencyFormat, static_cast<int32_t>(value));
}

uint32_t CurrencyFormatterObject::get_positiveCurrencyFormat()
{
    return static_cast<uint32_t>(m_worker.getAttribute(kAttrPositiveCurrencyFormat));
}

// Pattern indexes are counted per kind in the affix table, so the same number here and in
// negativeCurrencyFormat names different rows.
void CurrencyFormatterObject::set_positiveCurrencyFormat(uint32_t value)
{
    m_worker.setAttribute(kAttrPositiveCurrencyFormat, static_cast<int32_t>(value));
}

String* CurrencyFormatterObject::get_currencySymbol()
{
    // The symbol's slot is 128 units, more than the worker's first buffer, so a long symbol takes
    // the worker's second, measured read.
    return m_worker.getTextAttributeOrSymbol(this, false, kExposedCurrencySymbol);
}

String* CurrencyFormatterObject::get_currencyISOCode()
{
    return m_worker.getTextAttributeOrSymbol(this, false, kExposedISOCode);
}

ObjectVectorObject* CurrencyFormatterClass::getAvailableLocaleIDNames()
{
    GlobalizationStatus status = 0;
    LocaleEnumerator* enumerator = openNumberFormatEnumerator(&status);
    return getAvailableLocaleNames(this, enumerator, " CurrencyFormatter.getAvailableLocaleIDNames", &status);
}

}  // namespace tolvane
