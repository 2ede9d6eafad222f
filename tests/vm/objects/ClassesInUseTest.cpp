// A block used as content uses it: its entry initialiser (a hand-written
// compiled body) defines a base class, a subclass, a function and an Error
// subclass with newClass and newFunction, constructs instances, calls a
// bound method late-bound, and catches the TypeError of calling a property
// that holds no function, reading the error's id and message back.
#include "ClassCreationTest.h"

#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/values/errors/ErrorObject.h"

namespace tolvane {
namespace {

// What the entry initialiser saw.
struct EntryRecord {
    // The entry initialiser only stores its findings here and the test asserts on them afterwards:
    // gtest's ASSERT macros return without a value, which a body returning uintptr_t can't do.
    Atom instance = 0;
    Atom greetResult = 0;
    Atom boundReceiver = 0;
    bool caught = false;
    Atom caughtErrorID = 0;
    Atom caughtMessage = 0;
    std::string caughtClass;
    Atom customError = 0;
    FunctionObject* function = nullptr;
};

class ClassesInUseTest;
// Native bodies are plain function pointers without captures, so the entry initialiser reaches its
// fixture through this static. It is set at the end of SetUp and cleared in TearDown, and the body
// must run between the two.
ClassesInUseTest* s_running = nullptr;
EntryRecord s_record;

class ClassesInUseTest : public ClassCreationTest {
protected:
    void SetUp() override
    {
        ClassCreationTest::SetUp();
        s_record = {};
        ContentBlock block;
        closureIndex = block.builder.method({});
        greetIndex = block.builder.method({});
        baseIndex = block.addClass("Base", "Object", true, {abctest::Trait::method(block.qname("greet"), 0, greetIndex)});
        subIndex = block.addClass("Sub", "Base", true);
        myErrorIndex = block.addClass("MyError", "Error", true);
        pool = loadContent(block.bytes());
        // MyError's instance body is replaced right after this loop, and the order matters: the
        // other way round, the loop would put the empty body back.
        for (uint32_t index : {baseIndex, subIndex, myErrorIndex})
            giveInitialisers(pool->classAt(index));
        // MyError's constructor is Error's: the message and the id.
        giveBody(pool->classAt(myErrorIndex)->itraits()->init(), errorInstanceBody);
        // scriptEnvironment gives the script's initialiser the empty body, so the test has to
        // install entryInitialiser after this call. The new AbcEnv is made for the content pool
        // but takes its code context from the builtin block's.
        content = scriptEnvironment(pool, AbcEnv::create(gc, pool, abcEnv->codeContext()));
        giveBody(pool->methodAt(greetIndex), RecordingBody::invoke);
        s_running = this;
    }
    void TearDown() override
    {
        s_running = nullptr;
        s_record = {};
        ClassCreationTest::TearDown();
    }

    static uintptr_t errorInstanceBody(MethodEnv*, int32_t argc, uintptr_t* argv)
    {
        // argc leaves out the receiver in argv[0]: a construct(2, ...) with "custom" and 42
        // arrives as argc 2, the message in argv[1] and the id in argv[2]. Without arguments the
        // message is undefined and the id 0. The cast relies on Error's native class making the
        // instances, which defineClass arranges through the base it is given.
        auto* error = static_cast<ErrorObject*>(atomToObject(argv[0]));
        error->setMessage(argc >= 1 ? argv[1] : kUndefinedAtom);
        error->setErrorID(argc >= 2 ? static_cast<int32_t>(integerAtomValue(argv[2])) : 0);
        return kUndefinedAtom;
    }

