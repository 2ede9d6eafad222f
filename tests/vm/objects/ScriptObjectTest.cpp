// Script objects: creation through the three hooks, typed slots, and the
// diagnostic operations.
#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/core/Toplevel.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/RCPtr.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/QCache.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScopeChain.h"
#include "vm/objects/ScopeTypeChain.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/values/strings/StringBuffer.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

namespace tolvane {
namespace {

using abctest::Trait;

// The class object of a class with native instances: it makes them itself
// and notes the instance VTable it was asked for.
VTable* s_nativeRequest = nullptr;

// Stands in for a builtin class whose instances need native creation. It still makes an ordinary
// ScriptObject, so the only trace of its having been asked is s_nativeRequest, which the tests
// compare with null or with a derived class's instance VTable.
class NativeBaseClass final : public ClassClosure {
public:
    explicit NativeBaseClass(VTable* cvtable) : ClassClosure(cvtable) {}

    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        // The request is noted before the object is made, and nothing here clears it. A test may
        // read null as "the native class was not asked" only because the NativeBaseTest fixture
        // resets it at the end of its SetUp.
        s_nativeRequest = ivtable;
        return ScriptObject::create(ivtable, prototype);
    }
};

// Each test gets its own content pool holding the declarations of all the classes below, but no
// class object. Tests make the class objects themselves with newClass, so they can look at a class
// before its first instance exists.
class ScriptObjectTest : public ToplevelTest {
protected:
    void SetUp() override
    {
        ToplevelTest::SetUp();
        // The classes are only described in this block. Their Traits can be reached through the
        // pool once loadContent has taken the block's bytes, so every addClass call has to come
        // before that, and the returned indices are what tests use afterwards.
        ContentBlock block;
        const uint32_t number = block.qname("Number");
        const uint32_t intType = block.qname("int");
        dynamicIndex = block.addClass("Dyn", "Object", true);
        // One slot for each way a value can be stored: int, uint, Number, Boolean, the pointer
        // types String, Namespace and Dyn, and two slots that hold whole atoms. Type 0 on "a"
        // means that the slot has no declared type, unlike "o", which is declared as Object.
        sealedIndex = block.addClass("Sealed", "Object", false,
                                     {Trait::slot(block.qname("i"), 1, intType),
                                      Trait::slot(block.qname("u"), 2, block.qname("uint")),
                                      Trait::slot(block.qname("d"), 3, number),
                                      Trait::slot(block.qname("b"), 4, block.qname("Boolean")),
                                      Trait::slot(block.qname("s"), 5, block.qname("String")),
                                      Trait::slot(block.qname("n"), 6, block.qname("Namespace")),
                                      Trait::slot(block.qname("o"), 7, block.qname("Object")),
                                      Trait::slot(block.qname("a"), 8, 0),
                                      Trait::slot(block.qname("c"), 9, block.qname("Dyn"))});
        baseIndex = block.addClass("NativeBase");
        derivedIndex = block.addClass("Derived", "NativeBase");
        anonymousIndex = block.addClass("Anonymous");
        // Two levels of slots: a class over a base class.
        level1Index = block.addClass("Level1", "Object", false,
                                     {Trait::slot(block.qname("x"), 1, block.qname("int")),
                                      Trait::slot(block.qname("s"), 2, block.qname("String"))});
        // Slot id 0 leaves the position to the layout, which has to place these four behind the
        // ids 1 and 2 taken by Level1. Tests therefore look the index up by name through slotOf
        // and don't assume a number.
        level2Index = block.addClass("Level2", "Level1", false,
                                     {Trait::slot(block.qname("y"), 0, block.qname("Number")),
                                      Trait::slot(block.qname("t"), 0, 0),
                                      Trait::slot(block.qname("f"), 0, block.qname("Boolean")),
                                      Trait::slot(block.qname("u"), 0, block.qname("uint"))});
        pool = loadContent(block.bytes());
    }

    // The slot index of a public name of an object's Traits.
    uint32_t slotOf(ScriptObject* object, std::string_view slotName)
    {
        // The name is resolved through the Traits' bindings, so calling this builds them if they
        // aren't there. A test that needs the bindings gone has to collect its indices first.
        const Multiname m = publicName(slotName);
        const uint32_t binding = toplevel->getBinding(object->traits(), &m);
        // A non-fatal check, because the fatal kind needs a function that returns nothing. After a
        // failure the index is still returned, and what the caller does with it means nothing.
        EXPECT_EQ(bindingKind(binding), kBindVar) << slotName;
        return bindingIndex(binding);
    }
    static std::string hex(Atom atom)
    {
        // Two hexadecimal digits for each byte and one terminator, so 17 characters for an 8-byte
        // Atom. The format writes no 0x prefix and no leading zeros.
        char text[2 * sizeof(Atom) + 1];
        std::snprintf(text, sizeof text, "%" PRIxPTR, atom);
        return text;
    }
    std::string diagnostic(ScriptObject* object)
    {
        StringBuffer out(core);
        object->printDiagnostic(out);
        // The text is copied into the returned std::string before the buffer goes out of scope.
        return out.c_str();
    }

