// Late-bound calls and construction from compiled code: the code lists, the
// conversion of described values, calls of compiled and other methods
// through a property, function values, construction and type application.
#include "tests/vm/compiled/CompiledSupportTest.h"

#include "vm/abc/ArgumentPacking.h"
#include "vm/compiled/CompiledCalls.h"
#include "vm/compiled/CompiledHelpers.h"
#include "vm/compiled/CompiledEntry.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BaseExecMgr.h"
#include "vm/gc/GC.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScriptObject.h"
#include "vm/values/strings/String.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// add(a:int, b:int):int
uintptr_t adapterOfAdd(MethodEnv*, int32_t, uint64_t* args)
{
    return intResult(slotInt(args[1]) + slotInt(args[2]));
}

constexpr uint8_t kReturnVoid = 0x47;

// The class a generic factory answers for its type argument.
Atom s_specialised = kNullObjectAtom;

class GenericFactory final : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    Atom applyTypeArgs(int32_t, Atom*) override { return s_specialised; }
};

class CompiledCallsTest : public CompiledSupportTest {
protected:
    // A class C with the compiled method add(a:int, b:int):int and the
    // byte-code method one(a:int); an instance of it.
    ScriptObject* instanceOfC()
    {
        abctest::AbcBuilder b;
        abctest::MethodSpec add;
        add.paramTypes = {b.qname("", "int"), b.qname("", "int")};
        add.returnType = b.qname("", "int");
        const uint32_t addIndex = b.method(add);
        abctest::MethodSpec one;
        one.paramTypes = {b.qname("", "int")};
        const uint32_t oneIndex = b.method(one);
        abctest::ClassSpec c;
        c.name = b.qname("", "C");
        c.superName = b.qname("", "Object");
        c.iinit = b.method({});
        c.cinit = b.method({});
        c.instanceTraits = {abctest::Trait::method(b.qname("", "add"), 1, addIndex),
                            abctest::Trait::method(b.qname("", "one"), 2, oneIndex)};
        const uint32_t classIndex = b.addClass(c);
        const uint32_t init = b.method({});
        for (uint32_t m : {addIndex, oneIndex, c.iinit, c.cinit, init})
            b.body({m, 1, 2, 0, 1, {kReturnVoid}});
        b.script({init, {abctest::Trait::classTrait(c.name, 0, classIndex)}});
        PoolObject* pool = loadContent(b.bytes());
        MethodInfo* addMethod = pool->methodAt(addIndex);
        addMethod->setCompiled(reinterpret_cast<void (*)()>(&adapterOfAdd), MethodInfo::CompiledInvoker::kGeneral);
        ClassClosure* cls = newClass(pool, classIndex);
        VTable* ivtable = cls->ivtable();
        ScriptEnv* script = core->createPoolEnvironment(pool, toplevel, abcEnv->codeContext());
        ivtable->resolveSignatures(script->scope()->cloneWithNewVTable(ivtable, script->abcEnv()));
        mgr->init(addMethod, nullptr);
        return newInstance(cls);
    }
};

TEST_F(CompiledCallsTest, DescriptorsAndTypeStringsCountTheirCodes)
{
    EXPECT_EQ(packedTypeCount(0x6A000000), 2u);
    EXPECT_EQ(packedTypeCode(0x6A000000, 0), uint32_t{kArgNumber});
    EXPECT_EQ(packedTypeCode(0x6A000000, 1), uint32_t{kArgAny});
    EXPECT_EQ(packedTypeCount(0x10000000), 1u);
    EXPECT_EQ(packedTypeCount(0x0FFFFFFF), 0u);
    EXPECT_EQ(packedTypeCount(0x11111111), 8u);
    const uint8_t codes[] = {0x57, 0x90};
    EXPECT_EQ(typeStringCount(codes), 3u);
    EXPECT_EQ(typeStringCode(codes, 0), uint32_t{kArgString});
    EXPECT_EQ(typeStringCode(codes, 1), uint32_t{kArgInt});
    EXPECT_EQ(typeStringCode(codes, 2), uint32_t{kArgBoolean});
}

