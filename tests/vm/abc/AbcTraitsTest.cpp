// The instance, class, script and body phases, builtin binding, and the
// Traits they make: supertypes, bindings, slot layout, overrides, metadata
// and method names.
#include "AbcTraitsFixture.h"
#include "BuiltinBlock.h"

#include "tests/support/vmcore/CapturedStream.h"
#include "tests/support/vmcore/TestTypes.h"

#include "vm/abc/BuiltinTraits.h"
#include "vm/core/AtomConversions.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/MethodSignature.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/ObjectLayout.h"
#include "vm/objects/ScopeTypeChain.h"
#include "vm/objects/SlotLayout.h"
#include "vm/objects/Traits.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/objects/TraitsMetadata.h"
#include "vm/values/strings/StringBuffer.h"

#include <functional>
#include <stdexcept>

namespace tolvane {
namespace {

using abctest::Trait;
using abctest::TraitAttr::Override;
namespace ClassFlag = abctest::ClassFlag;
namespace MethodFlag = abctest::MethodFlag;

// ---- Builtin binding

TEST_F(AbcTraitsTest, BuiltinTypesAreBoundByName)
{
    // One builtin code with the name its Traits must print. The same text labels a failed check.
    struct Case {
        BuiltinType code;
        const char* printed;
    };
    // Vector specialisations are among the cases: their printed name carries the type argument,
    // with * for the vector of objects.
    const Case cases[] = {{kBuiltinObject, "Object"},          {kBuiltinClass, "Class"},
                          {kBuiltinNumber, "Number"},          {kBuiltinInt, "int"},
                          {kBuiltinXML, "XML"},                {kBuiltinXMLList, "XMLList"},
                          {kBuiltinVectorDouble, "Vector.<Number>"}, {kBuiltinVectorObject, "Vector.<*>"},
                          {kBuiltinNull, "null"},              {kBuiltinVoid, "void"}};
    for (const Case& c : cases) {
        // builtin() subtracts 1 from the code to index the core's table. Comparing builtinCode
        // with the code asked for would expose a table that is shifted by one.
        Traits* t = builtin(c.code);
        ASSERT_TRUE(t) << c.printed;
        EXPECT_EQ(t->builtinCode(), c.code) << c.printed;
        EXPECT_EQ(printed(t), c.printed);
    }
    EXPECT_EQ(builtin(kBuiltinNull)->kind(), Traits::kSingleton);
    EXPECT_TRUE(builtin(kBuiltinVoid)->hasFlag(Traits::kFinal));
    // XML and XMLList are unsealed in the block but never dynamic.
    EXPECT_FALSE(builtin(kBuiltinXML)->hasFlag(Traits::kDynamic));
    EXPECT_TRUE(builtin(kBuiltinArray)->hasFlag(Traits::kDynamic));
    // void is found by name in the builtin domain under the public namespace.
    Multiname voidName(core->publicNamespaceForApiBits(0), core->kvoid);
    // The lookup answers with an integer word, so the expected pointer is cast before the two are
    // compared.
    EXPECT_EQ(core->domainMgr->lookupTraitsByMultiname(builtinPool, voidName),
              reinterpret_cast<uintptr_t>(builtin(kBuiltinVoid)));
    // The table is dereferenced from here on, so the test ends if it is missing.
    ASSERT_TRUE(core->builtinTypes);
    // classType gives the class Traits, and itraits must lead from there to the same instance
    // Traits that the core's own table holds.
    EXPECT_EQ(core->builtinTypes->classType(BuiltinTraits::kMath)->itraits(), builtin(kBuiltinMath));
    EXPECT_EQ(core->builtinTypes->classType(BuiltinTraits::kVector)->itraits(), builtin(kBuiltinVector));
    // The table holds every bound type, Object (bound by the instance phase)
    // included, and the scope chains of Object and Class.
    for (BuiltinType code : {kBuiltinObject, kBuiltinClass, kBuiltinNull, kBuiltinXML})
        EXPECT_EQ(core->builtinTypes->type(code), builtin(code)) << code;
    for (auto [chain, owner] : {std::pair{core->builtinTypes->objectScope(), builtin(kBuiltinObject)},
                                std::pair{core->builtinTypes->classScope(), builtin(kBuiltinClass)}}) {
        ASSERT_TRUE(chain);
        EXPECT_EQ(chain->owner(), owner);
        // The chain is present and has an owner but holds no entries, which is not the same as
        // having no chain.
        EXPECT_EQ(chain->size(), 0u);
    }

    // A later block's class named Array does not rebind the builtin type.
    TestBlock b;
    const uint32_t index = addTestClass(b, {"Array"});
    PoolObject* pool = mustLoad(withScript(b));
    EXPECT_NE(instanceOf(pool, index), builtin(kBuiltinArray));
    EXPECT_EQ(instanceOf(pool, index)->builtinCode(), Traits::kNoBuiltinCode);
}

TEST_F(AbcTraitsTest, SealedAndDynamicClassesAndTheirTables)
{
    TestBlock b;
    // Flags of 0 leave out Sealed, and that makes the class dynamic. SealedSub below keeps the
    // default flags and is not dynamic, although its base is.
    const uint32_t dyn = addTestClass(b, {"Dyn", "Object", 0});
    const uint32_t sub = addTestClass(b, {"SealedSub", "Dyn"});
    const uint32_t plain = addTestClass(b, {"Plain"});
    PoolObject* pool = mustLoad(withScript(b));
    Traits* d = instanceOf(pool, dyn);
    Traits* s = instanceOf(pool, sub);
    Traits* p = instanceOf(pool, plain);
    EXPECT_TRUE(d->hasFlag(Traits::kDynamic));
    EXPECT_FALSE(s->hasFlag(Traits::kDynamic));
    EXPECT_TRUE(pool->classAt(plain)->hasFlag(Traits::kDynamic)) << "class Traits are dynamic";
    EXPECT_TRUE(pool->classAt(plain)->hasFlag(Traits::kFinal)) << "class Traits are final";
    EXPECT_TRUE(pool->scriptAt(0)->hasFlag(Traits::kDynamic));
    // Offsets and sizes are read below, so the three classes are resolved first.
    for (Traits* t : {d, s, p})
        ASSERT_FALSE(resolveError(t));
    const uint32_t header = ObjectLayout::kScriptObjectSize;
    // Dyn declares no slots, so its table comes straight after the object header, and the instance
    // size is the header plus the table.
    EXPECT_EQ(d->dynamicTableOffset(), header);
    EXPECT_EQ(d->instanceSize(), header + ObjectLayout::kDynamicTableSize);
    // A sealed class keeps the table of a dynamic base at the same offset, since its objects begin
    // with the layout of the base.
    EXPECT_EQ(s->dynamicTableOffset(), header) << "inherited from a base other than the root";
    EXPECT_EQ(p->dynamicTableOffset(), 0u) << "not inherited from the root class";
    EXPECT_EQ(p->instanceSize(), header);
}

// ---- Supertypes

TEST_F(AbcTraitsTest, ValuesOfLoadedTypesAreTestedThroughTheirTraits)
{
    TestBlock b;
    TestClass iface{"IShape", "", abctest::ClassFlag::Interface};
    const uint32_t ifaceIndex = addTestClass(b, iface);
    TestClass shape{"Shape"};
    shape.interfaces = {b.qname("", "IShape")};
    const uint32_t shapeIndex = addTestClass(b, shape);
    const uint32_t squareIndex = addTestClass(b, {"Square", "Shape"});
    const uint32_t otherIndex = addTestClass(b, {"Other"});
    PoolObject* pool = mustLoad(withScript(b));
    Traits* square = instanceOf(pool, squareIndex);
    // A real object of type Square, so that atomIsOfType has to find the type through the value.
    TestScriptObject* object = TestScriptObject::create(gc, square);
    const Atom value = object->toAtom();
    struct Case {
        // TraitsBase and not Traits, so that the table can also hold a TestTraits.
        const TraitsBase* type;
        bool expected;
    };
    // A type that was not made by the loader and has no relation to the classes of the block.
    TestTraits stranger(kBuiltinNone);
    // The first four types are the class itself, its base, an interface reached through that base,
    // and the root. Three unrelated types follow. The null type at the end means *, which accepts
    // the value.
    const Case cases[] = {
        {square, true},
        {instanceOf(pool, shapeIndex), true},
        {instanceOf(pool, ifaceIndex), true},
        {builtin(kBuiltinObject), true},
        {instanceOf(pool, otherIndex), false},
        {builtin(kBuiltinString), false},
        {&stranger, false},
        {nullptr, true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(atomIsOfType(value, cases[i].type), cases[i].expected) << "case " << i;
        // * has no Traits object to ask about, so the null case is left to atomIsOfType.
        if (cases[i].type) {
            EXPECT_EQ(square->isSubtypeOf(cases[i].type), cases[i].expected) << "case " << i;
        }
    }
    // Null is not counted as an instance of Square, so the type test fails for it.
    EXPECT_FALSE(atomIsOfType(kNullObjectAtom, square));
}

TEST_F(AbcTraitsTest, SupertypeChainsBeyondEightLevels)
{
    TestBlock b;
    const uint32_t ifaceName = b.qname("", "I");
    addTestClass(b, {"I", "", ClassFlag::Interface | ClassFlag::Sealed});
    std::vector<uint32_t> levels;
    std::string base = "Object";
    // Makes C1 to C10, where C1 extends Object and the others extend the class before them. In the
    // checks below, chain[i] is C(i+1) at level i+1, so C3, which names the interface, is
    // chain[2].
    for (int depth = 1; depth <= 10; ++depth) {
        TestClass spec{"C" + std::to_string(depth), base};
        if (depth == 3)
            spec.interfaces = {ifaceName};
        levels.push_back(addTestClass(b, spec));
        base = spec.name;
    }
    PoolObject* pool = mustLoad(withScript(b));
    Traits* iface = instanceOf(pool, 0);
    std::vector<Traits*> chain;
    for (uint32_t index : levels)
        chain.push_back(instanceOf(pool, index));
    // Object is level 0, C7 takes the last primary entry, C8 and deeper are
    // secondary supertypes of their subclasses.
    EXPECT_EQ(chain[6]->supertypePosition(), 7);
    // C8 is level 8, one past the last primary entry, so its position is that of the cache.
    EXPECT_EQ(chain[7]->supertypePosition(), Traits::kCachePosition);
    // A deep base's list is replaced by one that begins with the base itself
    // and shared with the subclass.
    EXPECT_EQ(chain[9]->secondaryTypes()[0], chain[8]);
    EXPECT_EQ(chain[8]->secondaryTypes(), chain[9]->secondaryTypes());
    // C8 follows C9 in the list: the nearest base comes first.
    EXPECT_EQ(chain[8]->secondaryTypes()[1], chain[7]);
    for (size_t i = 0; i < chain.size(); ++i) {
        // Tests all 100 pairs: a class is a subtype of itself and of the classes above it, and not
        // of those below.
        for (size_t j = 0; j < chain.size(); ++j)
            EXPECT_EQ(chain[i]->subtypeOf(chain[j]), j <= i) << i << " of " << j;
        EXPECT_TRUE(chain[i]->subtypeOf(builtin(kBuiltinObject)));
        // The interface enters at C3, which is chain[2], and is inherited by the classes below it.
        EXPECT_EQ(chain[i]->subtypeOf(iface), i >= 2) << i;
    }
    // The interface is its own supertype though not in its own list; a class
    // not implementing it is refused at the negative cache the second time.
    EXPECT_TRUE(iface->subtypeOf(iface));
    EXPECT_EQ(iface->supertypePosition(), Traits::kCachePosition);
    EXPECT_FALSE(chain[0]->subtypeOf(iface));
    // The refused type is stored as its address with the top bit flipped, so the word differs from
    // the plain pointer.
    EXPECT_EQ(chain[0]->supertypeNegCache(), reinterpret_cast<uintptr_t>(iface) ^ (uintptr_t{1} << 63));
    EXPECT_FALSE(chain[0]->subtypeOf(iface));
    // In the loop above, the interface is the last type asked of C10, so it is what the cache
    // still holds. Another successful lookup of a secondary type on chain[9] before this line
    // could change the result.
    EXPECT_EQ(chain[9]->supertypeCache(), iface) << "the positive cache holds the last hit";
    // A class that declares nothing new shares its base's list.
    EXPECT_EQ(chain[4]->secondaryTypes(), chain[3]->secondaryTypes());
    // The flag marks the class that names the interface itself. C4 inherits the interface and does
    // not have the flag.
    EXPECT_TRUE(chain[2]->hasFlag(Traits::kOwnInterfaces));
    EXPECT_FALSE(chain[3]->hasFlag(Traits::kOwnInterfaces));
    // Resolving the deepest class resolves every base.
    ASSERT_FALSE(resolveError(chain[9]));
    for (Traits* t : chain)
        EXPECT_TRUE(t->isResolved());
    EXPECT_TRUE(iface->isResolved());
}

// ---- Slot layout

TEST_F(AbcTraitsTest, SlotsArePlacedByStorageClassOn64BitHosts)
{
    TestBlock b;
    const uint32_t intType = b.qname("", "int");
    const uint32_t stringType = b.qname("", "String");
    const uint32_t numberType = b.qname("", "Number");
    const uint32_t boolType = b.qname("", "Boolean");
    const uint32_t objectType = b.qname("", "Object");
    // The declared order mixes the storage classes, so offsets and slot numbers run differently.
    // The numbers keep the order of declaration: i is 0, s 1, n 2, f 3, any 4 and o 5.
    TestClass spec{"Mixed"};
    spec.instanceTraits = {Trait::slot(b.qname("", "i"), 0, intType),     Trait::slot(b.qname("", "s"), 0, stringType),
                           Trait::slot(b.qname("", "n"), 0, numberType),  Trait::slot(b.qname("", "f"), 0, boolType),
                           Trait::slot(b.qname("", "any"), 0, 0),         Trait::slot(b.qname("", "o"), 0, objectType)};
    const uint32_t index = addTestClass(b, spec);
    PoolObject* pool = mustLoad(withScript(b));
    Traits* t = instanceOf(pool, index);
    ASSERT_FALSE(resolveError(t));
    TraitsBindings* bindings = t->getBindings();
    ASSERT_TRUE(bindings->typesValid());
    ASSERT_EQ(bindings->slotCount(), 6u);
    // The untyped slot and the Object slot share one kind, since both hold atoms.
    const SlotStorageKind kinds[] = {kSlotInt, kSlotString, kSlotNumber, kSlotBoolean, kSlotAtom, kSlotAtom};
    // layoutSlots is called directly with the same native size and kinds. The loop compares the
    // loaded class with its result, and the fixed offsets further down hold that result against
    // worked numbers.
    const SlotLayout expected = layoutSlots(t->nativeSize(), kinds);
    const uint32_t start = ObjectLayout::kScriptObjectSize;
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(bindings->slot(i).kind(), kinds[i]) << i;
        EXPECT_EQ(bindings->slot(i).offset(), expected.offsets[i]) << i;
    }
    // int and Boolean first, then the three pointer-sized words, then the
    // double, 8-byte aligned.
    EXPECT_EQ(bindings->slot(0).offset(), start);
    // With 8-byte pointers and S as the start, the int is at S, the Boolean at S+4, the String at
    // S+8, the untyped slot at S+16, the Object slot at S+24 and the Number at S+32.
    EXPECT_EQ(bindings->slot(3).offset(), start + 4);
    EXPECT_EQ(bindings->slot(1).offset(), start + 8);
    EXPECT_EQ(bindings->slot(4).offset(), start + 8 + sizeof(void*));
    EXPECT_EQ(bindings->slot(2).offset() % alignof(double), 0u);
    EXPECT_EQ(bindings->slot(2).offset(), start + 8 + 3 * sizeof(void*));
    EXPECT_EQ(t->instanceSize(), expected.regions.end);
    // Counted words: the String and the two Atoms, not the machine words.
    EXPECT_TRUE(t->slotDestroyBit(1));
    // The bit for a slot is 2 plus its distance from the start in 4-byte units. The String at +8
    // has bit 4, the int at +0 has bit 2 and the Number at +32 has bit 10.
    EXPECT_TRUE(t->slotDestroyBit(2 + (bindings->slot(1).offset() - start) / 4));
    EXPECT_FALSE(t->slotDestroyBit(2 + (bindings->slot(0).offset() - start) / 4));
    EXPECT_FALSE(t->slotDestroyBit(2 + (bindings->slot(2).offset() - start) / 4));
    // The binding words name the slots.
    EXPECT_EQ(bindings->findBinding(core->internLatin1("n"), t->ns()), makeBinding(2, kBindVar));
}

TEST_F(AbcTraitsTest, DeclaredSlotIdsAreHonouredInOnePoolOnly)
{
    TestBlock b;
    const uint32_t intType = b.qname("", "int");
    TestClass base{"Base"};
    // A declared id may not exceed the number of traits: a method makes it
    // three.
    base.instanceTraits = {Trait::slot(b.qname("", "a"), 1, intType), Trait::slot(b.qname("", "c"), 3, intType),
                           Trait::method(b.qname("", "m"), 0, b.method({}))};
    const uint32_t index = addTestClass(b, base);
    PoolObject* pool = mustLoad(withScript(b));
    ASSERT_TRUE(pool);
    Traits* t = instanceOf(pool, index);
    ASSERT_FALSE(resolveError(t));
    TraitsBindings* bindings = t->getBindings();
    // Ids 1 and 3 become slots 0 and 2, and the highest id makes the count three.
    ASSERT_EQ(bindings->slotCount(), 3u);
    // Slot 2 is defined by no trait: an untyped pointer slot after the ints.
    EXPECT_EQ(bindings->slot(1).kind(), kSlotAtom);
    EXPECT_EQ(bindings->slot(1).type, nullptr);
    // Slot 1 is numbered between the two ints but stored after them, because the ints are placed
    // first.
    EXPECT_GT(bindings->slot(1).offset(), bindings->slot(2).offset());
    EXPECT_EQ(bindings->slot(0).offset(), ObjectLayout::kScriptObjectSize);

    // A subclass in another pool numbers its slots after the base's.
    TestBlock other;
    TestClass sub{"Sub", "Base"};
    // Id 1 would mean slot 0, which the base's a already uses. Across pools the declared id is set
    // aside, so d becomes slot 3, after the base's three.
    sub.instanceTraits = {Trait::slot(other.qname("", "d"), 1, other.qname("", "int"))};
    const uint32_t subIndex = addTestClass(other, sub);
    // Base is found by name, since the earlier block is already loaded.
    PoolObject* subPool = mustLoad(withScript(other));
    ASSERT_TRUE(subPool);
    Traits* s = instanceOf(subPool, subIndex);
    ASSERT_FALSE(resolveError(s));
    EXPECT_EQ(s->getBindings()->slotCount(), 4u);
    EXPECT_EQ(s->getBindings()->findBinding(core->internLatin1("d"), s->ns()),
              makeBinding(3, kBindVar));
}

TEST_F(AbcTraitsTest, CatchScopeOfAnIntType)
{
    TestBlock b;
    const uint32_t intType = b.qname("", "int");
    PoolObject* pool = mustLoad(withScript(b));
    // The exception entry's type name: one u30 in the block.
    const uint8_t typeIndex[] = {static_cast<uint8_t>(intType)};
    Traits* t = nullptr;
    auto error = toplevel->catchError([&] {
        // The type name is read from a byte position, as in an exception entry. One byte is enough
        // for the index because it is below 128; larger u30 values take more bytes.
        t = Traits::newCatchTraits(toplevel->toplevel(), pool, typeIndex, core->internLatin1("e"),
                                   core->publicNamespaceForApiBits(0));
    });
    ASSERT_FALSE(error) << error->message;
    // The catch Traits come back resolved, so the slot can be read without calling resolveError.
    EXPECT_TRUE(t->isResolved());
    EXPECT_EQ(t->getBindings()->slot(0).kind(), kSlotInt);
    EXPECT_EQ(t->getBindings()->slot(0).offset(), ObjectLayout::kScriptObjectSize);
    // The single int slot adds 4 bytes to the header, and the size is not rounded up to 8.
    EXPECT_EQ(t->instanceSize(), ObjectLayout::kScriptObjectSize + 4);
}

// ---- Loading errors

TEST_F(AbcTraitsTest, LoadingErrors)
{
    struct Case {
        const char* what;
        int32_t id;
        // Fills a new builder with the content that must be refused. The loop adds the script
        // afterwards, so the cases leave it out.
        std::function<void(TestBlock&)> build;
    };
    const std::vector<Case> cases = {
        {"a function trait", 1045,
         [](TestBlock& b) {
             TestClass c{"F"};
             c.instanceTraits = {Trait::function(b.qname("", "f"), 0, b.method({}))};
             addTestClass(b, c);
         }},
        {"a class trait naming a later class", 1059,
         [](TestBlock& b) {
             TestClass c{"A"};
             // B has index 1 but is defined after A, so class 1 does not exist yet when A's class
             // traits are read.
             c.classTraits = {Trait::classTrait(b.qname("", "B"), 0, 1)};
             addTestClass(b, c);
             addTestClass(b, {"B"});
         }},
        {"a class index past the count", 1060,
         [](TestBlock& b) {
             TestClass c{"A"};
             // Index 7 is past the one class of the block. This is a different error from naming a
             // class that comes later.
             c.classTraits = {Trait::classTrait(b.qname("", "B"), 0, 7)};
             addTestClass(b, c);
         }},
        {"an initialiser bound twice", 1071,
         [](TestBlock& b) {
             // The ClassSpec is filled in by hand because one method index has to serve as both
             // initialisers.
             abctest::ClassSpec c;
             c.name = b.qname("", "A");
             c.superName = b.qname("", "Object");
             c.iinit = b.method({});
             c.cinit = c.iinit;
             b.addClass(c);
         }},
        {"extending a final class", 1103, [](TestBlock& b) { addTestClass(b, {"MyInt", "int"}); }},
        {"extending Function outside builtin blocks", 1103, [](TestBlock& b) { addTestClass(b, {"F", "Function"}); }},
        {"an interface with a base", 1110,
         [](TestBlock& b) { addTestClass(b, {"I", "Object", ClassFlag::Interface | ClassFlag::Sealed}); }},
        {"extending an interface", 1110,
         [](TestBlock& b) {
             addTestClass(b, {"I", "", ClassFlag::Interface | ClassFlag::Sealed});
             addTestClass(b, {"C", "I"});
         }},
        {"implementing a class", 1111,
         [](TestBlock& b) {
             TestClass c{"C"};
             // Object exists and is found by name, so the failure is that it is not an interface.
             c.interfaces = {b.qname("", "Object")};
             addTestClass(b, c);
         }},
        {"an unknown base", 1014, [](TestBlock& b) { addTestClass(b, {"C", "Missing"}); }},
        {"a method bound by two traits", 1107,
         [](TestBlock& b) {
             const uint32_t m = b.method({});
             TestClass c{"C"};
             // A method takes one binding, so the second trait that names m is refused.
             c.instanceTraits = {Trait::method(b.qname("", "f"), 0, m), Trait::method(b.qname("", "g"), 0, m)};
             addTestClass(b, c);
         }},
        {"a second body", 1121,
         [](TestBlock& b) {
             const uint32_t m = b.method({});
             // The first body is accepted; it is the second one for the same method that fails.
             b.body(makeBody(m, {0x47}));
             b.body(makeBody(m, {0x47}));
         }},
        {"a body of an interface method", 1122,
         [](TestBlock& b) {
             const uint32_t m = b.method({});
             TestClass c{"I", "", ClassFlag::Interface | ClassFlag::Sealed};
             c.instanceTraits = {Trait::method(b.qname("", "f"), 0, m)};
             addTestClass(b, c);
             // Bodies come after the classes in a block, so m already belongs to the interface
             // when its body is read.
             b.body(makeBody(m, {0x47}));
         }},
        {"an empty body without activation", 1043,
         [](TestBlock& b) { b.body(makeBody(b.method({}), {})); }},
        {"a method overriding without the attribute", 1053,
         [](TestBlock& b) {
             TestClass base{"B"};
             base.instanceTraits = {Trait::method(b.qname("", "f"), 0, b.method({}))};
             addTestClass(b, base);
             TestClass sub{"S", "B"};
             // Same name and namespace as the base's f, but without the attribute. The next case
             // is the reverse, the attribute with nothing to override, and gives the same error
             // id.
             sub.instanceTraits = {Trait::method(b.qname("", "f"), 0, b.method({}))};
             addTestClass(b, sub);
         }},
        {"an override of nothing", 1053,
         [](TestBlock& b) {
             TestClass c{"C"};
             c.instanceTraits = {Trait::method(b.qname("", "f"), 0, b.method({})).withAttrs(Override)};
             addTestClass(b, c);
         }},
        {"a slot in an interface", 1057,
         [](TestBlock& b) {
             TestClass c{"I", "", ClassFlag::Interface | ClassFlag::Sealed};
             c.instanceTraits = {Trait::slot(b.qname("", "x"), 0, 0)};
             addTestClass(b, c);
         }},
    };
    for (const Case& c : cases) {
        TestBlock b;
        c.build(b);
        auto error = loadError(withScript(b));
        // Ends the test if the block loaded after all, since error is dereferenced on the next
        // line.
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->id, c.id) << c.what << ": " << error->message;
    }
}

TEST_F(AbcTraitsTest, NativeAndCompiledBodiesNeedAnActivation)
{
    static void (*const compiled)() = [] {};
    AotMethodCode code[2] = {compiled, compiled};
    // Starts out null and is written by the loader, which puts the activation's Traits at the
    // index of its method.
    Traits* activations[2] = {};
    AotAbcInfo info{};
    info.methodCode = code;
    info.methodCount = 2;
    info.activationTraits = activations;
    NativeInitializer natives;
    natives.core = core;
    natives.compiledInfo = &info;
    natives.compiledMethods = code;
    natives.compiledMethodCount = 2;

    TestBlock b;
    abctest::MethodSpec spec;
    spec.flags = MethodFlag::NeedActivation;
    const uint32_t withActivation = b.method(spec);
    // Empty code is accepted here because the method needs an activation, whose slots the body
    // describes.
    abctest::BodySpec body = makeBody(withActivation, {});
    body.traits = {Trait::slot(b.qname("", "local"), 0, b.qname("", "int"))};
    b.body(body);
    PoolObject* pool = nullptr;
    auto error = toplevel->catchError([&] { pool = load(b.bytes(), &natives); });
    ASSERT_FALSE(error) << error->message;
    Traits* activation = pool->methodAt(withActivation)->activationTraits();
    ASSERT_TRUE(activation);
    EXPECT_EQ(activation->kind(), Traits::kActivation);
    EXPECT_EQ(activations[withActivation], activation) << "stored in the descriptor's table";
    EXPECT_FALSE(activation->hasFlag(Traits::kDynamic));

    TestBlock bad;
    // The same empty body on a method without the flag describes no activation and is refused.
    bad.body(makeBody(bad.method({}), {}));
    bad.method({});
    error = loadError(bad.bytes(), &natives);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1043);
    TestBlock noActivation;
    const uint32_t m = noActivation.method({});
    // This body does have code, but its method comes from the compiled table and needs no
    // activation, so the error is a different one.
    noActivation.body(makeBody(m, {0x47}));
    error = loadError(noActivation.bytes(), &natives);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1067);
}

