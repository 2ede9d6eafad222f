// A core starting on the generated builtin block: the library registers it,
// the core reads it once its execution manager exists (initBuiltinPool) and
// the builtin types are bound by name.
#include "library/core/CoreLibrary.h"

#include "builtin.ids.h"
#include "tests/library/core/StartedCore.h"
#include "tests/support/vmcore/AvmCoreTest.h"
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

#include <gtest/gtest.h>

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
        BaseExecMgr::install(core);
    }
};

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
    PoolObject* pool = core->initBuiltinPool();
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

}  // namespace
}  // namespace tolvane
