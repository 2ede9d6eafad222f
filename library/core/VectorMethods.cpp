// The compiled AS3 and private methods of the four Vector specialisations.
// One template carries the steps; each specialisation differs only in its
// element type (the search value of indexOf/lastIndexOf and the result of
// shift). Storage and the runs of elements are the natives' (_spliceHelper,
// _reverse, _filter, _map and the class statics).
#include "library/core/CoreBodies.h"

#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/vectors/VectorClass.h"
#include "vm/values/vectors/VectorObject.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace tolvane::aot::builtin {

namespace {

// The native value of an element type boxed as an Atom.
Atom boxed(MethodEnv*, Atom value) { return value; }
// Overload choice does the dispatch here: a caller passes its element and the static type picks
// the conversion. The Atom overload ignores env and returns its argument, so templates and macros
// can call boxed for any of the four element types without a special case for object vectors.
Atom boxed(MethodEnv* env, int32_t value) { return atomOf(env, value); }
// Unsigned values need an overload of their own. If 4294967295 were passed as int32_t it would
// arrive as -1, so a large element of an unsigned vector would be boxed as a negative number and
// lose its meaning in pop, shift and the searches.
Atom boxed(MethodEnv* env, uint32_t value) { return atomOfUint(env, value); }
Atom boxed(MethodEnv* env, double value) { return atomOf(env, value); }

// An Atom converted to an element type, as shift answers it.
template <class Element>
Element unboxed(MethodEnv* env, Atom value)
{
    // The branch is picked at compile time, so an Atom element skips conversion altogether and
    // undefined survives it. The typed branches convert whatever arrives, including the undefined
    // that shiftAtom answers for an empty vector. The last branch has no type test of its own: any
    // Element other than Atom, int32_t and uint32_t is treated as a double.
    if constexpr (std::is_same_v<Element, Atom>)
        return value;
    else if constexpr (std::is_same_v<Element, int32_t>)
        return intOf(env, value);
    else if constexpr (std::is_same_v<Element, uint32_t>)
        return static_cast<uint32_t>(intOf(env, value));
    else
        return numberOf(env, value);
}

// undefined becomes null; every other value passes unchanged.
Atom asObject(Atom value)
{
    // The compiled methods and prototype functions use this mainly for the thisObject handed to a
    // callback, so that an omitted one reaches the natives as null. searchValue uses it for object
    // vectors, where a search for undefined therefore looks for null elements.
    return isUndefinedAtom(value) ? kNullObjectAtom : value;
}

// Every index argument's rule: negative counts back from length (0 below
// it), NaN is 0, past length is length, fractions are cut toward zero.
uint32_t clampIndex(double value, uint32_t length)
{
    // This must be the first test, because the later ones assume a value that is not negative.
    // Negative zero does not count as below zero, so it falls through to the end and yields 0.
    if (value < 0) {
        // The uint32_t length is promoted to double, so the sum can be negative without wrapping.
        // With length 5, -2 gives 3 and -7 gives -2, which the next line turns into 0.
        const double sum = value + length;
        // The fraction is cut after the addition, not before. With length 5, -1.5 gives 3.5 and so
        // index 3; cutting first would have given -1 and index 4. Negative infinity stays below
        // zero here and ends as 0.
        return sum < 0 ? 0 : static_cast<uint32_t>(std::trunc(sum));
    }
    // NaN fails every ordered comparison, so it slips past the test above and would slip past the
    // one below as well. It has to be caught before the final cast, because converting NaN to an
    // unsigned integer is undefined behaviour in C++.
    if (std::isnan(value))
        return 0;
    // Positive infinity and very large values end here, which also keeps the final cast in the
    // range of uint32_t. Callers can get length itself back, so the result is a position between
    // elements and not necessarily a readable index.
    if (value > length)
        return length;
    // At this point value lies between 0 and length inclusive, so the cast cannot overflow: 2.9
    // gives 2, and a value equal to length gives length.
    return static_cast<uint32_t>(std::trunc(value));
}

// The core's loose equality with undefined: undefined and null.
bool looselyUndefined(Atom value)
{
    // The prototype functions use this to decide that an argument was left out, so an explicit
    // null counts as left out too. A null separator given to the prototype join becomes a comma,
    // while NS::join hands the null atom on. In the same way a null end for the prototype slice
    // means the largest default and not 0.
    return isUndefinedAtom(value) || atomIsNull(value);
}

// The search value of the prototype functions indexOf and lastIndexOf in the
// element type: an object vector's undefined becomes null; typed vectors
// convert (ToInt32, its bits as uint, ToNumber) and box again.
template <class Element>
Atom searchValue(MethodEnv* env, Atom value)
{
    // The vector's elements are compared with strict equality, which does not convert between
    // types, so the value must first be brought to the element type. Searching an int vector for
    // the string "3" or for 3.7 looks for 3 in both cases. The compiled indexOf and lastIndexOf
    // receive an Element already and need only boxed.
    if constexpr (std::is_same_v<Element, Atom>)
        return asObject(value);
    else
        return boxed(env, unboxed<Element>(env, value));
}

// Error.throwError(RangeError, 1126): a fixed vector's length cannot change.
[[noreturn]] void throwFixed(MethodEnv* env)
{
    // Both classes come from the environment's toplevel: the Error class is the receiver of the
    // static call and the RangeError class is the kind to be thrown. No message arguments are
    // passed, hence the null pointer and zero count. The call at the end closes the function,
    // since letting a [[noreturn]] function flow off its end is undefined behaviour.
    Toplevel* toplevel = env->toplevel();
    auto* error = static_cast<ErrorClass*>(toplevel->errorClass());
    Error::throwError(error, toplevel->rangeErrorClass(), kVectorFixedError, nullptr, 0, nullptr,
                      directCallEnv(Error::staticMethod::throwError));
    // throwError never returns.
    throwNullReceiverError(toplevel);
}

// The struct holds no data; it groups static steps that share three template arguments. These must
// belong together: kClassIndex finds the class closure at run time, while Vector and Class are the
// C++ types that closure and its instances are cast to. A mismatched triple would compile and then
// treat an object as the wrong type.
template <class Vector, class Class, uint32_t kClassIndex>
struct VectorMethods {
    static Vector* checked(MethodEnv* env, Vector* self)
    {
        // This must run before self is first dereferenced. It returns self, so that a wrapper can
        // chain a native call on the result. Some wrappers call it although the step they use
        // calls it again: concat and splice do so in order to raise the null error before an
        // argument array is built.
        if (!self)
            throwNullReceiverError(env->toplevel());
        return self;
    }
    // The class object is needed because _every, _forEach, _some and _sort are called on the class
    // with the vector as an argument, whereas _filter, _map and _reverse are called on the vector
    // itself. The downcast is not checked at run time and relies on kClassIndex matching Class.
    static Class* classOf(MethodEnv* env) { return static_cast<Class*>(builtinClassOf(env, kClassIndex)); }
    // value coerced to the specialisation (null stays null; 1034 otherwise).
    static Vector* cast(MethodEnv* env, Atom value)
    {
        // The traits come from the class's instance vtable, so the value is tested against the
        // type of the instances and not of the class object. The static_cast that follows is valid
        // only because the coercion has already succeeded. Since null gets through, a caller that
        // dereferences the result must test it, as concat does itself and receiver does through
        // checked.
        ClassClosure* cls = builtinClassOf(env, kClassIndex);
        return static_cast<Vector*>(aotCoerceToTraits(env, cls->ivtable()->traits, value));
    }
    // A new, empty vector of the receiver's specialisation and element type.
    static VectorBaseObject* newThisType(Vector* self) { return self->newSameTypeVector(0); }