// ---- Overrides

TEST_F(AbcTraitsTest, AccessorPairsAndTheOverrideMatrix)
{
    TestBlock b;
    const uint32_t x = b.qname("", "x");
    const uint32_t y = b.qname("", "y");
    TestClass base{"B"};
    base.instanceTraits = {Trait::getter(x, 0, b.method({})), Trait::setter(x, 0, b.method({})),
                           Trait::setter(y, 0, b.method({}))};
    const uint32_t baseIndex = addTestClass(b, base);
    TestClass sub{"S", "B"};
    // A getter without the attribute extends a setter-only property.
    sub.instanceTraits = {Trait::getter(y, 0, b.method({})), Trait::getter(x, 0, b.method({})).withAttrs(Override)};
    const uint32_t subIndex = addTestClass(b, sub);
    PoolObject* pool = mustLoad(withScript(b));
    Namespace* pub = instanceOf(pool, baseIndex)->ns();
    // Bindings are read here without a call to resolveError: they do not wait for the checks made
    // at resolution.
    TraitsBindings* bb = instanceOf(pool, baseIndex)->getBindings();
    const uint32_t xb = bb->findBinding(core->internLatin1("x"), pub);
    EXPECT_EQ(bindingKind(xb), kBindGetSet);
    EXPECT_EQ(bindingIndex(xb), 0u);
    // x takes ids 0 and 1, and y takes 2 and 3 although the base gives y no getter.
    EXPECT_EQ(bb->methodCount(), 4u) << "each accessor pair reserves two ids";
    TraitsBindings* sb = instanceOf(pool, subIndex)->getBindings();
    const uint32_t yb = sb->findBinding(core->internLatin1("y"), pub);
    // The added getter turns the setter-only y into a pair.
    EXPECT_EQ(bindingKind(yb), kBindGetSet);
    EXPECT_EQ(bindingIndex(yb), 2u) << "the base's ids";
    // Overriding the getter of x leaves the binding word as it was in the base, so ids taken from
    // the base stay valid for S.
    EXPECT_EQ(sb->findBinding(core->internLatin1("x"), pub), xb);

    // A getter with the attribute over a setter-only property is illegal.
    TestBlock illegal;
    TestClass ib{"B"};
    ib.instanceTraits = {Trait::setter(illegal.qname("", "y"), 0, illegal.method({}))};
    addTestClass(illegal, ib);
    TestClass is{"S", "B"};
    // The attribute says that a getter is being replaced, and the base has none. Without the
    // attribute the same kind of trait was accepted above.
    is.instanceTraits = {Trait::getter(illegal.qname("", "y"), 0, illegal.method({})).withAttrs(Override)};
    addTestClass(illegal, is);
    auto error = loadError(withScript(illegal));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1053);
}

