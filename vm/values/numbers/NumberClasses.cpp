/*
 * Creates the class objects of Number, int, uint and Boolean and converts constructor arguments to
 * atoms through AvmCore. The two Number text natives check their arguments here, raise the
 * RangeErrors, and leave the digits to the formatting routines. Nothing is kept between calls.
 */
#include "vm/values/numbers/NumberClasses.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/values/numbers/DoubleFormatting.h"
#include "vm/values/numbers/RadixFormatting.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringNumbers.h"

#include <cmath>

namespace tolvane {

namespace {

constexpr int32_t kInvalidPrecisionError = 1002;
constexpr int32_t kInvalidRadixError = 1003;
constexpr int32_t kToStringPrecision = 15;

// Each class object's prototype is a plain Object.
template <class Cls>
Cls* createWithPrototype(VTable* cvtable)
{
    Cls* cls = ClassClosure::createSized<Cls>(cvtable);
    // Prototype installation needs the toplevel's Object class and is skipped while that is unset.
    if (cls->toplevel()->objectClass)
        cls->installPlainPrototype();
    return cls;
}

}  // namespace

// ---- Number

NumberClass* NumberClass::create(VTable* cvtable)
{
    return createWithPrototype<NumberClass>(cvtable);
}

Atom NumberClass::construct(int32_t argc, Atom* argv)
{
    // argc counts the arguments alone and the first one sits at argv[1], so argv[1] may be read
    // only when argc is not 0.
    return argc == 0 ? integerToAtom(0) : core()->atomToNumberAtom(argv[1]);
}

String* NumberClass::_numberToString(double value, int32_t radix)
{
    AvmCore* c = core();
    // Non-finite values leave before the radix is looked at: NaN with radix 99 gives text, not a
    // RangeError.
    if (radix == 10 || !std::isfinite(value))
        return formatDouble(c, value, kFormatShortest, kToStringPrecision);
    String* text = doubleToStringRadix(c, value, radix);
    // A null result is how doubleToStringRadix reports a radix it does not accept.
    if (!text)
        toplevel()->throwRangeErrorArgs1(kInvalidRadixError, c->intToStringDirect(radix));
    return text;
}

String* NumberClass::_convert(double value, int32_t precision, int32_t mode)
{
    const int32_t lowest = mode == kFormatPrecision ? 1 : 0;
    const int32_t highest = mode == kFormatPrecision ? kMaxPrecisionDigits : kMaxFixedDigits;
    AvmCore* c = core();
    // This check must come before formatDouble, which merely asserts its ranges. Precision 0
    // passes in fixed mode but throws in precision mode, with 1 and 21 as the reported bounds.
    if (precision < lowest || precision > highest)
        toplevel()->throwRangeErrorArgs3(kInvalidPrecisionError, c->intToStringDirect(precision),
                                         c->intToStringDirect(lowest), c->intToStringDirect(highest));
    return formatDouble(c, value, mode, precision);
}

double NumberClass::_minValue()
{
    // volatile: the comparison must happen at run time, on this processor.
    volatile double smallest = 5e-324;
    return smallest == 0.0 ? 2.2250738585072014e-308 : smallest;
}

// ---- int

IntClass* IntClass::create(VTable* cvtable)
{
    return createWithPrototype<IntClass>(cvtable);
}

Atom IntClass::construct(int32_t argc, Atom* argv)
{
    return argc == 0 ? integerToAtom(0) : core()->intToAtom(core()->atomToInt32(argv[1]));
}

// ---- uint

UIntClass* UIntClass::create(VTable* cvtable)
{
    return createWithPrototype<UIntClass>(cvtable);
}

Atom UIntClass::construct(int32_t argc, Atom* argv)
{
    if (argc == 0)
        return integerToAtom(0);
    // ToInt32 and ToUint32 agree modulo 2^32, so reinterpreting the signed result is enough: -1
    // becomes 4294967295.
    return core()->uintToAtom(static_cast<uint32_t>(core()->atomToInt32(argv[1])));
}

// ---- Boolean

BooleanClass* BooleanClass::create(VTable* cvtable)
{
    return createWithPrototype<BooleanClass>(cvtable);
}

Atom BooleanClass::construct(int32_t argc, Atom* argv)
{
    return argc == 0 ? kFalseAtom : core()->booleanAtom(argv[1]);
}

}  // namespace tolvane
