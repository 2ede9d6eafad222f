// Classes and function closures made at run time: the base-class checks,
// the scope chains, the prototype chain and its hidden constructor, the
// class initialiser, Class's own VTables, and function closures with their
// own environments.
#include "ClassCreationTest.h"

#include "vm/core/CallStackEntry.h"
#include "vm/core/MethodFrame.h"
#include "vm/core/Sampler.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/ObjectClass.h"
#include "vm/objects/ObjectLayout.h"
#include "vm/values/arrays/ArrayObject.h"

namespace tolvane {
namespace {

// Makes classes and function closures from a small content block and checks the objects, scopes
// and environments they are wired to. SetUp loads a pool with one free method and the classes
// Widget, Gadget (which extends Widget) and Other, then makes Widget, so that tests can make
// Gadget on top of it. newClosure() turns the free method into a new function on each call. Tests
// that watch an initialiser install a recording body before the class is made, because making the
// class is what runs it.
class NewClassTest : public ClassCreationTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first: the lines below already use its abcEnv and objectClass.
        ClassCreationTest::SetUp();
        ContentBlock block;
        // The builder hands out indices, and these are what later find the same method and classes
        // in the loaded pool.
        closureIndex = block.builder.method({});
        widgetIndex = block.addClass("Widget");
        gadgetIndex = block.addClass("Gadget", "Widget");
        otherIndex = block.addClass("Other");
        pool = loadContent(block.bytes());
        // The content gets an AbcEnv of its own on the shared code context, so methods recorded in
        // it, such as the first closure's environment, belong to this pool.
        content = scriptEnvironment(pool, AbcEnv::create(gc, pool, abcEnv->codeContext()));
        // All three classes get initialisers here, before the first one is made, since making a
        // class runs its class initialiser.
        for (uint32_t index : {widgetIndex, gadgetIndex, otherIndex})
            giveInitialisers(pool->classAt(index));
        // Only Widget is made here. Gadget and Other stay unmade, so each test chooses their base
        // class and their initialiser bodies.
        widget = defineClass(content, pool->classAt(widgetIndex), objectClass);
    }

    // A closure of the block's free method, as compiled code makes it.
    FunctionObject* newClosure()
    {
        MethodInfo* method = pool->methodAt(closureIndex);
        // The declaring scope and the body belong to the method, not to the closure, so they are
        // set on the first call only. A second call goes straight to newFunction and shares them.
        if (!method->declaringScopeChain()) {
            method->setDeclaringScope(toplevel, ScopeTypeChain::create(gc, functionClass->ivtable()->traits,
                                                                       content->scope()->scopeTraits(), nullptr, 0,
                                                                       nullptr, nullptr));
            giveBody(method, RecordingBody::invoke);
        }
        FunctionObject* function = content->newFunction(method, content->scope(), nullptr);
        keep(function);
        return function;
    }
    // The innermost value of a chain, which must not be empty: with size 0 the index would fall
    // below the first entry.
    static Atom lastScope(const ScopeChain* scope) { return scope->getScope(scope->getSize() - 1); }

    uint32_t closureIndex = 0;
    uint32_t widgetIndex = 0;
    uint32_t gadgetIndex = 0;
    uint32_t otherIndex = 0;
    PoolObject* pool = nullptr;
    ScriptEnv* content = nullptr;
    ClassClosure* widget = nullptr;
};

TEST_F(NewClassTest, ABaseClassMustBeTheOneTheInstanceTraitsExtends)
{
    Traits* gadget = pool->classAt(gadgetIndex);
    // A null base is reported as a null reference (1009), before any comparison with the class
    // that the traits extend.
    EXPECT_EQ(expectError([&] { content->newClass(gadget, nullptr, content->scope(), nullptr); }, "TypeError", 1009),
              "Error #1009: Cannot access a property or method of a null object reference.");
    ClassClosure* other = defineClass(content, pool->classAt(otherIndex), objectClass);
    // Other is a valid class, but Gadget's traits extend Widget, so the mismatch is a VerifyError
    // instead.
    EXPECT_EQ(expectError([&] { content->newClass(gadget, other, content->scope(), nullptr); }, "VerifyError", 1108),
              "Error #1108: The OP_newclass opcode was used with the incorrect base class.");
    // The two refusals do not spoil the traits: the same ones make a class once the right base is
    // given.
    ClassClosure* made = defineClass(content, gadget, widget);
    EXPECT_EQ(made->ivtable()->baseVTable, widget->ivtable());
}

