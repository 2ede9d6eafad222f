// The natives of DateTimeFormatter over the date formatting service.
#include "api/globalization/DateTimeFormatterClasses.h"

#include "api/globalization/GlobalizationNatives.h"

#include "api/toplevel/PlayerToplevel.h"
#include "vm/core/AvmCore.h"
#include "vm/values/dates/DateArithmetic.h"
#include "vm/values/dates/DateObject.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringUtf16Buffer.h"
#include "vm/values/vectors/VectorClass.h"
#include "vm/values/vectors/VectorObject.h"

#include <cmath>
#include <memory>
#include <new>

namespace tolvane {

namespace {

constexpr int32_t kNotAcceptedValue = 2008;
// Both the size of the stack buffer in readText and the capacity its callers below pass as
// firstLength. A firstLength above it would let the reader write past the array.
constexpr int32_t kTextBufferLength = 128;
constexpr int32_t kNameBufferLength = 64;

// A buffer-convention read: first into a stack buffer, then, when the
// platform reports a longer text, into a heap buffer of the measured size.
// Any other failure gives the (empty) first buffer.
template <typename Read>
String* readText(ScriptObject* owner, int32_t firstLength, GlobalizationStatus* status, Read read)
{
    uint16_t small[kTextBufferLength];
    const int32_t written = read(small, firstLength, status);
    if (*status != kStatusBufferOverflowError) {
        // The length with its terminator, or 0 (an empty buffer) on failure.
        if (written <= 0 || written > firstLength || small[written - 1] != 0)
            return stringFromUtf16Buffer(owner, small);
        // The count includes the terminator: a result of 6 stands for five units and a zero, so
        // five are copied without searching for the end.
        return owner->core()->newStringFromUtf16(small, written - 1);
    }
    // A null buffer with capacity 0 asks for the size alone. The status is tested afresh
    // afterwards, because this call has to leave no positive status for the second read to go
    // ahead.
    const int32_t needed = read(nullptr, 0, status);
    if (*status > 0 || needed <= 0) {
        // The read that overflowed may have left part of the text behind. Ending the buffer at its
        // first unit makes the result an empty string, not a truncated one.
        small[0] = 0;
        return stringFromUtf16Buffer(owner, small);
    }
    // The nothrow form yields null when memory runs out, so the failure can be raised as a script
    // error and no std::bad_alloc passes through the native.
    std::unique_ptr<uint16_t[]> large(new (std::nothrow) uint16_t[static_cast<size_t>(needed)]);
    if (!large)
        raiseGlobalizationMemoryError(owner, "DateTimeFormatter");
    // The count is not needed here, since the string is taken up to its terminator. The status of
    // this last read is the one the caller keeps.
    read(large.get(), needed, status);
    return stringFromUtf16Buffer(owner, large.get());
}

}  // namespace

// The handle is still null here when ctor never ran or raised before opening one.
DateTimeFormatterObject::~DateTimeFormatterObject()
{
    closeDateFormat(m_handle);
    m_handle = nullptr;
}

// Raises for a null value under the given name and otherwise returns. The natives call it before
// they intern or convert an argument, so the later steps can count on a real string.
void DateTimeFormatterObject::checkNull(String* value, const char* name)
{
    // Only a null raises; the toplevel is looked up for that case alone.
    if (!value)
        PlayerToplevel::of(toplevel())->checkNullArgument(kNullObjectAtom, name);
}

// Interned strings with equal text share one pointer, so after interning the argument each row
// needs only a pointer comparison. The match is exact: "long" gives kDateStyleLong, while "Long"
// gives -1.
int32_t DateTimeFormatterObject::styleFromString(String* style)
{
    AvmCore* c = core();
    String* interned = c->internString(style);
    static constexpr struct {
        const char* name;
        int32_t code;
    } kStyles[] = {{"long", kDateStyleLong},
                   {"medium", kDateStyleMedium},
                   {"short", kDateStyleShort},
                   {"custom", kDateStyleCustom},
                   {"none", kDateStyleNone}};
    for (const auto& row : kStyles) {
        if (interned == c->internConstantCString(row.name))
            return row.code;
    }
    return -1;
}

String* DateTimeFormatterObject::styleToString(int32_t code)
{
    // The position in the table is the style code, so the order must not change: 1 gives "long"
    // and 4 gives "medium". A new style needs its name here, a wider range check below and a row
    // in styleFromString.
    static constexpr const char* kNames[] = {"custom", "long", "short", "none", "medium"};
    if (code < 0 || code > 4)
        return nullptr;
    return core()->internConstantCString(kNames[code]);
}

// Turns the -1 of styleFromString into a script error, so that callers pass only known style codes
// on to the service.
int32_t DateTimeFormatterObject::requireStyle(String* style)
{
    const int32_t code = styleFromString(style);
    if (code < 0)
        toplevel()->throwArgumentErrorWithName(kNotAcceptedValue, "DateTimeFormatterStyle");
    return code;
}

// The arguments are checked in full before anything is opened, so a null or an unknown style
// raises with the handle and status as they were. The locale record is needed only while the
// format is being opened and is closed in here.
void DateTimeFormatterObject::ctor(String* requestedLocaleIDName, String* dateStyle, String* timeStyle)
{
    checkNull(requestedLocaleIDName, "requestedLocaleIDName");
    checkNull(dateStyle, "dateStyle");
    checkNull(timeStyle, "timeStyle");
    const int32_t date = requireStyle(dateStyle);
    const int32_t time = requireStyle(timeStyle);
    LocaleRecord* requested = openLocaleRecordFromString(requestedLocaleIDName, &m_status);
    // Closes the handle of an earlier run of ctor on the same object, which the assignment below
    // would otherwise leak.
    closeDateFormat(m_handle);
    m_handle = openDateFormat(date, time, requested, &m_status);
    closeLocaleRecord(requested);
    // Passing null makes checkNull raise, with the text as its label. It comes after the record is
    // closed, so a failed construction leaves no record open.
    if (!m_handle)
        checkNull(nullptr, "Constructor Failed");
}

void DateTimeFormatterObject::setDateTimeStyles(String* dateStyle, String* timeStyle)
{
    checkNull(dateStyle, "dateStyle");
    checkNull(timeStyle, "timeStyle");
    // Both names are resolved before the service is called: with a valid date style and an unknown
    // time style the error is raised and neither style changes.
    const int32_t date = requireStyle(dateStyle);
    const int32_t time = requireStyle(timeStyle);
    setDateStyles(m_handle, date, time, &m_status);
}

// Reads a style attribute back as its name and stores the status of the read. A code that
// styleToString does not know raises ArgumentError 2008 with the label of the calling getter.
String* DateTimeFormatterObject::styleOf(int32_t type, const char* label)
{
    const int32_t code = getDateAttribute(m_handle, type, &m_status);
    String* name = styleToString(code);
    if (!name)
        toplevel()->throwArgumentErrorWithName(kNotAcceptedValue, label);
    return name;
}

String* DateTimeFormatterObject::getDateStyle()
{
    return styleOf(kDateAttributeDateStyle, "getDateStyle");
}

String* DateTimeFormatterObject::getTimeStyle()
{
    return styleOf(kDateAttributeTimeStyle, "getTimeStyle");
}

void DateTimeFormatterObject::setDateTimePattern(String* pattern)
{
    checkNull(pattern, "pattern");
    // The holder has to outlive the service call, which reads its units directly. If it has no
    // units, a lone terminator is passed, so the service gets a valid pointer along with the
    // length.
    StringUtf16Buffer units(pattern);
    static const uint16_t kEmpty[1] = {0};
    setDatePattern(m_handle, units.units() ? units.units() : kEmpty, units.length(), &m_status);
}

String* DateTimeFormatterObject::getDateTimePattern()
{
    // The reader may run up to three times: into the stack buffer, to measure, and into the heap
    // buffer. It therefore only queries the handle and changes nothing itself.
    return readText(this, kTextBufferLength, &m_status, [&](uint16_t* buffer, int32_t capacity,
                                                            GlobalizationStatus* status) {
        return getDatePattern(m_handle, buffer, capacity, status);
    });
}

int32_t DateTimeFormatterObject::getFirstWeekday()
{
    return getDateAttribute(m_handle, kDateAttributeFirstWeekday, &m_status);
}

// The context matters for full names only: "full" gives kDateSymbolStandaloneMonths for
// "standalone" and kDateSymbolMonths for "format". Both abbreviations share kDateSymbolShortMonths
// in either context. An unknown style in a valid context falls through to the same error as an
// unknown context.
int32_t DateTimeFormatterObject::monthSymbolKind(String* nameStyle, String* context)
{
    AvmCore* c = core();
    String* style = c->internString(nameStyle);
    String* where = c->internString(context);
    const bool standalone = where == c->internConstantCString("standalone");
    if (standalone || where == c->internConstantCString("format")) {
        if (style == c->internConstantCString("full"))
            return standalone ? kDateSymbolStandaloneMonths : kDateSymbolMonths;
        if (style == c->internConstantCString("longAbbreviation") ||
            style == c->internConstantCString("shortAbbreviation"))
            return kDateSymbolShortMonths;
    }
    toplevel()->throwArgumentErrorWithName(kNotAcceptedValue, "invalid style or context");
}

// The context must be one of the two known words but does not affect the result. Unlike the
// months, the two abbreviations differ here: "longAbbreviation" selects the short names and
// "shortAbbreviation" the very short ones.
int32_t DateTimeFormatterObject::weekdaySymbolKind(String* nameStyle, String* context)
{
    AvmCore* c = core();
    String* style = c->internString(nameStyle);
    String* where = c->internString(context);
    if (where == c->internConstantCString("standalone") || where == c->internConstantCString("format")) {
        if (style == c->internConstantCString("full"))
            return kDateSymbolWeekdays;
        if (style == c->internConstantCString("longAbbreviation"))
            return kDateSymbolShortWeekdays;
        if (style == c->internConstantCString("shortAbbreviation"))
            return kDateSymbolVeryShortStandaloneWeekdays;
    }
    toplevel()->throwArgumentErrorWithName(kNotAcceptedValue, "invalid style or context");
}

// Works on a local status and stores it once at the end, or at the early return, so
// lastOperationStatus describes the whole list. A failure midway does not raise: if the fourth
// name fails, the vector holds three names and the status tells why.
ObjectVectorObject* DateTimeFormatterObject::getDateNames(int32_t kind)
{
    Toplevel* top = toplevel();
    ObjectVectorObject* names = VectorClass::of(top)->newVector(top->stringClass, 0);
    GlobalizationStatus status = 0;
    const int32_t count = countDateSymbols(m_handle, kind, &status);
    if (status > 0 || count <= 0) {
        m_status = status;
        return names;
    }
    uint16_t small[kNameBufferLength];
    std::unique_ptr<uint16_t[]> large;
    int32_t capacity = kNameBufferLength;
    for (int32_t index = 0; index < count; ++index) {
        // Once a heap buffer exists it serves the following names too, and capacity always
        // describes the buffer in use. After a name measured at 70 units, a later one of 68 fits
        // without another allocation.
        uint16_t* buffer = large ? large.get() : small;
        getDateSymbol(m_handle, kind, index, buffer, capacity, &status);
        if (status == kStatusBufferOverflowError) {
            // The buffer in use was too small, so it is released before the name is measured and
            // an array of the measured size takes its place.
            large.reset();
            const int32_t needed = getDateSymbol(m_handle, kind, index, nullptr, 0, &status);
            if (status > 0 || needed <= 0)
                break;
            large.reset(new (std::nothrow) uint16_t[static_cast<size_t>(needed)]);
            if (!large) {
                status = kStatusMemoryAllocationError;
                break;
            }
            capacity = needed;
            buffer = large.get();
            getDateSymbol(m_handle, kind, index, buffer, capacity, &status);
        }
        // Catches a failure of the first read as well as of the repeated one, before the buffer is
        // turned into a string.
        if (status > 0)
            break;
        // Writing at the current length appends, so the vector grows by one and keeps the order of
        // the service.
        names->setElement(names->get_length(), stringFromUtf16Buffer(this, buffer)->toAtom());
    }
    m_status = status;
    return names;
}

ObjectVectorObject* DateTimeFormatterObject::getMonthNames(String* nameStyle, String* context)
{
    checkNull(nameStyle, "nameStyle");
    checkNull(context, "context");
    // The kind is worked out first, so an invalid style or context raises before a vector is made
    // or the stored status changes.
    return getDateNames(monthSymbolKind(nameStyle, context));
}

ObjectVectorObject* DateTimeFormatterObject::getWeekdayNames(String* nameStyle, String* context)
{
    checkNull(nameStyle, "nameStyle");
    checkNull(context, "context");
    return getDateNames(weekdaySymbolKind(nameStyle, context));
}

String* DateTimeFormatterObject::formatImplementation(DateObject* dateTime, bool isUTC)
{
    if (!dateTime)
        PlayerToplevel::of(toplevel())->checkNullArgument(kNullObjectAtom, "dateTime");
    // For an invalid date, whose value is NaN, the date and time fields keep their defaults and
    // only utc is set; the service is still asked to format them.
    DateFields fields;
    if (!std::isnan(dateTime->valueOf())) {
        // The local fields are the UTC fields of the local time: the zone is
        // asked once, not once a field.
        const double time = isUTC ? dateTime->valueOf() : localTime(dateTime->valueOf());
        auto field = [&](uint32_t code) { return static_cast<int32_t>(dateFieldFromTime(&time, code)); };
        fields.year = field(kDateFieldUTCFullYear);
        // Date months count from 0 while the service's fields count from 1, so January goes from 0
        // to 1.
        fields.month = field(kDateFieldUTCMonth) + 1;
        fields.day = field(kDateFieldUTCDate);
        if (std::isfinite(time)) {
            // The time of day from the whole milliseconds into the day.
            const auto ms = static_cast<int64_t>(time);
            const int64_t perDay = static_cast<int64_t>(kMsPerDay);
            // The remainder of a negative number is negative in C++, so a day is added and the
            // remainder taken again. One millisecond before 1970 is -1, which becomes 86399999 and
            // reads as 23:59:59 instead of a negative time.
            const int64_t intoDay = ((ms % perDay) + perDay) % perDay;
            // For 5025000 milliseconds into the day the three divisions give hour 1, minute 83 %
            // 60 = 23 and second 5025 % 60 = 45.
            fields.hour = static_cast<int32_t>(intoDay / static_cast<int64_t>(kMsPerHour));
            fields.minute = static_cast<int32_t>(intoDay / static_cast<int64_t>(kMsPerMinute) % 60);
            fields.second = static_cast<int32_t>(intoDay / static_cast<int64_t>(kMsPerSecond) % 60);
        }
    }
    fields.utc = isUTC ? 1 : 0;
    return readText(this, kTextBufferLength, &m_status,
                    [&](uint16_t* buffer, int32_t capacity, GlobalizationStatus* status) {
                        return formatDate(m_handle, &fields, buffer, capacity, status);
                    });
}

String* DateTimeFormatterObject::localeName(int32_t type)
{
    // A local status keeps this lookup out of lastOperationStatus. The record belongs to this
    // method, which copies the name into a string before closing it.
    GlobalizationStatus status = 0;
    LocaleRecord* record = getDateFormatLocale(m_handle, type, &status);
    String* name = localeNameString(this, record);
    closeLocaleRecord(record);
    return name;
}

String* DateTimeFormatterObject::get_lastOperationStatus()
{
    return statusToString(this, m_status);
}

ObjectVectorObject* DateTimeFormatterClass::getAvailableLocaleIDNames()
{
    GlobalizationStatus status = 0;
    LocaleEnumerator* enumerator = openDateFormatEnumerator(&status);
    // Hands the enumerator over: getAvailableLocaleNames closes it, and also raises the error if
    // opening it failed.
    return getAvailableLocaleNames(this, enumerator, "DateTimeFormatter.getAvailableLocaleIDNames", &status);
}

}  // namespace tolvane
