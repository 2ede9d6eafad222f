// The native error classes' instance factory and size. Raising by id
// (Error.throwError) is compiled code of the core block, tested with it.
#include "tests/support/abc/AbcSpecs.h"
#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/GC.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/Traits.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/errors/ErrorObject.h"
#include "vm/values/strings/String.h"

#include <typeinfo>

namespace tolvane {
namespace {

using ErrorsTest = ToplevelTest;

// Calls the factory directly, so no constructor runs and the fields still hold their initial
// values. An error made through construct would already have been given its message and id.
TEST_F(ErrorsTest, CreateInstanceLeavesMessageAndNameNullAndTheIdZero)
{
    struct Case {
        uint32_t index;
        // A reference, since type_info cannot be copied; the objects typeid refers to last until
        // the program ends.
        const std::type_info& instanceType;
    };
    const Case cases[] = {
        {Toplevel::kDefinitionErrorClassIndex, typeid(DefinitionErrorObject)},
        {Toplevel::kEvalErrorClassIndex, typeid(EvalErrorObject)},
        {Toplevel::kRangeErrorClassIndex, typeid(RangeErrorObject)},
        {Toplevel::kReferenceErrorClassIndex, typeid(ReferenceErrorObject)},
        {Toplevel::kSecurityErrorClassIndex, typeid(SecurityErrorObject)},
        {Toplevel::kSyntaxErrorClassIndex, typeid(SyntaxErrorObject)},
        {Toplevel::kTypeErrorClassIndex, typeid(TypeErrorObject)},
        {Toplevel::kURIErrorClassIndex, typeid(URIErrorObject)},
        {Toplevel::kVerifyErrorClassIndex, typeid(VerifyErrorObject)},
        {Toplevel::kUninitializedErrorClassIndex, typeid(UninitializedErrorObject)},
        {Toplevel::kArgumentErrorClassIndex, typeid(ArgumentErrorObject)},
    };
    for (const Case& c : cases) {
        ClassClosure* cls = toplevel->builtinClass(c.index);
        ASSERT_NE(dynamic_cast<NativeErrorClass*>(cls), nullptr) << c.index;
        // The factory is handed the vtable and the delegate, which is why the delegate can be
        // checked below without any constructor having run.
        ScriptObject* made = cls->createInstance(cls->ivtable(), cls->prototypePtr());
        // typeid compares the exact dynamic type, so unlike a dynamic_cast it would not accept a
        // class derived from the expected one.
        EXPECT_EQ(typeid(*made), c.instanceType) << c.index;
        auto* instance = static_cast<ErrorObject*>(made);
        EXPECT_EQ(instance->messageAtom(), kNullObjectAtom) << c.index;
        EXPECT_EQ(instance->nameAtom(), kNullObjectAtom) << c.index;
        EXPECT_EQ(instance->errorID(), 0) << c.index;
        EXPECT_EQ(instance->getDelegate(), cls->prototypePtr()) << c.index;
        EXPECT_EQ(instance->errorStackTrace(), nullptr) << "no trace without a debugger";
        // The class object's plain prototype delegates to Error's.
        EXPECT_EQ(cls->prototypePtr()->getDelegate(), toplevel->errorClass()->prototypePtr()) << c.index;
        // Differs from Error itself, whose prototype is an ErrorObject.
        EXPECT_EQ(dynamic_cast<ErrorObject*>(cls->prototypePtr()), nullptr) << "a plain object";
    }
}

TEST_F(ErrorsTest, AContentSubclassOfAnErrorClassHasErrorObjectsSizePlusItsSlots)
{
    ContentBlock block;
    using abctest::Trait;
    const uint32_t number = block.qname("Number");
    // Adds one untyped slot, stored as an Atom, and one of type Number, stored as a double; the
    // size check below counts on these two.
    block.addClass("DetailedError", "TypeError", false,
                   {Trait::slot(block.qname("detail"), 0, 0), Trait::slot(block.qname("weight"), 0, number)});
    PoolObject* pool = nullptr;
    // Catching a load error here lets the test report its message.
    auto failure = catchError([&] { pool = loadContent(block.bytes()); });
    ASSERT_FALSE(failure) << failure->message;
    ClassClosure* detailed = newClass(pool, 0, toplevel->typeErrorClass());
    // Creation of a content class goes up to its nearest native base class
    // (the object model's walk); TypeError's factory then sizes the instance
    // by the content class's traits.
    ScriptObject* made = toplevel->typeErrorClass()->createInstance(detailed->ivtable(), detailed->prototypePtr());
    auto* instance = dynamic_cast<TypeErrorObject*>(made);
    ASSERT_NE(instance, nullptr) << "the native base class makes the instance";
    const Traits* traits = instance->traits();
    // The subclass adds no native fields, so its native part stays as large as that of
    // ErrorObject, and its own slots add to the instance size only.
    EXPECT_EQ(traits->nativeSize(), sizeof(ErrorObject));
    // A lower bound and not an exact size, which leaves room for padding between the slots.
    EXPECT_GE(traits->instanceSize(), sizeof(ErrorObject) + sizeof(Atom) + sizeof(double)) << "two slots of its own";
    // The object covers the native part and every slot.
    EXPECT_GE(Krgc::GC::Size(instance), traits->instanceSize());
    // The allocator may round the size up, but by less than 16 bytes; a larger excess would mean
    // that the extra size was counted wrongly.
    EXPECT_LT(Krgc::GC::Size(instance), traits->instanceSize() + 16u);
    EXPECT_EQ(instance->errorID(), 0);
    EXPECT_EQ(instance->messageAtom(), kNullObjectAtom);
    EXPECT_EQ(instance->getDelegate(), detailed->prototypePtr());
}

}  // namespace
}  // namespace tolvane