// What the call stack's innermost entry was while a class initialiser ran.
String* g_entryLabelInInit = nullptr;
// The recorder writes 0 when there is no entry, so -1 still means that no initialiser has run.
int g_entryDepthInInit = -1;

TEST_F(NewClassTest, WithASamplerTheWorkIsAttributedToNewclassOnlyWhenTheLabelIsInterned)
{
    core->sampler = core->createSampler();
    // The lambda captures nothing and so can serve as a plain function; that is why it leaves its
    // findings in the two globals. It reaches the core through the environment it is called with.
    const auto recordEntry = [](MethodEnv* env, int32_t, uintptr_t*) -> uintptr_t {
        const CallStackEntry* top = env->method()->pool()->core()->callStack;
        g_entryLabelInInit = top ? top->fakeName : nullptr;
        g_entryDepthInInit = top ? top->depth : 0;
        return kUndefinedAtom;
    };
    // The label was never interned: no entry.
    giveInitialisers(pool->classAt(otherIndex), emptyBody, recordEntry);
    // The first half depends on this: had something interned the label earlier, an entry would be
    // pushed. The 10 is the length of "[newclass]" without a terminator.
    ASSERT_EQ(core->findInternedUtf8("[newclass]", 10), nullptr);
    defineClass(content, pool->classAt(otherIndex), objectClass);
    EXPECT_EQ(g_entryLabelInInit, nullptr);
    EXPECT_EQ(g_entryDepthInInit, 0);

    // Registering the name interns the label, and from here on making a class pushes an entry that
    // carries it.
    core->sampler->addFakeMethodName("[newclass]");
    giveInitialisers(pool->classAt(gadgetIndex), emptyBody, recordEntry);
    defineClass(content, pool->classAt(gadgetIndex), widget);
    ASSERT_NE(g_entryLabelInInit, nullptr);
    EXPECT_EQ(g_entryLabelInInit, core->findInternedUtf8("[newclass]", 10));
    EXPECT_EQ(g_entryDepthInInit, 1);
    EXPECT_EQ(core->callStack, nullptr) << "popped when the class is made";

    // A refused base class pops the entry on its way out too.
    expectError([&] { content->newClass(pool->classAt(gadgetIndex), nullptr, content->scope(), nullptr); },
                "TypeError", 1009);
    EXPECT_EQ(core->callStack, nullptr);
    // The test created the sampler and must delete it; clearing the pointer keeps the core from
    // holding a dangling one afterwards.
    delete core->sampler;
    core->sampler = nullptr;
}

TEST_F(NewClassTest, InstanceScopeEndsWithTheClassObjectAndTheClassScopeWithTheBase)
{
    ClassClosure* gadget = defineClass(content, pool->classAt(gadgetIndex), widget);
    // The instance side is reached through ivtable() and the class side through vtable; each has
    // its own initialiser environment, and with it its own scope chain.
    const ScopeChain* instanceScope = gadget->ivtable()->initEnvironment->scope();
    const ScopeChain* classScope = gadget->vtable->initEnvironment->scope();
    EXPECT_EQ(lastScope(instanceScope), gadget->toAtom());
    // If the class scope holds n values ending with Widget, the instance scope holds n + 1 and
    // ends with Gadget itself.
    EXPECT_EQ(instanceScope->getSize(), classScope->getSize() + 1);
    EXPECT_EQ(lastScope(classScope), widget->toAtom());
    EXPECT_EQ(classScope->getScope(0), content->scope()->getScope(0)) << "the outer values are copied";
    EXPECT_EQ(gadget->vtable->instanceVTable, gadget->ivtable());
    EXPECT_EQ(gadget->ivtable()->linked, 1);
    EXPECT_EQ(gadget->vtable->linked, 1);
}

TEST_F(NewClassTest, ClassItselfKeepsItsClassObjectOutOfItsInstanceScope)
{
    // Making Class replaces the toplevel's class VTable, so the checks below compare against the
    // new one.
    ClassClosure* classObject = defineBuiltin("Class");
    VTable* instances = classObject->ivtable();
    EXPECT_EQ(toplevel->classVTable(), instances) << "class objects are now instances of Class";
    EXPECT_EQ(classObject->vtable->baseVTable, instances);
    const ScopeChain* instanceScope = instances->initEnvironment->scope();
    for (uint32_t i = 0; i < instanceScope->getSize(); ++i)
        EXPECT_NE(instanceScope->getScope(i), classObject->toAtom()) << i;
    // Later classes are instances of the new Class VTable.
    ClassClosure* gadget = defineClass(content, pool->classAt(gadgetIndex), widget);
    // Gadget's class VTable extends the instance VTable of the Class made above, although Widget
    // was made before it.
    EXPECT_EQ(gadget->vtable->baseVTable, instances);
}

