// Late-bound property access from compiled code: which path each member
// takes (indexed operation or name), the names the index and key paths
// build, the receiver checks, vector bounds, run-time namespaces and the
// initialisation write.
#include "tests/vm/compiled/CompiledSupportTest.h"

#include "vm/compiled/LateBoundAccess.h"
#include "vm/core/AvmCore.h"
#include "vm/gc/GC.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/Traits.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/strings/String.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace tolvane {
namespace {

// What the last probe operation was. Kept outside the probe: an instance's
// own memory past the native object belongs to its slots and dynamic table.
struct ProbeRecord {
    // Each logged operation overwrites this, so it names the last one and not a history.
    std::string log;
    // Set by the write operations alone; a read leaves the value of the last write here.
    Atom stored = kUndefinedAtom;
    // Set by the test, as the length the probe claims to have.
    int32_t length = 0;
} probeRecord;

// An object that records which operation reached it: reads answer 1 for an
// indexed read and 2 for a read by name; "length" reads answer the length.
class AccessProbe final : public ScriptObject {
public:
    AccessProbe(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

    Atom getUintProperty(uint32_t index) override
    {
        probeRecord.log = "uint " + std::to_string(index);
        return integerToAtom(1);
    }
    void setUintProperty(uint32_t index, Atom value) override
    {
        probeRecord.log = "set uint " + std::to_string(index);
        probeRecord.stored = value;
    }
    Atom getMultinameProperty(const Multiname* name) override
    {
        const std::string text = displayText(name->getName());
        // Answered before the log is touched, so a length read made for a bounds check does not
        // hide the access under test.
        if (text == "length")
            return integerToAtom(probeRecord.length);
        probeRecord.log = "name " + text;
        return integerToAtom(2);
    }
    // Logs the same text as the write by multiname below, so a test sees a write by name whichever
    // of the two operations it arrives through.
    void setAtomProperty(Atom name, Atom value) override
    {
        probeRecord.log = "set name " + displayText(core()->atomToString(name));
        probeRecord.stored = value;
    }
    void setMultinameProperty(const Multiname* name, Atom value) override
    {
        probeRecord.log = "set name " + displayText(name->getName());
        probeRecord.stored = value;
    }

};

class LateBoundAccessTest : public CompiledSupportTest {
protected:
    void SetUp() override
    {
        CompiledSupportTest::SetUp();
        // The template carries a namespace and no name. The flag marks the name as one supplied at
        // run time, which here is the index, key or string handed to each call.
        templ = Multiname(core->publicNamespaceForCurrentApi(), nullptr);
        templ.setFlag(Multiname::kRuntimeName, true);
    }

    // Makes a probe that has the type of the given vtable, or of a plain Object when none is
    // given. Its delegate is Object's prototype in both cases.
    AccessProbe* probe(VTable* vtable = nullptr)
    {
        VTable* v = vtable ? vtable : toplevel->objectVTable();
        const Traits* t = v->traits;
        // The instance size covers slots and tables beyond the native object, so the difference is
        // allocated behind it, zeroed. The probe must add no data members of its own, or they
        // would lie in that space.
        const size_t extra = t->instanceSize() - t->nativeSize();
        return new (core->gc, extra, Krgc::GC::kZero) AccessProbe(v, objectClass->prototypePtr());
    }
    ArrayObject* array() { return ArrayClass::of(toplevel)->newArray(); }

