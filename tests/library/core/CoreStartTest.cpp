// A core starting on the generated builtin block: the library registers it,
// the core reads it once its execution manager exists (initBuiltinPool) and
// the builtin types are bound by name.
#include "library/core/CoreLibrary.h"

#include "builtin.ids.h"
#include "tests/library/core/StartedCore.h"
#include "tests/support/vmcore/AvmCoreTest.h"
#include "tests/support/vmcore/StartHelpers.h"
#include "tests/support/vmcore/ToplevelRuntime.h"

#include "vm/core/AvmCore.h"
#include "vm/core/BaseExecMgr.h"
#include "vm/core/BuiltinBlock.h"
#include "vm/core/BuiltinType.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/objects/CodeContext.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/FunctionClass.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/ScopeChain.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/Domain.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/VTable.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/core/Debugger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tolvane {
namespace {

class CoreStart : public AvmCoreTest {
protected:
    void SetUp() override
    {
        AvmCoreTest::SetUp();
        core->configurePlayerApiVersions();
        registerCoreLibrary();
    }
};

class QuietDebugger final : public Debugger {
public:
    bool filterException(Exception*, bool) override { return false; }
};

TEST_F(CoreStart, TheStartMakesTheManagerDebuggerProfilerDomainAndVersions)
{
    ASSERT_EQ(core->execMgr, nullptr) << "a constructed core has no manager yet";
    QuietDebugger debugger;
    int profilersDeleted = 0;
    core->debuggerToCreate = &debugger;
    core->profilerToCreate = new CountedProfiler(profilersDeleted);
    PoolObject* pool = core->initBuiltinPool(7);
    ASSERT_NE(pool, nullptr);
    ASSERT_NE(core->execMgr, nullptr);
    EXPECT_NE(dynamic_cast<BaseExecMgr*>(core->execMgr), nullptr);
    EXPECT_EQ(core->debuggerFlags, 7) << "createDebugger gets the start's flags";
    EXPECT_EQ(core->debugger, &debugger);
    EXPECT_EQ(core->profiler, core->profilerToCreate);
    ASSERT_NE(core->builtinDomain, nullptr);
    EXPECT_EQ(core->builtinDomain->base(), nullptr);
    EXPECT_EQ(pool->domain(), core->builtinDomain);
    ASSERT_NE(core->builtinApiVersions, nullptr);
    EXPECT_EQ(*core->builtinApiVersions, AvmCore::kAllApiVersionFlags);
    EXPECT_EQ(core->currentCompatibilityFlags(), core->builtinApiVersions);
    // The block's methods, and each class and script initialiser, carry
    // the builtin mark; the block's methods came through the new manager
    // (resolved ones have their first-call stubs).
    for (uint32_t i = 0; i < pool->methodCount(); ++i)
        EXPECT_TRUE(pool->methodAt(i)->flags() & MethodInfo::kBuiltin) << i;
    for (uint32_t i = 0; i < pool->classCount(); ++i)
        EXPECT_TRUE(pool->classAt(i)->init()->flags() & MethodInfo::kBuiltin) << i;
    for (uint32_t i = 0; i < pool->scriptCount(); ++i)
        EXPECT_TRUE(pool->scriptAt(i)->init()->flags() & MethodInfo::kBuiltin) << i;
    core->debugger = nullptr;
    delete core;
    core = nullptr;
    EXPECT_EQ(profilersDeleted, 1) << "the core deletes its profiler";
}

TEST_F(CoreStart, TheLibraryRegistersTheGeneratedBlock)
{
    const BuiltinBlock* block = registeredBuiltinBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->info, &aot::builtin::kAbcInfo);
    EXPECT_EQ(block->methodCount, aot::builtin::kMethodCount);
    EXPECT_EQ(block->classCount, 41u);
}