    // This serves join and toString of both the compiled methods and the prototype functions;
    // toString simply passes a comma. Null and undefined elements are not skipped here, unlike in
    // toLocaleString, but go to core->add like the others.
    static ::tolvane::String* join(MethodEnv* env, Vector* self, Atom separator)
    {
        checked(env, self);
        AvmCore* core = coreOf(env);
        // The length is read once. Adding an object element can run script through its conversion
        // to a primitive, and elements appended by such script are not visited.
        const uint32_t n = self->get_length();
        // The accumulator starts as a string atom so that core->add concatenates from the first
        // step. Starting from the first element instead would let two numbers be summed: 1 and 2
        // would give 3 and not the two digits in a row.
        Atom s = core->kEmptyString->toAtom();
        for (uint32_t i = 0; i < n; ++i) {
            s = core->add(s, self->getUintProperty(i));
            // A separator follows each element except the last, so n elements take n - 1
            // separators and a single element takes none. The atom is added as it was passed;
            // replacing a missing separator by a comma is the job of the prototype function,
            // before it calls this.
            if (i + 1 < n)
                s = core->add(s, separator);
        }
        return stringOf(env, s);
    }

    // It follows the same loop as join, but the text of each element comes from a method call on
    // that element and the separator is fixed to a comma. An empty vector skips the loop and
    // returns the starting string.
    static ::tolvane::String* toLocaleString(MethodEnv* env, Vector* self)
    {
        checked(env, self);
        AvmCore* core = coreOf(env);
        // The name is built once, outside the loop, in the public namespace of the current API
        // version. Each call is then a lookup by name on the element, so an override defined by
        // the element's own class is the one that runs.
        const Multiname method(core->publicNamespaceForCurrentApi(), nameOf(env, "toLocaleString"));
        const uint32_t n = self->get_length();
        Atom s = core->kEmptyString->toAtom();
        for (uint32_t i = 0; i < n; ++i) {
            const Atom x = self->getUintProperty(i);
            // Calling a method on null or undefined raises a TypeError, so such elements
            // contribute no text. Their separator is still written below, which keeps the
            // positions visible: the elements "a", null, "b" give "a,,b".
            if (!isUndefinedAtom(x) && !atomIsNull(x))
                s = core->add(s, callProperty(env, &method, x));
            if (i + 1 < n)
                s = core->add(s, nameOf(env, ",")->toAtom());
        }
        return stringOf(env, s);
    }