    Multiname templ;
};

// Each case makes one read through one entry point and compares the operation that reached the
// probe. The value read is ignored.
TEST_F(LateBoundAccessTest, IndicesTakeTheIndexedPathOrTheirName)
{
    AccessProbe* p = probe();
    const Atom r = p->toAtom();
    struct Case {
        std::function<Atom()> read;
        const char* log;
    };
    // The indexed path ends at 2147483647: one more, or any negative index, becomes a name. A key
    // of 2.0 counts as index 2 both as an integer Atom and as a boxed double, while 2.5 becomes
    // the name 2.5. A null string reads the property named null.
    const Case cases[] = {
        {[&] { return aotGetIndexedProperty(env, &templ, 7, r); }, "uint 7"},
        {[&] { return aotGetIndexedProperty(env, &templ, -1, r); }, "name -1"},
        {[&] { return aotGetIndexedPropertyUint(env, &templ, 0x7FFFFFFFu, r); }, "uint 2147483647"},
        {[&] { return aotGetIndexedPropertyUint(env, &templ, 2147483648u, r); }, "name 2147483648"},
        {[&] { return aotGetPropertyByAtomKey(env, &templ, core->doubleToAtom(2.0), r); }, "uint 2"},
        {[&] { return aotGetPropertyByAtomKey(env, &templ, boxedDouble(2.0), r); }, "uint 2"},
        {[&] { return aotGetPropertyByAtomKey(env, &templ, core->doubleToAtom(2.5), r); }, "name 2.5"},
        {[&] { return aotGetPropertyByAtomKey(env, &templ, key("x"), r); }, "name x"},
        {[&] { return aotGetPropertyLate(env, &templ, nullptr, r); }, "name null"},
        {[&] { return aotGetPropertyLate(env, &templ, core->newStringLatin1("late", 4), r); }, "name late"},
        {[&] { return aotGetPropertyLateFixed(env, name("fixed"), r); }, "name fixed"},
        {[&] { return Atom(aotGetIndexedObjectPropertyFixed(env, 3, p) ? 1 : 0); }, "uint 3"},
    };
    for (const Case& c : cases) {
        // Two neighbouring cases expect the same text, uint 2. Without the clear, a read that
        // never reached the probe would pass on the entry of the case before it.
        probeRecord.log.clear();
        c.read();
        EXPECT_EQ(probeRecord.log, c.log);
    }
}

TEST_F(LateBoundAccessTest, ArrayReadsByIndexByNameAndByNumber)
{
    ArrayObject* a = array();
    const Atom values[] = {integerToAtom(10), integerToAtom(11), integerToAtom(12)};
    a->push(values, 3);
    // Stored under the text -1, so the read by index -1 can find it only by turning the index into
    // that name.
    const Multiname minusOne = publicName("-1");
    toplevel->setProperty(a->toAtom(), &minusOne, key("negative"), a->vtable);

    EXPECT_EQ(aotGetIndexedProperty(env, &templ, -1, a->toAtom()), key("negative"));
    EXPECT_EQ(aotGetIndexedProperty(env, &templ, 1, a->toAtom()), integerToAtom(11));
    EXPECT_EQ(aotGetIndexedPropertyUintOnObject(env, &templ, 2, a), integerToAtom(12));
    EXPECT_EQ(aotGetIndexedPropertyNumberOnObject(env, &templ, 2.0, a), integerToAtom(12));
    EXPECT_EQ(aotGetPropertyByAtomKey(env, &templ, boxedDouble(2.0), a->toAtom()), integerToAtom(12));
    // The key is not cut down to index 2, which would have answered 12; no property is named 2.5
    // yet.
    EXPECT_EQ(aotGetPropertyByAtomKey(env, &templ, core->doubleToAtom(2.5), a->toAtom()), kUndefinedAtom);

    // The array holds indices 0 to 2, so writing index 4 makes the length 5 and leaves index 3
    // without a value.
    aotSetIndexedPropertyUint(env, &templ, 4, a->toAtom(), integerToAtom(14));
    EXPECT_EQ(a->getLength(), 5u);
    // Past the dense part: the table entry, then the gap before it.
    EXPECT_EQ(aotGetIndexedPropertyUintOnObject(env, &templ, 4, a), integerToAtom(14));
    EXPECT_EQ(aotGetIndexedPropertyUintOnObject(env, &templ, 3, a), kUndefinedAtom);
    aotSetIndexedPropertyNumberFixed(env, 2.5, a->toAtom(), key("half"));
    EXPECT_EQ(aotGetPropertyByAtomKey(env, &templ, core->doubleToAtom(2.5), a->toAtom()), key("half"));
    // The write to 2.5 made an ordinary property, so the length is still 4 + 1.
    EXPECT_EQ(a->getLength(), 5u);
}

// A run-time name of 4294967295 (a double, or its text) stores an ordinary
// property of an Array: the length stays, and a push appends after the
// elements instead of writing over element 0.
TEST_F(LateBoundAccessTest, TheRuntimeName4294967295IsNoArrayIndex)
{
    ArrayObject* a = array();
    const Atom values[] = {integerToAtom(10), integerToAtom(11)};
    a->push(values, 2);
    // This is the largest 32-bit unsigned value. As an index it would need a length of 4294967296,
    // which wraps to 0 in 32 bits, so the indices end one below it.
    const Atom top = core->doubleToAtom(4294967295.0);
    aotSetPropertyByAtomKey(env, &templ, top, a->toAtom(), key("top"));
    EXPECT_EQ(a->getLength(), 2u);
    aotSetPropertyByAtomKey(env, &templ, key("4294967295"), a->toAtom(), key("text"));
    EXPECT_EQ(a->getLength(), 2u);
    // The number and its text name one property: the second write replaced top, and the numeric
    // key reads the new value.
    EXPECT_EQ(aotGetPropertyByAtomKey(env, &templ, top, a->toAtom()), key("text"));
    const Atom pushed = integerToAtom(12);
    // The push returns the new length: two elements were there, so 12 goes to index 2.
    EXPECT_EQ(a->push(&pushed, 1), 3u);
    EXPECT_EQ(a->getUintProperty(0), integerToAtom(10));
    EXPECT_EQ(a->getUintProperty(2), integerToAtom(12));
    // The last index proper sets the length to 4294967295.
    aotSetPropertyByAtomKey(env, &templ, core->doubleToAtom(4294967294.0), a->toAtom(), key("last"));
    EXPECT_EQ(a->getLength(), 4294967295u);
    EXPECT_EQ(a->getUintProperty(0), integerToAtom(10));
}

TEST_F(LateBoundAccessTest, NullReceiversRaiseEvenWithoutTheCheck)
{
    struct Case {
        std::function<void()> access;
        int32_t id;
    };
    // The entry points that take an object can receive only null and raise 1009, while an Atom can
    // also be undefined, which gives 1010. The index -5 goes by name and is still checked. The
    // last two cases part the two operands: a null receiver with a good namespace gives 1009, a
    // good receiver with a null namespace 1080.
    const Case cases[] = {
        {[&] { aotGetIndexedPropertyUintOnObjectNoCheck(env, &templ, 0, nullptr); }, 1009},
        {[&] { aotGetIndexedPropertyUintOnObject(env, &templ, 0, nullptr); }, 1009},
        {[&] { aotGetIndexedPropertyNumberOnObject(env, &templ, 0, nullptr); }, 1009},
        {[&] { aotGetIndexedProperty(env, &templ, 0, kUndefinedAtom); }, 1010},
        {[&] { aotGetIndexedProperty(env, &templ, -5, kNullObjectAtom); }, 1009},
        {[&] { aotGetPropertyLate(env, &templ, name("x"), kUndefinedAtom); }, 1010},
        {[&] { aotSetPropertyLate(env, &templ, nullptr, kNullObjectAtom, kUndefinedAtom); }, 1009},
        {[&] { aotGetPropertyLateOnObjectChecked(env, &templ, name("x"), nullptr); }, 1009},
        {[&] { aotSetPropertyLateOnObjectFixed(env, name("x"), nullptr, nullptr); }, 1009},
        {[&] { aotGetPropertyWithNamespaceFixed(env, core->publicNamespace, nullptr); }, 1009},
        {[&] { aotGetPropertyWithNamespace(env, &templ, nullptr, newObject()); }, 1080},
    };
    for (const Case& c : cases) {
        auto raised = catchError(c.access);
        // Stops the test here when nothing was raised, as the lines below read the error.
        ASSERT_TRUE(raised) << c.id;
        EXPECT_EQ(raised->className, "TypeError");
        EXPECT_EQ(raised->id, c.id);
    }
}

TEST_F(LateBoundAccessTest, VectorIndexPastTheLengthRaisesRangeError)
{
    ClassClosure* vectorInt = newClass(builtinPool, 14);
    // The class is picked by its position in the builtin pool, so this confirms that it is the int
    // vector before the test relies on it.
    ASSERT_EQ(vectorInt->ivtable()->traits->builtinCode(), kBuiltinVectorInt);
    // The traits say vector while the operations are still the probe's, so both the bounds check
    // and the access that follows it can be observed.
    AccessProbe* v = probe(vectorInt->ivtable());
    // A length of 3 makes 2 the last valid index and 3 the first one out of range.
    probeRecord.length = 3;
    EXPECT_EQ(aotGetVectorElement(env, &templ, 2, v), integerToAtom(1));
    EXPECT_EQ(probeRecord.log, "uint 2");
    auto raised = catchError([&] { aotGetVectorElement(env, &templ, 3, v); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->className, "RangeError");
    EXPECT_EQ(raised->id, 1125);
    EXPECT_NE(raised->message.find("The index 3 is out of range 3."), std::string::npos) << raised->message;
    // Above the int range: the message has to print the index as unsigned, since the same bits
    // read as an int are -294967296.
    raised = catchError([&] { aotGetVectorElementUint(env, &templ, 4000000000u, v); });
    ASSERT_TRUE(raised);
    EXPECT_NE(raised->message.find("The index 4000000000 is out of range 3."), std::string::npos);

    // Any other receiver reads as an indexed property.
    AccessProbe* plain = probe();
    // A plain object has no bounds, so a negative index is no error here and turns into a name.
    aotGetVectorElement(env, &templ, -2, plain);
    EXPECT_EQ(probeRecord.log, "name -2");
}

// The write counterpart of the path test: each write is followed by a look at the operation the
// probe recorded.
TEST_F(LateBoundAccessTest, WritesGoByNameOrIndex)
{
    AccessProbe* p = probe();
    const Atom r = p->toAtom();
    aotSetPropertyLate(env, &templ, name("a"), r, integerToAtom(5));
    EXPECT_EQ(probeRecord.log, "set name a");
    EXPECT_EQ(probeRecord.stored, integerToAtom(5));
    aotSetPropertyByAtomKey(env, &templ, integerToAtom(9), r, kTrueAtom);
    EXPECT_EQ(probeRecord.log, "set uint 9");
    // A negative integer key cannot be an index, so it is written under its text, unlike the 9
    // before it.
    aotSetPropertyByAtomKey(env, &templ, integerToAtom(-9), r, kTrueAtom);
    EXPECT_EQ(probeRecord.log, "set name -9");
    // One past 2147483647, the same limit as for reads.
    aotSetIndexedPropertyUint(env, &templ, 2147483648u, r, kFalseAtom);
    EXPECT_EQ(probeRecord.log, "set name 2147483648");
    aotSetIndexedObjectPropertyFixed(env, 1, p, nullptr);
    EXPECT_EQ(probeRecord.log, "set uint 1");
    // The null object pointer arrives as the null object Atom, not as undefined.
    EXPECT_EQ(probeRecord.stored, kNullObjectAtom);
    // The null string is the name here and v is the value; the name is written as the text null,
    // as it is for reads.
    aotSetPropertyLateFixed(env, nullptr, r, name("v"));
    EXPECT_EQ(probeRecord.log, "set name null");
    EXPECT_EQ(probeRecord.stored, key("v"));
}

TEST_F(LateBoundAccessTest, DynamicPropertiesByMultiname)
{
    ScriptObject* o = newObject();
    const Multiname x = publicName("x");
    // The three setters take the value as an Atom, a string and an object; each is read back from
    // the same property x.
    aotSetPropertyOfAtomToAtom(toplevel, &x, o->toAtom(), integerToAtom(-3));
    EXPECT_EQ(aotGetPropertyOfAtom(toplevel, &x, o->toAtom()), integerToAtom(-3));
    EXPECT_EQ(aotGetPropertyAsInt(toplevel, &x, o->toAtom()), -3);
    // The text is 2 to the power 32, plus 1. Conversion to int keeps the low 32 bits, so the read
    // below gives 1.
    aotSetPropertyOfAtom(toplevel, &x, o->toAtom(), name("4294967297"));
    EXPECT_EQ(aotGetPropertyAsInt(toplevel, &x, o->toAtom()), 1);
    aotSetPropertyOfAtomToObject(toplevel, &x, o->toAtom(), o);
    EXPECT_EQ(aotGetPropertyOfAtom(toplevel, &x, o->toAtom()), o->toAtom());
    auto raised = catchError([&] { aotGetPropertyOfAtom(toplevel, &x, kUndefinedAtom); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->id, 1010);
}

TEST_F(LateBoundAccessTest, ConstantsAreWrittenOnlyByTheirClassInitialiser)
{
    abctest::AbcBuilder b;
    abctest::ClassSpec c;
    c.name = b.qname("", "C");
    c.superName = b.qname("", "Object");
    c.iinit = b.method({});
    c.cinit = b.method({});
    c.classTraits = {abctest::Trait::constant(b.qname("", "K"), 1, 0)};
    const uint32_t classIndex = b.addClass(c);
    const uint32_t init = b.method({});
    b.script({init, {abctest::Trait::classTrait(c.name, 0, classIndex)}});
    PoolObject* pool = loadContent(b.bytes());
    ClassClosure* cls = newClass(pool, classIndex);
    // Resolved before the environment of the class initialiser is taken from the vtable and used
    // as the caller.
    cls->vtable->resolveSignatures(env->scope()->cloneWithNewVTable(cls->vtable, env->abcEnv()));
    MethodEnv* cinit = cls->vtable->initEnvironment;
    ASSERT_NE(cinit, nullptr);

    const Multiname k = publicName("K");
    // The first argument stands for the method doing the write. This one is the initialiser of the
    // class that declares K, so the constant accepts the value.
    auto raised = catchError([&] { setPropertyChecked(cinit, &k, cls, integerToAtom(8)); });
    EXPECT_FALSE(raised);
    EXPECT_EQ(toplevel->getProperty(cls->toAtom(), &k, cls->vtable), integerToAtom(8));

    // The same write on behalf of the fixture's method f, which does not belong to the class, is
    // refused.
    raised = catchError([&] { setPropertyChecked(env, &k, cls, integerToAtom(9)); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->className, "ReferenceError");
    EXPECT_EQ(raised->id, 1074);
    // The initialiser may write K, but it still needs a receiver: null gives 1009 and not 1074.
    raised = catchError([&] { setPropertyChecked(cinit, &k, nullptr, integerToAtom(9)); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->id, 1009);
}

}  // namespace
}  // namespace tolvane
