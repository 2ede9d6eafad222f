// Function's class object and bound methods: the empty function, the
// refused body argument, the bound-method cache, the bound receiver, apply,
// construction, the printed form and the arguments callee.
#include "ClassCreationTest.h"

#include "vm/core/AtomConversions.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/strings/StringBuffer.h"
#include "vm/objects/MethodClosureCache.h"

#include <cinttypes>
#include <cstdio>

namespace tolvane {
namespace {

// Checks that reading a class method from an object yields a bound method that keeps its receiver,
// and that the cache behind it hands out the same one for as long as it lives. SetUp loads a
// Widget class with one method m, gives m a recording body and makes two instances. Reads go
// through the toplevel's property lookup or straight to createBound, and calls end in the
// recording body, whose static fields the tests compare. Tests that collect without scanning the
// stack must root whatever they use afterwards, the fixture's own pointers included.
class MethodClosureTest : public ClassCreationTest {
protected:
    void SetUp() override
    {
        ClassCreationTest::SetUp();
        ContentBlock block;
        const uint32_t method = block.builder.method({});
        widgetIndex = block.addClass("Widget", "Object", false,
                                     {abctest::Trait::method(block.qname("m"), 0, method)});
        pool = loadContent(block.bytes());
        content = scriptEnvironment(pool, AbcEnv::create(gc, pool, abcEnv->codeContext()));
        Traits* widgetTraits = pool->classAt(widgetIndex);
        giveInitialisers(widgetTraits);
        mMethod = classMethodNamed(widgetTraits->itraits(), "m");
        // With this body in place a run of m leaves its receiver, its arguments and a run count
        // behind in static fields.
        giveBody(mMethod, RecordingBody::invoke);
        widget = defineClass(content, widgetTraits, objectClass);
        // The kept references are counted but not scanned by the collector, so a test that calls
        // collect(false) has to list these two in a root of its own.
        first = keep(newInstance(widget));
        second = keep(newInstance(widget));
    }

    Atom readM(ScriptObject* receiver)
    {
        const Multiname name = publicName("m");
        return toplevel->getProperty(receiver->toAtom(), &name, receiver->vtable);
    }
    MethodClosure* boundOf(Atom value)
    {
        // A gtest ASSERT needs a function returning void, so these are EXPECTs: a wrong value is
        // reported, but the cast below still takes place. Pass only values expected to be bound
        // methods.
        EXPECT_TRUE(isNonNullObject(value));
        EXPECT_TRUE(atomToObject(value)->isMethodClosure());
        return static_cast<MethodClosure*>(atomToObject(value));
    }
    // Taken from the vtable of first, this is the environment that property reads of m bind, so
    // createBound with it reaches the same cache as readM.
    MethodEnv* mEnv() { return first->vtable->methodEnv(bindingIndexOf("m")); }
    uint32_t bindingIndexOf(const char* localName)
    {
        const Multiname name = publicName(localName);
        return bindingIndex(toplevel->getBinding(first->traits(), &name));
    }