    // The result is built in a new vector and the receiver is only read, so an argument that fails
    // its check part way leaves the receiver as it was. The answer is an Atom because _concat and
    // the prototype function return one; the compiled concat casts it back to the vector type.
    static Atom concat(MethodEnv* env, Vector* self, ArrayObject* items)
    {
        checked(env, self);
        VectorBaseObject* v = newThisType(self);
        // The arguments of _spliceHelper are the insertion point, the number to insert, the number
        // to delete, the source and the offset in the source. Here the receiver's whole length is
        // inserted into an empty vector, which makes a copy.
        static_cast<Vector*>(v)->_spliceHelper(0, self->get_length(), 0, self->toAtom(), 0);
        // Fix 504525 of the running code appends the arguments in order;
        // without it each is inserted at the receiver's length.
        const bool appendInOrder = Toplevel::bugzilla(self, 504525);
        // A null items array means no arguments, and the result is then a plain copy of the
        // receiver.
        const uint32_t count = items ? items->getLength() : 0;
        for (uint32_t i = 0; i < count; ++i) {
            // Each argument must be a vector of this specialisation; a plain Array or a single
            // value is not spread or wrapped. The check is made inside the loop, so arguments are
            // tested one at a time, after the earlier ones have been inserted into the new vector.
            Vector* x = cast(env, items->getUintProperty(i));
            // The coercion lets null through, so this test is what stops the get_length call on x
            // below from going through a null pointer.
            if (!x)
                throwNullReceiverError(env->toplevel());
            // The new vector grows with every pass, while the receiver's length stays put. With
            // receiver [1, 2] and arguments [3] and [4, 5], the growing length gives [1, 2, 3, 4,
            // 5]. With the receiver's length both go in at index 2, the second pushing the first
            // along, which gives [1, 2, 4, 5, 3].
            const uint32_t p = appendInOrder ? v->get_length() : self->get_length();
            static_cast<Vector*>(v)->_spliceHelper(p, x->get_length(), 0, x->toAtom(), 0);
        }
        return v->toAtom();
    }

    // This is the common step of _shift and both forms of shift. It answers an Atom so that an
    // empty vector can be told apart; the conversion to the element type is left to the callers
    // that need it.
    static Atom shiftAtom(MethodEnv* env, Vector* self)
    {
        checked(env, self);
        // The fixed test comes before the empty test, so shift on an empty fixed vector raises the
        // RangeError and does not return undefined.
        if (self->get_fixed())
            throwFixed(env);
        // _shift passes this undefined on as it is. The two shift functions send it through
        // unboxed, so an object vector still answers undefined, the int and uint vectors answer 0
        // and the double vector answers NaN.
        if (self->get_length() == 0)
            return kUndefinedAtom;
        // The element must be read before the splice, which deletes it and moves the next element
        // into index 0.
        const Atom x = self->getUintProperty(0);
        // One element is deleted at index 0 and none inserted. With an insert count of 0 there is
        // no source, so null is passed in its place.
        self->_spliceHelper(0, 0, 1, kNullObjectAtom, 0);
        return x;
    }

