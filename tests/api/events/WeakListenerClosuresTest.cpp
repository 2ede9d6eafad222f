// Weak listener wrappers: the core's factory, calls through live and dead
// wrappers, the comparisons and hashes the listener tables rely on, and the
// wrappers' refusal to be constructed.
#include "tests/api/events/EventsFixture.h"

#include "api/events/WeakListenerClosures.h"
#include "vm/objects/MethodClosure.h"
#include "vm/objects/FunctionClass.h"

namespace tolvane {
namespace {

class WeakListenerClosuresTest : public EventsFixture {
protected:
    // Held through a root and counted (a root does not count, and a
    // collection reaps uncounted objects that only the ignored stack refers
    // to), so that a collection that ignores the stack keeps the wrappers
    // and loses only what nothing else refers to.
    struct Held {
        // The wrapper under test; the other slot keeps a second object alive where a test needs
        // the referent to survive.
        ScriptObject* wrapper;
        ScriptObject* other;
    };

    void SetUp() override
    {
        EventsFixture::SetUp();
        // The root covers the memory of held itself, so a pointer stored in either slot later is
        // seen by the collector without another registration.
        m_heldRoot = std::make_unique<Krgc::GCRoot>(gc, &held, sizeof held);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the counts are given back while the root still covers the slots,
        // then the root goes, and the base fixture is taken down last.
        TearDownHeld();
        m_heldRoot.reset();
        EventsFixture::TearDown();
    }

    // A wrapper over a bound method of a Date that only the bound method
    // referred to; made out of line so that no frame of the test keeps the
    // Date.
    [[gnu::noinline]] void wrapUnreferencedBoundMethod()
    {
        hold(held.wrapper, core->makeWeakListener(boundMethod(newDate(1000)->toAtom(), "getTime")));
    }
    // A wrapper over a new empty function that nothing else refers to.
    [[gnu::noinline]] void wrapUnreferencedFunction()
    {
        hold(held.wrapper, core->makeWeakListener(static_cast<FunctionClass*>(toplevel->functionClass.value())->newEmptyFunction()));
    }

    // Stores the object and takes a count on it, which TearDownHeld gives back. The slot must be
    // empty: the count of an object already in it is not released.
    void hold(ScriptObject*& slot, ScriptObject* object)
    {
        object->incrementRef();
        slot = object;
    }
    void TearDownHeld()
    {
        // Empty slots are skipped, as many tests fill one or none. Clearing the slots afterwards
        // makes a second call do nothing.
        for (ScriptObject* object : {held.wrapper, held.other})
            if (object)
                object->decrementRef();
        held = {};
    }

