// The class objects of Number, int, uint and Boolean. Their values are atoms
// (integer atoms, boxed doubles, the two Boolean atoms), so the classes have
// no instances of their own: calling a class converts its argument exactly
// as constructing it does. Number also carries the three natives behind the
// compiled toString, toFixed, toPrecision, toExponential and MIN_VALUE.
#pragma once

#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace tolvane {

class String;

// A value class: calling it converts its argument exactly as constructing it
// does (NumberClass::call, IntClass::call, UIntClass::call and
// BooleanClass::call are this forwarding).
class ValueClassClosure : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    Atom call(int32_t argc, Atom* argv) final { return construct(argc, argv); }
};

class NumberClass final : public ValueClassClosure {
public:
    using ValueClassClosure::ValueClassClosure;
    static NumberClass* create(VTable* cvtable);

    // The integer atom 0 without an argument, else ToNumber of the first.
    Atom construct(int32_t argc, Atom* argv) override;

    // Radix 10 (or a NaN or infinite value): the number's ToString text;
    // radix 2..36: the integral part in that radix; else RangeError 1003.
    String* _numberToString(double value, int32_t radix);
    // The text of a formatDouble mode (1 fixed, 2 precision, 3 exponential)
    // after the precision check: 1..21 for mode 2, 0..20 otherwise
    // (RangeError 1002 with the precision and the bounds).
    String* _convert(double value, int32_t precision, int32_t mode);
    // The smallest positive double, or the smallest normal one where the
    // processor flushes denormals to zero.
    double _minValue();
};

class IntClass final : public ValueClassClosure {
public:
    using ValueClassClosure::ValueClassClosure;
    static IntClass* create(VTable* cvtable);

    // ToInt32 of the first argument (0 without one): an integer atom when it
    // fits in 29 signed bits, else a new box.
    Atom construct(int32_t argc, Atom* argv) override;
};

class UIntClass final : public ValueClassClosure {
public:
    using ValueClassClosure::ValueClassClosure;
    static UIntClass* create(VTable* cvtable);

    // ToUint32 of the first argument (0 without one): an integer atom below
    // 2^28, else a new box.
    Atom construct(int32_t argc, Atom* argv) override;
};

class BooleanClass final : public ValueClassClosure {
public:
    using ValueClassClosure::ValueClassClosure;
    static BooleanClass* create(VTable* cvtable);

    // ToBoolean of the first argument (false without one).
    Atom construct(int32_t argc, Atom* argv) override;

    // ---- The class's declared variables, in slot-layout order: the slots of
    // the core block's record end the object (the layout cross-check holds it).
    alignas(8) int32_t length = 0;
};

}  // namespace tolvane
