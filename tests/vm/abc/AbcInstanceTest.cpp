// What the object model reads of a resolved class: the teardown of an
// instance through its Traits, the declarer of a binding found through
// protected namespaces, and the type a read through a binding yields.
#include "AbcTraitsFixture.h"

#include "vm/gc/GCRoot.h"
#include "vm/gc/RCObject.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/MethodSignature.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/ObjectLayout.h"
#include "vm/objects/ScopeTypeChain.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/values/tables/AtomHashtable.h"
#include "vm/values/tables/AtomWriteBarrier.h"

#include <cstring>
#include <string>
#include <vector>

namespace tolvane {
namespace {

using abctest::Trait;
namespace ClassFlag = abctest::ClassFlag;

// Checks what a class's resolved Traits tell the object model, using small blocks that are built,
// loaded and resolved in each test. The teardown tests fill raw memory by hand at the offsets the
// bindings give, call destroyInstance, then inspect reference counts and every byte. The others
// look up bindings to see which class declares a member and what type a read gives, or turn
// unbound methods into closures and read the flags and signature that result. Slots are addressed
// from zero in declaration order, whatever their offsets are.
TEST_F(AbcTraitsTest, DestroyingAnInstanceReleasesItsCountedSlotsAndItsTable)
{
    TestBlock b;
    TestClass spec{"Holder", "Object", 0};  // dynamic
    spec.instanceTraits = {Trait::slot(b.qname("", "text"), 0, b.qname("", "String")),
                           Trait::slot(b.qname("", "count"), 0, b.qname("", "int")),
                           Trait::slot(b.qname("", "any"), 0, 0),
                           Trait::slot(b.qname("", "ratio"), 0, b.qname("", "Number"))};
    const uint32_t index = addTestClass(b, spec);
    PoolObject* pool = mustLoad(withScript(b));
    Traits* t = instanceOf(pool, index);
    ASSERT_FALSE(resolveError(t));
    // A nonzero offset confirms that the class has a dynamic table; the test later builds the
    // table at that place, so going on with zero would overwrite the object's start.
    ASSERT_NE(t->dynamicTableOffset(), 0u);
    TraitsBindings* bindings = t->getBindings();

    String* held[3] = {latin1("in a String slot"), latin1("in an Atom slot"), latin1("in the table")};
    // Roots the local array for the whole test. The strings' counts fall to zero in the teardown
    // and are read afterwards, so something other than the object must keep them alive.
    Krgc::GCRoot keep(gc, held, sizeof held);
    // Plain memory of the instance's size, with no constructor run. It starts zeroed, so padding
    // that no store touches also passes the final byte check.
    auto* object = static_cast<uint8_t*>(gc->alloc(t->instanceSize(), Krgc::GC::kZero | Krgc::GC::kContainsPointers));
    // The two header words that teardown leaves alone.
    std::memset(object, 0xAB, ObjectLayout::kPreservedHeaderSize);
    // Offsets are asked of the bindings, since the layout need not follow declaration order. Slot
    // 0 is the String, 1 the int, 2 the untyped slot and 3 the Number.
    auto field = [&](uint32_t slot) { return object + bindings->slot(slot).offset(); };
    Krgc::GC::writeBarrierCountedInObject(gc, object, field(0), reinterpret_cast<uintptr_t>(held[0]));
    int32_t count = 42;
    std::memcpy(field(1), &count, sizeof count);
    // An untyped slot holds a tagged Atom and not a bare String pointer, so it needs the Atom
    // barrier; the typed slot above takes the counted-pointer one.
    writeBarrierAtom(gc, object, reinterpret_cast<Atom*>(field(2)), held[1]->toAtom());
    const double ratio = 0.25;
    std::memcpy(field(3), &ratio, sizeof ratio);
    auto* table = reinterpret_cast<AtomHashtable*>(object + t->dynamicTableOffset());
    // The table inside the object was never constructed, so it needs its storage before the first
    // add.
    table->initCapacity(gc, 2);
    table->add(integerToAtom(1), held[2]->toAtom());
    // One count each, from the String slot, the Atom slot and the table. This baseline makes the
    // later zero mean one release and not a count that was never taken.
    for (String* s : held)
        ASSERT_EQ(s->refCount(), 1u);

    t->destroyInstance(object);
    for (String* s : held)
        EXPECT_EQ(s->refCount(), 0u) << "released";
    // The AB pattern written earlier would show a teardown that clears from the very start of the
    // object.
    for (uint32_t i = 0; i < ObjectLayout::kPreservedHeaderSize; ++i)
        EXPECT_EQ(object[i], 0xAB) << i;
    // Covers the int and Number slots and the table as well as the counted slots; 42 and 0.25 were
    // chosen nonzero, so a skipped field shows up.
    for (uint32_t i = ObjectLayout::kPreservedHeaderSize; i < t->instanceSize(); ++i)
        ASSERT_EQ(object[i], 0) << "byte " << i << " is zeroed";
}

// Wide classes keep their counted-slot bits out of line (more than a word of them); the
// teardown finds the counted slots from the bits either way, between slots of other widths.
TEST_F(AbcTraitsTest, DestroyingAWideInstanceReleasesEveryCountedSlotAndZeroesTheRest)
{
    // A cycle of seven kinds in which three are counted: both String entries and the untyped
    // nullptr one. Seven slots give 3 counted slots, 30 give 13, 40 give 17 and 90 give 39. The
    // later loops use the same i % 7, so the table and those loops must change together.
    const char* const kinds[] = {"String", "int", "Number", nullptr, "Boolean", "String", "Number"};
    for (const uint32_t slots : {7u, 30u, 40u, 90u}) {
        TestBlock b;
        TestClass spec{"Wide", "Object", ClassFlag::Sealed};
        for (uint32_t i = 0; i < slots; ++i) {
            const char* kind = kinds[i % 7];
            const std::string name = "s" + std::to_string(i);
            spec.instanceTraits.push_back(
                Trait::slot(b.qname("", name.c_str()), 0, kind ? b.qname("", kind) : 0));
        }
        const uint32_t index = addTestClass(b, spec);
        PoolObject* pool = mustLoad(withScript(b));
        Traits* t = instanceOf(pool, index);
        ASSERT_FALSE(resolveError(t)) << slots;
        TraitsBindings* bindings = t->getBindings();
        ASSERT_EQ(bindings->slotCount(), slots);
        // The low bit of slotDestroyInfo tells the forms apart: set for 7 slots, where the bits
        // sit in the word itself, and clear for 90, where they are out of line. The form is
        // checked just for these two sizes; 30 and 40 are tested by the teardown result alone.
        if (slots == 7 || slots == 90) {
            EXPECT_EQ(slots == 90, (t->slotDestroyInfo() & 1) == 0) << slots << ": the bits' form";
        }

        std::vector<String*> held;
        for (uint32_t i = 0; i < slots; ++i)
            held.push_back(latin1(("value " + std::to_string(i)).c_str()));
        // Made after the vector is filled, because the root records the address of its storage and
        // a later push_back could move it.
        Krgc::GCRoot keep(gc, held.data(), held.size() * sizeof(String*));
        auto* object =
            static_cast<uint8_t*>(gc->alloc(t->instanceSize(), Krgc::GC::kZero | Krgc::GC::kContainsPointers));
        std::memset(object, 0xAB, ObjectLayout::kPreservedHeaderSize);
        // Holds only the strings that went into counted slots. Strings made for numeric slots are
        // never stored, so expecting a count of 1 from them would fail.
        std::vector<String*> stored;
        for (uint32_t i = 0; i < slots; ++i) {
            uint8_t* field = object + bindings->slot(i).offset();
            const char* kind = kinds[i % 7];
            if (!kind) {
                writeBarrierAtom(gc, object, reinterpret_cast<Atom*>(field), held[i]->toAtom());
                stored.push_back(held[i]);
            } else if (std::string(kind) == "String") {
                Krgc::GC::writeBarrierCountedInObject(gc, object, field, reinterpret_cast<uintptr_t>(held[i]));
                stored.push_back(held[i]);
            } else if (std::string(kind) == "Number") {
                // Never zero for any i, so an uncleared Number slot is visible in the byte check.
                const double value = -1.5 - i;
                std::memcpy(field, &value, sizeof value);
            } else {
                // Serves int and Boolean slots alike, both filled as four bytes. Slot 1 gets -2
                // and slot 4 gets -5; the values are nonzero so that clearing can be seen.
                const int32_t value = -1 - int32_t(i);
                std::memcpy(field, &value, sizeof value);
            }
        }
        for (String* s : stored)
            ASSERT_EQ(s->refCount(), 1u) << slots;

        t->destroyInstance(object);
        for (String* s : stored)
            EXPECT_EQ(s->refCount(), 0u) << slots << ": released";
        for (uint32_t i = 0; i < ObjectLayout::kPreservedHeaderSize; ++i)
            EXPECT_EQ(object[i], 0xAB) << slots << ", " << i;
        for (uint32_t i = ObjectLayout::kPreservedHeaderSize; i < t->instanceSize(); ++i)
            ASSERT_EQ(object[i], 0) << slots << ": byte " << i << " is zeroed";
    }
}

// Each class in the chain has a protected namespace of its own, but the method is declared once,
// in the root's. Finding it through the youngest class's namespace shows that an inherited
// protected member is reachable there, and the declarer must still be the class that introduced
// it, not the one searched.
TEST_F(AbcTraitsTest, AProtectedMemberInheritedUnchangedIsDeclaredByItsFirstClass)
{
    TestBlock b;
    // Each pair is a class name and its superclass name. Superclasses come first, so the index
    // saved for each class follows the chain downward.
    const char* classes[][2] = {{"G", "Object"}, {"P", "G"}, {"C", "P"}};
    uint32_t indices[3];
    for (int i = 0; i < 3; ++i) {
        TestClass spec{classes[i][0], classes[i][1], ClassFlag::Sealed | ClassFlag::ProtectedNs};
        spec.protectedNs = b.ns(abctest::NsKind::Protected, classes[i][0]);
        if (i == 0)
            spec.instanceTraits = {Trait::method(b.qname(spec.protectedNs, b.string("m")), 0, b.method({}))};
        indices[i] = addTestClass(b, spec);
    }
    PoolObject* pool = mustLoad(withScript(b));
    Traits* g = instanceOf(pool, indices[0]);
    Traits* c = instanceOf(pool, indices[2]);
    String* m = core->internLatin1("m");
    Traits* declarer = nullptr;
    const uint32_t binding = c->getBindings()->findBindingAndDeclarer(Multiname(c->protectedNamespace(), m), declarer);
    EXPECT_EQ(bindingKind(binding), kBindMethod);
    EXPECT_EQ(declarer, g) << "the grandparent that declared it";
    // Through the grandparent's own namespace the answer is the same.
    EXPECT_EQ(c->getBindings()->findBindingAndDeclarer(Multiname(g->protectedNamespace(), m), declarer), binding);
    EXPECT_EQ(declarer, g);

    // Attribute names and names without a namespace find nothing.
    Multiname attribute(c->protectedNamespace(), m);
    attribute.setFlags(attribute.flags() | Multiname::kAttribute);
    EXPECT_EQ(c->getBindings()->findBindingAndDeclarer(attribute, declarer), 0u);
    // The declarer still held the grandparent from the lookup before, so null here shows that a
    // miss clears the output and leaves no stale class behind.
    EXPECT_EQ(declarer, nullptr);
    EXPECT_EQ(c->getBindings()->findBindingAndDeclarer(Multiname(static_cast<Namespace*>(nullptr), m), declarer), 0u);
    EXPECT_EQ(c->getBindings()->findBindingAndDeclarer(Multiname(c->protectedNamespace(), core->internLatin1("x")),
                                                       declarer),
              0u);
}

// A null result has several meanings: an untyped slot, a setter without a getter, a method, or
// binding 0 for a name that was not found. Code using readTypeOfBinding cannot tell these apart
// from the type alone and must look at the binding's kind.
TEST_F(AbcTraitsTest, AReadThroughABindingYieldsTheSlotTypeOrTheGettersReturnType)
{
    TestBlock b;
    abctest::MethodSpec getter;
    getter.returnType = b.qname("", "String");
    TestClass spec{"Shape"};
    spec.instanceTraits = {Trait::slot(b.qname("", "sides"), 0, b.qname("", "int")),
                           Trait::slot(b.qname("", "any"), 0, 0),
                           Trait::getter(b.qname("", "name"), 0, b.method(getter)),
                           Trait::setter(b.qname("", "size"), 0, b.method({})),
                           Trait::method(b.qname("", "draw"), 0, b.method({}))};
    const uint32_t index = addTestClass(b, spec);
    PoolObject* pool = mustLoad(withScript(b));
    Traits* t = instanceOf(pool, index);
    ASSERT_FALSE(resolveError(t));
    Namespace* pub = core->publicNamespaceForApiBits(kAppApiMask);
    // Looks up through the public namespace because the traits above are declared with an empty
    // namespace name.
    auto binding = [&](const char* name) { return t->getBindings()->findBinding(core->internLatin1(name), pub); };
    EXPECT_EQ(t->readTypeOfBinding(binding("sides")), builtin(kBuiltinInt));
    EXPECT_EQ(t->readTypeOfBinding(binding("any")), nullptr) << "untyped";
    EXPECT_EQ(t->readTypeOfBinding(binding("name")), builtin(kBuiltinString));
    EXPECT_EQ(t->readTypeOfBinding(binding("size")), nullptr) << "a setter alone reads nothing";
    EXPECT_EQ(t->readTypeOfBinding(binding("draw")), nullptr) << "a method";
    EXPECT_EQ(t->readTypeOfBinding(0), nullptr);
}

// A closure ignores extra arguments only if its parameters and return type are all untyped. If it
// also has at least one parameter, every parameter becomes optional. A single declared type, even
// on the return alone, turns both off.
TEST_F(AbcTraitsTest, FunctionClosuresTakeTheClosureSignatureRule)
{
    TestBlock b;
    abctest::MethodSpec twoUntyped;
    twoUntyped.paramTypes = {0, 0};
    abctest::MethodSpec typed;
    typed.paramTypes = {b.qname("", "int")};
    abctest::MethodSpec typedReturn;
    typedReturn.paramTypes = {0};
    typedReturn.returnType = b.qname("", "String");
    const uint32_t none = b.method({});
    const uint32_t untyped = b.method(twoUntyped);
    const uint32_t withType = b.method(typed);
    const uint32_t withReturn = b.method(typedReturn);
    TestClass spec{"Owner"};
    // This method is claimed by a trait of the class, unlike the four above, which stay free to
    // become closures.
    const uint32_t boundMethod = b.method({});
    spec.instanceTraits = {Trait::method(b.qname("", "m"), 0, boundMethod)};
    addTestClass(b, spec);
    PoolObject* pool = mustLoad(withScript(b));
    // The chain is owned by the script's Traits, which the methods later report as their declaring
    // Traits.
    ScopeTypeChain* chain = ScopeTypeChain::create(gc, pool->scriptAt(0), nullptr, nullptr, 0, nullptr, nullptr);

    struct Case {
        uint32_t method;
        bool allOptional;
        bool ignoresExtra;
    };
    // With no parameters there is nothing to make optional, so the first case only ignores extras.
    // Two untyped parameters get both flags, while the int parameter and the String return each
    // get neither.
    const Case cases[] = {{none, false, true}, {untyped, true, true}, {withType, false, false}, {withReturn, false, false}};
    for (const Case& c : cases) {
        MethodInfo* method = pool->methodAt(c.method);
        ASSERT_FALSE(toplevel->catchError([&] { method->setDeclaringScope(toplevel->toplevel(), chain); }));
        EXPECT_TRUE(method->flags() & MethodInfo::kClosure) << c.method;
        EXPECT_EQ(method->declaringScopeChain(), chain);
        EXPECT_EQ(method->declaringTraits(), pool->scriptAt(0)) << "the chain's owner";
        EXPECT_EQ(static_cast<bool>(method->flags() & MethodInfo::kAllOptional), c.allOptional) << c.method;
        EXPECT_EQ(static_cast<bool>(method->flags() & MethodInfo::kIgnoreRest), c.ignoresExtra) << c.method;
        // Read after setDeclaringScope, since the optional count and defaults checked below follow
        // from the flags that call sets.
        MethodSignature* signature = method->getSignature();
        if (c.allOptional) {
            // Every parameter optional, each defaulting to undefined.
            ASSERT_EQ(signature->optionalCount(), signature->paramCount());
            for (int32_t i = 0; i < signature->optionalCount(); ++i)
                EXPECT_EQ(signature->optionalDefault(i), kUndefinedAtom);
        }
    }

    // A method already bound to a Traits cannot become a closure.
    auto error = toplevel->catchError(
        [&] { pool->methodAt(boundMethod)->setDeclaringScope(toplevel->toplevel(), chain); });
    // The refusal arrives as a catchable VerifyError, the same 1107 used for corrupt data.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1107);
}

}  // namespace
}  // namespace tolvane
