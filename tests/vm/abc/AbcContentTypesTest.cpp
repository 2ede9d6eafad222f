// Types of content (classes that are no builtin type) where the code switches on
// builtin codes: a slot's default, a default's check and Vector
// instantiation treat them as "any other type", never as the untyped `*`.
#include "AbcTraitsFixture.h"

#include "vm/compiled/NativeInitializer.h"
#include "vm/objects/ObjectLayout.h"
#include "vm/objects/SlotLayout.h"
#include "vm/objects/TraitsBindings.h"

#include <algorithm>

namespace tolvane {
namespace {

using abctest::ConstKind;
using abctest::Trait;

class CountingVisitor final : public InitVisitor {
public:
    void visitSlot(Atom, uint32_t, Traits*) override { ++reported; }
    int reported = 0;
};

TEST_F(AbcTraitsTest, SlotsTypedByAContentClassDefaultToNullAndAcceptOnlyNull)
{
    TestBlock b;
    addTestClass(b, {"Shape"});
    const uint32_t shapeName = b.qname("", "Shape");
    TestClass holder{"Holder"};
    holder.instanceTraits = {Trait::slot(b.qname("", "plain"), 0, shapeName),
                             Trait::slot(b.qname("", "none"), 0, shapeName, 1, static_cast<uint8_t>(ConstKind::Null))};
    const uint32_t holderIndex = addTestClass(b, holder);
    const uint32_t five = b.intConst(5);
    PoolObject* pool = mustLoad(withScript(b));

    Traits* shape = instanceOf(pool, 0);
    EXPECT_EQ(shape->builtinCode(), kBuiltinNone);
    // Without a value a content type's slot holds null (the zero word of an
    // object slot), not undefined.
    EXPECT_EQ(pool->defaultValueAtom(toplevel->toplevel(), 0, 0, shape), kNullObjectAtom);
    EXPECT_EQ(pool->defaultValueAtom(nullptr, 0, 0, nullptr), kUndefinedAtom);

    // null (and no value at all) needs no initialiser: nothing is reported.
    Traits* t = instanceOf(pool, holderIndex);
    ASSERT_FALSE(resolveError(t));
    CountingVisitor visitor;
    t->visitInitBody(visitor, toplevel->toplevel(), t->getBindings());
    EXPECT_EQ(visitor.reported, 0);
    EXPECT_EQ(t->getBindings()->slot(0).kind(), kSlotObject);

    // A number is no value of a content type: VerifyError 1102 naming it.
    auto error = toplevel->catchError(
        [&] { pool->defaultValueAtom(toplevel->toplevel(), five, static_cast<uint8_t>(ConstKind::Int), shape); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1102);
    EXPECT_EQ(error->message, verifyMessage(1102, "Illegal default value for type Shape."));
    EXPECT_EQ(pool->defaultValueAtom(nullptr, five, static_cast<uint8_t>(ConstKind::Int), shape), kUndefinedAtom);
}

TEST_F(AbcTraitsTest, AContentClassWithAnIllegalSlotDefaultDoesNotResolve)
{
    TestBlock b;
    addTestClass(b, {"Shape"});
    TestClass holder{"Holder"};
    holder.instanceTraits = {Trait::slot(b.qname("", "bad"), 0, b.qname("", "Shape"), b.intConst(5),
                                         static_cast<uint8_t>(ConstKind::Int))};
    const uint32_t index = addTestClass(b, holder);
    PoolObject* pool = mustLoad(withScript(b));
    const auto error = resolveError(instanceOf(pool, index));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, 1102);
}

TEST_F(AbcTraitsTest, AVectorOfAContentClassIsItsOwnInstantiation)
{
    TestBlock b;
    addTestClass(b, {"Shape"});
    const uint32_t vectorOfShape = b.typeName(b.qname("", "Vector"), b.qname("", "Shape"));
    const uint32_t vectorOfAny = b.typeName(b.qname("", "Vector"), 0);
    const uint32_t vectorOfInt = b.typeName(b.qname("", "Vector"), b.qname("", "int"));
    PoolObject* pool = mustLoad(withScript(b));

    Traits* shapes = pool->resolveTypeByIndex(vectorOfShape, toplevel->toplevel(), false);
    ASSERT_TRUE(shapes);
    EXPECT_NE(shapes, builtin(kBuiltinVectorObject));
    EXPECT_EQ(text(shapes->name()), "Vector.<Shape>");
    EXPECT_EQ(shapes->baseTraits(), builtin(kBuiltinVectorObject));
    EXPECT_EQ(shapes->kind(), Traits::kRuntime);
    // Found in the domain the second time.
    EXPECT_EQ(pool->resolveTypeByIndex(vectorOfShape, toplevel->toplevel(), false), shapes);
    // The untyped element and the machine types keep their specialisations.
    EXPECT_EQ(pool->resolveTypeByIndex(vectorOfAny, toplevel->toplevel(), false), builtin(kBuiltinVectorObject));
    EXPECT_EQ(pool->resolveTypeByIndex(vectorOfInt, toplevel->toplevel(), false), builtin(kBuiltinVectorInt));
}

// ---- Native-class records through the loader

TEST_F(AbcTraitsTest, NativeClassRecordsGiveSizesAndTheOwnConstructFlag)
{
    // The test builtin block's records: Class instances are class objects,
    // every class object is a plain one, and Array constructs its own.
    Traits* classType = builtin(kBuiltinClass);
    EXPECT_EQ(classType->nativeSize(), ObjectLayout::kClassClosureSize);
    EXPECT_EQ(classType->slotsOffset(), ObjectLayout::kClassClosureSize);
    for (uint32_t i = 0; i < builtinPool->classCount(); ++i) {
        Traits* c = builtinPool->classAt(i);
        EXPECT_EQ(c->nativeSize(), ObjectLayout::kClassClosureSize) << i;
        EXPECT_EQ(c->hasFlag(Traits::kNativeClassFlag), c->itraits() == builtin(kBuiltinArray)) << i;
    }
    EXPECT_EQ(builtin(kBuiltinArray)->nativeSize(), ObjectLayout::kScriptObjectSize) << "no instance record";
}

// A record whose class size is 0 leaves a plain class object (default size
// and slot offset, no own construction, whatever its other fields say); a
// record with a size gives its sizes and flag.
TEST_F(AbcLoadTest, AClassRecordOfSizeZeroGivesAPlainClassObject)
{
    std::vector<NativeClassEntry> entries = builtinClassEntries();
    const auto indexOf = [](std::string_view name) {
        const auto* at = std::find(std::begin(kBuiltinClassNames), std::end(kBuiltinClassNames), name);
        return static_cast<uint32_t>(at - std::begin(kBuiltinClassNames)) + 1;
    };
    const uint32_t zero = indexOf("Array");
    const uint32_t sized = indexOf("Date");
    const uint32_t bigger = ObjectLayout::kClassClosureSize + 32;
    entries[zero].classSize = 0;
    entries[zero].classSlotsOffset = bigger;
    entries[zero].ownConstruct = NativeClassEntry::kOwnConstruct;
    entries[sized].classSize = bigger;
    entries[sized].classSlotsOffset = bigger;
    entries[sized].ownConstruct = NativeClassEntry::kOwnConstruct;
    std::vector<const NativeClassEntry*> records;
    for (const NativeClassEntry& entry : entries)
        records.push_back(&entry);
    NativeInitializer natives;
    natives.core = core;
    natives.classes = records.data();
    natives.classCount = static_cast<uint32_t>(records.size());
    PoolObject* pool = nullptr;
    const auto error = toplevel->catchError([&] { pool = load(builtinBlockBytes(), &natives); });
    ASSERT_FALSE(error) << error->message;
    ASSERT_NE(pool, nullptr);
    Traits* plain = pool->classAt(zero);
    EXPECT_EQ(plain->nativeSize(), ObjectLayout::kClassClosureSize);
    EXPECT_EQ(plain->slotsOffset(), ObjectLayout::kClassClosureSize);
    EXPECT_FALSE(plain->hasFlag(Traits::kNativeClassFlag));
    Traits* native = pool->classAt(sized);
    EXPECT_EQ(native->nativeSize(), bigger);
    EXPECT_EQ(native->slotsOffset(), bigger);
    EXPECT_TRUE(native->hasFlag(Traits::kNativeClassFlag));
}

TEST_F(AbcTraitsTest, StaticSlotsLieBetweenTheClassObjectAndItsDynamicTable)
{
    TestBlock b;
    TestClass spec{"Statics"};
    spec.classTraits = {Trait::slot(b.qname("", "count"), 0, b.qname("", "int")),
                        Trait::slot(b.qname("", "label"), 0, b.qname("", "String")),
                        Trait::slot(b.qname("", "scale"), 0, b.qname("", "Number"))};
    const uint32_t index = addTestClass(b, spec);
    PoolObject* pool = mustLoad(withScript(b));
    Traits* statics = pool->classAt(index);
    ASSERT_FALSE(resolveError(statics));
    TraitsBindings* bindings = statics->getBindings();
    ASSERT_EQ(bindings->slotCount(), 3u);
    uint32_t end = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        const SlotDescriptor& slot = bindings->slot(i);
        EXPECT_GE(slot.offset(), ObjectLayout::kClassClosureSize) << "after the class object's fields";
        end = std::max(end, slot.offset() + slotRegionWidth(slotRegionOf(slot.kind())));
    }
    ASSERT_TRUE(statics->hasFlag(Traits::kDynamic));
    EXPECT_GE(statics->dynamicTableOffset(), end) << "the table follows the slots";
    EXPECT_EQ(statics->instanceSize(), statics->dynamicTableOffset() + ObjectLayout::kDynamicTableSize);
}

class AbcLayoutDeathTest : public AbcLoadTest {};

TEST_F(AbcLayoutDeathTest, SlotsPastTheNativePartAreAFaultOfTheRecords)
{
    // A builtin block whose Class has no record: class objects (a class
    // object's size) would keep their static slots past their native part,
    // where the dynamic table goes. The layout refuses it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TestBlock b;
    addBuiltinClasses(b);
    TestClass spec{"Statics"};
    spec.classTraits = {abctest::Trait::slot(b.qname("", "count"), 0, 0)};
    const uint32_t index = addTestClass(b, spec);
    NativeInitializer plain;
    plain.core = core;
    PoolObject* pool = nullptr;
    ASSERT_FALSE(toplevel->catchError([&] { pool = load(b.bytesWithScript(), &plain); }));
    EXPECT_DEATH(pool->classAt(index)->checkOverridesInHierarchy(toplevel->toplevel()), "slots past the native part");
}

}  // namespace
}  // namespace tolvane
