// Creation from compiled code: class definitions prepared once and made on
// every run, array and object literals from native values, the for-in step.
#include "tests/vm/compiled/CompiledSupportTest.h"

#include "vm/compiled/CompiledCreation.h"
#include "vm/compiled/AotAbcInfo.h"
#include "vm/compiled/CompiledEntry.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/Traits.h"
#include "vm/values/arrays/ArrayObject.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Counts the runs of classInitialiser. It is static and other tests in this file raise it too, so
// a test that reads it must first set it to 0.
int s_classInitialiserRuns = 0;

// Stands in for the compiled class initialiser. The tests pass it through a cast to void (*)(), so
// the compiler cannot check the signature against the kGeneral invoker it is registered with.
uintptr_t classInitialiser(MethodEnv*, int32_t, uint64_t*)
{
    ++s_classInitialiserRuns;
    return kUndefinedAtom;
}

// The interface binding function of the test class: number 35 is its
// method of disp id 6.
int32_t bindingsOfD(int32_t number)
{
    return number == 35 ? 6 : -1;
}

using CompiledCreationTest = CompiledSupportTest;

// Class D, a subclass of Object with empty initialisers; answers its index.
uint32_t addClassD(abctest::AbcBuilder& b)
{
    abctest::ClassSpec d;
    d.name = b.qname("", "D");
    d.superName = b.qname("", "Object");
    // The instance and the class initialiser are two separate methods, so replacing the one behind
    // classTraits->init() leaves the other alone.
    d.iinit = b.method({});
    d.cinit = b.method({});
    return b.addClass(d);
}

TEST_F(CompiledCreationTest, ClassIsPreparedOnceAndMadeOnEveryRun)
{
    abctest::AbcBuilder b;
    const uint32_t classIndex = addClassD(b);
    MethodEnv* script = loadMethod(b, {});
    Traits* classTraits = script->method()->pool()->classAt(classIndex);
    // The native initialiser has to be in place before aotNewClass, which runs it; otherwise the
    // counter would stay at 0.
    classTraits->init()->setCompiled(reinterpret_cast<void (*)()>(&classInitialiser),
                                     MethodInfo::CompiledInvoker::kGeneral);
    s_classInitialiserRuns = 0;
    // The hooks are indexed by class, so classIndex must be below 2, the size given again in
    // classCount. The other entry stays null.
    AotClassHook hooks[2] = {};
    hooks[classIndex] = bindingsOfD;
    AotAbcInfo info{};
    info.classHooks = hooks;
    info.classCount = 2;
    // The info must be set before the class is made, since preparation takes the binding function
    // from it. It and the hooks are locals, and the last line of the test sets the pool's pointer
    // back to null while they still exist.
    script->method()->pool()->setAotInfo(&info);

    // Null cells mean that nothing has been prepared yet. The first aotNewClass fills both, and
    // the second call is given them filled.
    Traits* classCell = nullptr;
    Traits* instanceCell = nullptr;
    Traits* const objectCell = static_cast<Traits*>(objectClass->ivtable()->traits);
    Traits* objectTypeCell = objectCell;
    // The list holds addresses of type cells, not the Traits themselves, and runs parallel to
    // scopeValues. The second scope has no type cell, and its value is null.
    Traits** const scopeTypes[] = {&objectTypeCell, nullptr};
    const Atom scopeValues[] = {objectClass->toAtom(), kNullObjectAtom};

    ClassClosure* first = aotNewClass(script, &classCell, &instanceCell, scopeTypes, 2, scopeValues, objectClass,
                                      classIndex);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(classCell, classTraits);
    EXPECT_EQ(instanceCell, classTraits->itraits());
    // The hook found under classIndex ends up on the instance traits, and from there in the
    // instance VTable. The class side has no binding function.
    EXPECT_EQ(classTraits->itraits()->aotClassEntry(), reinterpret_cast<const void*>(&bindingsOfD));
    EXPECT_EQ(first->ivtable()->interfaceBindings, &bindingsOfD) << "the instance VTable copies the binding function";
    EXPECT_EQ(first->vtable->interfaceBindings, nullptr) << "the class side binds no interface";
    const ScopeTypeChain* chain = classTraits->declaringScope();
    ASSERT_NE(chain, nullptr);

    ClassClosure* second = aotNewClass(script, &classCell, &instanceCell, scopeTypes, 2, scopeValues, objectClass,
                                       classIndex);
    EXPECT_NE(second, first);
    // An unchanged chain pointer shows that the second call did not prepare the class again,
    // although it made a new closure and ran the initialiser, hence the count of 2.
    EXPECT_EQ(classTraits->declaringScope(), chain);
    EXPECT_EQ(s_classInitialiserRuns, 2);
    script->method()->pool()->setAotInfo(nullptr);
}