    // Set by SetUp, and the indices below are positions in this pool only. Tests that load another
    // block of their own must use that pool with the indices from that block.
    PoolObject* pool = nullptr;
    uint32_t dynamicIndex = 0;
    uint32_t sealedIndex = 0;
    uint32_t baseIndex = 0;
    uint32_t derivedIndex = 0;
    uint32_t anonymousIndex = 0;
    uint32_t level1Index = 0;
    uint32_t level2Index = 0;
};

// ---- Creation

TEST_F(ScriptObjectTest, FirstInstanceTakesObjectsPrototypeAndLaterOnesThePlainHook)
{
    ClassClosure* cls = newClass(pool, dynamicIndex);
    // Cleared before any instance exists, while the instance VTable still has its default hook, as
    // the assertion below confirms. The first creation then has to find a prototype elsewhere.
    cls->prototype = nullptr;
    VTable* ivtable = cls->ivtable();
    ASSERT_EQ(ivtable->createInstanceHook, &defaultCreateInstanceHook);

    // This creation runs the default hook, which does the one-time work: it finds no prototype on
    // the class, takes Object's, stores it in the class and swaps the VTable's hook for the plain
    // one.
    ScriptObject* first = newInstance(cls);
    ScriptObject* objectPrototype = objectClass->prototypePtr();
    EXPECT_EQ(first->getDelegate(), objectPrototype);
    EXPECT_EQ(cls->prototypePtr(), objectPrototype) << "the class keeps the prototype it was given";
    EXPECT_EQ(first->vtable, ivtable);
    EXPECT_EQ(ivtable->createInstanceHook, &plainCreateInstanceHook);

    // The second creation goes through the plain hook and must end with the same delegate, which
    // now comes from the prototype that the first creation left in the class.
    ScriptObject* second = newInstance(cls);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->getDelegate(), objectPrototype);
    EXPECT_EQ(ivtable->createInstanceHook, &plainCreateInstanceHook);
}

TEST_F(ScriptObjectTest, NullPrototypeProbesAgain)
{
    ClassClosure* cls = newClass(pool, dynamicIndex);
    // A class from newClass starts with a prototype of its own. The first creation must use that
    // one and not Object's, and still switch to the plain hook.
    ScriptObject* own = cls->prototypePtr();
    EXPECT_EQ(newInstance(cls)->getDelegate(), own);
    ASSERT_EQ(cls->ivtable()->createInstanceHook, &plainCreateInstanceHook);

    // Taking the prototype away must also put the default hook back. The plain hook was installed
    // on the strength of a prototype that is now gone, and only the default hook looks for a
    // replacement.
    cls->setPrototype(nullptr);
    EXPECT_EQ(cls->ivtable()->createInstanceHook, &defaultCreateInstanceHook);
    ScriptObject* next = newInstance(cls);
    EXPECT_EQ(next->getDelegate(), objectClass->prototypePtr());
    EXPECT_EQ(cls->prototypePtr(), objectClass->prototypePtr());
    EXPECT_EQ(cls->ivtable()->createInstanceHook, &plainCreateInstanceHook);
}

// Builds a class over a native one by hand. newClass makes the derived class, but the base has to
// be a NativeBaseClass object, so its VTables and its allocation are set up here step by step.
class NativeBaseTest : public ScriptObjectTest {
protected:
    void SetUp() override
    {
        ScriptObjectTest::SetUp();
        Traits* baseTraits = pool->classAt(baseIndex);
        // Both Traits of the class, its own and those of its instances, go through this step
        // before a VTable is built on either of them.
        baseTraits->checkOverridesInHierarchy(toplevel);
        baseTraits->itraits()->checkOverridesInHierarchy(toplevel);
        // Two separate chains: the instance VTable extends that of Object, while the VTable of the
        // class object itself extends the one shared by classes. Mixing them up would give
        // instances the methods of a class.
        VTable* baseIVTable = core->newVTable(baseTraits->itraits(), toplevel->objectVTable(), toplevel);
        VTable* baseCVTable = core->newVTable(baseTraits, toplevel->classVTable(), toplevel);
        // NativeBaseClass is constructed from the class VTable alone, so the link to the instance
        // VTable has to be in place before the object is made.
        baseCVTable->instanceVTable = baseIVTable;
        // The C++ size of NativeBaseClass covers only the native part of the object. The rest that
        // the Traits lay out, the difference between the two sizes, is requested as extra bytes
        // and comes zeroed.
        const size_t extra = baseTraits->instanceSize() - baseTraits->nativeSize();
        base = new (gc, extra, Krgc::GC::kZero) NativeBaseClass(baseCVTable);
        toplevel->setBuiltinClass(0, base);  // kept by a counted reference
        derived = newClass(pool, derivedIndex, base);
        // The variable is global and outlives a test, so it is cleared last, after all class
        // creation in this method.
        s_nativeRequest = nullptr;
    }

    // Gives the derived class's initialiser environment a scope chain whose
    // innermost value is enclosing.
    void encloseDerivedIn(Atom enclosing) { encloseIn(derived->vtable, derived->traits(), enclosing); }
    // Gives vtable an initialiser environment (of traits' initialiser)
    // whose scope chain's innermost value is enclosing.
    void encloseIn(VTable* vtable, Traits* traits, Atom enclosing)
    {
        // The static type of the scope entry is the base class in every case, whatever value the
        // caller passes. Tests can so put a number, null or an unrelated object where the declared
        // type promises a class.
        ScopeTypeChain::NewEntry entry{pool->classAt(baseIndex), false};
        ScopeTypeChain* types = ScopeTypeChain::create(gc, traits, nullptr, &entry, 1, nullptr, nullptr);
        ScopeChain* scope = ScopeChain::create(gc, vtable, abcEnv, types, nullptr, core->publicNamespace);
        // The chain has exactly one entry, number 0, which makes it the innermost as well.
        scope->setScope(0, enclosing);
        // Creation finds the enclosing scope through this environment. Calling the method again
        // replaces the environment, which lets a test try several enclosing values on one class.
        vtable->initEnvironment = MethodEnv::create(gc, traits->init(), scope);
    }

    // Both are set by SetUp. The derived class has no initialiser environment yet, so a test that
    // wants an enclosing scope calls encloseDerivedIn before it makes an instance.
    NativeBaseClass* base = nullptr;
    ClassClosure* derived = nullptr;
};