    // The range includes start and excludes end, and both follow the clampIndex rule against the
    // same length. With length 5, a start of -3 and an end of -1 become 2 and 4, so the elements
    // at 2 and 3 are copied.
    static Atom slice(MethodEnv* env, Vector* self, double start, double end)
    {
        checked(env, self);
        const uint32_t length = self->get_length();
        const uint32_t s = clampIndex(start, length);
        uint32_t e = clampIndex(end, length);
        // An end before the start means an empty result. Without this, a start of 4 and an end of
        // 1 would make the unsigned e - s wrap to 4294967293 and ask for that many elements.
        if (e < s)
            e = s;
        VectorBaseObject* v = newThisType(self);
        // The target is new and empty, so the insertion point is 0, while s is the offset in the
        // receiver from which e - s elements are copied. The receiver itself is not changed.
        static_cast<Vector*>(v)->_spliceHelper(0, e - s, 0, self->toAtom(), static_cast<int32_t>(s));
        return v->toAtom();
    }

    // It returns the removed elements in a new vector and changes the receiver in place. From [1,
    // 2, 3, 4, 5] with start 1, delete count 2 and the item 9, the answer is [2, 3] and the
    // receiver becomes [1, 9, 4, 5].
    static Atom splice(MethodEnv* env, Vector* self, Atom start, Atom deleteCount, ArrayObject* items)
    {
        checked(env, self);
        const uint32_t s = clampIndex(numberOf(env, start), self->get_length());
        // The delete count is clamped against the elements left after the start, so it can never
        // reach past the end. A negative count is counted back from that remainder: with length 5
        // and start 1 there are 4 left, and a count of -1 deletes 3. The subtraction cannot wrap,
        // because s is at most the length.
        const uint32_t d = clampIndex(numberOf(env, deleteCount), self->get_length() - s);
        VectorBaseObject* v = newThisType(self);
        // The removed run is copied out first; after the next splice those elements are no longer
        // in the receiver.
        static_cast<Vector*>(v)->_spliceHelper(0, d, 0, self->toAtom(), static_cast<int32_t>(s));
        const uint32_t count = items ? items->getLength() : 0;
        // Deletion and insertion happen in one call, so the tail is placed once for the net change
        // and the receiver is not seen half done between two calls. The source here is the
        // argument array and not a vector, read from its start; without items the count is 0 and
        // null stands in for it.
        self->_spliceHelper(s, count, d, items ? items->toAtom() : kNullObjectAtom, 0);
        return v->toAtom();
    }

    // The result is a double because it must hold both -1 and any uint32_t index, and a double
    // represents each of these exactly. The value must already be boxed in the element type, which
    // the callers do through boxed or searchValue.
    static double indexOf(MethodEnv* env, Vector* self, Atom value, double from)
    {
        checked(env, self);
        AvmCore* core = coreOf(env);
        const uint32_t n = self->get_length();
        // A start at or past the end is clamped to n, so the loop does not run and the answer is
        // -1. A negative start counts back: with 5 elements, -2 searches indexes 3 and 4. An empty
        // vector also falls straight through.
        for (uint32_t i = clampIndex(from, n); i < n; ++i) {
            // strictEquals answers an Atom and not a bool, so the result is compared with
            // kTrueAtom instead of being used as a condition. Under strict equality NaN is not
            // equal to itself, so a search for NaN in a double vector finds nothing.
            if (core->strictEquals(self->getUintProperty(i), value) == kTrueAtom)
                return i;
        }
        return -1;
    }

    // The search runs from the start index down to 0, including both ends. A start further back
    // than the length is clamped to 0, so with 5 elements a start of -10 still compares the
    // element at index 0.
    static double lastIndexOf(MethodEnv* env, Vector* self, Atom value, double from)
    {
        checked(env, self);
        AvmCore* core = coreOf(env);
        const uint32_t length = self->get_length();
        // The prototype function passes infinity when the start is missing, which the clamp turns
        // into length, one past the last element. The step down below then makes the search begin
        // at the last element.
        uint32_t i = clampIndex(from, length);
        // For an empty vector i is 0 and equal to length, so the decrement wraps to 4294967295.
        // The signed cast in the loop header turns that into -1, the loop does not run, and the
        // answer is -1 without reading an element.
        if (i == length)
            --i;
        // The counter has to be signed: an unsigned one would always satisfy the condition and
        // wrap past 0 instead of ending the loop. It is cast back to unsigned for the element
        // read.
        for (auto at = static_cast<int32_t>(i); at >= 0; --at) {
            if (core->strictEquals(self->getUintProperty(static_cast<uint32_t>(at)), value) == kTrueAtom)
                return at;
        }
        return -1;
    }