TEST_F(AbcTraitsTest, FinalMethodsAndSignaturesAreCheckedAtResolution)
{
    TestBlock b;
    const uint32_t f = b.qname("", "f");
    const uint32_t g = b.qname("", "g");
    TestClass base{"B"};
    // f is final and gets overridden in S. g is open to overriding, but R overrides it with
    // another return type.
    base.instanceTraits = {Trait::method(f, 0, b.method({})).withAttrs(abctest::TraitAttr::Final),
                           Trait::method(g, 0, b.method({}))};
    addTestClass(b, base);
    TestClass finalOverride{"S", "B"};
    finalOverride.instanceTraits = {Trait::method(f, 0, b.method({})).withAttrs(Override)};
    const uint32_t s = addTestClass(b, finalOverride);
    TestClass returnType{"R", "B"};
    abctest::MethodSpec typed;
    // The base's g has an untyped return, so int does not match it.
    typed.returnType = b.qname("", "int");
    returnType.instanceTraits = {Trait::method(g, 0, b.method(typed)).withAttrs(Override)};
    const uint32_t r = addTestClass(b, returnType);
    // The load succeeds with both bad overrides in the block. Finality and signatures are looked
    // at when a class is resolved, so the errors appear below.
    PoolObject* pool = mustLoad(withScript(b));

    auto error = resolveError(instanceOf(pool, s));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1053);
    // The message names the method that was overridden, under its base class.
    EXPECT_NE(error->message.find("B/f"), std::string::npos) << error->message;

    CapturedStream console;
    // The reason for a signature mismatch is written to the console, apart from the raised error,
    // so the stream is captured for this call.
    core->console.setStream(&console);
    error = resolveError(instanceOf(pool, r));
    core->console.setStream(nullptr);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1053);
    EXPECT_NE(error->message.find("R"), std::string::npos) << "names the class: " << error->message;
    EXPECT_NE(console.text.find("return types dont match\n"), std::string::npos) << console.text;

    // Without a toplevel resolution completes.
    TestBlock again;
    TestClass base2{"B2"};
    base2.instanceTraits = {Trait::method(again.qname("", "g"), 0, again.method({}))};
    addTestClass(again, base2);
    TestClass sub2{"R2", "B2"};
    abctest::MethodSpec typed2;
    typed2.returnType = again.qname("", "int");
    sub2.instanceTraits = {Trait::method(again.qname("", "g"), 0, again.method(typed2)).withAttrs(Override)};
    const uint32_t r2 = addTestClass(again, sub2);
    PoolObject* pool2 = mustLoad(withScript(again));
    // R2 has the same mismatch as R, but with a null toplevel no error is raised.
    instanceOf(pool2, r2)->checkOverridesInHierarchy(nullptr);
    EXPECT_TRUE(instanceOf(pool2, r2)->isResolved());
}

