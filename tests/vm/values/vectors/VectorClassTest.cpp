// The Vector class objects: type application and its cache, the errors of
// the generic class, the conversion call of the element-typed classes (with
// the typed conversion of an array-like value) and the creators.
#include "VectorTestBase.h"

#include "vm/gc/GCWeakRef.h"
#include "vm/objects/Traits.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

#include <cmath>

namespace tolvane {
namespace {

// A dynamic object that counts the reads of its "length" property (through
// any path that ends in the dynamic read). It adds no member, so that it
// keeps the plain object's native size; the counter is the last one given.
class LengthCountingObject final : public ScriptObject {
public:
    LengthCountingObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) { useClassReads(); }

    // Takes vtable, delegate and spare size from the model, so a plain object from newObject()
    // gives a counting object of the same layout. The spare bytes are what instanceSize() has
    // beyond nativeSize(), and kZero clears them. The counter behind reads has to outlive every
    // read of the object.
    static LengthCountingObject* create(ScriptObject* model, Atom lengthName, int* reads)
    {
        const Traits* t = model->vtable->traits;
        const size_t extra = t->instanceSize() - t->nativeSize();
        // Replaces the state of the whole class: after a second create() an earlier instance would
        // count for the new name and into the new counter.
        state() = {lengthName, reads};
        return new (model->gc(), extra, Krgc::GC::kZero) LengthCountingObject(model->vtable, model->getDelegate());
    }