    // It returns the receiver itself and drops the answer of _sort, so calls can be chained on the
    // same vector. The prototype function does not use this step: it calls _sort directly and
    // returns that answer.
    static Vector* sort(MethodEnv* env, Vector* self, Atom compare)
    {
        checked(env, self);
        // _sort takes its options as an argument array, so the single compare value is wrapped in
        // an array of length 1, passed on without being checked or converted here, whatever its
        // type.
        ArrayObject* args = ArrayClass::of(env->toplevel())->newArrayFromValues(&compare, 1);
        classOf(env)->_sort(self->toAtom(), args);
        return self;
    }

    // The common first step of the prototype functions: `this` must be a
    // vector of this specialisation (a null or undefined `this` has become
    // the global object by then: TypeError 1034).
    static Vector* receiver(MethodEnv* env, Atom self) { return checked(env, cast(env, self)); }
    // The prototype functions receive their callback as an untyped Atom, and the compiled some
    // does too, so both need a coercion to Function before a native is called. The compiled every,
    // forEach, map and filter declare a FunctionObject parameter and pass it straight on.
    static FunctionObject* callback(MethodEnv* env, Atom value)
    {
        return coerceToBuiltin<FunctionObject>(env, kBuiltinFunction, value);
    }

    // push by name on `this`: RangeError 1126 on a fixed vector before any
    // change, then one indexed write per value at the end, then length.
    static Atom push(MethodEnv* env, Atom self, const Atom* values, uint32_t count)
    {
        // The receiver call is made only for its type check and its result is dropped. The steps
        // that follow work on the Atom by property access, not on the vector's C++ interface.
        receiver(env, self);
        if (booleanOf(env, getProperty(env, self, nameOf(env, "fixed"))))
            throwFixed(env);
        // The old length is kept as the base for the whole call, so every index and the final
        // length are worked out from one reading of it.
        const uint32_t n = getLengthProperty(env->toplevel(), self);
        // The index is computed in double, where n + i cannot wrap as it could in 32 bits. With
        // length 3 and two values the writes go to 3 and then 4, each just past the current end,
        // so the order must stay ascending. If a write throws, the values written before it
        // remain, since nothing here takes them back.
        for (uint32_t i = 0; i < count; ++i)
            aotSetIndexedPropertyNumberFixed(env, static_cast<double>(n) + i, self, values[i]);
        const uint32_t newLength = n + count;
        // The length is also written when there are no values, in which case it is set to what was
        // read. In the example of length 3 and two values it is set to 5, the number that is
        // returned as well.
        setProperty(env, self, nameOf(env, "length"), atomOfUint(env, newLength));
        return atomOfUint(env, newLength);
    }

    // Rest arguments can arrive as a finished array or as a pointer and a count, and the natives
    // used by concat and splice want an array. A finished array wins and the pair is then ignored;
    // otherwise a new array is made from the pair. The prototype push and unshift do not come
    // through here and read the pair directly.
    static ArrayObject* rest(MethodEnv* env, const Atom* restAtoms, uint32_t restCount, ArrayObject* restArray)
    {
        return restArray ? restArray : ArrayClass::of(env->toplevel())->newArrayFromValues(restAtoms, restCount);
    }
};

}  // namespace