// ---- Metadata

TEST_F(AbcTraitsTest, MetadataBySlotAndMethodFallsBackToTheBase)
{
    TestBlock b;
    const uint32_t tag = b.metadata(b.string("Tag"), {});
    const uint32_t f = b.qname("", "f");
    TestClass base{"B"};
    base.instanceTraits = {Trait::slot(b.qname("", "s"), 0, 0).withMetadata({tag}),
                           Trait::method(f, 0, b.method({})).withMetadata({tag})};
    const uint32_t baseIndex = addTestClass(b, base);
    TestClass sub{"S", "B"};
    // The override carries no metadata, and that is what sends the lookup to the base.
    sub.instanceTraits = {Trait::method(f, 0, b.method({})).withAttrs(Override)};
    const uint32_t subIndex = addTestClass(b, sub);
    PoolObject* pool = mustLoad(withScript(b));
    TraitsMetadata* baseTable = instanceOf(pool, baseIndex)->getMetadata();
    TraitsMetadata* subTable = instanceOf(pool, subIndex)->getMetadata();
    PoolObject* where = nullptr;
    // where is set to the pool that the position lies in. The position alone does not tell which
    // block it points into.
    const uint8_t* slotPos = baseTable->getSlotMetadataPos(0, where);
    ASSERT_TRUE(slotPos);
    EXPECT_EQ(where, pool);
    EXPECT_TRUE(pool->hasMetadataNamed(slotPos, core->internLatin1("Tag")));
    // The override has none: the base's position is answered.
    const uint8_t* methodPos = subTable->getMethodMetadataPos(0, where);
    // The override keeps the method id of the base, so 0 names f in both tables.
    EXPECT_EQ(methodPos, baseTable->getMethodMetadataPos(0, where));
    EXPECT_TRUE(methodPos);
    EXPECT_EQ(subTable->getSlotMetadataPos(5, where), nullptr);
    // where still held the pool from the earlier calls, so a null here shows that a miss clears
    // it.
    EXPECT_EQ(where, nullptr);
}