TEST_F(CompiledCallsTest, FunctionValuesGetTheDescribedValuesAsAtoms)
{
    TestFunction* f = newFunction();
    Atom seen[2] = {};
    f->behaviour = [&](int32_t argc, Atom* argv) {
        seen[0] = argv[0];
        seen[1] = argc >= 1 ? argv[1] : 0;
        return integerToAtom(argc);
    };
    const Atom result = aotCallValue(env, f->toAtom(), 0x6A000000, 1.5, key("x"));
    EXPECT_EQ(result, integerToAtom(1));
    ASSERT_TRUE(isDoubleAtom(seen[0]));
    EXPECT_EQ(doubleOf(seen[0]), 1.5);
    EXPECT_EQ(seen[1], key("x"));

    EXPECT_EQ(aotCallValueOnObject(env, f, 0x10000000, kNullObjectAtom), integerToAtom(0));
    EXPECT_EQ(f->lastReceiver, kNullObjectAtom);

    auto raised = catchError([&] { aotCallValue(env, kUndefinedAtom, 0x10000000, kNullObjectAtom); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->className, "TypeError");
    EXPECT_EQ(raised->id, 1006);
    EXPECT_NE(raised->message.find("value is not a function."), std::string::npos) << raised->message;
}

TEST_F(CompiledCallsTest, ConstructionOfValues)
{
    TestFunction* f = newFunction();
    f->constructed = key("made");
    EXPECT_EQ(aotConstruct(env, f->toAtom(), 0x1A000000, kNullObjectAtom, integerToAtom(4)), key("made"));
    EXPECT_EQ(f->lastArgc, 1);
    EXPECT_EQ(aotConstructWithUint(env, f->toAtom(), kNullObjectAtom, 0xFFFFFFFFu), key("made"));
    EXPECT_EQ(f->constructions, 2);

    auto raised = catchError([&] { aotConstruct(env, integerToAtom(3), 0x10000000, kNullObjectAtom); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->id, 1007);
}

TEST_F(CompiledCallsTest, CompiledMethodsGetNativeWordsAndAnswerByTheAskedForm)
{
    ScriptObject* c = instanceOfC();
    const Multiname add = publicName("add");
    const Atom sum = aotCallPropertyAtomV(env, &add, c->toAtom(), 0x17700000, c->toAtom(), 2, 3);
    EXPECT_EQ(sum, integerToAtom(5));
    const uintptr_t raw = aotCallPropertyVoidV(env, &add, c->toAtom(), 0x17700000, c->toAtom(), -2, -3);
    EXPECT_EQ(static_cast<int32_t>(raw), -5);
    EXPECT_EQ(aotCallPropertyOnObjectV(env, &add, c, 0x17700000, c->toAtom(), 40, 2), integerToAtom(42));

    auto raised = catchError([&] { aotCallPropertyOnObjectV(env, &add, nullptr, 0x10000000, kNullObjectAtom); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->id, 1009);
    raised = catchError([&] { aotCallPropertyAtomV(env, &add, kUndefinedAtom, 0x10000000, kUndefinedAtom); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->id, 1010);
}

// The dispatch id the test's interface bindings give number 40.
int32_t s_addDispId = 0;

TEST_F(CompiledCallsTest, InterfaceMethodsAreFoundThroughTheReceiversBindings)
{
    ScriptObject* c = instanceOfC();
    const Multiname add = publicName("add");
    const uint32_t binding = toplevel->getBinding(c->traits(), &add);
    ASSERT_EQ(bindingKind(binding), kBindMethod);
    // Disp id d is dispatch index d - 1.
    s_addDispId = static_cast<int32_t>(bindingIndex(binding)) + 1;
    EXPECT_EQ(c->vtable->interfaceBindings, nullptr) << "a class without compiled code binds no interface";
    auto raised = catchError([&] { aotInterfaceMethod(env, c, 40); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->className, "TypeError");
    EXPECT_EQ(raised->id, 1006);
    EXPECT_NE(raised->message.find("value is not a function"), std::string::npos) << raised->message;

    c->vtable->interfaceBindings = [](int32_t number) { return number == 40 ? s_addDispId : -1; };
    EXPECT_EQ(aotInterfaceMethod(env, c, 40), c->vtable->methodEnv(bindingIndex(binding)));
    EXPECT_EQ(callInterface<int32_t>(env, 40, c, 40, 2), 42) << "entered with native arguments";
    EXPECT_EQ(callInterface<int32_t>(env, 40, c, -7, 2), -5);
    // Numbers the class does not implement, and a null receiver.
    for (const uint32_t number : {41u, 0u, 0x80000000u, 0xFFFFFFFFu}) {
        raised = catchError([&] { aotInterfaceMethod(env, c, number); });
        ASSERT_TRUE(raised) << number;
        EXPECT_EQ(raised->id, 1006) << number;
    }
    raised = catchError([&] { callInterface<int32_t>(env, 40, nullptr, 1, 2); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->id, 1009);
}

TEST_F(CompiledCallsTest, ExtraArgumentToAMethodWithoutRestRaisesArgumentError)
{
    // The test's class is made without the declaring scope a real definition
    // gives it, which the verifier refuses (1101); what is watched here is
    // the call path's count check, so its bodies are taken as verified.
    mgr->setVerifier([](MethodInfo*, MethodSignature*, Toplevel*, AbcEnv*) {});
    ScriptObject* c = instanceOfC();
    const Multiname one = publicName("one");
    auto raised = catchError([&] { aotCallPropertyAtomV(env, &one, c->toAtom(), 0x17700000, c->toAtom(), 1, 2); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->className, "ArgumentError");
    EXPECT_EQ(raised->id, 1063);
    EXPECT_NE(raised->message.find("Expected 1, got 2."), std::string::npos) << raised->message;
    const Multiname add = publicName("add");
    raised = catchError([&] { aotCallPropertyAtomV(env, &add, c->toAtom(), 0x17000000, c->toAtom(), 1); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->id, 1063);
}

TEST_F(CompiledCallsTest, TypeApplicationAsksTheFactoryEveryTime)
{
    VTable* vtable = toplevel->objectVTable();
    const size_t extra = vtable->traits->instanceSize() - vtable->traits->nativeSize();
    auto* factory = new (core->gc, extra, Krgc::GC::kZero) GenericFactory(vtable, objectClass->prototypePtr());
    ClassClosure* first = newClass(builtinPool, 3);
    ClassClosure* second = newClass(builtinPool, 9);
    // No table of specialised types is kept beside the factory's answer.
    s_specialised = first->toAtom();
    EXPECT_EQ(aotApplyType(env, factory->toAtom(), objectClass->toAtom()), first);
    s_specialised = second->toAtom();
    EXPECT_EQ(aotApplyType(env, factory->toAtom(), objectClass->toAtom()), second);
    s_specialised = kNullObjectAtom;
}

TEST_F(CompiledCallsTest, TypeApplicationNeedsAParameterisedType)
{
    auto raised = catchError([&] { aotApplyType(env, kNullObjectAtom, kNullObjectAtom); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->id, 1127);
    raised = catchError([&] { aotApplyType(env, newObject()->toAtom(), kNullObjectAtom); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->className, "TypeError");
    EXPECT_EQ(raised->id, 1127);
}

}  // namespace
}  // namespace tolvane