// The bodies of one specialisation: NS is its namespace in the generated
// header, Element the type of indexOf's value and of shift's result.
#define TOLVANE_VECTOR_METHODS(NS, Vector, Class, Element)                                                       \
    namespace {                                                                                                   \
    using NS##Methods = VectorMethods<Vector, Class, NS::kClassIndex>;                                           \
    }                                                                                                             \
    ::tolvane::String* NS::toString(Vector* self, MethodEnv* env)                                                 \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        return NS##Methods::join(env, self, nameOf(env, ",")->toAtom());                                          \
    }                                                                                                             \
    ::tolvane::String* NS::toLocaleString(Vector* self, MethodEnv* env)                                           \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        return NS##Methods::toLocaleString(env, self);                                                            \
    }                                                                                                             \
    ::tolvane::String* NS::join(Vector* self, ::tolvane::String* separator, MethodEnv* env)                       \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        return NS##Methods::join(env, self, separator ? separator->toAtom() : kNullObjectAtom);                  \
    }                                                                                                             \
    Atom NS::_concat(Vector* self, ArrayObject* items, MethodEnv* env)                                            \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        return NS##Methods::concat(env, self, items);                                                             \
    }                                                                                                             \
    bool NS::every(Vector* self, FunctionObject* checker, Atom thisObj, MethodEnv* env)                           \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        NS##Methods::checked(env, self);                                                                          \
        return NS##Methods::classOf(env)->_every(self->toAtom(), checker, asObject(thisObj));                     \
    }                                                                                                             \
    void NS::forEach(Vector* self, FunctionObject* eacher, Atom thisObj, MethodEnv* env)                          \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        NS##Methods::checked(env, self);                                                                          \
        NS##Methods::classOf(env)->_forEach(self->toAtom(), eacher, asObject(thisObj));                           \
    }                                                                                                             \
    Atom NS::map(Vector* self, FunctionObject* mapper, Atom thisObj, MethodEnv* env)                              \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        return NS##Methods::checked(env, self)->_map(mapper, asObject(thisObj));                                  \
    }                                                                                                             \
    bool NS::some(Vector* self, Atom checker, Atom thisObj, MethodEnv* env)                                       \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        NS##Methods::checked(env, self);                                                                          \
        auto* callback = coerceToBuiltin<FunctionObject>(env, kBuiltinFunction, checker);                         \
        return NS##Methods::classOf(env)->_some(self->toAtom(), callback, asObject(thisObj));                     \
    }                                                                                                             \
    Atom NS::_slice(Vector* self, double start, double end, MethodEnv* env)                                       \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        return NS##Methods::slice(env, self, start, end);                                                         \
    }                                                                                                             \
    Atom NS::_splice(Vector* self, Atom start, Atom deleteCount, ArrayObject* items, MethodEnv* env)              \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        return NS##Methods::splice(env, self, start, deleteCount, items);                                         \
    }                                                                                                             \
    Atom NS::_shift(Vector* self, MethodEnv* env)                                                                 \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        return NS##Methods::shiftAtom(env, self);                                                                 \
    }                                                                                                             \
    uint32_t NS::clamp(Vector* self, double val, uint32_t len, MethodEnv* env)                                    \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        NS##Methods::checked(env, self);                                                                          \
        return clampIndex(val, len);                                                                              \
    }                                                                                                             \
    Vector* NS::concat(Vector* self, const Atom* restAtoms, uint32_t restCount, ArrayObject* restArray,           \
                       MethodEnv* env)                                                                            \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        NS##Methods::checked(env, self);                                                                          \
        ArrayObject* items = NS##Methods::rest(env, restAtoms, restCount, restArray);                             \
        return NS##Methods::cast(env, NS##Methods::concat(env, self, items));                                     \
    }                                                                                                             \
    Vector* NS::filter(Vector* self, FunctionObject* checker, Atom thisObj, MethodEnv* env)                       \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        return NS##Methods::cast(env, NS##Methods::checked(env, self)->_filter(checker, thisObj));                \
    }                                                                                                             \
    Vector* NS::reverse(Vector* self, MethodEnv* env)                                                             \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        NS##Methods::checked(env, self)->_reverse();                                                              \
        return self;                                                                                              \
    }                                                                                                             \
    Element NS::shift(Vector* self, MethodEnv* env)                                                               \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        return unboxed<Element>(env, NS##Methods::shiftAtom(env, self));                                          \
    }                                                                                                             \
    Vector* NS::slice(Vector* self, double start, double end, MethodEnv* env)                                     \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        return NS##Methods::cast(env, NS##Methods::slice(env, self, start, end));                                 \
    }                                                                                                             \
    Vector* NS::sort(Vector* self, Atom comparefn, MethodEnv* env)                                                \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        return NS##Methods::sort(env, self, comparefn);                                                           \
    }                                                                                                             \
    Vector* NS::splice(Vector* self, double start, double deleteCount, const Atom* restAtoms, uint32_t restCount, \
                       ArrayObject* restArray, MethodEnv* env)                                                    \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        NS##Methods::checked(env, self);                                                                          \
        ArrayObject* items = NS##Methods::rest(env, restAtoms, restCount, restArray);                             \
        const Atom removed = NS##Methods::splice(env, self, coreOf(env)->doubleToAtom(start),                     \
                                                 coreOf(env)->doubleToAtom(deleteCount), items);                  \
        return NS##Methods::cast(env, removed);                                                                   \
    }                                                                                                             \
    double NS::indexOf(Vector* self, Element value, double from, MethodEnv* env)                                  \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        return NS##Methods::indexOf(env, self, boxed(env, value), from);                                          \
    }                                                                                                             \
    double NS::lastIndexOf(Vector* self, Element value, double from, MethodEnv* env)                              \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        return NS##Methods::lastIndexOf(env, self, boxed(env, value), from);                                      \
    }

