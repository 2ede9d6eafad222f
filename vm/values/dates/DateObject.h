// A Date instance: one time value (clipped, NaN for an invalid date) and the
// natives behind the compiled Date methods.
#pragma once

#include "vm/objects/ScriptObject.h"

#include <cstdint>

namespace tolvane {

class AvmCore;
class String;

class DateObject : public ScriptObject {
public:
    // A Date of an invalid (NaN) time.
    DateObject(VTable* ivtable, ScriptObject* delegate);
    DateObject(VTable* ivtable, ScriptObject* delegate, double time);
    ~DateObject() override;

    // A Date of the instance VTable (its Traits' extra size included) with
    // the time clipped.
    static DateObject* create(VTable* ivtable, ScriptObject* delegate, double time);

    // "<", the text of format 0, ">@" and the object's Atom in hexadecimal.
    PrintWriter& printDiagnostic(PrintWriter& out) const override;

    double valueOf() const { return time; }
    // The field of the time named by a field code (0..17).
    double _get(uint32_t code) const;
    // Stores the clipped value and answers it.
    double _setTime(double value);
    // The text of format index 0..6; the empty String for any other index.
    String* _toString(int32_t index);

    double getUTCFullYear() const;
    double getUTCMonth() const;
    double getUTCDate() const;
    double getUTCDay() const;
    double getUTCHours() const;
    double getUTCMinutes() const;
    double getUTCSeconds() const;
    double getUTCMilliseconds() const;
    double getFullYear() const;
    double getMonth() const;
    double getDate() const;
    double getDay() const;
    double getHours() const;
    double getMinutes() const;
    double getSeconds() const;
    double getMilliseconds() const;
    double getTimezoneOffset() const;
    double getTime() const;

    // The setters: the arguments replace the fields from the named one on
    // (local time; the UTC forms in UTC), see dateTimeFromComponents.
    double _setFullYear(const Atom* args, uint32_t count);
    double _setMonth(const Atom* args, uint32_t count);
    double _setDate(const Atom* args, uint32_t count);
    double _setHours(const Atom* args, uint32_t count);
    double _setMinutes(const Atom* args, uint32_t count);
    double _setSeconds(const Atom* args, uint32_t count);
    double _setMilliseconds(const Atom* args, uint32_t count);
    double _setUTCFullYear(const Atom* args, uint32_t count);
    double _setUTCMonth(const Atom* args, uint32_t count);
    double _setUTCDate(const Atom* args, uint32_t count);
    double _setUTCHours(const Atom* args, uint32_t count);
    double _setUTCMinutes(const Atom* args, uint32_t count);
    double _setUTCSeconds(const Atom* args, uint32_t count);
    double _setUTCMilliseconds(const Atom* args, uint32_t count);

    double time;
};

// The components' indexes of dateTimeFromComponents (negated: in UTC).
enum DateComponent : int32_t {
    kDateComponentFullYear = 1,
    kDateComponentMonth = 2,
    kDateComponentDate = 3,
    kDateComponentHours = 4,
    kDateComponentMinutes = 5,
    kDateComponentSeconds = 6,
    kDateComponentMilliseconds = 7,
};

// Replaces the fields of date's time from component |index| on with the
// arguments (ToNumber each; UTC when index is negative; arguments beyond the
// milliseconds ignored) and answers the new time. A NaN or infinite
// argument makes the date invalid at once, before later arguments convert.
double dateTimeFromComponents(DateObject* date, int32_t index, const Atom* args, uint32_t count);

// The text of a time value in format index 0..6 as a new String; the empty
// String for another index.
String* formatDateString(AvmCore* core, double time, int32_t index);

}  // namespace tolvane
