/*
 * Holds one time value and computes everything else from it on demand. Getters pass a field code
 * to dateFieldFromTime; the component setters funnel into dateTimeFromComponents, which converts
 * the arguments, lets the date arithmetic replace the chosen fields and returns the stored time.
 * Construction and setters store clipped values, so a live instance holds NaN or whole
 * milliseconds within 8.64e15 of the epoch. Text for scripts and diagnostics comes from
 * formatDate.
 */
#include "vm/values/dates/DateObject.h"

#include "vm/core/AvmCore.h"
#include "vm/core/CallStackEntry.h"
#include "vm/gc/GC.h"
#include "vm/objects/VTable.h"
#include "vm/values/dates/DateArithmetic.h"
#include "vm/values/dates/DateText.h"
#include "vm/values/strings/PrintWriter.h"
#include "vm/values/strings/String.h"
#include "vm/values/numbers/SpecialDoubles.h"

#include <cassert>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace tolvane {

namespace {

constexpr int32_t kComponentCount = 7;

// The bytes an instance needs beyond its native part, passed to operator new as extra space: an
// instanceSize of 120 with a nativeSize of 80 gives 40. The subtraction is in 64 bits, so an
// instanceSize below nativeSize wraps to a huge value and aborts too.
size_t instanceExtra(const VTable* ivtable)
{
    const Traits* t = ivtable->traits;
    assert(t->nativeSize() >= sizeof(DateObject) && "Date instances hold the time");
    const uint64_t extra = uint64_t{t->instanceSize()} - t->nativeSize();
    if (extra > UINT32_MAX)
        Krgc::GCHeap::instance()->abortObjectTooLarge();
    return static_cast<size_t>(extra);
}

}  // namespace

DateObject::DateObject(VTable* ivtable, ScriptObject* delegate) : DateObject(ivtable, delegate, kNaN) {}

DateObject::DateObject(VTable* ivtable, ScriptObject* delegate, double value)
    : ScriptObject(ivtable, delegate), time(timeClip(value))
{
    // The sampler sees the construction as a pseudo-call named "Date".
    AvmCore* c = core();
    // The name is interned only when a sampler is present; without one the entry gets a null name.
    CallStackEntry pseudoCall(c, c->sampler ? c->internConstantCString("Date") : nullptr);
}

DateObject::~DateObject()
{
    time = 0;
}

DateObject* DateObject::create(VTable* ivtable, ScriptObject* delegate, double value)
{
    return new (Krgc::GC::GetGC(ivtable), instanceExtra(ivtable), Krgc::GC::kZero)
        DateObject(ivtable, delegate, value);
}

PrintWriter& DateObject::printDiagnostic(PrintWriter& out) const
{
    char16_t units[kDateTextCapacity];
    int32_t length = 0;
    formatDate(time, units, kDateFormatString, &length);
    char text[kDateTextCapacity];
    // The loop includes the unit at length, which has to be the terminating zero because
    // writeCString is given no length.
    for (int32_t i = 0; i <= length; ++i)
        text[i] = static_cast<char>(units[i]);
    char hex[2 * sizeof(Atom) + 1];
    std::snprintf(hex, sizeof hex, "%" PRIxPTR, toAtom());
    return out.writeCString("<").writeCString(text).writeCString(">@").writeCString(hex);
}

double DateObject::_get(uint32_t code) const
{
    return dateFieldFromTime(&time, code);
}

double DateObject::_setTime(double value)
{
    // The clipped value is what the caller gets back, so 9e15 stores and returns NaN.
    time = timeClip(value);
    return time;
}

String* DateObject::_toString(int32_t index)
{
    return formatDateString(core(), time, index);
}

double DateObject::getUTCFullYear() const { return _get(kDateFieldUTCFullYear); }
double DateObject::getUTCMonth() const { return _get(kDateFieldUTCMonth); }
double DateObject::getUTCDate() const { return _get(kDateFieldUTCDate); }
double DateObject::getUTCDay() const { return _get(kDateFieldUTCDay); }
double DateObject::getUTCHours() const { return _get(kDateFieldUTCHours); }
double DateObject::getUTCMinutes() const { return _get(kDateFieldUTCMinutes); }
double DateObject::getUTCSeconds() const { return _get(kDateFieldUTCSeconds); }
double DateObject::getUTCMilliseconds() const { return _get(kDateFieldUTCMilliseconds); }
// From here to getMilliseconds the codes are the local counterparts, each 8 above its UTC code;
// dateFieldFromTime converts the time to local and subtracts the 8.
double DateObject::getFullYear() const { return _get(kDateFieldFullYear); }
double DateObject::getMonth() const { return _get(kDateFieldMonth); }
double DateObject::getDate() const { return _get(kDateFieldDate); }
double DateObject::getDay() const { return _get(kDateFieldDay); }
double DateObject::getHours() const { return _get(kDateFieldHours); }
double DateObject::getMinutes() const { return _get(kDateFieldMinutes); }
double DateObject::getSeconds() const { return _get(kDateFieldSeconds); }
double DateObject::getMilliseconds() const { return _get(kDateFieldMilliseconds); }
// Negative east of UTC: a zone one hour ahead, with no daylight saving, answers -60.
double DateObject::getTimezoneOffset() const { return _get(kDateFieldTimezoneOffset); }
double DateObject::getTime() const { return _get(kDateFieldTime); }