    // Compares Atoms, not text, so a read counts only when it passes the very Atom given to
    // create(). The plain read then runs as usual, so counting changes no result.
    Atom getAtomPropertyVirtual(Atom name) override
    {
        if (name == state().lengthName)
            ++*state().reads;
        return getPlainAtomProperty(name);
    }

private:
    struct State {
        Atom lengthName;
        int* reads;
    };
    // One function-local static serves all instances. A member instead would enlarge the native
    // object and break the size that create() works out.
    static State& state()
    {
        static State s{};
        return s;
    }
};

class VectorClassTest : public VectorTestBase {
protected:
    // A class's position in the name list is also its index in the builtin pool. A name not in the
    // list gives null.
    ClassClosure* builtinClass(const char* name)
    {
        const auto& names = builtinClassNames();
        for (uint32_t index = 0; index < names.size(); ++index) {
            if (names[index] == name)
                return newClass(builtinPool->classAt(index));
        }
        return nullptr;
    }
    Atom apply(Atom type)
    {
        Atom argv[1] = {type};
        return generic->applyTypeArgs(1, argv);
    }
    // argv[0] is the receiver and is not counted: argc is 1 although the array has two entries,
    // and the value to convert is argv[1].
    Atom convert(ClassClosure* cls, Atom value)
    {
        Atom argv[2] = {cls->toAtom(), value};
        return cls->call(1, argv);
    }
    ArrayObject* array(std::vector<Atom> values)
    {
        return ArrayClass::of(toplevel)->newArrayFromValues(values.data(), static_cast<uint32_t>(values.size()));
    }
};

TEST_F(VectorClassTest, TypeApplicationOfTheBuiltinElementTypes)
{
    // The three numeric types and null lead to the class objects the fixture already holds, so
    // comparing Atoms proves identity, not just equal element types.
    EXPECT_EQ(apply(toplevel->intClass->toAtom()), ints->toAtom());
    EXPECT_EQ(apply(toplevel->uintClass->toAtom()), uints->toAtom());
    EXPECT_EQ(apply(toplevel->numberClass->toAtom()), doubles->toAtom());
    EXPECT_EQ(apply(kNullObjectAtom), anys->toAtom());
    EXPECT_EQ(apply(kNullStringAtom), anys->toAtom()) << "a null of any kind";
}

TEST_F(VectorClassTest, TypeApplicationErrors)
{
    // Too many type arguments are a TypeError with both counts in the text. A single argument that
    // is no class is a VerifyError, and undefined falls under that too, although null stands for
    // the untyped vector.
    Atom two[2] = {kNullObjectAtom, kNullObjectAtom};
    const std::string message = expectError([&] { generic->applyTypeArgs(2, two); }, "TypeError", 1128);
    EXPECT_NE(message.find("Expected 1, got 2."), std::string::npos) << message;
    expectError([&] { apply(dbl(1.5)); }, "VerifyError", 1107);
    expectError([&] { apply(kUndefinedAtom); }, "VerifyError", 1107);
    expectError([&] { apply(newObject()->toAtom()); }, "VerifyError", 1107);
    // The generic class has no element type, so it cannot make an instance itself.
    expectError([&] { generic->createInstance(generic->ivtable(), nullptr); }, "TypeError", 1007);
}

TEST_F(VectorClassTest, ASpecialisationIsItsOwnClassSharingTheUntypedPrototype)
{
    const Atom ofObject = apply(toplevel->objectClass->toAtom());
    ASSERT_TRUE(isNonNullObject(ofObject));
    EXPECT_NE(ofObject, anys->toAtom()) << "Vector.<Object> is not Vector.<*>";
    EXPECT_EQ(apply(toplevel->objectClass->toAtom()), ofObject) << "cached while alive";
    auto* cls = static_cast<ObjectVectorClass*>(atomToObject(ofObject));
    // The instance traits carry the plain name and the class's own traits the same name with a $
    // at the end.
    EXPECT_EQ(text(cls->ivtable()->traits->name()), "Vector.<Object>");
    EXPECT_EQ(text(cls->traits()->name()), "Vector.<Object>$");
    EXPECT_EQ(cls->prototypePtr(), anys->prototypePtr());
    EXPECT_EQ(cls->getDelegate(), toplevel->classClass->prototypePtr());
    EXPECT_EQ(cls->elementType(), toplevel->objectClass);

    // newVector() has to arrive at the same specialisation as the type application. The equal
    // vtables show it, also for a vector made from another vector.
    ObjectVectorObject* v = generic->newVector(toplevel->objectClass, 2);
    EXPECT_EQ(v->vtable, cls->ivtable());
    EXPECT_EQ(v->get_type(), toplevel->objectClass->toAtom());
    EXPECT_EQ(v->newSameTypeVector(1)->vtable, cls->ivtable());
}

TEST_F(VectorClassTest, TheCacheDoesNotKeepASpecialisationAlive)
{
    ClassClosure* dates = builtinClass("Date");
    Krgc::GCWeakRef* weak = nullptr;
    // The application runs inside a lambda so that the strong Atom stays in a frame that is gone
    // by the time of the collection; the test itself keeps only the weak reference.
    [&] { weak = gc->weakRefFor(atomToObject(apply(dates->toAtom()))); }();
    ASSERT_NE(weak->get(), nullptr);
    collectIgnoringStack();
    EXPECT_EQ(weak->get(), nullptr) << "nothing but the cache referred to it";
    // The old class object is gone, so this application has to make another one. The last check
    // shows that the new one is cached in its turn.
    auto* again = static_cast<ObjectVectorClass*>(atomToObject(apply(dates->toAtom())));
    EXPECT_EQ(again->elementType(), dates);
    EXPECT_EQ(text(again->ivtable()->traits->name()), "Vector.<Date>") << "its Traits are found again by name";
    EXPECT_EQ(apply(dates->toAtom()), again->toAtom());
}

TEST_F(VectorClassTest, AnElementOfAnotherClassIsRefused)
{
    ClassClosure* regExps = builtinClass("RegExp");
    ObjectVectorObject* v = generic->newVector(regExps, 0);
    // Null passes as an element of a class type. This append makes the length 1, so the refused
    // write at index 1 is an append as well.
    v->setUintProperty(0, kNullObjectAtom);
    const std::string message =
        expectError([&] { v->setUintProperty(1, newObject()->toAtom()); }, "TypeError", 1034);
    EXPECT_NE(message.find("RegExp"), std::string::npos) << message;
    EXPECT_EQ(v->get_length(), 2u) << "the append had already raised the length";
    EXPECT_EQ(v->getUintProperty(1), kNullObjectAtom) << "the new slot keeps its default";
}

TEST_F(VectorClassTest, TheConversionCallFillsANewVector)
{
    // A vector that already has the target class comes back as the same object, not as a copy, so
    // writes through the result also show in the argument.
    IntVectorObject* own = filled(ints->newVector(0), {num(1)});
    EXPECT_EQ(convert(ints, own->toAtom()), own->toAtom()) << "a vector of the class itself";

    // Each element goes through the int conversion: 1.5 becomes 1, the string "2" becomes 2 and -3
    // stays. For uint, -1 wraps to 2^32 - 1, while Number keeps 2.5.
    const Atom fromArray = convert(ints, array({dbl(1.5), key("2"), num(-3)})->toAtom());
    EXPECT_EQ(elements(atomToObject(fromArray)), (std::vector<Atom>{num(1), num(2), num(-3)}));
    EXPECT_EQ(numbers(atomToObject(convert(uints, array({num(-1)})->toAtom()))),
              (std::vector<double>{4294967295.0}));
    EXPECT_EQ(numbers(atomToObject(convert(doubles, array({num(1), dbl(2.5), key("3")})->toAtom()))),
              (std::vector<double>{1, 2.5, 3}));

    // An array-like object: its length read by ToInt32, its gaps undefined.
    ScriptObject* like = newObject();
    // 3.9 is cut to 3, so indices 0 to 2 are read. Index 1 was never set, and undefined converts
    // to 0 in an int vector.
    like->setAtomProperty(key("length"), dbl(3.9));
    like->setUintProperty(0, num(4));
    like->setUintProperty(2, num(6));
    EXPECT_EQ(elements(atomToObject(convert(ints, like->toAtom()))), (std::vector<Atom>{num(4), num(0), num(6)}));
    EXPECT_EQ(static_cast<VectorBaseObject*>(atomToObject(convert(anys, newObject()->toAtom())))->get_length(), 0u)
        << "no length property gives an empty vector";
}

TEST_F(VectorClassTest, TheConversionCallRefusesNonObjectsAndBadCounts)
{
    struct Case {
        Atom value;
        const char* text;
    };
    // The texts show how a value appears in the message: a string stands in quotes, the other
    // values do not.
    const Case cases[] = {{kNullObjectAtom, "null"}, {kUndefinedAtom, "undefined"}, {num(5), "5"},
                          {kTrueAtom, "true"}, {key("ab"), "\"ab\""}};
    for (const Case& c : cases) {
        const std::string message = expectError([&] { convert(ints, c.value); }, "TypeError", 1034);
        EXPECT_EQ(textAfterId(message), std::string("Type Coercion failed: cannot convert ") + c.text + " to " +
                                            text(core->typeNameForError(ints->ivtable()->traits)) + ".");
    }
    // With argc 0 the array still holds the receiver, and the message counts without it.
    Atom none[1] = {ints->toAtom()};
    EXPECT_EQ(textAfterId(expectError([&] { ints->call(0, none); }, "ArgumentError", 1112)),
              "Argument count mismatch on class coercion.  Expected 1, got 0.");

    // A length the vector cannot hold is refused before any element is read.
    ScriptObject* huge = newObject();
    huge->setAtomProperty(key("length"), num(-1));
    TestFunction* getter = newFunction();
    huge->setUintProperty(0, getter->toAtom());
    expectError([&] { convert(anys, huge->toAtom()); }, "RangeError", 1125);
    expectError([&] { convert(ints, huge->toAtom()); }, "RangeError", 1125);
}

TEST_F(VectorClassTest, TheConversionReadsTheLengthOnceBeforeAnyElement)
{
    int lengthReads = 0;
    LengthCountingObject* source = LengthCountingObject::create(newObject(), key("length"), &lengthReads);
    source->setAtomProperty(key("length"), num(3));
    source->setUintProperty(0, num(4));
    // Converting element 0 removes "length" and element 2: the count read
    // first still decides, and the missing element reads undefined.
    TestFunction* valueOf = newFunction();
    // Runs while element 0 is being converted, in the middle of the copy. An implementation that
    // read the length again per element would stop early here.
    valueOf->behaviour = [&](int32_t, Atom*) {
        source->deleteAtomProperty(key("length"));
        source->deleteUintProperty(2);
        return num(5);
    };
    ScriptObject* first = newObject();
    first->setAtomProperty(key("valueOf"), valueOf->toAtom());
    source->setUintProperty(0, first->toAtom());
    source->setUintProperty(1, num(6));
    source->setUintProperty(2, num(7));
    // The result keeps three elements: 5 from valueOf, 6 as stored, and NaN, which is what
    // undefined becomes as a Number.
    const std::vector<double> converted = numbers(atomToObject(convert(doubles, source->toAtom())));
    ASSERT_EQ(converted.size(), 3u);
    EXPECT_EQ(converted[0], 5.0);
    EXPECT_EQ(converted[1], 6.0);
    EXPECT_TRUE(std::isnan(converted[2])) << "the deleted element reads undefined";
    EXPECT_EQ(lengthReads, 1) << "one read of the length per conversion";
    EXPECT_EQ(valueOf->calls, 1);
    // The source is without length and element 2 now.
    source->setAtomProperty(key("length"), num(3));
    // Only length was put back, so element 2 still reads undefined, which is 0 for int where it
    // was NaN for Number. Converting element 0 runs valueOf again and deletes length once more,
    // after its second counted read.
    EXPECT_EQ(elements(atomToObject(convert(ints, source->toAtom()))), (std::vector<Atom>{num(5), num(6), num(0)}));
    EXPECT_EQ(lengthReads, 2);
}

TEST_F(VectorClassTest, AnArrayThatShrinksDuringTheCopyReadsUndefinedPastItsEnd)
{
    ArrayObject* a = array({num(1), num(2), num(3)});
    TestFunction* cut = newFunction();
    // Shortens the array from 3 to 1 while element 0 is converted. The count of 3 was taken
    // before, so the int vector has three elements, the last two being undefined turned into 0.
    cut->behaviour = [&](int32_t, Atom*) {
        a->setLength(1);
        return num(9);
    };
    ScriptObject* cutting = newObject();
    cutting->setAtomProperty(key("valueOf"), cut->toAtom());
    a->setUintProperty(0, cutting->toAtom());
    EXPECT_EQ(elements(atomToObject(convert(ints, a->toAtom()))), (std::vector<Atom>{num(9), num(0), num(0)}));
    const std::vector<double> asNumbers = numbers(atomToObject(convert(doubles, a->toAtom())));
    EXPECT_EQ(asNumbers, (std::vector<double>{9})) << "the array holds one element now";
}

TEST_F(VectorClassTest, TheCreatorsMakeVectorsOfTheirLength)
{
    // A new int vector starts with zeros, an untyped one with null and not undefined.
    EXPECT_EQ(elements(ints->newVector(2)), (std::vector<Atom>{num(0), num(0)}));
    EXPECT_EQ(elements(anys->newVector(2)), (std::vector<Atom>{kNullObjectAtom, kNullObjectAtom}));
    // A null element class selects the untyped vector, as null does in a type application.
    EXPECT_EQ(generic->newVector(nullptr, 1)->vtable, anys->ivtable());
    DoubleVectorObject* d = doubles->newVector(3);
    EXPECT_EQ(d->capacity(), 3u);
    EXPECT_FALSE(d->get_fixed());
    EXPECT_EQ(d->getDelegate(), doubles->prototypePtr());
}

}  // namespace
}  // namespace tolvane
