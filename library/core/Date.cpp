// The compiled methods of Date, a thin shell over DateClass and DateObject:
// the natives compute every field and text, the compiled code checks
// receivers, converts arguments, picks the native and passes the arguments on
// exactly as the caller gave them. The class initialiser (the constant length
// and the 41 prototype functions) is generated.
#include "library/core/CoreBodies.h"

#include "vm/values/dates/DateClass.h"
#include "vm/values/dates/DateObject.h"

namespace tolvane::aot::builtin {

namespace {

using ComponentSetter = double (DateObject::*)(const Atom*, uint32_t);

// The text selectors of DateObject::_toString.
enum DateText : int32_t {
    kTextString = 0,
    kTextDateString = 1,
    kTextTimeString = 2,
    kTextLocaleString = 3,
    kTextLocaleDateString = 4,
    kTextLocaleTimeString = 5,
    kTextUTCString = 6,
};

// A typed receiver: null is the null-receiver error.
DateObject* checkedDateReceiver(MethodEnv* env, DateObject* self)
{
    if (!self)
        throwNullReceiverError(env->toplevel());
    return self;
}

// The receiver of a prototype function coerced to Date: TypeError 1034 for a
// value of another type, 1009 for null and undefined.
DateObject* coercedDateReceiver(MethodEnv* env, Atom self)
{
    return checkedDateReceiver(env, coerceToBuiltin<DateObject>(env, kBuiltinDate, self));
}

// A set method: every argument the caller passed reaches the native, in
// order, however many were declared; the native counts them.
double setComponents(MethodEnv* env, DateObject* self, ComponentSetter native, const Atom* args, uint32_t count)
{
    return (checkedDateReceiver(env, self)->*native)(args, count);
}

// An accessor's setter: the set method called with exactly the one value,
// boxed as an integer Atom when it is integral and fits.
void setByAccessor(MethodEnv* env, DateObject* self, ComponentSetter native, double value)
{
    checkedDateReceiver(env, self);
    const Atom args[] = {atomOf(env, value)};
    setComponents(env, self, native, args, 1);
}

}  // namespace

// The 14 set methods: name, native, declared parameters (the first field
// first; a negative first-field code in the native selects UTC).
#define ZINTH_DATE_SET_METHODS(X) \
    X(setFullYear, _setFullYear, Atom, Atom, Atom) \
    X(setMonth, _setMonth, Atom, Atom) \
    X(setDate, _setDate, Atom) \
    X(setHours, _setHours, Atom, Atom, Atom, Atom) \
    X(setMinutes, _setMinutes, Atom, Atom, Atom) \
    X(setSeconds, _setSeconds, Atom, Atom) \
    X(setMilliseconds, _setMilliseconds, Atom) \
    X(setUTCFullYear, _setUTCFullYear, Atom, Atom, Atom) \
    X(setUTCMonth, _setUTCMonth, Atom, Atom) \
    X(setUTCDate, _setUTCDate, Atom) \
    X(setUTCHours, _setUTCHours, Atom, Atom, Atom, Atom) \
    X(setUTCMinutes, _setUTCMinutes, Atom, Atom, Atom) \
    X(setUTCSeconds, _setUTCSeconds, Atom, Atom) \
    X(setUTCMilliseconds, _setUTCMilliseconds, Atom)

Atom Date::iinit(DateObject* self, Atom, Atom, Atom, Atom, Atom, Atom, Atom, MethodEnv* env)
{
    CompiledFrame frame(env);
    // The time of a new Date is set by the class's construction; the
    // arguments are not read here.
    runObjectConstructor(checkedDateReceiver(env, self)->toAtom());
    return kUndefinedAtom;
}

double Date::setTime(DateObject* self, Atom t, MethodEnv* env)
{
    CompiledFrame frame(env);
    checkedDateReceiver(env, self);
    return self->_setTime(numberOf(env, t));
}

// ---- Texts

#define ZINTH_DATE_TEXT(method, selector)                                    \
    ::tolvane::String* Date::method(DateObject* self, MethodEnv* env)        \
    {                                                                        \
        CompiledFrame frame(env);                                            \
        return checkedDateReceiver(env, self)->_toString(selector);              \
    }
ZINTH_DATE_TEXT(toString, kTextString)
ZINTH_DATE_TEXT(toDateString, kTextDateString)
ZINTH_DATE_TEXT(toTimeString, kTextTimeString)
ZINTH_DATE_TEXT(toLocaleString, kTextLocaleString)
ZINTH_DATE_TEXT(toLocaleDateString, kTextLocaleDateString)
ZINTH_DATE_TEXT(toLocaleTimeString, kTextLocaleTimeString)
ZINTH_DATE_TEXT(toUTCString, kTextUTCString)
#undef ZINTH_DATE_TEXT

// ---- Set methods (the arguments array of each is its rest triple)

#define ZINTH_DATE_SET_METHOD(method, native, ...)                                                          \
    double Date::method(DateObject* self, __VA_ARGS__, const Atom* restAtoms, uint32_t restCount,           \
                        ArrayObject*, MethodEnv* env)                                                       \
    {                                                                                                       \
        CompiledFrame frame(env);                                                                           \
        return setComponents(env, self, &DateObject::native, restAtoms, restCount);                         \
    }
ZINTH_DATE_SET_METHODS(ZINTH_DATE_SET_METHOD)
#undef ZINTH_DATE_SET_METHOD

// ---- Public accessors

#define ZINTH_DATE_GETTER(accessor, native)                                  \
    double Date::get_##accessor(DateObject* self, MethodEnv* env)            \
    {                                                                        \
        CompiledFrame frame(env);                                            \
        return checkedDateReceiver(env, self)->native();                         \
    }
#define ZINTH_DATE_ACCESSORS(accessor, getter, setter)                       \
    ZINTH_DATE_GETTER(accessor, getter)                                      \
    void Date::set_##accessor(DateObject* self, double value, MethodEnv* env) \
    {                                                                        \
        CompiledFrame frame(env);                                            \
        setByAccessor(env, self, &DateObject::setter, value);                \
    }
ZINTH_DATE_ACCESSORS(fullYear, getFullYear, _setFullYear)
ZINTH_DATE_ACCESSORS(month, getMonth, _setMonth)
ZINTH_DATE_ACCESSORS(date, getDate, _setDate)
ZINTH_DATE_ACCESSORS(hours, getHours, _setHours)
ZINTH_DATE_ACCESSORS(minutes, getMinutes, _setMinutes)
ZINTH_DATE_ACCESSORS(seconds, getSeconds, _setSeconds)
ZINTH_DATE_ACCESSORS(milliseconds, getMilliseconds, _setMilliseconds)
ZINTH_DATE_ACCESSORS(fullYearUTC, getUTCFullYear, _setUTCFullYear)
ZINTH_DATE_ACCESSORS(monthUTC, getUTCMonth, _setUTCMonth)
ZINTH_DATE_ACCESSORS(dateUTC, getUTCDate, _setUTCDate)
ZINTH_DATE_ACCESSORS(hoursUTC, getUTCHours, _setUTCHours)
ZINTH_DATE_ACCESSORS(minutesUTC, getUTCMinutes, _setUTCMinutes)
ZINTH_DATE_ACCESSORS(secondsUTC, getUTCSeconds, _setUTCSeconds)
ZINTH_DATE_ACCESSORS(millisecondsUTC, getUTCMilliseconds, _setUTCMilliseconds)
ZINTH_DATE_GETTER(time, getTime)
ZINTH_DATE_GETTER(timezoneOffset, getTimezoneOffset)
ZINTH_DATE_GETTER(day, getDay)
ZINTH_DATE_GETTER(dayUTC, getUTCDay)
#undef ZINTH_DATE_ACCESSORS
#undef ZINTH_DATE_GETTER

// The time accessor's setter is setTime with the boxed value.
void Date::set_time(DateObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    checkedDateReceiver(env, self);
    Date::setTime(self, atomOf(env, value), directCallEnv(method::setTime));
}

// ---- Date.prototype

// setTime converts its argument between the coercion and the null check,
// so a conversion with side effects runs first.
double Date::prototype::setTime(Atom self, Atom t, MethodEnv* env)
{
    CompiledFrame frame(env);
    DateObject* date = coerceToBuiltin<DateObject>(env, kBuiltinDate, self);
    const double time = numberOf(env, t);
    return checkedDateReceiver(env, date)->_setTime(time);
}

// The time value boxed: an integer Atom when it is integral, fits and is
// not -0, else a double (NaN included).
Atom Date::prototype::valueOf(Atom self, MethodEnv* env)
{
    CompiledFrame frame(env);
    return atomOf(env, coercedDateReceiver(env, self)->valueOf());
}

::tolvane::String* Date::prototype::toString(Atom self, MethodEnv* env)
{
    CompiledFrame frame(env);
    return coercedDateReceiver(env, self)->_toString(kTextString);
}

// The other six texts run the AS3 method, with its own frame.
#define ZINTH_DATE_PROTOTYPE_TEXT(name)                                      \
    ::tolvane::String* Date::prototype::name(Atom self, MethodEnv* env)      \
    {                                                                        \
        CompiledFrame frame(env);                                            \
        DateObject* date = coercedDateReceiver(env, self);                       \
        return Date::name(date, directCallEnv(Date::method::name));          \
    }
ZINTH_DATE_PROTOTYPE_TEXT(toDateString)
ZINTH_DATE_PROTOTYPE_TEXT(toTimeString)
ZINTH_DATE_PROTOTYPE_TEXT(toLocaleString)
ZINTH_DATE_PROTOTYPE_TEXT(toLocaleDateString)
ZINTH_DATE_PROTOTYPE_TEXT(toLocaleTimeString)
ZINTH_DATE_PROTOTYPE_TEXT(toUTCString)
#undef ZINTH_DATE_PROTOTYPE_TEXT

#define ZINTH_DATE_PROTOTYPE_GETTER(method)                                  \
    double Date::prototype::method(Atom self, MethodEnv* env)                \
    {                                                                        \
        CompiledFrame frame(env);                                            \
        return coercedDateReceiver(env, self)->method();                         \
    }
ZINTH_DATE_PROTOTYPE_GETTER(getUTCFullYear)
ZINTH_DATE_PROTOTYPE_GETTER(getUTCMonth)
ZINTH_DATE_PROTOTYPE_GETTER(getUTCDate)
ZINTH_DATE_PROTOTYPE_GETTER(getUTCDay)
ZINTH_DATE_PROTOTYPE_GETTER(getUTCHours)
ZINTH_DATE_PROTOTYPE_GETTER(getUTCMinutes)
ZINTH_DATE_PROTOTYPE_GETTER(getUTCSeconds)
ZINTH_DATE_PROTOTYPE_GETTER(getUTCMilliseconds)
ZINTH_DATE_PROTOTYPE_GETTER(getFullYear)
ZINTH_DATE_PROTOTYPE_GETTER(getMonth)
ZINTH_DATE_PROTOTYPE_GETTER(getDate)
ZINTH_DATE_PROTOTYPE_GETTER(getDay)
ZINTH_DATE_PROTOTYPE_GETTER(getHours)
ZINTH_DATE_PROTOTYPE_GETTER(getMinutes)
ZINTH_DATE_PROTOTYPE_GETTER(getSeconds)
ZINTH_DATE_PROTOTYPE_GETTER(getMilliseconds)
ZINTH_DATE_PROTOTYPE_GETTER(getTimezoneOffset)
ZINTH_DATE_PROTOTYPE_GETTER(getTime)
#undef ZINTH_DATE_PROTOTYPE_GETTER

// The set functions pass their own arguments array on: exactly the
// arguments the caller gave arrive at the native, in order.
#define ZINTH_DATE_PROTOTYPE_SETTER(method, native, ...)                                                    \
    double Date::prototype::method(Atom self, __VA_ARGS__, const Atom* restAtoms, uint32_t restCount,       \
                                   ArrayObject*, MethodEnv* env)                                            \
    {                                                                                                       \
        CompiledFrame frame(env);                                                                           \
        return setComponents(env, coercedDateReceiver(env, self), &DateObject::native, restAtoms, restCount);   \
    }
ZINTH_DATE_SET_METHODS(ZINTH_DATE_PROTOTYPE_SETTER)
#undef ZINTH_DATE_PROTOTYPE_SETTER
#undef ZINTH_DATE_SET_METHODS

}  // namespace tolvane::aot::builtin