// ---- Method names and signatures

TEST_F(AbcTraitsTest, MethodDisplayNamesAndSignatures)
{
    TestBlock b;
    abctest::MethodSpec two;
    two.paramTypes = {b.qname("", "Number"), 0};
    two.returnType = b.qname("", "int");
    // One optional value for two parameters: defaults belong to the last ones, so this 3 is for
    // the untyped second parameter.
    two.options = {abctest::OptionalValue{b.intConst(3), 3}};
    const uint32_t method = b.method(two);
    TestClass c{"A"};
    c.instanceTraits = {Trait::getter(b.qname("", "x"), 0, b.method({})), Trait::method(b.qname("", "m"), 0, method)};
    const uint32_t index = addTestClass(b, c);
    PoolObject* pool = mustLoad(withScript(b));
    Traits* a = instanceOf(pool, index);
    auto name = [&](MethodInfo* m) { return text(m->methodName()); };
    // The getter's method was made inline, so its index is read back from the trait. Accessors
    // show "get" before the property name.
    EXPECT_EQ(name(pool->methodAt(c.instanceTraits[0].index)), "A/get x");
    // The initialiser of the class Traits is the static one, and its name is the class name
    // followed by $cinit.
    EXPECT_EQ(name(pool->classAt(index)->init()), "A$cinit");
    EXPECT_EQ(name(pool->methodAt(method)), "A/m");
    MethodSignature* sig = pool->methodAt(method)->getSignature();
    // The receiver is not counted: there are two declared parameters, and one of them is optional.
    EXPECT_EQ(sig->paramCount(), 2);
    EXPECT_EQ(sig->optionalCount(), 1);
    EXPECT_EQ(sig->returnTraits(), builtin(kBuiltinInt));
    EXPECT_EQ(sig->receiverTraits(), a);
    // Position 0 belongs to the receiver, so the first declared parameter is at 1.
    EXPECT_EQ(sig->paramTraits(1), builtin(kBuiltinNumber));
    EXPECT_EQ(sig->optionalDefault(0), integerToAtom(3));
    // The receiver and two parameters take one word each, which is 24 bytes with 8-byte pointers.
    EXPECT_EQ(sig->argumentAreaSize(), static_cast<int32_t>(3 * sizeof(void*)));
    core->settings.methodNames = false;
    // With names switched off, the text falls back to the method's index in the pool.
    EXPECT_EQ(name(pool->methodAt(method)), "MethodInfo-" + std::to_string(method));
    // Put back because the setting is shared by the core and names are requested again below.
    core->settings.methodNames = true;
    // Without a sampler no display name is cached: each request formats the
    // name anew under the current settings.
    EXPECT_EQ(pool->methodAt(method)->cachedDisplayName(), nullptr);
    String* first = pool->methodAt(method)->methodName();
    // This compares pointers: the second request must give a new String, not the one returned
    // before.
    EXPECT_NE(pool->methodAt(method)->methodName(), first);
    EXPECT_EQ(pool->methodAt(method)->cachedDisplayName(), nullptr);
    // A method bound twice keeps its first declarer.
    EXPECT_FALSE(pool->methodAt(method)->bindToTraits(builtin(kBuiltinObject)));
    EXPECT_EQ(pool->methodAt(method)->declaringTraits(), a);
}