TEST_F(NativeBaseTest, ClassWithANativeBaseIsCreatedByTheNearestNativeClass)
{
    // With the base class itself as the enclosing value, the walk from the derived class reaches a
    // class that makes its own instances at the first step.
    encloseDerivedIn(base->toAtom());
    ScriptObject* object = newInstance(derived);
    EXPECT_EQ(s_nativeRequest, derived->ivtable()) << "the base makes the object with the derived instance VTable";
    EXPECT_EQ(object->vtable, derived->ivtable());
    EXPECT_EQ(object->getDelegate(), derived->prototypePtr());
    EXPECT_EQ(derived->ivtable()->createInstanceHook, &classCreateInstanceHook)
        << "a native creation is no plain one";
}

TEST_F(NativeBaseTest, NonObjectEnclosingScopeRaisesVerifyError1107)
{
    // Three values that hold no object: a number, null and undefined. Each round reuses the same
    // derived class, so the later rounds also show that a failed creation leaves the class in a
    // state where the check runs again.
    for (Atom enclosing : {integerToAtom(3), kNullObjectAtom, kUndefinedAtom}) {
        encloseDerivedIn(enclosing);
        auto error = catchError([&] { newInstance(derived); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->className, "VerifyError");
        EXPECT_EQ(error->id, 1107);
        EXPECT_EQ(error->message, "Error #1107: The ABC data is corrupt, attempt to read out of bounds.");
        // The error has to come before the base is asked for an object. A request noted here would
        // mean that an instance was made from a scope that had already been rejected.
        EXPECT_EQ(s_nativeRequest, nullptr);
    }
}

TEST_F(NativeBaseTest, AnEnclosingObjectThatIsNoBaseClassEndsTheWalkWithAPlainObject)
{
    // A global object whose own scope chain ends with itself, as a script's
    // does once its global is made.
    Traits* scriptTraits = pool->classAt(anonymousIndex)->itraits();
    // The instance Traits of the Anonymous class serve as the type of the global, since any sealed
    // class over Object will do for it.
    scriptTraits->checkOverridesInHierarchy(toplevel);
    VTable* globalVTable = core->newVTable(scriptTraits, toplevel->objectVTable(), toplevel);
    ScriptObject* global = ScriptObject::create(globalVTable, nullptr);
    // The global's own environment names the global as its innermost scope. A walk that goes from
    // the derived class to the global and then asks for the next scope gets the global again,
    // without end.
    encloseIn(globalVTable, scriptTraits, global->toAtom());

    // Creation used to follow these scopes for ever; it runs in a child with
    // an alarm so that a walk that does not end fails instead of hanging.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The second value makes the loop shorter still: the derived class encloses itself. Both
    // rounds start with the default hook in the parent, because the creations happen only in the
    // child processes.
    for (ScriptObject* enclosing : {static_cast<ScriptObject*>(global), static_cast<ScriptObject*>(derived)}) {
        SCOPED_TRACE(enclosing == derived ? "the class itself" : "a global object");
        encloseDerivedIn(enclosing->toAtom());
        // The child reports through its exit code, 0 for a plain object made without the native
        // class and 1 otherwise. If the alarm fires, the process dies by a signal, which is no
        // exit with code 0, so that also counts as a failure.
        EXPECT_EXIT(
            {
                alarm(5);
                ScriptObject* object = newInstance(derived);
                const bool plain = object->vtable == derived->ivtable() && s_nativeRequest == nullptr
                                   && derived->ivtable()->createInstanceHook == &plainCreateInstanceHook;
                std::_Exit(plain ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}

TEST_F(NativeBaseTest, WithoutEnclosingScopeTheBaseCreatesAPlainObject)
{
    // No environment was set, so there is no scope to follow to the native base. Creation falls
    // back to a plain object with the derived VTable, and the plain hook stays installed for the
    // next ones.
    ScriptObject* object = newInstance(derived);
    EXPECT_EQ(s_nativeRequest, nullptr);
    EXPECT_EQ(object->vtable, derived->ivtable());
    EXPECT_EQ(derived->ivtable()->createInstanceHook, &plainCreateInstanceHook);
}

// ---- Slots

TEST_F(ScriptObjectTest, SlotValuesReadBackAsAtomsByStorageKind)
{
    ScriptObject* object = newInstance(newClass(pool, sealedIndex));
    // 2^28 is one more than the largest integer atom, 268435455, so it has to be boxed as a double
    // even when the slot holds it as an int.
    const Atom big = core->doubleToAtom(268435456.0);  // 2^28
    const Atom negativeZero = core->doubleToAtom(-0.0);
    // The field readsInteger says which kind of atom the read must give, which depends on the
    // value and not on the slot type. For example, -1 stored in the uint slot becomes 4294967295,
    // too large for an integer atom, so it reads as a double, while 3.0 in the Number slot reads
    // as an integer.
    struct Case {
        const char* slot;
        Atom stored;
        bool readsInteger;
        double value;
    } cases[] = {
        {"i", big, false, 268435456.0},
        {"i", integerToAtom(kMinIntegerAtom), true, -268435456.0},
        {"i", core->doubleToAtom(4294967297.0), true, 1.0},  // ToInt32 wraps
        {"u", big, false, 268435456.0},
        {"u", integerToAtom(-1), false, 4294967295.0},
        {"u", integerToAtom(kMaxIntegerAtom), true, 268435455.0},
        {"d", negativeZero, false, -0.0},
        {"d", core->doubleToAtom(3.0), true, 3.0},
        {"d", core->doubleToAtom(0.5), false, 0.5},
        {"d", core->doubleToAtom(268435456.0), false, 268435456.0},
        {"d", core->doubleToAtom(268435455.0), true, 268435455.0},
        {"d", core->doubleToAtom(-268435456.0), true, -268435456.0},
        {"d", core->doubleToAtom(-268435457.0), false, -268435457.0},
        {"d", core->doubleToAtom(0.0), true, 0.0},
        {"d", core->doubleToAtom(-1.0), true, -1.0},
        {"d", core->doubleToAtom(-0.5), false, -0.5},
        {"d", core->doubleToAtom(2147483648.0), false, 2147483648.0},
        {"d", core->doubleToAtom(-2147483649.0), false, -2147483649.0},
        {"d", core->doubleToAtom(1e300), false, 1e300},
        {"d", core->doubleToAtom(-HUGE_VAL), false, -HUGE_VAL},
    };
    for (const Case& c : cases) {
        const uint32_t slot = slotOf(object, c.slot);
        object->storeSlotFromAtom(slot, c.stored);
        const Atom read = object->getSlotAtom(slot);
        EXPECT_EQ(isIntegerAtom(read), c.readsInteger) << c.slot << " " << c.value;
        const double value = core->atomToNumber(read);
        EXPECT_EQ(value, c.value) << c.slot;
        // Equality can't tell -0.0 from 0.0, so the sign is compared as well. It would be lost if
        // a Number slot returned negative zero as an integer atom.
        EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << c.slot;
    }
}

TEST_F(ScriptObjectTest, NaNAndInfinityInANumberSlotReadAsDoubles)
{
    ScriptObject* object = newInstance(newClass(pool, sealedIndex));
    const uint32_t slot = slotOf(object, "d");
    // NaN needs a test of its own because it is unequal to itself, so the comparison in the table
    // above would fail even for a correct read.
    for (const double value : {std::nan(""), HUGE_VAL}) {
        object->storeSlotFromAtom(slot, core->doubleToAtom(value));
        const Atom read = object->getSlotAtom(slot);
        ASSERT_EQ(atomKind(read), kDoubleType) << value;
        const double back = core->atomToNumber(read);
        EXPECT_TRUE(std::isnan(value) ? std::isnan(back) : back == value) << value;
    }
}

// The slots of an instance are read from its Traits' own table of storage
// words: after the bindings (held only weakly) were collected, every slot of
// a class and of its base still reads its value, without building the
// bindings again; the bindings built afterwards lay the slots out as the
// table has them.
TEST_F(ScriptObjectTest, SlotReadsAnswerAfterTheBindingsWereCollectedWithoutRebuildingThem)
{
    ClassClosure* level1 = newClass(pool, level1Index);
    ClassClosure* level2 = newClass(pool, level2Index, level1);

    // Counted, so that the reap of the collection leaves them.
    struct Kept {
        Krgc::RCPtr<ScriptObject*> object;
        Krgc::RCPtr<String*> text;
        Krgc::RCPtr<ScriptObject*> other;
    } held{newInstance(level2), core->newStringFromUtf8CString("kept text"), newObject()};
    // The three references live on the stack inside held, so the memory of the struct is
    // registered as a root for the length of the test. Without that the collection below could
    // take the instance and its values.
    Krgc::GCRoot root(gc, &held, sizeof held);
    // A number is compared by value: its box is no root of the collection.
    struct Case {
        const char* slot;
        Atom stored;
        // The last three fields are filled in by the first loop, while the bindings still exist
        // and the number boxes can still be read.
        uint32_t index = 0;
        bool number = false;
        double value = 0;
    } cases[] = {
        {"x", integerToAtom(-7)},
        {"s", held.text->toAtom()},
        {"y", core->doubleToAtom(2.5)},
        {"t", held.other->toAtom()},
        {"f", kTrueAtom},
        {"u", core->doubleToAtom(4000000000.0)},
    };
    for (Case& c : cases) {
        c.index = slotOf(held.object, c.slot);
        held.object->storeSlotFromAtom(c.index, c.stored);
        // The value is taken out of the atom now. After the collection, the box behind a double
        // such as 4000000000 may be gone, so later checks use c.value for numbers and compare
        // atoms only for the rest.
        c.number = isIntegerAtom(c.stored) || atomKind(c.stored) == kDoubleType;
        c.value = c.number ? core->atomToNumber(c.stored) : 0;
    }
    Traits* traits = held.object->traits();
    const uint32_t* table = traits->slotStorageTable();
    ASSERT_NE(table, nullptr) << "a resolved Traits with slots has its table";

    // The order matters: the core's cache holds the bindings strongly, so it has to be emptied
    // before the collection can free them. The assertion below stops the test if something else
    // kept them, since the reads would then prove nothing.
    core->bindingsCache->flush();
    gc->collect(false);
    ASSERT_EQ(traits->bindingsRef()->peek(), nullptr) << "only the core's cache held the bindings";

    for (const Case& c : cases) {
        // Read by index and not by name, because a lookup by name would build the bindings again
        // and hide a slot read that depends on them.
        const Atom read = held.object->getSlotAtom(c.index);
        if (c.number)
            EXPECT_EQ(core->atomToNumber(read), c.value) << c.slot;
        else
            EXPECT_EQ(read, c.stored) << c.slot;
    }
    EXPECT_EQ(traits->bindingsRef()->peek(), nullptr) << "a slot read builds no bindings";

    TraitsBindings* rebuilt = traits->getBindings();
    // Word 0 of the table is the number of slots, and word 1 + i is the storage of slot i. The
    // pointer was taken before the collection, so this also shows that the rebuilt bindings agree
    // with the table the reads relied on.
    ASSERT_EQ(rebuilt->slotCount(), table[0]);
    for (uint32_t i = 0; i < rebuilt->slotCount(); ++i)
        EXPECT_EQ(rebuilt->slot(i).storage, table[1 + i]) << "slot " << i;
    for (const Case& c : cases) {
        const Multiname m = publicName(c.slot);
        // This time the read goes by name through the rebuilt bindings and must give the same
        // values as the reads by index.
        const Atom read = toplevel->getProperty(held.object->toAtom(), &m, held.object->vtable);
        if (c.number)
            EXPECT_EQ(core->atomToNumber(read), c.value) << c.slot;
        else
            EXPECT_EQ(read, c.stored) << c.slot;
    }
}

TEST_F(ScriptObjectTest, BooleanSlotsStoreTheTruthOfTheValue)
{
    ScriptObject* object = newInstance(newClass(pool, sealedIndex));
    const uint32_t slot = slotOf(object, "b");
    const std::pair<Atom, Atom> cases[] = {
        {kUndefinedAtom, kFalseAtom},
        {kNullObjectAtom, kFalseAtom},
        {key(""), kFalseAtom},
        {key("x"), kTrueAtom},
        {integerToAtom(0), kFalseAtom},
        {integerToAtom(-5), kTrueAtom},
        {core->kNaN, kFalseAtom},
        {core->doubleToAtom(-0.0), kFalseAtom},
        {core->doubleToAtom(0.25), kTrueAtom},
        {object->toAtom(), kTrueAtom},
        {core->publicNamespace->toAtom(), kTrueAtom},
    };
    // One slot takes all the values in turn. The store converts instead of rejecting, so each case
    // ends with one of the two Boolean atoms: NaN and both zeros count as false, and an object or
    // a namespace counts as true.
    for (const auto& [value, expected] : cases) {
        object->storeSlotFromAtom(slot, value);
        EXPECT_EQ(object->getSlotAtom(slot), expected) << textOf(value);
    }
}

TEST_F(ScriptObjectTest, UndefinedBecomesNullOnlyInTypedAtomSlots)
{
    ScriptObject* object = newInstance(newClass(pool, sealedIndex));
    const uint32_t typed = slotOf(object, "o");
    const uint32_t untyped = slotOf(object, "a");
    // The same value goes into two slots that both hold whole atoms. Only the declared type
    // decides: Object has no undefined, so "o" turns it into null, while the untyped "a" keeps it.
    object->storeSlotFromAtom(typed, kUndefinedAtom);
    object->storeSlotFromAtom(untyped, kUndefinedAtom);
    EXPECT_EQ(object->getSlotAtom(typed), kNullObjectAtom);
    EXPECT_EQ(object->getSlotAtom(untyped), kUndefinedAtom);
    object->storeSlotFromAtom(typed, integerToAtom(4));
    EXPECT_EQ(object->getSlotAtom(typed), integerToAtom(4)) << "an Object slot takes any value";
}

TEST_F(ScriptObjectTest, PointerSlotsConvertOrRaiseTypeError1034AndKeepTheirValue)
{
    ScriptObject* object = newInstance(newClass(pool, sealedIndex));
    const uint32_t nsSlot = slotOf(object, "n");
    const uint32_t stringSlot = slotOf(object, "s");
    const uint32_t classSlot = slotOf(object, "c");
    Namespace* ns = core->publicNamespace;
    // The slot gets a valid value first, so that the failed store below has something to spoil.
    // The conversion must be finished before the old value is released or overwritten.
    object->storeSlotFromAtom(nsSlot, ns->toAtom());

    auto error = catchError([&] { object->storeSlotFromAtom(nsSlot, key("abc")); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->className, "TypeError");
    EXPECT_EQ(error->message, "Error #1034: Type Coercion failed: cannot convert \"abc\" to Namespace.");
    EXPECT_EQ(object->getSlotAtom(nsSlot), ns->toAtom());

    // A String slot converts where a Namespace slot raises: 12 becomes the text "12". Undefined
    // becomes null, read back as the null of strings and not as the null of objects that the class
    // slot gives further down.
    object->storeSlotFromAtom(stringSlot, integerToAtom(12));
    EXPECT_EQ(textOf(object->getSlotAtom(stringSlot)), "12");
    object->storeSlotFromAtom(stringSlot, kUndefinedAtom);
    EXPECT_EQ(object->getSlotAtom(stringSlot), kNullStringAtom);

    ScriptObject* dyn = newInstance(newClass(pool, dynamicIndex));
    object->storeSlotFromAtom(classSlot, dyn->toAtom());
    EXPECT_EQ(object->getSlotAtom(classSlot), dyn->toAtom());
    // A Dyn instance was accepted just before, so the refusal here is due to the type of the
    // object and not to the slot refusing objects altogether.
    error = catchError([&] { object->storeSlotFromAtom(classSlot, newObject()->toAtom()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1034);
    EXPECT_EQ(object->getSlotAtom(classSlot), dyn->toAtom()) << "a plain Object is no Dyn";
    object->storeSlotFromAtom(classSlot, kUndefinedAtom);
    EXPECT_EQ(object->getSlotAtom(classSlot), kNullObjectAtom);
}

TEST_F(ScriptObjectTest, CountedSlotsHoldExactCounts)
{
    ScriptObject* object = newInstance(newClass(pool, sealedIndex));
    // These raw pointers don't count as references, so the counts checked below come from the
    // slots alone.
    String* first = core->newStringFromUtf8CString("first value");
    String* second = core->newStringFromUtf8CString("second value");
    ScriptObject* held = newObject();
    const uint32_t s = slotOf(object, "s");
    const uint32_t a = slotOf(object, "a");
    const uint32_t o = slotOf(object, "o");

    object->storeSlotFromAtom(s, first->toAtom());
    EXPECT_EQ(first->refCount(), 1u);
    // Storing the value that is already there must neither add a reference nor drop the last one
    // on the way. The count goes from 1 to 1.
    object->storeSlotFromAtom(s, first->toAtom());
    EXPECT_EQ(first->refCount(), 1u) << "storing a value over itself";
    object->storeSlotFromAtom(s, second->toAtom());
    EXPECT_EQ(first->refCount(), 0u);
    EXPECT_EQ(second->refCount(), 1u);

    object->storeSlotFromAtom(a, held->toAtom());
    object->storeSlotFromAtom(o, held->toAtom());
    EXPECT_EQ(held->refCount(), 2u);
    // The object was counted once for each of its two slots. Overwriting one with a number, which
    // has no count, releases just that one reference.
    object->storeSlotFromAtom(a, integerToAtom(1));
    EXPECT_EQ(held->refCount(), 1u);

    // Teardown releases what the slots hold.
    object->~ScriptObject();
    // The destructor above only tears the object down, and the memory is given back here in a
    // second step. The strings and objects it held can still be examined afterwards, as a count of
    // 0 alone doesn't free an item at once.
    Krgc::GC::freeObject(object);
    EXPECT_EQ(second->refCount(), 0u);
    EXPECT_EQ(held->refCount(), 0u);
}

// Teardown clears exactly the instance: every byte after the two header words
// up to the instance size becomes zero, whatever the length of the run (short
// runs are cleared with a few overlapping stores), and nothing past the
// instance is written. Classes with 0 to 19 int slots, sealed and dynamic,
// with and without a String slot after them, over Object or over a base
// class with an int and a String slot of its own; dynamic ones with an empty
// table (torn down with the header's run) and with a property (whose table
// array is released). Every counted slot, own or inherited, is released; a
// class without one takes the run of stores, and the choice follows the
// heap-table flag set after the layout.
TEST_F(ScriptObjectTest, TeardownClearsTheWholeInstanceAndNothingPastItForEverySize)
{
    // With 0 to 19 ints and three yes-or-no choices there are 20 * 8 = 160 classes. Sealed ones
    // are torn down once and dynamic ones twice, which makes 80 + 160 = 240 objects.
    constexpr uint32_t kMostInts = 19;
    ContentBlock block;
    const uint32_t intType = block.qname("int");
    const uint32_t stringType = block.qname("String");
    const uint32_t holderIndex =
        block.addClass("Holder", "Object", false,
                       {Trait::slot(block.qname("bi"), 1, intType), Trait::slot(block.qname("bs"), 2, stringType)});
    struct Shape {
        uint32_t ints;
        bool dynamic;
        bool withString;
        bool inherits;
        uint32_t classIndex;
    };
    std::vector<Shape> shapes;
    for (uint32_t ints = 0; ints <= kMostInts; ++ints) {
        for (const bool dynamic : {false, true}) {
            for (const bool withString : {false, true}) {
                for (const bool inherits : {false, true}) {
                    // Over Holder the slot ids are left to the layout (0):
                    // its own slots take the first ones.
                    auto id = [&](uint32_t slot) { return inherits ? 0 : slot; };
                    std::vector<Trait> traits;
                    for (uint32_t i = 0; i < ints; ++i)
                        traits.push_back(Trait::slot(block.qname("i" + std::to_string(i)), id(i + 1), intType));
                    // The String follows the ints, so its position moves with their number: with 3
                    // ints it gets id 4, or 0 when the class inherits and the layout chooses.
                    if (withString)
                        traits.push_back(Trait::slot(block.qname("s"), id(ints + 1), stringType));
                    // Numbered by position in the list, from Shape0 to Shape159, which keeps the
                    // names unique within the block.
                    const std::string name = "Shape" + std::to_string(shapes.size());
                    shapes.push_back({ints, dynamic, withString, inherits,
                                      block.addClass(name, inherits ? "Holder" : "Object", dynamic, traits)});
                }
            }
        }
    }
    PoolObject* shapesPool = loadContent(block.bytes());
    ClassClosure* holder = newClass(shapesPool, holderIndex);
    String* held = core->newStringFromUtf8CString("held by the String slot");
    // The test's own reference keeps the count at 1 or more while objects come and go, so a
    // release too many shows as 0 and a missing one as 2 or 3.
    held->incrementRef();

    constexpr uint32_t kKeep = ObjectLayout::kPreservedHeaderSize;
    for (const Shape& shape : shapes) {
        ClassClosure* cls = newClass(shapesPool, shape.classIndex, shape.inherits ? holder : nullptr);
        // The second round is for dynamic classes only, because a sealed instance can't take the
        // extra property.
        for (const bool withProperty : {false, true}) {
            if (withProperty && !shape.dynamic)
                continue;
            SCOPED_TRACE(std::to_string(shape.ints) + " ints" + (shape.dynamic ? ", dynamic" : "")
                         + (shape.withString ? ", a String" : "") + (shape.inherits ? ", over Holder" : "")
                         + (withProperty ? ", a property" : ""));
            ScriptObject* object = newInstance(cls);
            const Traits* t = object->traits();
            // Inheriting is enough to need the walk, since Holder brings the String slot "bs" even
            // when the class itself declares none.
            const bool counted = shape.withString || shape.inherits;
            EXPECT_EQ(t->teardown() == Traits::kTeardownWalk, counted) << "only counted slots need the walk";
            auto* bytes = reinterpret_cast<uint8_t*>(object);
            const uint32_t size = t->instanceSize();
            // The allocator may hand out an item larger than the instance. The bytes between the
            // two sizes are the ones that teardown has no business with.
            const size_t itemSize = Krgc::GC::Size(object);
            ASSERT_LE(size, itemSize);
            // In an int slot -1 has every bit set, so no byte of it is zero and a single byte
            // missed by the clearing shows up in the scan below.
            for (uint32_t i = 0; i < shape.ints; ++i)
                object->storeSlotFromAtom(slotOf(object, "i" + std::to_string(i)), integerToAtom(-1));
            if (shape.withString)
                object->storeSlotFromAtom(slotOf(object, "s"), held->toAtom());
            if (shape.inherits) {
                object->storeSlotFromAtom(slotOf(object, "bi"), integerToAtom(-1));
                object->storeSlotFromAtom(slotOf(object, "bs"), held->toAtom());
            }
            if (withProperty)
                object->setAtomProperty(key("p"), integerToAtom(7));
            // The item's bytes past the instance hold a pattern that teardown
            // must leave alone.
            std::memset(bytes + size, 0xA5, itemSize - size);
            // The two flags count as 0 or 1. A shape with its own String over Holder gives 1 + 1 +
            // 1 = 3, and a shape with neither leaves the test's single reference.
            ASSERT_EQ(held->refCount(), 1u + shape.withString + shape.inherits);
            // The delegate's count falls by exactly the one the instance held,
            // whichever way the teardown went.
            ScriptObject* delegate = object->getDelegate();
            ASSERT_NE(delegate, nullptr);
            ASSERT_FALSE(delegate->isSticky());
            // Read just before the teardown, because other instances share this prototype and only
            // the change is known. The checks above rule out a sticky count, which would no longer
            // fall.
            const uint32_t delegateCount = delegate->refCount();
            ASSERT_GE(delegateCount, 1u);

            object->~ScriptObject();
            EXPECT_EQ(held->refCount(), 1u) << "every String slot's value is released";
            EXPECT_EQ(delegate->refCount(), delegateCount - 1) << "the delegate is released once";
            // Starting at size means "nothing found". The scan begins after the preserved header
            // and stops at the first byte that isn't zero, so a failure names its offset.
            uint32_t firstNonZero = size;
            for (uint32_t i = kKeep; i < size && firstNonZero == size; ++i) {
                if (bytes[i] != 0)
                    firstNonZero = i;
            }
            EXPECT_EQ(firstNonZero, size) << "a byte of the instance (size " << size << ") was left";
            // The same search over the rest of the item, now for the first byte that lost its
            // 0xA5. It finds stores that run past the end of the instance, which the scan for
            // zeros can't see.
            size_t firstChanged = itemSize;
            for (size_t i = size; i < itemSize && firstChanged == itemSize; ++i) {
                if (bytes[i] != 0xA5)
                    firstChanged = i;
            }
            EXPECT_EQ(firstChanged, itemSize) << "teardown wrote past the instance (size " << size << ")";
            // The allocator hands counted items out as their teardown left them.
            std::memset(bytes + size, 0, itemSize - size);
            Krgc::GC::freeObject(object);
        }
    }
    held->decrementRef();

    // Class creators set the heap-table flag on resolved Traits (a table of
    // its own behind a pointer): from then on the instances take the walk,
    // which destroys that table, and without the flag the run again.
    const auto plainDynamic = std::find_if(shapes.begin(), shapes.end(), [](const Shape& shape) {
        // The first match is the dynamic class without ints, Strings or a base, whose teardown so
        // far depends only on whether its table is empty.
        return shape.dynamic && !shape.withString && !shape.inherits;
    });
    ASSERT_NE(plainDynamic, shapes.end());
    Traits* traits = newClass(shapesPool, plainDynamic->classIndex)->ivtable()->traits;
    ASSERT_TRUE(traits->isResolved());
    EXPECT_EQ(traits->teardown(), Traits::kTeardownRunIfTableEmpty);
    // The flag changes after the Traits were resolved, so the teardown choice has to be worked out
    // again here. A choice fixed at layout time would leave the run in force and the table behind
    // the pointer undestroyed.
    traits->setFlag(Traits::kHeapTable);
    EXPECT_EQ(traits->teardown(), Traits::kTeardownWalk);
    traits->setFlag(Traits::kHeapTable, false);
    EXPECT_EQ(traits->teardown(), Traits::kTeardownRunIfTableEmpty);
}

// ScriptObject::create takes the allocator of the instance's size class,
// found on the first creation and kept by the Traits: every object, the first
// and the later ones, is an item of that allocator and of the instance's size;
// an instance beyond the small sizes keeps none and is a large object.
TEST_F(ScriptObjectTest, PlainCreationTakesTheKeptAllocatorOfTheInstancesSizeClass)
{
    ContentBlock block;
    const uint32_t intType = block.qname("int");
    std::vector<Trait> many;
    // 600 int slots, w0 to w599 with ids 1 to 600, make one very large instance.
    for (uint32_t i = 0; i < 600; ++i)
        many.push_back(Trait::slot(block.qname("w" + std::to_string(i)), i + 1, intType));
    const uint32_t largeIndex = block.addClass("Large", "Object", false, many);
    PoolObject* largePool = loadContent(block.bytes());

    struct Case {
        const char* name;
        ClassClosure* cls;
    };
    ClassClosure* level1 = newClass(pool, level1Index);
    const Case cases[] = {
        {"Object", toplevel->objectClass},
        {"dynamic", newClass(pool, dynamicIndex)},
        {"sealed with slots", newClass(pool, sealedIndex)},
        {"slots over a base's", newClass(pool, level2Index, level1)},
        {"beyond the small sizes", newClass(largePool, largeIndex)},
    };
    Krgc::GC* gc = core->gc;
    // The lookup goes by size and flags together, so these have to be the flags that creation
    // uses. With others the expected allocator would be a different one and the comparison would
    // fail.
    constexpr int kFlags = Krgc::GC::kZero | Krgc::GC::kFinalize | Krgc::GC::kRCObject | Krgc::GC::kContainsPointers;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VTable* ivtable = c.cls->ivtable();
        const Traits* t = ivtable->traits;
        // The C++ object plus what the Traits add behind the native part, the same sum that the
        // fixture for the native base uses for its class object.
        const size_t size = sizeof(ScriptObject) + t->instanceSize() - t->nativeSize();
        Krgc::GCAlloc* expected = gc->smallAllocatorFor(size, kFlags);
        // Null is a valid answer and means that the size is beyond the small items. The Traits
        // must then keep null as well, and the checks on the block header are skipped.
        EXPECT_EQ(expected == nullptr, size > Krgc::kLargestSmallItem);
        // The first round finds the allocator and stores it in the Traits, and the other two use
        // what was stored. Object may have been through this before the test began.
        for (int i = 0; i < 3; ++i) {
            ScriptObject* object = ScriptObject::create(ivtable, c.cls->prototypePtr());
            EXPECT_EQ(t->plainInstanceAllocator(), expected) << "kept after creation " << i;
            EXPECT_EQ(object->traits(), t);
            EXPECT_GE(Krgc::GC::Size(object), size);
            if (expected) {
                EXPECT_EQ(Krgc::GCBlockHeader::of(object)->alloc, expected) << "creation " << i;
                // An item is as large as its size class, which can be more than was asked for. The
                // exact comparison is therefore with the allocator, and the one with the size
                // above is only a lower bound.
                EXPECT_EQ(Krgc::GC::Size(object), expected->itemSize()) << "creation " << i;
            }
            EXPECT_TRUE(object->inZeroCountTable());
            EXPECT_EQ(object->getDelegate(), c.cls->prototypePtr());
        }
    }
}

// ---- Diagnostics

// Every new plain object is in the zero-count table at its own slot, uncounted,
// dispatching as a script object and counting its delegate, also those made
// when a block of the table is full and the entry takes the slow path.
TEST_F(ScriptObjectTest, NewObjectsAcrossFullTableBlocksAreEnteredAndCountTheirDelegate)
{
    Krgc::GC* gc = core->gc;
    ClassClosure* objectClass = toplevel->objectClass;
    ScriptObject* prototype = objectClass->prototypePtr();
    ASSERT_NE(prototype, nullptr);
    // Taken before the objects are made, because each of them adds one reference through its
    // delegate. The last check adds the number made to this and caps the sum where the count
    // sticks.
    const uint32_t prototypeCount = prototype->refCount();
    // Two blocks' worth of entries and three more, so that even an empty table fills two blocks
    // and starts a third, which takes the slow path along the way.
    const auto made = static_cast<uint32_t>(2 * Krgc::kZctSlotsPerBlock + 3);
    std::vector<ScriptObject*> objects;
    for (uint32_t i = 0; i < made; ++i)
        objects.push_back(objectClass->newScriptObjectInstance());
    // Failures are counted and checked once, so that a fault common to thousands of objects gives
    // one message and not one for each.
    uint32_t wrong = 0;
    for (ScriptObject* object : objects) {
        // The link has to hold in both directions: the object knows its index, and the table entry
        // at that index is this object and no other.
        const bool entered = object->inZeroCountTable() && gc->zct().at(object->zctIndex()) == object;
        if (!entered || object->refCount() != 0 || object->traits() != objectClass->ivtable()->traits
            || object->getDelegate() != prototype)
            ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
    // The count saturates (sticky) below the number made.
    EXPECT_EQ(prototype->refCount(), std::min<uint32_t>(prototypeCount + made, Krgc::RCObject::kCountSaturated - 1));
}

TEST_F(ScriptObjectTest, TypeTagStringNamesTheClass)
{
    ScriptObject* object = newInstance(newClass(pool, dynamicIndex));
    EXPECT_EQ(text(object->typeTagString()), "[object Dyn]");
    EXPECT_EQ(text(newObject()->typeTagString()), "[object Object]");

    ClassClosure* anonymous = newClass(pool, anonymousIndex);
    Traits* t = anonymous->ivtable()->traits;
    // Removes only the name and keeps the namespace. It's done on the shared Traits, so the
    // instance made next is nameless too.
    t->setNames(t->ns(), nullptr);
    ScriptObject* nameless = newInstance(anonymous);
    EXPECT_EQ(text(nameless->typeTagString()), "[object null]");
    // A missing name is written differently by the two operations: "null" in the type tag, but
    // "{}" in the diagnostic text.
    EXPECT_EQ(diagnostic(nameless), "{}@" + hex(nameless->toAtom()));
    // The low three bits of an atom hold its kind. The number after the @ sign is the whole atom
    // with those bits, not the bare address of the object.
    EXPECT_EQ(nameless->toAtom() & 7, kObjectType);
}

TEST_F(ScriptObjectTest, PrintDiagnosticShowsTheTypeAndTheAtom)
{
    ScriptObject* object = newInstance(newClass(pool, dynamicIndex));
    EXPECT_EQ(diagnostic(object), "Dyn@" + hex(object->toAtom()));
    // Formatting the atom through the core must give the same text as asking the object directly.
    EXPECT_EQ(textOf(core->formatAtom(object->toAtom())->toAtom()), "Dyn@" + hex(object->toAtom()));
}

TEST_F(ScriptObjectTest, BytesUsedCountsTheInstanceAndItsTable)
{
    ScriptObject* sealed = newInstance(newClass(pool, sealedIndex));
    // A sealed instance has no property table, so its own size is the whole answer.
    EXPECT_EQ(sealed->bytesUsed(), sealed->traits()->instanceSize());

    ScriptObject* dyn = newInstance(newClass(pool, dynamicIndex));
    const uint64_t size = dyn->traits()->instanceSize();
    // A table never used is set up (two pairs: 4 words) and counted at 4
    // bytes a word.
    EXPECT_EQ(dyn->bytesUsed(), size + 4 * 4);
    // Three pairs don't fit into the first table of two, so it has to grow. The expected size is
    // taken from the capacity after the growth and not from a fixed number.
    for (int i = 0; i < 3; ++i)
        dyn->setUintProperty(static_cast<uint32_t>(i), integerToAtom(i));
    EXPECT_EQ(dyn->bytesUsed(), size + 4 * uint64_t{dyn->dynamicTable()->capacity()});
    dyn->nextNameIndex(0);  // adds the two words of the position cache
    // The position cache isn't part of the capacity, so it is added by hand: two words of 4 bytes
    // each, 8 bytes more than before the call.
    EXPECT_EQ(dyn->bytesUsed(), size + 4 * (uint64_t{dyn->dynamicTable()->capacity()} + 2));
}

}  // namespace
}  // namespace tolvane