TEST_F(CompiledCreationTest, FunctionIsPreparedOnceAndMadeOnEveryRun)
{
    abctest::AbcBuilder b;
    const uint32_t inner = b.method({});
    b.body({inner, 1, 1, 0, 1, {0x47}, {}, {}});
    MethodEnv* outer = loadMethod(b, {});
    // A function has a single cell. It starts null and afterwards holds the declaring traits of
    // the method, which are created when the function is first prepared.
    Traits* functionCell = nullptr;
    Traits* objectTypeCell = static_cast<Traits*>(objectClass->ivtable()->traits);
    Traits** const scopeTypes[] = {&objectTypeCell};
    const Atom scopeValues[] = {objectClass->toAtom()};

    FunctionObject* first = aotNewFunction(outer, &functionCell, scopeTypes, 1, 0, scopeValues, inner);
    ASSERT_NE(first, nullptr);
    MethodInfo* method = outer->method()->pool()->methodAt(inner);
    EXPECT_NE(functionCell, nullptr);
    EXPECT_EQ(functionCell, method->declaringTraits());
    // Kept so that the cell can be compared after the second call: the function object is new, but
    // its traits must be the same ones.
    Traits* const prepared = functionCell;
    FunctionObject* second = aotNewFunction(outer, &functionCell, scopeTypes, 1, 0, scopeValues, inner);
    EXPECT_NE(second, first);
    EXPECT_EQ(functionCell, prepared);
}

// A block's cells outlive the pool that filled them: the same block loaded
// again (as by a later core) must prepare its own class and function, not
// take the cell's stale Traits for its own.
TEST_F(CompiledCreationTest, CellsFilledByAnotherPoolPrepareTheirOwnDefinitions)
{
    abctest::AbcBuilder b;
    const uint32_t classIndex = addClassD(b);
    const uint32_t inner = b.method({});
    b.body({inner, 1, 1, 0, 1, {0x47}, {}, {}});
    // Loading one builder twice gives two pools with separate Traits and methods for the same
    // indexes, which the assertion below confirms.
    MethodEnv* firstScript = loadMethod(b, {});
    MethodEnv* secondScript = loadMethod(b, {});
    ASSERT_NE(firstScript->method()->pool(), secondScript->method()->pool());

    // The cells are declared outside the loop on purpose. On the second turn they still hold the
    // first pool's Traits, so a mere test for null would wrongly skip the preparation.
    Traits* classCell = nullptr;
    Traits* instanceCell = nullptr;
    Traits* functionCell = nullptr;
    Traits* objectTypeCell = static_cast<Traits*>(objectClass->ivtable()->traits);
    Traits** const scopeTypes[] = {&objectTypeCell, nullptr};
    const Atom scopeValues[] = {objectClass->toAtom(), kNullObjectAtom};

    for (MethodEnv* script : {firstScript, secondScript}) {
        PoolObject* pool = script->method()->pool();
        Traits* classTraits = pool->classAt(classIndex);
        // The two pools have their own MethodInfo for the initialiser, so the native function is
        // set again on either turn.
        classTraits->init()->setCompiled(reinterpret_cast<void (*)()>(&classInitialiser),
                                         MethodInfo::CompiledInvoker::kGeneral);
        ASSERT_NE(aotNewClass(script, &classCell, &instanceCell, scopeTypes, 2, scopeValues, objectClass,
                              classIndex),
                  nullptr);
        // On the second turn this fails if the stale cell was kept. The scope checks that follow
        // show that this pool's own class and instance traits were really prepared, not just
        // stored in the cells.
        EXPECT_EQ(classCell, classTraits);
        EXPECT_EQ(instanceCell, classTraits->itraits());
        EXPECT_NE(classTraits->declaringScope(), nullptr);
        EXPECT_NE(classTraits->itraits()->declaringScope(), nullptr);

        // The count of 1 takes just the first entry of the two scope lists, so the function is
        // created in the scope of Object alone.
        ASSERT_NE(aotNewFunction(script, &functionCell, scopeTypes, 1, 0, scopeValues, inner), nullptr);
        MethodInfo* method = pool->methodAt(inner);
        EXPECT_NE(method->declaringScopeChain(), nullptr);
        EXPECT_EQ(functionCell, method->declaringTraits());
    }
}