    uint32_t widgetIndex = 0;
    PoolObject* pool = nullptr;
    ScriptEnv* content = nullptr;
    MethodInfo* mMethod = nullptr;
    ClassClosure* widget = nullptr;
    ScriptObject* first = nullptr;
    ScriptObject* second = nullptr;
};

TEST_F(MethodClosureTest, FunctionsPrototypeIsTheEmptyFunctionUnderObjectsPrototype)
{
    EXPECT_EQ(toplevel->functionClass, functionClass);
    ScriptObject* prototype = functionClass->prototypePtr();
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(prototype->vtable, functionClass->ivtable());
    // Function's prototype is itself a function, yet it delegates to Object's prototype; that ends
    // the chain there instead of leading back into Function.
    EXPECT_EQ(prototype->getDelegate(), objectClass->prototypePtr());
    EXPECT_EQ(toplevel->methodClosureClass, methodClosureClass);
    ASSERT_NE(methodClosureClass->prototypePtr(), nullptr) << "a new empty function";
    EXPECT_NE(methodClosureClass->prototypePtr(), prototype);
}

TEST_F(MethodClosureTest, FunctionMakesEmptyFunctionsAndRefusesABody)
{
    for (bool viaCall : {false, true}) {
        // One array serves both outcomes: with a count of 0 the string in slot 1 lies beyond the
        // arguments and is not seen, with a count of 1 it becomes a body and is refused.
        Atom argv[] = {kNullObjectAtom, key("return 1")};
        const Atom made = viaCall ? functionClass->call(0, argv) : functionClass->construct(0, argv);
        ASSERT_TRUE(isNonNullObject(made));
        EXPECT_EQ(atomToObject(made)->vtable, functionClass->ivtable());
        EXPECT_NE(made, functionClass->prototypePtr()->toAtom()) << "a new one each time";
        EXPECT_EQ(expectError([&] { viaCall ? functionClass->call(1, argv) : functionClass->construct(1, argv); },
                              "EvalError", 1066),
                  "Error #1066: The form function('function body') is not supported.");
    }
}

TEST_F(MethodClosureTest, TheSameMethodReadTwiceIsOneBoundMethodPerReceiver)
{
    const Atom a1 = readM(first);
    const Atom a2 = readM(first);
    const Atom b = readM(second);
    // Atoms of objects are equal when they name the same object, so this asks for the identical
    // bound method and not merely a similar one.
    EXPECT_EQ(a1, a2);
    EXPECT_NE(a1, b);
    MethodClosure* bound = boundOf(a1);
    EXPECT_EQ(bound->receiver(), first->toAtom());
    EXPECT_EQ(boundOf(b)->receiver(), second->toAtom());
    EXPECT_EQ(bound->callMethodEnv(), mEnv());
    EXPECT_EQ(bound->getDelegate(), methodClosureClass->prototypePtr());
    EXPECT_EQ(bound->prototypePtr(), methodClosureClass->prototypePtr());
}

TEST_F(MethodClosureTest, ABoundMethodWhoseReferentWasClearedIsMadeAgain)
{
    // The cache holds the bound method weakly: with nothing else holding it
    // a collection without the stack clears the reference, and the next
    // read makes a new bound method and replaces the entry.
    Krgc::GCWeakRef* weak = nullptr;
    {
        MethodClosure* bound = methodClosureClass->createBound(mEnv(), first->toAtom());
        weak = gc->weakRefFor(bound);
    }
    // The reference must read the bound method before the collection; only then does the null
    // afterwards show that the collection cleared it.
    ASSERT_NE(weak->peek(), nullptr);
    // The receivers and the weak reference stay (the fixture's counted
    // references are not scanned); the bound method does not.
    struct Kept {
        Krgc::GCWeakRef* weak;
        ScriptObject* receiver;
        ScriptObject* otherReceiver;
        ClassClosure* boundClass;
    } kept{weak, first, second, methodClosureClass};
    // The collection below does not look at the stack, so the locals and fixture fields used after
    // it are held through this root. The bound method is left out of it deliberately, as its death
    // is what is tested.
    Krgc::GCRoot root(gc, &kept, sizeof kept);
    gc->collect(false);
    EXPECT_EQ(weak->peek(), nullptr);
    MethodClosure* again = methodClosureClass->createBound(mEnv(), first->toAtom());
    // Weak references are compared here because addresses prove nothing: the new bound method may
    // lie in the memory the dead one gave back.
    EXPECT_NE(gc->weakRefFor(again), weak);
    EXPECT_EQ(again->receiver(), first->toAtom());
    EXPECT_EQ(methodClosureClass->createBound(mEnv(), first->toAtom()), again) << "the new entry answers";
}

TEST_F(MethodClosureTest, CallAndApplyWithAnotherReceiverRunWithTheBoundReceiver)
{
    MethodClosure* bound = boundOf(readM(first));
    const Atom other = second->toAtom();

    // Here the receiver sits in slot 0 and the count of 1 covers the integer alone. The overload
    // used next takes the receiver apart from the values, so its count of 2 is the full length of
    // its array.
    Atom argv[] = {other, integerToAtom(1)};
    bound->call(1, argv);
    EXPECT_EQ(RecordingBody::receiver, first->toAtom());

    const Atom values[] = {integerToAtom(4), integerToAtom(5)};
    bound->call(other, values, 2);
    EXPECT_EQ(RecordingBody::receiver, first->toAtom());
    EXPECT_EQ(RecordingBody::args, std::vector<Atom>(values, values + 2));

    ArrayObject* array = ArrayClass::of(toplevel)->newArrayFromValues(values, 2);
    bound->apply(other, array->toAtom());
    EXPECT_EQ(RecordingBody::receiver, first->toAtom());
    EXPECT_EQ(RecordingBody::args, std::vector<Atom>(values, values + 2));
    // Three forms of calling, one run each: a form that ran the body twice would show up here.
    EXPECT_EQ(RecordingBody::runs, 3);
}

TEST_F(MethodClosureTest, ApplyWithNullPassesNoArgumentsAndRefusesANonArray)
{
    MethodClosure* bound = boundOf(readM(first));
    for (Atom none : {kNullObjectAtom, kUndefinedAtom}) {
        RecordingBody::reset();
        bound->apply(kNullObjectAtom, none);
        EXPECT_EQ(RecordingBody::runs, 1);
        EXPECT_TRUE(RecordingBody::args.empty());
    }
    // A string that looks like a list is refused as well; apply does not split "1,2" into
    // arguments.
    for (Atom notAnArray : {newObject()->toAtom(), integerToAtom(3), key("1,2")}) {
        EXPECT_EQ(expectError([&] { bound->apply(kNullObjectAtom, notAnArray); }, "TypeError", 1116),
                  "Error #1116: second argument to Function.prototype.apply must be an array.");
    }
}

TEST_F(MethodClosureTest, ApplyOnAnArrayOfLengthNearTwoToThe32RaisesAndLaterCallsWork)
{
    MethodClosure* bound = boundOf(readM(first));
    ArrayObject* sparse = ArrayClass::of(toplevel)->newArray(0);
    // The length is 2^32 - 1 with no element stored, so the test costs no memory itself. One more
    // slot, such as one for a receiver, would make 2^32, which wraps to 0 in 32 bits.
    sparse->setLength(4294967295u);
    auto error = catchError([&] { bound->apply(kNullObjectAtom, sparse->toAtom()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->className, "Error");
    EXPECT_EQ(error->id, 1000);
    // The second half makes an ordinary call on the same bound method, to show that the raised
    // error left nothing behind that disturbs it. The reset makes the run count start from this
    // call.
    RecordingBody::reset();
    const Atom values[] = {integerToAtom(9)};
    bound->call(kNullObjectAtom, values, 1);
    EXPECT_EQ(RecordingBody::runs, 1);
    EXPECT_EQ(RecordingBody::args, std::vector<Atom>(values, values + 1));
}

TEST_F(MethodClosureTest, ConstructingABoundMethodIsRefusedAndItsClassAnswersNull)
{
    MethodClosure* bound = boundOf(readM(first));
    Atom argv[] = {kNullObjectAtom};
    const std::string message = expectError([&] { bound->construct(0, argv); }, "TypeError", 1064);
    EXPECT_EQ(message, "Error #1064: Cannot call method " + text(core->methodInfoToString(mMethod)) + " as constructor.");
    // The class object behaves unlike its instances: constructing or calling it raises nothing and
    // yields null, whereas constructing a bound method raises error 1064.
    EXPECT_EQ(methodClosureClass->construct(0, argv), kNullObjectAtom);
    EXPECT_EQ(methodClosureClass->call(0, argv), kNullObjectAtom);
    EXPECT_FALSE(functionClass->prototypePtr()->isMethodClosure());
}

TEST_F(MethodClosureTest, PrintsTheReceiverTheMethodAndItsAtom)
{
    MethodClosure* bound = boundOf(readM(first));
    StringBuffer expected(core);
    expected.writeCString("MC{").writeAtom(first->toAtom()).writeCString(" ");
    mMethod->print(expected);
    // Two hex digits for each byte and one for the terminator: an 8-byte atom needs 17 characters.
    char hex[2 * sizeof(Atom) + 1];
    std::snprintf(hex, sizeof hex, "%" PRIxPTR, bound->toAtom());
    expected.writeCString("}@").writeCString(hex);
    StringBuffer printed(core);
    bound->printDiagnostic(printed);
    EXPECT_EQ(std::string(printed.c_str()), std::string(expected.c_str()));
    // Searching backwards from position 0 can match only at the very start. It also rules out that
    // the comparison above passed on two empty strings.
    EXPECT_EQ(std::string(printed.c_str()).rfind("MC{", 0), 0u);
}

TEST_F(MethodClosureTest, ArgumentsCalleeOfAClassMethodIsItsBoundMethodAndDoesNotEnumerate)
{
    const Atom argv[] = {first->toAtom(), integerToAtom(1)};
    // Slot 0 is the receiver and the count of 1 covers the integer after it. Since callee must
    // equal what readM returns, it has to come out as the cached bound method and not as a fresh
    // one.
    ArrayObject* arguments = mEnv()->createArguments(argv, 1);
    const Atom callee = arguments->getAtomProperty(core->kcallee->toAtom());
    EXPECT_EQ(callee, readM(first));
    EXPECT_FALSE(arguments->getAtomPropertyIsEnumerable(core->kcallee->toAtom()));
}


TEST_F(MethodClosureTest, ABoundMethodDiesWithItsReceiverAndObjectsMadeAfterGetTheirOwn)
{
    // Only the cache refers to the receiver and its bound method: both die
    // in the collection, and the weak reference of the cache's entry reads
    // null after it (its key is a hidden word, no reference).
    struct Kept {
        ClassClosure* widgetClass;
        ClassClosure* boundClass;
        ScriptObject* first;
        ScriptObject* second;
        MethodEnv* env;
        Krgc::GCWeakRef* receiverRef;
        Krgc::GCWeakRef* boundRef;
    } held{widget, methodClosureClass, first, second, mEnv(), nullptr, nullptr};
    // The root covers the struct in place, so the two weak references stored into it later are
    // held too, although they are still null at this point.
    Krgc::GCRoot root(gc, &held, sizeof held);
    void* oldReceiver = nullptr;
    {
        ScriptObject* receiver = newInstance(widget);
        MethodClosure* bound = methodClosureClass->createBound(held.env, receiver->toAtom());
        ASSERT_EQ(methodClosureClass->createBound(held.env, receiver->toAtom()), bound);
        // Kept as a bare address for comparing later and never followed; with the stack left
        // unscanned it does not keep the receiver alive.
        oldReceiver = receiver;
        held.receiverRef = gc->weakRefFor(receiver);
        held.boundRef = gc->weakRefFor(bound);
    }
    gc->collect(false);
    EXPECT_EQ(held.receiverRef->peek(), nullptr);
    EXPECT_EQ(held.boundRef->peek(), nullptr);
    // The cache's entry still holds the bound method's reference, cleared
    // where it is.
    const MethodClosureCache* cache = held.env->closureCache();
    // The whole table is walked because the dead receiver can no longer be used as a key. An entry
    // is recognised by its weak reference, which stays the same object after its referent is gone.
    bool entryFound = false;
    for (uint32_t pair = 0; pair < cache->capacity(); ++pair) {
        if (cache->refAt(pair) == held.boundRef) {
            entryFound = true;
            EXPECT_EQ(cache->boundAt(pair), nullptr) << "the entry reads no bound method";
        }
    }
    EXPECT_TRUE(entryFound);

    // New instances take the dead ones' memory back (in the default build
    // one lands at the dead receiver's address): each gets a bound method
    // of its own, never the dead one.
    constexpr size_t kMade = 1024;
    // Both vectors get their full size before they are rooted and never grow afterwards; a
    // reallocation would leave the roots pointing at freed storage.
    std::vector<Krgc::RCPtr<ScriptObject*>> made(kMade);
    std::vector<Krgc::RCPtr<MethodClosure*>> bound(kMade);
    Krgc::GCRoot madeRoot(gc, made.data(), kMade * sizeof(made[0]));
    Krgc::GCRoot boundRoot(gc, bound.data(), kMade * sizeof(bound[0]));
    size_t atOldAddress = 0;
    for (size_t i = 0; i < kMade; ++i) {
        made[i] = newInstance(widget);
        // Adds 1 when the new instance lies at the dead receiver's address. Whether that happens
        // is up to the allocator, so the total is recorded as a property at the end and not
        // asserted.
        atOldAddress += made[i].value() == oldReceiver;
        bound[i] = methodClosureClass->createBound(held.env, made[i]->toAtom());
        ASSERT_EQ(bound[i]->receiver(), made[i]->toAtom()) << i;
        ASSERT_EQ(bound[i]->callMethodEnv(), held.env);
        // An instance at the reused address must get a weak reference of its own; sharing the old
        // one would bring the dead receiver's identity back.
        ASSERT_NE(gc->weakRefFor(made[i].value()), held.receiverRef);
    }
    // A second pass, once all 1024 receivers have been entered, finds entries lost or mixed up
    // while the table was growing.
    for (size_t i = 0; i < kMade; ++i)
        ASSERT_EQ(methodClosureClass->createBound(held.env, made[i]->toAtom()), bound[i].value()) << i;
    EXPECT_EQ(held.receiverRef->peek(), nullptr) << "the old reference does not follow the address";
    RecordProperty("instancesAtTheDeadAddress", static_cast<int>(atOldAddress));
}

TEST_F(MethodClosureTest, ReceiversCollectedBetweenReadsLeaveTheCacheAnsweringTheLiveOnes)
{
    // Objects the collector must keep are both counted and rooted: a counted
    // reference in system memory (the fixture's kept list) is not scanned,
    // and a plain rooted pointer does not stop a zero count freeing it.
    constexpr int kRounds = 12;
    constexpr int kPerRound = 64;
    constexpr int kLiveEvery = 7;
    struct Kept {
        ClassClosure* widgetClass;
        ClassClosure* boundClass;
        ScriptObject* first;
        MethodEnv* env;
        // Room for the survivors: i = 0, 7, ... 63 keeps 10 of each round's 64, so 12 rounds keep
        // 120. The size is 768 / 7 = 109 plus 12, or 121; the added rounds make up for the
        // division rounding down.
        Krgc::RCPtr<ScriptObject*> live[kRounds * kPerRound / kLiveEvery + kRounds];
        Krgc::RCPtr<MethodClosure*> bound[kRounds * kPerRound / kLiveEvery + kRounds];
    } held{};
    held.widgetClass = widget;
    held.boundClass = methodClosureClass;
    held.first = first;
    held.env = mEnv();
    Krgc::GCRoot root(gc, &held, sizeof held);

    int liveCount = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < kPerRound; ++i) {
            ScriptObject* receiver = newInstance(widget);
            MethodClosure* bound = methodClosureClass->createBound(held.env, receiver->toAtom());
            if (i % kLiveEvery == 0) {
                held.live[liveCount] = receiver;
                // The index moves on only with the second store, so a receiver and its bound
                // method share the same position in both arrays.
                held.bound[liveCount++] = bound;
            }
        }
        // Every other receiver and its bound method die here.
        gc->collect(false);
        // Goes over the survivors of all rounds so far, not just the latest: 10 after the first
        // round, 120 after the last. Older entries are thus checked again after each further
        // collection.
        for (int i = 0; i < liveCount; ++i) {
            MethodClosure* bound = methodClosureClass->createBound(held.env, held.live[i]->toAtom());
            ASSERT_EQ(bound, held.bound[i].value()) << "the cached bound method of receiver " << i;
            EXPECT_EQ(bound->receiver(), held.live[i]->toAtom());
        }
    }
    // Dead keys made room instead of being grown over: all the pairs ever
    // entered would need at least four times these words.
    const MethodClosureCache* cache = held.env->closureCache();
    // 12 rounds of 64 enter 768 pairs, of which 120 stay live, so the capacity has to end up from
    // 120 to 767.
    EXPECT_LT(cache->capacity(), static_cast<uint32_t>(kRounds * kPerRound));
    EXPECT_GE(cache->capacity(), static_cast<uint32_t>(liveCount));
}

}  // namespace
}  // namespace tolvane