TEST_F(NewClassTest, ObjectFirstThenClassLinksObjectsClassAndRunsItsInitialiserOnce)
{
    Traits* objectTraits = builtinClassTraits("Object");
    // The creator is stored under a generic function pointer type. The unary plus turns the lambda
    // into a real function pointer first, since a lambda object cannot be reinterpreted directly.
    objectTraits->setNativeCreator(reinterpret_cast<void (*)()>(+[](VTable* v) -> ClassClosure* {
        return ObjectClass::create(v);
    }));
    // The recording body has to be in place before newClass, so that the check for 0 runs proves a
    // postponement and not a missing body.
    giveInitialisers(objectTraits, emptyBody, RecordingBody::invoke);
    // A null base is accepted here because Object extends nothing; the same argument for Gadget
    // raises error 1009.
    ClassClosure* object = keep(builtinEnv->newClass(objectTraits, nullptr, builtinEnv->scope(), nullptr));
    EXPECT_EQ(toplevel->objectClass, object);
    EXPECT_EQ(toplevel->objectVTable(), object->ivtable());
    EXPECT_NE(toplevel->objectClassScope(), nullptr);
    EXPECT_EQ(object->vtable->linked, 0) << "Object's class VTable waits for Class";
    EXPECT_EQ(RecordingBody::runs, 0) << "nor does its initialiser run yet";

    // Making Class completes what Object had to leave open: its class VTable gets a base, is
    // linked, and the postponed initialiser runs with Object as receiver, taking the run count
    // from 0 to 1.
    ClassClosure* classObject = defineBuiltin("Class");
    EXPECT_EQ(object->vtable->baseVTable, classObject->ivtable());
    EXPECT_EQ(object->vtable->linked, 1);
    EXPECT_EQ(RecordingBody::runs, 1);
    EXPECT_EQ(RecordingBody::receiver, object->toAtom());
}

TEST_F(NewClassTest, PrototypeHasAHiddenConstructorAndDelegatesToTheBasePrototype)
{
    ClassClosure* gadget = defineClass(content, pool->classAt(gadgetIndex), widget);
    ScriptObject* prototype = gadget->prototypePtr();
    ASSERT_NE(prototype, nullptr);
    const Atom constructor = core->kconstructor->toAtom();
    EXPECT_EQ(prototype->getAtomProperty(constructor), gadget->toAtom());
    EXPECT_FALSE(prototype->getAtomPropertyIsEnumerable(constructor));
    // Two separate chains are checked. Prototypes go from Gadget's to Widget's to Object's,
    // whereas the class object Gadget delegates to the prototype of Class and not to Widget.
    EXPECT_EQ(prototype->getDelegate(), widget->prototypePtr());
    EXPECT_EQ(widget->prototypePtr()->getDelegate(), objectClass->prototypePtr());
    EXPECT_EQ(gadget->getDelegate(), toplevel->classClass->prototypePtr()) << "class objects delegate to Class";

    ScriptObject* instance = newInstance(gadget);
    EXPECT_EQ(instance->vtable, gadget->ivtable());
    EXPECT_EQ(instance->getDelegate(), prototype);
}

TEST_F(NewClassTest, TheClassInitialiserRunsOnceWithTheClassAsReceiver)
{
    Traits* gadgetTraits = pool->classAt(gadgetIndex);
    // This replaces the bodies given in SetUp, and has to happen before defineClass, which runs
    // the class initialiser.
    giveInitialisers(gadgetTraits, emptyBody, RecordingBody::invoke);
    ClassClosure* gadget = defineClass(content, gadgetTraits, widget);
    EXPECT_EQ(RecordingBody::runs, 1);
    EXPECT_EQ(RecordingBody::receiver, gadget->toAtom());
    // The receiver is passed separately, so an initialiser called without arguments records an
    // empty list.
    EXPECT_TRUE(RecordingBody::args.empty());
}