TEST_F(CompiledCreationTest, ScopeTypeListsUpToFourThousandBytesStayOnTheStack)
{
    // With pointers of eight bytes, 500 entries take exactly 4000 bytes and still fit; 501 take
    // 4008 and do not.
    EXPECT_TRUE(scopeTypesOnStack(500));
    EXPECT_FALSE(scopeTypesOnStack(501));
}

TEST_F(CompiledCreationTest, ArrayLiteralsConvertEachValueByItsCode)
{
    // The codes come packed in one word here, while aotNewArrayTyped reads them from a byte array.
    // The length of the result follows from the codes, as no count is passed.
    ArrayObject* a = aotNewArray(env, 0x67000000, 1.5, 3);
    ASSERT_EQ(a->getLength(), 2u);
    const Atom first = a->getUintProperty(0);
    ASSERT_TRUE(isDoubleAtom(first));
    EXPECT_EQ(doubleOf(first), 1.5);
    EXPECT_EQ(a->getUintProperty(1), integerToAtom(3));

    const uint8_t codes[] = {0x59, 0x70};
    ArrayObject* typed = aotNewArrayTyped(env, codes, name("s"), 0, -7);
    ASSERT_EQ(typed->getLength(), 3u);
    EXPECT_EQ(typed->getUintProperty(0), key("s"));
    // The native value 0 becomes false, whereas the integers 3 and -7 become integer atoms. The
    // code decides the kind, so codes and arguments must agree in order and type.
    EXPECT_EQ(typed->getUintProperty(1), kFalseAtom);
    EXPECT_EQ(typed->getUintProperty(2), integerToAtom(-7));
    EXPECT_EQ(aotNewArray(env, 0)->getLength(), 0u);
}

TEST_F(CompiledCreationTest, ObjectLiteralsEnterTheirPairsLastFirst)
{
    // Arguments come as name, value pairs. Here b = 2 is entered before a = 1, which makes no
    // difference to the values as long as the names differ.
    const Atom object = aotNewObject(env, 0x57570000, name("a"), 1, name("b"), 2);
    ScriptObject* o = atomToObject(object);
    EXPECT_EQ(o->getAtomProperty(key("a")), integerToAtom(1));
    EXPECT_EQ(o->getAtomProperty(key("b")), integerToAtom(2));
    // The same name twice: the first pair is entered last and stays.
    const Atom twice = aotNewObject(env, 0x57570000, name("a"), 1, name("a"), 2);
    EXPECT_EQ(atomToObject(twice)->getAtomProperty(key("a")), integerToAtom(1));
    // Names are interned whatever their code.
    const uint8_t codes[] = {0x77, 0x00};
    const Atom numbered = aotNewObjectTyped(env, codes, 5, 6);
    // The name was passed as the integer 5, yet the property is found under the string key "5".
    EXPECT_EQ(atomToObject(numbered)->getAtomProperty(key("5")), integerToAtom(6));
}

TEST_F(CompiledCreationTest, HasNextStepsThroughThePropertiesAndStopsAtANegativeIndex)
{
    const Atom object = aotNewObject(env, 0x57570000, name("a"), 1, name("b"), 2);
    int32_t index = -1;
    Atom reached = kUndefinedAtom;
    // A negative position ends the iteration at once: the answer is 0 and the index stays
    // negative, even though the object has properties.
    EXPECT_EQ(aotHasNext2(env, object, -1, &index, &reached), 0);
    EXPECT_EQ(index, -1);

    int32_t found = 0;
    Atom current = object;
    int32_t position = 0;
    // Position and object are passed by value and written back through the pointers, so one step's
    // result is the next step's input. The limit of 10 keeps a step that fails to advance from
    // looping forever; the two properties should give two steps.
    while (aotHasNext2(env, current, position, &position, &current) && found < 10)
        ++found;
    EXPECT_EQ(found, 2);
    // Undefined has nothing to step through, so the answer is 0 and the object written back is
    // null, not the undefined that was passed in.
    EXPECT_EQ(aotHasNext2(env, kUndefinedAtom, 0, &index, &reached), 0);
    EXPECT_EQ(reached, kNullObjectAtom);
}

}  // namespace
}  // namespace tolvane
