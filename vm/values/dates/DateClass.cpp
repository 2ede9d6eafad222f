/*
 * Makes Date instances and time values from ActionScript arguments. Strings go to the date parser,
 * other single values to ToNumber and component lists to composeDateTime; DateObject::create wraps
 * the resulting number and its constructor clips it. The entry points that make no instance return
 * bare numbers or text and use the same parser, formatter and arithmetic.
 */
#include "vm/values/dates/DateClass.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/values/dates/DateArithmetic.h"
#include "vm/values/dates/DateObject.h"
#include "vm/values/dates/DateText.h"
#include "vm/values/strings/String.h"
#include "vm/values/numbers/SpecialDoubles.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace tolvane {

namespace {

constexpr int32_t kComponentArguments = 7;

// The time a String names, read from its characters.
double parseString(const String* text)
{
    // parseDateString takes one run of UTF-16 units, so the characters are copied out one at a
    // time through charCodeAt.
    std::vector<char16_t> units(static_cast<size_t>(text->length()));
    for (int32_t i = 0; i < text->length(); ++i)
        units[static_cast<size_t>(i)] = static_cast<char16_t>(text->charCodeAt(i));
    return parseDateString(units.data(), text->length());
}

}  // namespace

DateClass::DateClass(VTable* cvtable) : ClassClosure(cvtable)
{
    ClassClosure* objectClass = toplevel()->objectClass;
    // Without an objectClass the prototype Date gets a null delegate.
    ScriptObject* objectPrototype = objectClass ? objectClass->prototypePtr() : nullptr;
    setPrototype(DateObject::create(ivtable(), objectPrototype, kNaN));
}

DateClass* DateClass::create(VTable* cvtable)
{
    return createSized<DateClass>(cvtable);
}

Atom DateClass::call(int32_t, Atom*)
{
    double now;
    currentTimeAsDouble(&now);
    return formatDateString(core(), now, kDateFormatString)->toAtom();
}

Atom DateClass::construct(int32_t argc, Atom* argv)
{
    AvmCore* c = core();
    double time;
    if (argc == 0) {
        currentTimeAsDouble(&time);
    } else if (argc == 1) {
        // Arguments start at argv[1]; a string atom that is null takes the ToNumber path instead
        // of the parser.
        const Atom value = argv[1];
        time = isStringAtom(value) && !atomIsNull(value) ? parseString(c->atomToString(value))
                                                         : c->atomToNumber(value);
    } else {
        // Components not passed keep these defaults: new Date(99, 1) is 1 February 1999, local
        // midnight. Arguments after the seventh are not converted.
        double components[kComponentArguments] = {0, 0, 1, 0, 0, 0, 0};
        const int32_t used = std::min(argc, kComponentArguments);
        for (int32_t i = 0; i < used; ++i)
            components[i] = c->atomToNumber(argv[i + 1]);
        composeDateTime(&time, components[0], components[1], components[2], components[3], components[4],
                        components[5], components[6], false);
    }
    return DateObject::create(ivtable(), prototypePtr(), time)->toAtom();
}

ScriptObject* DateClass::createInstance(VTable* instances, ScriptObject* proto)
{
    return DateObject::create(instances, proto, kNaN);
}

double DateClass::parse(Atom value)
{
    return parseString(core()->atomToString(value));
}

double DateClass::UTC(Atom year, Atom month, Atom date, Atom hours, Atom minutes, Atom seconds, Atom milliseconds,
                      const Atom*, uint32_t)
{
    // Converted one by one in argument order: a conversion can run content
    // (valueOf), and the order of a call's arguments is unspecified in C++.
    AvmCore* c = core();
    // No defaults are filled in here, so the caller passes all seven; one that converts to NaN
    // makes the result NaN.
    const Atom components[kComponentArguments] = {year, month, date, hours, minutes, seconds, milliseconds};
    double values[kComponentArguments];
    for (int32_t i = 0; i < kComponentArguments; ++i)
        values[i] = c->atomToNumber(components[i]);
    double time;
    composeDateTime(&time, values[0], values[1], values[2], values[3], values[4], values[5], values[6], true);
    return timeClip(time);
}

}  // namespace tolvane