// ---- Scope chains

TEST_F(AbcTraitsTest, ScopeTypeChainsCopyVisibleEntriesAndShareByOwner)
{
    Krgc::GC* heap = core->gc;
    Traits* object = builtin(kBuiltinObject);
    Traits* klass = builtin(kBuiltinClass);
    Traits* number = builtin(kBuiltinNumber);
    // The second member says whether the entry is a with scope, so number is one and object is
    // not.
    ScopeTypeChain::NewEntry entries[] = {{object, false}, {number, true}};
    // klass is passed as the extra entry. It counts in fullSize but not in size, which gives 3 and
    // 2.
    ScopeTypeChain* outer = ScopeTypeChain::create(heap, object, nullptr, entries, 2, nullptr, klass);
    EXPECT_EQ(outer->size(), 2u);
    EXPECT_EQ(outer->fullSize(), 3u);
    EXPECT_TRUE(outer->isWithAt(1));
    // No entry array is given. The two visible entries of outer are copied, klass is appended at
    // position 2, and number becomes the extra entry at position 3.
    ScopeTypeChain* inner = ScopeTypeChain::create(heap, klass, outer, nullptr, 0, klass, number);
    EXPECT_EQ(inner->size(), 3u) << "the outer's extra entry is not copied";
    EXPECT_EQ(inner->traitsAt(2), klass);
    EXPECT_EQ(inner->traitsAt(3), number);
    // klass already owns the chain, so the chain itself is returned and not a copy.
    EXPECT_EQ(inner->cloneWithNewOwner(heap, klass), inner);
    ScopeTypeChain* copy = inner->cloneWithNewOwner(heap, number);
    EXPECT_NE(copy, inner);
    // The two chains have different owners, so equals compares the contents and leaves the owner
    // out.
    EXPECT_TRUE(copy->equals(inner));
    EXPECT_EQ(copy->owner(), number);
    // 600 entries go through the collector's scratch area.
    std::vector<Traits*> many(600, object);
    // The 1 is the number of with scopes, counted from the end of the values, so index 599 is
    // marked and 598 is not.
    ScopeTypeChain* big = ScopeTypeChain::createFromValues(heap, object, nullptr, many.data(), 600, 1, nullptr, nullptr);
    EXPECT_EQ(big->size(), 600u);
    EXPECT_TRUE(big->isWithAt(599));
    EXPECT_FALSE(big->isWithAt(598));
}

}  // namespace
}  // namespace tolvane