TEST_F(CoreStart, TheBuiltinPoolBindsTheBuiltinTypesByName)
{
    PoolObject* pool = core->initBuiltinPool(0);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(core->builtinPool, pool);
    ASSERT_NE(core->builtinDomain, nullptr);
    EXPECT_EQ(pool->classCount(), 41u);
    // Type codes 1 to 25: the classes by name, null and void made by the core.
    const std::vector<std::pair<BuiltinType, std::string>> named = {
        {kBuiltinArray, "Array"}, {kBuiltinBoolean, "Boolean"}, {kBuiltinClass, "Class"}, {kBuiltinDate, "Date"},
        {kBuiltinError, "Error"}, {kBuiltinFunction, "Function"}, {kBuiltinInt, "int"}, {kBuiltinMath, "Math"},
        {kBuiltinMethodClosure, "MethodClosure"}, {kBuiltinNamespace, "Namespace"}, {kBuiltinNumber, "Number"},
        {kBuiltinObject, "Object"}, {kBuiltinQName, "QName"}, {kBuiltinRegExp, "RegExp"}, {kBuiltinString, "String"},
        {kBuiltinUint, "uint"}, {kBuiltinVector, "Vector"}, {kBuiltinXMLList, "XMLList"}, {kBuiltinXML, "XML"},
        // The specialisations carry the names of their element types once bound.
        {kBuiltinVectorDouble, "Vector.<Number>"}, {kBuiltinVectorInt, "Vector.<int>"},
        {kBuiltinVectorObject, "Vector.<*>"}, {kBuiltinVectorUint, "Vector.<uint>"}};
    for (const auto& [code, name] : named) {
        auto* traits = static_cast<Traits*>(core->builtinTraits[code - 1]);
        ASSERT_NE(traits, nullptr) << name;
        EXPECT_TRUE(traits->name()->equalsLatin1(name.c_str())) << name << " for code " << code << ": "
                                                                 << displayText(traits->name());
    }
    EXPECT_NE(core->builtinTraits[kBuiltinNull - 1], nullptr);
    EXPECT_NE(core->builtinTraits[kBuiltinVoid - 1], nullptr);
}

TEST_F(CoreStart, TheToplevelStartsWithThePrototypesOfTheFirstClasses)
{
    Toplevel* toplevel = startToplevel(core);
    ASSERT_NE(toplevel, nullptr);
    ClassClosure* objectClass = toplevel->objectClass;
    ASSERT_NE(objectClass, nullptr);
    ScriptObject* objectPrototype = objectClass->prototypePtr();
    ASSERT_NE(objectPrototype, nullptr);
    // Class, Namespace and the placeholder classes get plain prototypes;
    // Function's is an empty function. All delegate to Object.prototype.
    for (ClassClosure* cls : {toplevel->classClass.value(), toplevel->namespaceClass.value(),
                              toplevel->functionClass.value()}) {
        ASSERT_NE(cls, nullptr);
        ASSERT_NE(cls->prototypePtr(), nullptr) << displayText(cls->traits()->name());
        EXPECT_EQ(cls->prototypePtr()->getDelegate(), objectPrototype) << displayText(cls->traits()->name());
    }
    EXPECT_NE(dynamic_cast<FunctionObject*>(toplevel->functionClass->prototypePtr()), nullptr);
}

TEST_F(CoreStart, EmptyCtorAnswersADistinctFunctionThatReturnsUndefined)
{
    Toplevel* toplevel = startToplevel(core);
    ASSERT_NE(toplevel, nullptr);
    auto* functionClass = dynamic_cast<FunctionClass*>(toplevel->functionClass.value());
    ASSERT_NE(functionClass, nullptr);
    FunctionObject* first = functionClass->newEmptyFunction();
    FunctionObject* second = functionClass->newEmptyFunction();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(first, functionClass->prototypePtr());
    EXPECT_EQ(first->getDelegate(), functionClass->prototypePtr());
    Atom argv[] = {kUndefinedAtom};
    EXPECT_EQ(first->call(0, argv), kUndefinedAtom);
    // Both are closures of the block's nested function, each over its own
    // call's activation (the class object, then the activation, innermost).
    for (FunctionObject* function : {first, second}) {
        MethodEnv* env = function->callMethodEnv();
        ASSERT_NE(env, nullptr);
        EXPECT_EQ(env->method()->methodId(), static_cast<int32_t>(aot::builtin::Function::nestedMethod::emptyFunction));
        const uint32_t size = env->scope()->getSize();
        ASSERT_GE(size, 2u);
        EXPECT_EQ(env->scope()->getScope(size - 2), functionClass->toAtom());
        EXPECT_TRUE(isObjectAtom(env->scope()->getScope(size - 1)) && !atomIsNull(env->scope()->getScope(size - 1)));
    }
    const auto activationOf = [](FunctionObject* function) {
        ScopeChain* scope = function->callMethodEnv()->scope();
        return scope->getScope(scope->getSize() - 1);
    };
    EXPECT_NE(activationOf(first), activationOf(second));
}