double DateObject::_setFullYear(const Atom* a, uint32_t n) { return dateTimeFromComponents(this, kDateComponentFullYear, a, n); }
double DateObject::_setMonth(const Atom* a, uint32_t n) { return dateTimeFromComponents(this, kDateComponentMonth, a, n); }
double DateObject::_setDate(const Atom* a, uint32_t n) { return dateTimeFromComponents(this, kDateComponentDate, a, n); }
double DateObject::_setHours(const Atom* a, uint32_t n) { return dateTimeFromComponents(this, kDateComponentHours, a, n); }
double DateObject::_setMinutes(const Atom* a, uint32_t n) { return dateTimeFromComponents(this, kDateComponentMinutes, a, n); }
double DateObject::_setSeconds(const Atom* a, uint32_t n) { return dateTimeFromComponents(this, kDateComponentSeconds, a, n); }
double DateObject::_setMilliseconds(const Atom* a, uint32_t n) { return dateTimeFromComponents(this, kDateComponentMilliseconds, a, n); }
// The UTC setters pass the negated component; the sign is how dateTimeFromComponents tells UTC
// from local.
double DateObject::_setUTCFullYear(const Atom* a, uint32_t n) { return dateTimeFromComponents(this, -kDateComponentFullYear, a, n); }
double DateObject::_setUTCMonth(const Atom* a, uint32_t n) { return dateTimeFromComponents(this, -kDateComponentMonth, a, n); }
double DateObject::_setUTCDate(const Atom* a, uint32_t n) { return dateTimeFromComponents(this, -kDateComponentDate, a, n); }
double DateObject::_setUTCHours(const Atom* a, uint32_t n) { return dateTimeFromComponents(this, -kDateComponentHours, a, n); }
double DateObject::_setUTCMinutes(const Atom* a, uint32_t n) { return dateTimeFromComponents(this, -kDateComponentMinutes, a, n); }
double DateObject::_setUTCSeconds(const Atom* a, uint32_t n) { return dateTimeFromComponents(this, -kDateComponentSeconds, a, n); }
double DateObject::_setUTCMilliseconds(const Atom* a, uint32_t n) { return dateTimeFromComponents(this, -kDateComponentMilliseconds, a, n); }

// Components count from 1 (year) to 7 (milliseconds), which leaves the sign of index free to mean
// UTC. setHours(5, 30) starts at 4 and fills components[3] with 5 and components[4] with 30;
// seconds and milliseconds stay NaN and keep their values.
double dateTimeFromComponents(DateObject* date, int32_t index, const Atom* args, uint32_t count)
{
    double components[kComponentCount] = {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN};
    const bool isUTC = index < 0;
    const int32_t first = std::abs(index);
    AvmCore* core = date->core();
    for (uint32_t i = 0; i < count && first + static_cast<int32_t>(i) <= kComponentCount; ++i) {
        const double value = core->atomToNumber(args[i]);
        // NaN in components means keep the field, so a non-finite argument has to be caught here;
        // it makes the date invalid, and later arguments are not converted.
        if (!std::isfinite(value)) {
            date->time = kNaN;
            return kNaN;
        }
        components[first - 1 + i] = value;
    }
    // The time is read only now, after the conversions, so a change made by a valueOf is taken
    // into account. An invalid date stays invalid unless a year was given: the missing fields then
    // come from time 0, so setFullYear(2000) gives 1 January 2000, local midnight.
    if (first >= kDateComponentHours)
        setTimeFields(&date->time, components[3], components[4], components[5], components[6], isUTC);
    else
        setDateFields(&date->time, components[0], components[1], components[2], isUTC);
    return date->time;
}

String* formatDateString(AvmCore* core, double time, int32_t index)
{
    char16_t units[kDateTextCapacity];
    int32_t length = 0;
    // A time or format that formatDate refuses becomes the empty string, not null.
    if (!formatDate(time, units, index, &length))
        return core->kEmptyString;
    return core->newStringFromUtf16Ex(reinterpret_cast<const uint16_t*>(units), length, String::kAutoWidth, false,
                                      false);
}

}  // namespace tolvane