// The prototype functions of one specialisation (the closures its class
// initialiser stores on its prototype).
#define TOLVANE_VECTOR_PROTOTYPE(NS, Element)                                                                    \
    ::tolvane::String* NS::prototype::toString(Atom self, MethodEnv* env)                                         \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        return NS##Methods::join(env, NS##Methods::receiver(env, self), nameOf(env, ",")->toAtom());              \
    }                                                                                                             \
    ::tolvane::String* NS::prototype::toLocaleString(Atom self, MethodEnv* env)                                   \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        return NS##Methods::toLocaleString(env, NS##Methods::receiver(env, self));                                \
    }                                                                                                             \
    ::tolvane::String* NS::prototype::join(Atom self, Atom separator, MethodEnv* env)                             \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        auto* v = NS##Methods::receiver(env, self);                                                               \
        const Atom sep = looselyUndefined(separator) ? nameOf(env, ",")->toAtom() : stringOf(env, separator)->toAtom(); \
        return NS##Methods::join(env, v, sep);                                                                    \
    }                                                                                                             \
    Atom NS::prototype::concat(Atom self, const Atom* restAtoms, uint32_t restCount, ArrayObject* restArray,      \
                               MethodEnv* env)                                                                    \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        auto* v = NS##Methods::receiver(env, self);                                                               \
        return NS##Methods::concat(env, v, NS##Methods::rest(env, restAtoms, restCount, restArray));              \
    }                                                                                                             \
    bool NS::prototype::every(Atom self, Atom callback, Atom thisObject, MethodEnv* env)                          \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        auto* v = NS##Methods::receiver(env, self);                                                               \
        return NS##Methods::classOf(env)->_every(v->toAtom(), NS##Methods::callback(env, callback),               \
                                                 asObject(thisObject));                                           \
    }                                                                                                             \
    Atom NS::prototype::filter(Atom self, Atom callback, Atom thisObject, MethodEnv* env)                         \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        auto* v = NS##Methods::receiver(env, self);                                                               \
        return v->_filter(NS##Methods::callback(env, callback), asObject(thisObject));                            \
    }                                                                                                             \
    void NS::prototype::forEach(Atom self, Atom callback, Atom thisObject, MethodEnv* env)                        \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        auto* v = NS##Methods::receiver(env, self);                                                               \
        NS##Methods::classOf(env)->_forEach(v->toAtom(), NS##Methods::callback(env, callback), asObject(thisObject)); \
    }                                                                                                             \
    double NS::prototype::indexOf(Atom self, Atom value, Atom from, MethodEnv* env)                               \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        auto* v = NS##Methods::receiver(env, self);                                                               \
        const double start = numberOf(env, from);                                                                 \
        return NS##Methods::indexOf(env, v, searchValue<Element>(env, value), start);                             \
    }                                                                                                             \
    double NS::prototype::lastIndexOf(Atom self, Atom value, Atom from, MethodEnv* env)                           \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        auto* v = NS##Methods::receiver(env, self);                                                               \
        const double start = looselyUndefined(from) ? std::numeric_limits<double>::infinity() : numberOf(env, from); \
        return NS##Methods::lastIndexOf(env, v, searchValue<Element>(env, value), start);                         \
    }                                                                                                             \
    Atom NS::prototype::map(Atom self, Atom callback, Atom thisObject, MethodEnv* env)                            \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        auto* v = NS##Methods::receiver(env, self);                                                               \
        return v->_map(NS##Methods::callback(env, callback), asObject(thisObject));                               \
    }                                                                                                             \
    Atom NS::prototype::pop(Atom self, MethodEnv* env)                                                            \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        return boxed(env, NS##Methods::receiver(env, self)->pop());                                               \
    }                                                                                                             \
    Atom NS::prototype::push(Atom self, const Atom* restAtoms, uint32_t restCount, ArrayObject*, MethodEnv* env)  \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        return NS##Methods::push(env, self, restAtoms, restCount);                                                \
    }                                                                                                             \
    Atom NS::prototype::reverse(Atom self, MethodEnv* env)                                                        \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        auto* v = NS##Methods::receiver(env, self);                                                               \
        v->_reverse();                                                                                            \
        return v->toAtom();                                                                                       \
    }                                                                                                             \
    Atom NS::prototype::shift(Atom self, MethodEnv* env)                                                          \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        auto* v = NS##Methods::receiver(env, self);                                                               \
        return boxed(env, unboxed<Element>(env, NS##Methods::shiftAtom(env, v)));                                 \
    }                                                                                                             \
    Atom NS::prototype::slice(Atom self, Atom start, Atom end, MethodEnv* env)                                    \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        auto* v = NS##Methods::receiver(env, self);                                                               \
        const double s = looselyUndefined(start) ? 0 : numberOf(env, start);                                      \
        const double e = looselyUndefined(end) ? 2147483647.0 : numberOf(env, end);                               \
        return NS##Methods::slice(env, v, s, e);                                                                  \
    }                                                                                                             \
    bool NS::prototype::some(Atom self, Atom callback, Atom thisObject, MethodEnv* env)                           \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        auto* v = NS##Methods::receiver(env, self);                                                               \
        return NS##Methods::classOf(env)->_some(v->toAtom(), NS##Methods::callback(env, callback),                \
                                                asObject(thisObject));                                            \
    }                                                                                                             \
    Atom NS::prototype::sort(Atom self, Atom compare, MethodEnv* env)                                             \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        ArrayObject* args = ArrayClass::of(env->toplevel())->newArrayFromValues(&compare, 1);                     \
        auto* v = NS##Methods::receiver(env, self);                                                               \
        return NS##Methods::classOf(env)->_sort(v->toAtom(), args);                                               \
    }                                                                                                             \
    Atom NS::prototype::splice(Atom self, Atom start, Atom deleteCount, const Atom* restAtoms, uint32_t restCount, \
                               ArrayObject* restArray, MethodEnv* env)                                            \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        auto* v = NS##Methods::receiver(env, self);                                                               \
        AvmCore* core = coreOf(env);                                                                              \
        return NS##Methods::splice(env, v, core->doubleToAtom(numberOf(env, start)),                              \
                                   core->doubleToAtom(numberOf(env, deleteCount)),                                \
                                   NS##Methods::rest(env, restAtoms, restCount, restArray));                      \
    }                                                                                                             \
    Atom NS::prototype::unshift(Atom self, const Atom* restAtoms, uint32_t restCount, ArrayObject*,               \
                                MethodEnv* env)                                                                   \
    {                                                                                                             \
        CompiledFrame frame(env);                                                                                 \
        return atomOfUint(env, NS##Methods::receiver(env, self)->unshift(restAtoms, restCount));                  \
    }

// For each specialisation the methods macro must be expanded before the prototype macro, because
// it declares the NS##Methods alias that the prototype bodies use. The bodies open a CompiledFrame
// before any other work. Compiled methods take a typed self and check it for null, while prototype
// functions take an Atom and coerce it through receiver. The Element argument has to match the
// vector class, as it selects the boxed and unboxed conversions: a wrong one would make shift and
// the searches convert to another type.
TOLVANE_VECTOR_METHODS(Vector_object, ObjectVectorObject, ObjectVectorClass, Atom)
TOLVANE_VECTOR_METHODS(Vector_int, IntVectorObject, IntVectorClass, int32_t)
TOLVANE_VECTOR_METHODS(Vector_uint, UIntVectorObject, UIntVectorClass, uint32_t)
TOLVANE_VECTOR_METHODS(Vector_double, DoubleVectorObject, DoubleVectorClass, double)
TOLVANE_VECTOR_PROTOTYPE(Vector_object, Atom)
TOLVANE_VECTOR_PROTOTYPE(Vector_int, int32_t)
TOLVANE_VECTOR_PROTOTYPE(Vector_uint, uint32_t)
TOLVANE_VECTOR_PROTOTYPE(Vector_double, double)

#undef TOLVANE_VECTOR_PROTOTYPE
#undef TOLVANE_VECTOR_METHODS

}  // namespace tolvane::aot::builtin