    // The entry initialiser of the block.
    static uintptr_t entryInitialiser(MethodEnv* env, int32_t, uintptr_t*)
    {
        ClassesInUseTest* self = s_running;
        Toplevel* tl = env->toplevel();
        PoolObject* pool = self->pool;

        // Base has to exist before Sub, because defineClass captures the base's class object in
        // the new class's scope.
        ClassClosure* base = self->defineClass(env, pool->classAt(self->baseIndex), tl->objectClass);
        ClassClosure* sub = self->defineClass(env, pool->classAt(self->subIndex), base);
        ClassClosure* myError = self->defineClass(env, pool->classAt(self->myErrorIndex), tl->errorClass());
        MethodInfo* closure = pool->methodAt(self->closureIndex);
        // The scope types must agree with the scope newFunction gets: both are env's own scope
        // with nothing added, hence zero entries here and a null scope array there.
        closure->setDeclaringScope(tl, ScopeTypeChain::create(env->gc(), tl->functionClass->ivtable()->traits,
                                                              env->scope()->scopeTraits(), nullptr, 0, nullptr,
                                                              nullptr));
        s_record.function = self->keep(env->newFunction(closure, env->scope(), nullptr));

        Atom none[] = {kNullObjectAtom};
        const Atom instance = sub->construct(0, none);
        s_record.instance = instance;

        // instance.greet(7), the method read as a value and called late.
        const Multiname greet = self->publicName("greet");
        // Reading a method as a value yields a closure bound to instance. The call below passes
        // undefined in the receiver slot, so a recorded receiver equal to instance can only come
        // from that binding.
        const Atom bound = tl->getProperty(instance, &greet, tl->vtableOfAtom(instance));
        Atom args[] = {kUndefinedAtom, integerToAtom(7)};
        s_record.greetResult = atomToObject(bound)->call(1, args);
        s_record.boundReceiver = RecordingBody::receiver;

        // instance.notAFunction() with a number in it.
        const Multiname notAFunction = self->publicName("notAFunction");
        // Sub declares no such member, so the number is stored as a dynamic property. The call
        // below then finds 5, which can't be called, and throws.
        atomToObject(instance)->setMultinameProperty(&notAFunction, integerToAtom(5));
        ExceptionFrame frame;
        frame.catchAction = ExceptionFrame::kCatch;
        frame.run(
            self->core,
            [&] {
                Atom callArgs[] = {instance};
                VTable* vtable = tl->vtableOfAtom(instance);
                tl->callPropertyWithBinding(instance, &notAFunction, 0, callArgs, vtable,
                                            tl->getBinding(vtable->traits, &notAFunction));
            },
            [&](Exception* exception) {
                s_record.caught = true;
                const Atom error = exception->atom;
                VTable* errorVTable = tl->vtableOfAtom(error);
                const Multiname id = self->publicName("_errorID");
                const Multiname message = self->publicName("message");
                s_record.caughtErrorID = tl->getProperty(error, &id, errorVTable);
                s_record.caughtMessage = tl->getProperty(error, &message, errorVTable);
                s_record.caughtClass = displayText(errorVTable->traits->name());
            });

        Atom errorArgs[] = {kNullObjectAtom, self->key("custom"), integerToAtom(42)};
        s_record.customError = myError->construct(2, errorArgs);
        return kUndefinedAtom;
    }

    uint32_t closureIndex = 0;
    uint32_t greetIndex = 0;
    uint32_t baseIndex = 0;
    uint32_t subIndex = 0;
    uint32_t myErrorIndex = 0;
    PoolObject* pool = nullptr;
    ScriptEnv* content = nullptr;
};

TEST_F(ClassesInUseTest, TheEntryInitialiserDefinesUsesAndCatches)
{
    RecordingBody::reset(integerToAtom(99));
    giveBody(content->method(), entryInitialiser);
    // Slot 0 of the scope is the global object that scriptEnvironment stored there; it becomes the
    // initialiser's receiver.
    Atom argv[] = {content->scope()->getScope(0)};
    content->invoke(0, argv);

    ASSERT_TRUE(isNonNullObject(s_record.instance));
    EXPECT_EQ(displayText(atomToObject(s_record.instance)->traits()->name()), "Sub");
    EXPECT_EQ(s_record.greetResult, integerToAtom(99));
    EXPECT_EQ(s_record.boundReceiver, s_record.instance) << "the bound method runs on its instance";
    EXPECT_EQ(RecordingBody::args, std::vector<Atom>{integerToAtom(7)});

    ASSERT_TRUE(s_record.caught);
    EXPECT_EQ(s_record.caughtClass, "TypeError");
    EXPECT_EQ(s_record.caughtErrorID, integerToAtom(1006));
    EXPECT_EQ(textOf(s_record.caughtMessage), "Error #1006");

    ASSERT_TRUE(isNonNullObject(s_record.customError));
    auto* custom = dynamic_cast<ErrorObject*>(atomToObject(s_record.customError));
    ASSERT_NE(custom, nullptr) << "Error's class makes the subclass's instances";
    EXPECT_EQ(textOf(custom->messageAtom()), "custom");
    EXPECT_EQ(custom->errorID(), 42);
    // Two steps up the chain: the first delegate is MyError's prototype, and the delegate of that
    // is Error's.
    EXPECT_EQ(custom->getDelegate()->getDelegate(), toplevel->errorClass()->prototypePtr());

    ASSERT_NE(s_record.function, nullptr);
    EXPECT_EQ(s_record.function->getDelegate(), functionClass->prototypePtr());
}

}  // namespace
}  // namespace tolvane