// Two cores of one process, each on its own collector, started and torn
// down interleaved: each has its own execution manager and arguments-callee
// maker, so tearing one down leaves the other's first calls working. (A
// compiled block's cells are the block's: the second core here starts on the
// tests' runtime, whose block has no compiled code.)
class TwoCores : public CoreStart {
protected:
    // array.<AS3 name>(args...) called late-bound on the core of toplevel t,
    // as text: the first call of the method there goes through that core's
    // first-call stub and manager.
    static std::string callOnArray(Toplevel* t, std::initializer_list<Atom> values, const char* name,
                                   std::initializer_list<Atom> args)
    {
        AvmCore* c = t->core();
        const std::vector<Atom> items(values);
        ArrayObject* array = ArrayClass::of(t)->newArrayFromValues(items.data(), static_cast<uint32_t>(items.size()));
        Namespace* as3 = c->internNamespace(c->newNamespace(c->internConstantCString(aot::builtin::kAS3NamespaceUri),
                                                            Namespace::kPublic, c->activeApiVersion));
        const Multiname method(as3, c->internConstantCString(name));
        // The receiver and arguments stay on the stack, where the collector
        // looks for them: a vector's buffer is not scanned, and a greedy
        // collector would free the array before the call reads it.
        Atom argv[4] = {array->toAtom()};
        EXPECT_LT(args.size(), std::size(argv));
        std::copy(args.begin(), args.end(), argv + 1);
        VTable* vtable = array->vtable;
        const Atom result = t->callPropertyWithBinding(array->toAtom(), &method, static_cast<int32_t>(args.size()),
                                                       argv, vtable, t->getBinding(vtable->traits, &method));
        return displayText(c->atomToString(result));
    }
};

TEST_F(TwoCores, StartedAndTornDownInterleavedKeepTheirOwnManagers)
{
    core->apiVersionBits = core->activeApiVersion;
    Toplevel* toplevel = startToplevel(core);
    ASSERT_NE(toplevel, nullptr);
    ASSERT_NE(core->execMgr, nullptr);
    ExecMgr* const mgr = core->execMgr;

    // The other core starts later, on a second collector of the heap.
    auto* otherGc = new Krgc::GC(heap, Krgc::GC::kModeNonIncremental);
    auto* other = new TestAvmCore(otherGc);
    other->configurePlayerApiVersions();
    other->builtinApiVersions = other->newApiVersionSet(AvmCore::kAllVersionsKind);
    auto runtime = std::make_unique<ToplevelRuntime>(other);
    BaseExecMgr* otherMgr = startExecMgr(other);
    EXPECT_NE(otherMgr, mgr);
    EXPECT_EQ(core->execMgr, mgr) << "starting a core leaves the other's manager alone";
    EXPECT_NE(core->argumentsCalleeMaker, nullptr) << "set by this core's method-closure class";
    EXPECT_EQ(callOnArray(toplevel, {integerToAtom(1), integerToAtom(2)}, "join", {latin1("+")->toAtom()}), "1+2");

    // The later core goes first; methods of the first that run for the first
    // time now still reach a manager: their own.
    runtime.reset();
    delete other;
    delete otherGc;
    EXPECT_NE(core->argumentsCalleeMaker, nullptr);
    EXPECT_EQ(callOnArray(toplevel, {integerToAtom(4), integerToAtom(5)}, "reverse", {}), "5,4");
    EXPECT_EQ(callOnArray(toplevel, {integerToAtom(6), integerToAtom(7)}, "indexOf", {integerToAtom(7)}), "1");
}

}  // namespace
}  // namespace tolvane
