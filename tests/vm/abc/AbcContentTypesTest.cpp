// Types of content (classes that are no builtin type) where the rules name
// builtin codes: a slot's default, a default's check and Vector
// instantiation treat them as "any other type", never as the untyped `*`.
#include "AbcTraitsFixture.h"

#include "vm/objects/TraitsBindings.h"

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

}  // namespace
}  // namespace tolvane