    Held held{};

private:
    // Declared after held, so that even without TearDown the root would be destroyed before the
    // memory it covers.
    std::unique_ptr<Krgc::GCRoot> m_heldRoot;
};

TEST_F(WeakListenerClosuresTest, TheFactoryChoosesTheWrapperByTheKindOfFunction)
{
    ScriptObject* date = newDate(1234);
    ScriptObject* getTime = boundMethod(date->toAtom(), "getTime");
    ScriptObject* function = hasOwnPropertyFunction();
    // A bound method of a number: its receiver is no object.
    ScriptObject* toFixed = boundMethod(core->doubleToAtom(1.5), "toFixed");
    // Fatal checks on the inputs first: the wrapper kinds expected below mean something only if
    // two of these are bound methods and one is not.
    ASSERT_NE(getTime, nullptr);
    ASSERT_NE(function, nullptr);
    ASSERT_NE(toFixed, nullptr);
    ASSERT_TRUE(getTime->isMethodClosure());
    ASSERT_TRUE(toFixed->isMethodClosure());
    ASSERT_FALSE(function->isMethodClosure());

    // The two inputs that get no wrapper: null stays null, and a method bound to a number comes
    // back as it is, since there is no receiver object to refer to weakly.
    EXPECT_EQ(core->makeWeakListener(nullptr), nullptr);
    EXPECT_EQ(core->makeWeakListener(toFixed), toFixed);

    auto* method = dynamic_cast<WeakMethodClosure*>(core->makeWeakListener(getTime));
    ASSERT_NE(method, nullptr);
    EXPECT_TRUE(method->isAlive());
    EXPECT_TRUE(method->isMethodWrapper());
    EXPECT_EQ(method->get_savedThis(), date->toAtom());
    // The wrapper answers with the bound method's environment and receiver, the pair that
    // identifies it, and its hash is computed from the same pair. A hash can thus be worked out
    // from a bound method without a wrapper at hand.
    EXPECT_EQ(method->methodEnv(), getTime->callMethodEnv());
    EXPECT_EQ(method->traits(), toplevel->apiClass(PlayerAvmCore::kWeakMethodClosureClassId)->ivtable()->traits);
    EXPECT_EQ(method->hashCode(), WeakClosureBase::methodHash(getTime->callMethodEnv(), date->toAtom()));

    auto* plain = dynamic_cast<WeakFunctionClosure*>(core->makeWeakListener(function));
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->isAlive());
    EXPECT_FALSE(plain->isMethodWrapper());
    EXPECT_EQ(plain->function(), function);
    EXPECT_EQ(plain->traits(), toplevel->apiClass(PlayerAvmCore::kWeakFunctionClosureClassId)->ivtable()->traits);
    EXPECT_EQ(plain->hashCode(), WeakClosureBase::functionHash(function));
}

TEST_F(WeakListenerClosuresTest, ComparisonsWithFunctionsAndOtherWrappers)
{
    ScriptObject* first = newDate(1);
    ScriptObject* second = newDate(2);
    ScriptObject* getTime = boundMethod(first->toAtom(), "getTime");
    ScriptObject* getTimeOfSecond = boundMethod(second->toAtom(), "getTime");
    ScriptObject* getDay = boundMethod(first->toAtom(), "getDay");
    ScriptObject* function = hasOwnPropertyFunction();

    auto* method = static_cast<WeakClosureBase*>(core->makeWeakListener(getTime));
    // Made from a bound method that is asked for a second time: equality has to follow from the
    // method and its receiver, whichever wrapper object is at hand.
    auto* sameMethod = static_cast<WeakClosureBase*>(core->makeWeakListener(boundMethod(first->toAtom(), "getTime")));
    auto* otherReceiver = static_cast<WeakClosureBase*>(core->makeWeakListener(getTimeOfSecond));
    auto* otherMethod = static_cast<WeakClosureBase*>(core->makeWeakListener(getDay));
    auto* plain = static_cast<WeakClosureBase*>(core->makeWeakListener(function));
    auto* samePlain = static_cast<WeakClosureBase*>(core->makeWeakListener(function));

    struct Case {
        const char* what;
        bool result;
        bool expected;
    };
    // The calls run while the array is built, and the loop below only reports. Each mismatch
    // differs in one respect: the receiver, the method, the kind of wrapper, or null. Equality is
    // tried in both directions because a table may hold either side. Only equal wrappers are
    // checked for equal hashes; unequal ones may collide.
    const Case cases[] = {
        {"method wrapper stands for its bound method", method->equalsFunction(getTime), true},
        {"method wrapper and the same method of another receiver", method->equalsFunction(getTimeOfSecond), false},
        {"method wrapper and another method of its receiver", method->equalsFunction(getDay), false},
        {"method wrapper and a plain function", method->equalsFunction(function), false},
        {"method wrapper and null", method->equalsFunction(nullptr), false},
        {"function wrapper stands for its function", plain->equalsFunction(function), true},
        {"function wrapper and a bound method", plain->equalsFunction(getTime), false},
        {"function wrapper and null", plain->equalsFunction(nullptr), false},
        {"two method wrappers of one bound method", method->equalsWeak(sameMethod), true},
        {"the same, the other way", sameMethod->equalsWeak(method), true},
        {"method wrappers of two receivers", method->equalsWeak(otherReceiver), false},
        {"method wrappers of two methods", method->equalsWeak(otherMethod), false},
        {"method wrapper and function wrapper", method->equalsWeak(plain), false},
        {"function wrapper and method wrapper", plain->equalsWeak(method), false},
        {"two function wrappers of one function", plain->equalsWeak(samePlain), true},
        {"a wrapper and null", plain->equalsWeak(nullptr), false},
        {"equal wrappers hash alike", method->hashCode() == sameMethod->hashCode(), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.what;
}

TEST_F(WeakListenerClosuresTest, CallsGoToTheReferentWithTheBoundReceiver)
{
    ScriptObject* date = newDate(86400000);
    ScriptObject* method = core->makeWeakListener(boundMethod(date->toAtom(), "getTime"));
    // The receiver the caller passes is replaced by the bound one.
    Atom argv[] = {kNullObjectAtom};
    EXPECT_EQ(core->atomToNumber(method->call(0, argv)), 86400000.0);
    // The call writes the bound receiver into the caller's own array, so argv[0] is changed once
    // it returns.
    EXPECT_EQ(argv[0], date->toAtom());

    Atom objectArgs[] = {toplevel->objectClass->toAtom()};
    ScriptObject* object = atomToObject(toplevel->objectClass->construct(0, objectArgs));
    toplevel->setPublicProperty(object, "present", integerToAtom(1));
    // A plain function has no bound receiver, so the wrapper passes on the caller's args[0]: the
    // object that owns "present" but not "absent". The argument count 1 leaves the receiver out.
    ScriptObject* plain = core->makeWeakListener(hasOwnPropertyFunction());
    struct Case {
        const char* property;
        Atom expected;
    };
    for (const Case& c : {Case{"present", kTrueAtom}, Case{"absent", kFalseAtom}}) {
        Atom args[] = {object->toAtom(), core->newStringFromUtf8CString(c.property)->toAtom()};
        EXPECT_EQ(plain->call(1, args), c.expected) << c.property;
    }
}

TEST_F(WeakListenerClosuresTest, ADeadMethodWrapperAnswersUndefinedAndMatchesNothing)
{
    wrapUnreferencedBoundMethod();
    auto* method = static_cast<WeakMethodClosure*>(held.wrapper);
    ASSERT_TRUE(method->isAlive());
    // Read while the wrapper is alive, to show further down that a living bound method shares this
    // environment. The environments then agree, and only the dead receiver can make the comparison
    // false.
    MethodEnv* env = method->methodEnv();
    collectIgnoringStack();
    EXPECT_FALSE(method->isAlive());
    EXPECT_EQ(method->receiver(), nullptr);
    EXPECT_EQ(method->get_savedThis(), kUndefinedAtom);
    Atom argv[] = {kNullObjectAtom};
    // A call through a dead wrapper neither raises nor reaches the method; it yields undefined, so
    // an event dispatch can pass over it.
    EXPECT_EQ(method->call(0, argv), kUndefinedAtom);
    // Another receiver's bound method of the same environment is not it.
    ScriptObject* living = boundMethod(newDate(5)->toAtom(), "getTime");
    EXPECT_EQ(living->callMethodEnv(), env);
    EXPECT_FALSE(method->equalsFunction(living));
    // A dead wrapper stays dead.
    collectIgnoringStack();
    EXPECT_FALSE(method->isAlive());
}

TEST_F(WeakListenerClosuresTest, ADeadFunctionWrapperAnswersUndefined)
{
    wrapUnreferencedFunction();
    auto* plain = static_cast<WeakFunctionClosure*>(held.wrapper);
    ASSERT_TRUE(plain->isAlive());
    collectIgnoringStack();
    EXPECT_FALSE(plain->isAlive());
    EXPECT_EQ(plain->function(), nullptr);
    Atom argv[] = {kNullObjectAtom};
    EXPECT_EQ(plain->call(0, argv), kUndefinedAtom);
    // The dead wrapper's function is null, which must not match a living function.
    EXPECT_FALSE(plain->equalsFunction(hasOwnPropertyFunction()));
}

TEST_F(WeakListenerClosuresTest, ALiveReferentSurvivesACollectionThroughItsOwnReference)
{
    ScriptObject* date = newDate(7);
    // Only the Date is held; the bound method made in the next line is not. The wrapper still has
    // to be alive after the collection, so its life follows the receiver and not the bound method
    // object.
    hold(held.other, date);
    hold(held.wrapper, core->makeWeakListener(boundMethod(date->toAtom(), "getTime")));
    collectIgnoringStack();
    auto* method = static_cast<WeakMethodClosure*>(held.wrapper);
    EXPECT_NE(method->methodEnv(), nullptr);
    EXPECT_NE(method->receiver(), nullptr);
    EXPECT_TRUE(method->isAlive());
    // Compared with the atom of the pointer in the rooted slot, which the collection has kept.
    EXPECT_EQ(method->get_savedThis(), held.other->toAtom());
}

TEST_F(WeakListenerClosuresTest, WrappersAreNotConstructedFromScript)
{
    for (int32_t id : {PlayerAvmCore::kWeakMethodClosureClassId, PlayerAvmCore::kWeakFunctionClosureClassId}) {
        ClassClosure* cls = toplevel->apiClass(id);
        ASSERT_NE(cls, nullptr) << id;
        Atom argv[] = {cls->toAtom()};
        // Through the class both routes give null without a raise, whereas constructing from a
        // wrapper instance, below, raises TypeError 1007.
        EXPECT_EQ(cls->construct(0, argv), kNullObjectAtom) << id;
        EXPECT_EQ(cls->call(0, argv), kNullObjectAtom) << id;
    }
    ScriptObject* wrapper = core->makeWeakListener(hasOwnPropertyFunction());
    const Raised error = raised([&] {
        Atom argv[] = {wrapper->toAtom()};
        wrapper->construct(0, argv);
    });
    EXPECT_TRUE(error.raised);
    EXPECT_EQ(error.className, "TypeError");
    EXPECT_EQ(error.id, 1007);
}

}  // namespace
}  // namespace tolvane
