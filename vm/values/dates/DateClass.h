// The class object of ActionScript's Date. Its prototype is a Date of an
// invalid time; calling the class answers the current time as text.
#pragma once

#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace tolvane {

class String;

class DateClass final : public ClassClosure {
public:
    explicit DateClass(VTable* cvtable);
    static DateClass* create(VTable* cvtable);

    // The current time in format 0; the arguments are ignored.
    Atom call(int32_t argc, Atom* argv) override;
    // No argument: now. One: a String parsed, anything else ToNumber.
    // Two to seven: local year, month, date (1), hours, minutes, seconds,
    // milliseconds (0). The time is clipped.
    Atom construct(int32_t argc, Atom* argv) override;
    // A Date of an invalid time.
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;

    // The time a text names (not clipped), NaN when it names none.
    double parse(Atom value);
    // The clipped UTC time value of the seven components (ToNumber each);
    // the rest is ignored.
    double UTC(Atom year, Atom month, Atom date, Atom hours, Atom minutes, Atom seconds, Atom milliseconds,
               const Atom* rest, uint32_t restCount);
};

}  // namespace tolvane
