// The compiled methods of the three numeric classes Number, int and uint:
// their class initialisers, constructors, AS3 methods and the functions of
// their prototypes. The text itself comes from Number's natives
// (NumberClass::_numberToString and _convert); int and uint format by
// converting to Number and calling Number's functions, so the three share
// this file.
#include "library/core/BlockNames.h"

#include "vm/objects/ScopeChain.h"
#include "vm/values/numbers/NumberClasses.h"

#include <cstdint>
#include <limits>

namespace tolvane::aot::builtin {

// The cells of the class Traits of Number, int and uint and of Object's
// instance Traits, defined with the entry script's initialiser: the types of
// the scopes the prototype functions close over.
extern Traits* classCell5;
extern Traits* classCell6;
extern Traits* classCell7;
extern Traits* instanceCell0;

namespace {

constexpr int32_t kIncompatibleReceiverError = 1004;

// The cells of the prototype functions, per class.
struct PrototypeCells {
    Traits* toString;
    Traits* valueOf;
    Traits* toExponential;
    Traits* toPrecision;
    Traits* toFixed;
};
PrototypeCells numberCells;
PrototypeCells intCells;
PrototypeCells uintCells;

// The prototype methods of one class, in the order its initialiser installs
// them.
struct PrototypeMethods {
    uint32_t toString;
    uint32_t valueOf;
    uint32_t toExponential;
    uint32_t toPrecision;
    uint32_t toFixed;
};

NumberClass* numberClassOf(MethodEnv* env)
{
    auto* cls = static_cast<NumberClass*>(env->toplevel()->numberClass.value());
    if (!cls)
        throwNullReceiverError(env->toplevel());
    return cls;
}

Traits* builtinTraitsOf(MethodEnv* env, BuiltinType type)
{
    return static_cast<Traits*>(coreOf(env)->builtinTraits[type - 1]);
}

// Whether self is the prototype of the class kept in the toplevel field
// (a missing class is the null-receiver error).
bool isNumberPrototypeOfClass(MethodEnv* env, ClassClosure* cls, Atom self)
{
    if (!cls)
        throwNullReceiverError(env->toplevel());
    return coreOf(env)->strictEquals(self, cls->get_prototype()) == kTrueAtom;
}

// Error.throwError(TypeError, 1004, text) with the classes from the block's
// lazily resolved globals.
[[noreturn]] void raiseIncompatibleReceiver(MethodEnv* env, uint32_t errorGlobal, uint32_t typeErrorGlobal,
                                            uint32_t text)
{
    const Atom args[] = {lazyString(env, &kAbcInfo, text)->toAtom()};
    throwErrorThroughGlobals(env, errorGlobal, typeErrorGlobal, "TypeError", kIncompatibleReceiverError, args, 1);
}

// Number's text conversions in the order the compiled code evaluates them:
// the value first, then ToInt32 of the digit count.
::tolvane::String* convertNumber(MethodEnv* env, double value, Atom digits, int32_t mode)
{
    const int32_t precision = intOf(env, digits);
    return numberClassOf(env)->_convert(value, precision, mode);
}

// toPrecision: an argument loosely equal to undefined gives this.toString()
// (late-bound, the null string for an undefined or null result); else the
// precision text.
::tolvane::String* precisionText(MethodEnv* env, Atom self, double value, Atom digits)
{
    if (atomIsNull(digits) || isUndefinedAtom(digits)) {
        const Multiname toString = blockPublicName(env, "toString");
        const Atom text = callProperty(env, &toString, self);
        return atomIsNull(text) || isUndefinedAtom(text) ? nullptr : stringOf(env, text);
    }
    NumberClass* cls = numberClassOf(env);
    return convertNumber(env, value, digits, cls->DTOSTR_PRECISION);
}

// Installs the prototype functions of a numeric class: toString (also
// toLocaleString, one function object) and the four others, each a closure
// over the class object; then hides them from for-in. int and uint pass the
// named toString they made themselves.
void installPrototypeFunctions(MethodEnv* env, ClassClosure* cls, Traits** classCell, PrototypeCells& cells,
                               const PrototypeMethods& methods, FunctionObject* namedToString)
{
    const Atom scopes[] = {cls->toAtom()};
    Traits** const scopeTypes[] = {classCell};
    auto closure = [&](Traits** cell, uint32_t method) {
        return aotNewFunction(env, cell, scopeTypes, 1, 0, scopes, method);
    };
    FunctionObject* toString = namedToString ? namedToString : closure(&cells.toString, methods.toString);
    writePrototypeProperty(env, cls->get_prototype(), "toString", toString->toAtom());
    writePrototypeProperty(env, cls->get_prototype(), "toLocaleString", toString->toAtom());
    const struct {
        Traits** cell;
        uint32_t method;
        const char* name;
    } others[] = {
        {&cells.valueOf, methods.valueOf, "valueOf"},
        {&cells.toExponential, methods.toExponential, "toExponential"},
        {&cells.toPrecision, methods.toPrecision, "toPrecision"},
        {&cells.toFixed, methods.toFixed, "toFixed"},
    };
    for (const auto& f : others)
        writePrototypeProperty(env, cls->get_prototype(), f.name, closure(f.cell, f.method)->toAtom());
    const Atom prototype = cls->get_prototype();
    Object::_dontEnumPrototype(objectClassOf(env), isUndefinedAtom(prototype) ? kNullObjectAtom : prototype,
                               directCallEnv(Object::staticMethod::_dontEnumPrototype));
}

// The named toString of int and uint: a closure over (class object, a new
// plain object), written into that object as its own toString, so that the
// function finds itself by name as a named function expression does.
FunctionObject* newNamedToString(MethodEnv* env, ClassClosure* cls, Traits** classCell, Traits** cell,
                                 uint32_t method)
{
    ScriptObject* ownScope = env->toplevel()->objectClass->newScriptObjectInstance();
    const Atom scopes[] = {cls->toAtom(), ownScope->toAtom()};
    Traits** const scopeTypes[] = {classCell, &instanceCell0};
    FunctionObject* function = aotNewFunction(env, cell, scopeTypes, 2, 0, scopes, method);
    setProperty(env, ownScope->toAtom(), nameOf(env, "toString"), function->toAtom());
    return function;
}

// The value of name found by a scope search from the running closure's
// innermost scope outwards (the global scope last), read late-bound.
Atom findByScopeSearch(MethodEnv* env, const char* name)
{
    const Multiname multiname = blockPublicName(env, name);
    const Atom holder = env->findProperty(env->scope(), nullptr, 0, &multiname, true, nullptr);
    return aotGetPropertyOfAtom(env->toplevel(), &multiname, holder);
}

// The body of the named toString of int and uint: "0" for the prototype, a
// value that fails the type test of the class named typeName raises TypeError
// 1004 through Error.throwError, else Number(this).toString(radix). Every
// name is found by scope search and used late-bound.
::tolvane::String* namedToString(MethodEnv* env, Atom self, Atom radix, const char* typeName, uint32_t zeroText,
                                 uint32_t incompatibleText)
{
    if (coreOf(env)->strictEquals(self, findByScopeSearch(env, "prototype")) == kTrueAtom)
        return lazyString(env, &kAbcInfo, zeroText);
    const Atom type = findByScopeSearch(env, typeName);
    auto* typeClass = static_cast<ClassClosure*>(atomToObject(type));
    if (!isType(env, typeClass->ivtable()->traits, self)) {
        // Error.throwError is final: its body is called directly, which
        // spares building its rest Array.
        const Atom error = findByScopeSearch(env, "Error");
        const Atom args[] = {lazyString(env, &kAbcInfo, incompatibleText)->toAtom()};
        callThrowError(env, error, findByScopeSearch(env, "TypeError"), kIncompatibleReceiverError, args, 1);
    }
    const Atom number = callValue(env, findByScopeSearch(env, "Number"), kNullObjectAtom, self);
    const Multiname toString = blockPublicName(env, "toString");
    return stringOf(env, callProperty(env, &toString, number, radix));
}

// int's and uint's valueOf: 0 for the prototype, this when it has the
// class's type, else TypeError 1004 naming the function.
Atom integerValueOf(MethodEnv* env, Atom self, ClassClosure* cls, BuiltinType type, uint32_t text,
                    uint32_t errorGlobal, uint32_t typeErrorGlobal)
{
    if (isNumberPrototypeOfClass(env, cls, self))
        return integerToAtom(0);
    if (!isType(env, builtinTraitsOf(env, type), self))
        raiseIncompatibleReceiver(env, errorGlobal, typeErrorGlobal, text);
    return self;
}

// Boxes a receiver for Object's constructor: an integer Atom when it fits,
// else a double.
void runObjectConstructorOn(MethodEnv* env, double self)
{
    runObjectConstructor(atomOf(env, self));
}

}  // namespace

// ---- Number

Atom Number::cinit(NumberClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    self->length = 1;
    self->NaN = std::numeric_limits<double>::quiet_NaN();
    self->NEGATIVE_INFINITY = -std::numeric_limits<double>::infinity();
    self->POSITIVE_INFINITY = std::numeric_limits<double>::infinity();
    self->MIN_VALUE = self->_minValue();
    self->MAX_VALUE = std::numeric_limits<double>::max();
    self->DTOSTR_FIXED = 1;
    self->DTOSTR_PRECISION = 2;
    self->DTOSTR_EXPONENTIAL = 3;
    installPrototypeFunctions(env, self, &classCell5, numberCells,
                              {prototypeMethod::toString, prototypeMethod::valueOf, prototypeMethod::toExponential,
                               prototypeMethod::toPrecision, prototypeMethod::toFixed},
                              nullptr);
    return kUndefinedAtom;
}

Atom Number::iinit(double self, Atom, MethodEnv* env)
{
    CompiledFrame frame(env);
    // The value of a new Number is made by the class's construction; the
    // argument is not read here.
    runObjectConstructorOn(env, self);
    return kUndefinedAtom;
}

::tolvane::String* Number::toString(double self, Atom radix, MethodEnv* env)
{
    CompiledFrame frame(env);
    return numberClassOf(env)->_numberToString(self, intOf(env, radix));
}

double Number::valueOf(double self, MethodEnv* env)
{
    CompiledFrame frame(env);
    return self;
}

::tolvane::String* Number::toExponential(double self, Atom p, MethodEnv* env)
{
    CompiledFrame frame(env);
    return convertNumber(env, self, p, numberClassOf(env)->DTOSTR_EXPONENTIAL);
}

::tolvane::String* Number::toPrecision(double self, Atom p, MethodEnv* env)
{
    CompiledFrame frame(env);
    return precisionText(env, atomOf(env, self), self, p);
}

::tolvane::String* Number::toFixed(double self, Atom p, MethodEnv* env)
{
    CompiledFrame frame(env);
    return convertNumber(env, self, p, numberClassOf(env)->DTOSTR_FIXED);
}

::tolvane::String* Number::prototype::toString(Atom self, Atom radix, MethodEnv* env)
{
    CompiledFrame frame(env);
    NumberClass* cls = numberClassOf(env);
    if (isNumberPrototypeOfClass(env, cls, self))
        return lazyString(env, &kAbcInfo, lazy::prototype_toString_0);
    if (!isType(env, builtinTraitsOf(env, kBuiltinNumber), self))
        raiseIncompatibleReceiver(env, lazy::prototype_toString_2, lazy::prototype_toString_3,
                                  lazy::prototype_toString_1);
    const double value = numberOf(env, self);
    return cls->_numberToString(value, intOf(env, radix));
}

Atom Number::prototype::valueOf(Atom self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (isNumberPrototypeOfClass(env, numberClassOf(env), self))
        return integerToAtom(0);
    if (!isType(env, builtinTraitsOf(env, kBuiltinNumber), self))
        raiseIncompatibleReceiver(env, lazy::prototype_valueOf_1, lazy::prototype_valueOf_2,
                                  lazy::prototype_valueOf_0);
    return self;
}

::tolvane::String* Number::prototype::toExponential(Atom self, Atom p, MethodEnv* env)
{
    CompiledFrame frame(env);
    const double value = numberOf(env, self);
    return convertNumber(env, value, p, numberClassOf(env)->DTOSTR_EXPONENTIAL);
}

::tolvane::String* Number::prototype::toPrecision(Atom self, Atom p, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (atomIsNull(p) || isUndefinedAtom(p))
        return precisionText(env, self, 0.0, p);
    return precisionText(env, self, numberOf(env, self), p);
}

::tolvane::String* Number::prototype::toFixed(Atom self, Atom p, MethodEnv* env)
{
    CompiledFrame frame(env);
    const double value = numberOf(env, self);
    return convertNumber(env, value, p, numberClassOf(env)->DTOSTR_FIXED);
}

// ---- int

Atom int_::cinit(IntClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    self->MIN_VALUE = std::numeric_limits<int32_t>::min();
    self->MAX_VALUE = std::numeric_limits<int32_t>::max();
    self->length = 1;
    FunctionObject* toString = newNamedToString(env, self, &classCell6, &intCells.toString, prototypeMethod::toString);
    installPrototypeFunctions(env, self, &classCell6, intCells,
                              {prototypeMethod::toString, prototypeMethod::valueOf, prototypeMethod::toExponential,
                               prototypeMethod::toPrecision, prototypeMethod::toFixed},
                              toString);
    return kUndefinedAtom;
}

Atom int_::iinit(int32_t self, Atom, MethodEnv* env)
{
    CompiledFrame frame(env);
    runObjectConstructorOn(env, static_cast<double>(self));
    return kUndefinedAtom;
}

::tolvane::String* int_::toString(int32_t self, Atom radix, MethodEnv* env)
{
    CompiledFrame frame(env);
    return Number::toString(static_cast<double>(self), radix, directCallEnv(Number::method::toString));
}

int32_t int_::valueOf(int32_t self, MethodEnv* env)
{
    CompiledFrame frame(env);
    return self;
}

::tolvane::String* int_::toExponential(int32_t self, Atom p, MethodEnv* env)
{
    CompiledFrame frame(env);
    return Number::toExponential(static_cast<double>(self), p, directCallEnv(Number::method::toExponential));
}

::tolvane::String* int_::toPrecision(int32_t self, Atom p, MethodEnv* env)
{
    CompiledFrame frame(env);
    return Number::toPrecision(static_cast<double>(self), p, directCallEnv(Number::method::toPrecision));
}

::tolvane::String* int_::toFixed(int32_t self, Atom p, MethodEnv* env)
{
    CompiledFrame frame(env);
    return Number::toFixed(static_cast<double>(self), p, directCallEnv(Number::method::toFixed));
}

::tolvane::String* int_::prototype::toString(Atom self, Atom radix, MethodEnv* env)
{
    CompiledFrame frame(env);
    return namedToString(env, self, radix, "int", lazy::prototype_toString_0, lazy::prototype_toString_1);
}

Atom int_::prototype::valueOf(Atom self, MethodEnv* env)
{
    CompiledFrame frame(env);
    return integerValueOf(env, self, env->toplevel()->intClass, kBuiltinInt, lazy::prototype_valueOf_0,
                          lazy::prototype_valueOf_1, lazy::prototype_valueOf_2);
}

::tolvane::String* int_::prototype::toExponential(Atom self, Atom p, MethodEnv* env)
{
    CompiledFrame frame(env);
    return Number::toExponential(numberOf(env, self), p, directCallEnv(Number::method::toExponential));
}

::tolvane::String* int_::prototype::toPrecision(Atom self, Atom p, MethodEnv* env)
{
    CompiledFrame frame(env);
    return Number::toPrecision(numberOf(env, self), p, directCallEnv(Number::method::toPrecision));
}

::tolvane::String* int_::prototype::toFixed(Atom self, Atom p, MethodEnv* env)
{
    CompiledFrame frame(env);
    return Number::toFixed(numberOf(env, self), p, directCallEnv(Number::method::toFixed));
}

// ---- uint

Atom uint::cinit(UIntClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    if (!self)
        throwNullReceiverError(env->toplevel());
    self->MIN_VALUE = 0;
    self->MAX_VALUE = std::numeric_limits<uint32_t>::max();
    self->length = 1;
    FunctionObject* toString = newNamedToString(env, self, &classCell7, &uintCells.toString, prototypeMethod::toString);
    installPrototypeFunctions(env, self, &classCell7, uintCells,
                              {prototypeMethod::toString, prototypeMethod::valueOf, prototypeMethod::toExponential,
                               prototypeMethod::toPrecision, prototypeMethod::toFixed},
                              toString);
    return kUndefinedAtom;
}

Atom uint::iinit(uint32_t self, Atom, MethodEnv* env)
{
    CompiledFrame frame(env);
    runObjectConstructorOn(env, static_cast<double>(self));
    return kUndefinedAtom;
}

::tolvane::String* uint::toString(uint32_t self, Atom radix, MethodEnv* env)
{
    CompiledFrame frame(env);
    return Number::toString(static_cast<double>(self), radix, directCallEnv(Number::method::toString));
}

uint32_t uint::valueOf(uint32_t self, MethodEnv* env)
{
    CompiledFrame frame(env);
    return self;
}

::tolvane::String* uint::toExponential(uint32_t self, Atom p, MethodEnv* env)
{
    CompiledFrame frame(env);
    return Number::toExponential(static_cast<double>(self), p, directCallEnv(Number::method::toExponential));
}

::tolvane::String* uint::toPrecision(uint32_t self, Atom p, MethodEnv* env)
{
    CompiledFrame frame(env);
    return Number::toPrecision(static_cast<double>(self), p, directCallEnv(Number::method::toPrecision));
}

::tolvane::String* uint::toFixed(uint32_t self, Atom p, MethodEnv* env)
{
    CompiledFrame frame(env);
    return Number::toFixed(static_cast<double>(self), p, directCallEnv(Number::method::toFixed));
}

// uint's toString lets every number through (the type test is Number's), so
// uint.prototype.toString.call(1.5) prints 1.5.
::tolvane::String* uint::prototype::toString(Atom self, Atom radix, MethodEnv* env)
{
    CompiledFrame frame(env);
    return namedToString(env, self, radix, "Number", lazy::prototype_toString_0, lazy::prototype_toString_1);
}

Atom uint::prototype::valueOf(Atom self, MethodEnv* env)
{
    CompiledFrame frame(env);
    return integerValueOf(env, self, env->toplevel()->uintClass, kBuiltinUint, lazy::prototype_valueOf_0,
                          lazy::prototype_valueOf_1, lazy::prototype_valueOf_2);
}

::tolvane::String* uint::prototype::toExponential(Atom self, Atom p, MethodEnv* env)
{
    CompiledFrame frame(env);
    return Number::toExponential(numberOf(env, self), p, directCallEnv(Number::method::toExponential));
}

::tolvane::String* uint::prototype::toPrecision(Atom self, Atom p, MethodEnv* env)
{
    CompiledFrame frame(env);
    return Number::toPrecision(numberOf(env, self), p, directCallEnv(Number::method::toPrecision));
}

::tolvane::String* uint::prototype::toFixed(Atom self, Atom p, MethodEnv* env)
{
    CompiledFrame frame(env);
    return Number::toFixed(numberOf(env, self), p, directCallEnv(Number::method::toFixed));
}

}  // namespace tolvane::aot::builtin