TEST_F(NewClassTest, EachClosureHasItsOwnEnvironmentAndOnlyTheFirstIsRecorded)
{
    FunctionObject* first = newClosure();
    FunctionObject* second = newClosure();
    EXPECT_NE(first, second);
    MethodEnv* firstEnv = first->callMethodEnv();
    EXPECT_NE(firstEnv, second->callMethodEnv());
    // The AbcEnv has one slot for each method index. The first closure fills it, and the second
    // leaves it alone although it was made from the same method.
    EXPECT_EQ(content->abcEnv()->getMethod(closureIndex), firstEnv);
    EXPECT_EQ(static_cast<FunctionEnv*>(firstEnv)->functionObject(), first);
    EXPECT_EQ(static_cast<FunctionEnv*>(second->callMethodEnv())->functionObject(), second);
    EXPECT_EQ(functionClass->ivtable()->instanceVTable, toplevel->objectVTable())
        << "functions construct plain objects";
}

TEST_F(NewClassTest, AClosureDelegatesToFunctionsPrototypeAndRunsInItsScope)
{
    FunctionObject* function = newClosure();
    EXPECT_EQ(function->getDelegate(), functionClass->prototypePtr());
    ScriptObject* prototype = function->prototypePtr();
    ASSERT_NE(prototype, nullptr);
    const Atom constructor = core->kconstructor->toAtom();
    EXPECT_EQ(prototype->getAtomProperty(constructor), function->toAtom());
    EXPECT_FALSE(prototype->getAtomPropertyIsEnumerable(constructor));
    // The type tag carries the method's index in the pool, here the one the builder returned for
    // the free method.
    EXPECT_EQ(text(function->typeTagString()), "[object Function-" + std::to_string(closureIndex) + "]");

    // Slot 0 holds the receiver and is not counted, so two atoms go with an argument count of 1.
    // The null receiver is replaced by the first value of the scope chain.
    Atom argv[] = {kNullObjectAtom, integerToAtom(3)};
    function->call(1, argv);
    EXPECT_EQ(RecordingBody::receiver, content->scope()->getScope(0)) << "the scope's global object";

    Atom constructArgs[] = {kNullObjectAtom};
    const Atom made = function->construct(0, constructArgs);
    ASSERT_TRUE(isNonNullObject(made));
    // The constructed object gets its delegate from the function's own prototype, but its VTable
    // is that of a plain Object.
    EXPECT_EQ(atomToObject(made)->getDelegate(), prototype);
    EXPECT_EQ(atomToObject(made)->vtable, toplevel->objectVTable());
}

TEST_F(NewClassTest, NewScopesTakeTheDefaultNamespaceOfTheInnermostCompiledFrame)
{
    // Without frames, the core's namespace.
    FunctionObject* outside = newClosure();
    EXPECT_EQ(outside->callMethodEnv()->scope()->getDefaultNamespace(), core->publicNamespace);

    // Inside a compiled frame, the namespace of the frame's environment;
    // a pushed code context above it is passed over.
    Namespace* dxns = core->newNamespace(name("urn:frame"), Namespace::kPublic, 0);
    // This chain differs from the content's own in its default namespace, and the environment
    // below runs the same method in it.
    ScopeChain* scope = ScopeChain::create(gc, content->vtable(), content->abcEnv(),
                                           content->scope()->scopeTraits(), content->scope(), dxns);
    ScriptEnv* framed = ScriptEnv::create(gc, content->method(), scope);
    // The order matters: the second guard puts the code context innermost, so the lookup has to
    // step past it to find this frame. Both are popped in reverse order when the test ends.
    MethodFrameGuard frame(core, framed);
    MethodFrameGuard context(core, abcEnv->codeContext());
    // newClosure() still passes content->scope(), so dxns can reach the new scope only through the
    // frame.
    FunctionObject* inside = newClosure();
    EXPECT_EQ(inside->callMethodEnv()->scope()->getDefaultNamespace(), dxns);
    ClassClosure* gadget = defineClass(content, pool->classAt(gadgetIndex), widget);
    EXPECT_EQ(gadget->vtable->initEnvironment->scope()->getDefaultNamespace(), dxns);
    EXPECT_EQ(gadget->ivtable()->initEnvironment->scope()->getDefaultNamespace(), dxns);
}

TEST_F(NewClassTest, ArgumentsCalleeOfAClosureIsTheFunction)
{
    FunctionObject* function = newClosure();
    // As in a call, slot 0 is the receiver and the count of 1 covers the integer alone.
    const Atom argv[] = {kNullObjectAtom, integerToAtom(1)};
    ArrayObject* arguments = function->callMethodEnv()->createArguments(argv, 1);
    EXPECT_EQ(arguments->getAtomProperty(core->kcallee->toAtom()), function->toAtom());
    EXPECT_FALSE(arguments->getAtomPropertyIsEnumerable(core->kcallee->toAtom()));
}

}  // namespace
}  // namespace tolvane
