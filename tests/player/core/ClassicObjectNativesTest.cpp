// The classic Object natives (class 101) on the core player: watch points,
// accessors, the own-property and prototype tests, valueOf and toString,
// registerClass, the Object function and constructor, call and apply, and
// broadcastMessage with its SWF 6 and SWF 7 rules, including script-set
// lengths that no stack or copy can hold and listeners that change the list.
#include "player/core/classic/ClassicCoreNatives.h"
#include "player/security/SecurityContext.h"
#include "tests/player/core/ClassicNativesMovie.h"
#include "tests/support/timing/ThreadCpuTime.h"

namespace classic_object_natives_test {

// The values are the method indices within class 101, counted from 0: kRegisterClass is 8, kCall
// 10 and kBroadcastMessage 12. The order is therefore fixed; inserting a name in the middle would
// make the tests ask other natives.
enum ObjectIndex {
    kWatch, kUnwatch, kAddProperty, kValueOf, kToString, kHasOwnProperty, kIsPrototypeOf, kIsPropertyEnumerable,
    kRegisterClass, kObjectFunction, kCall, kApply, kBroadcastMessage,
};

// Calls the natives of class 101 directly by index, with the receiver given by the test, so no
// prototype has to be set up first. The listeners write into a log owned by the test, which then
// checks who was called, in what order and with what.
class ClassicObjectNativesTest : public ClassicNativesMovieTest {
protected:
    ScriptAtom object(int index, ScriptObject* receiver, std::vector<ScriptAtom> args)
    {
        return native(101, index, receiver, std::move(args));
    }
    // A listener whose "onPing" records the listener's tag and arguments.
    ScriptObject* listener(const char* tag, std::vector<std::string>* log, std::function<void()> also = nullptr)
    {
        // The native keeps the log pointer as it is, so the log has to outlive the last broadcast
        // to this listener. The tag and the extra action are copied into it.
        ScriptObject* l = newObject();
        set(l, "onPing", ScriptAtom::object(function([this, tag, log, also](NativeCallInfo& c) {
                std::string line = tag;
                for (uint32_t k = 0; k < c.argc; ++k)
                    line += " " + text(c.argv[k]);
                log->push_back(line);
                // Runs after the line is logged, so whatever the extra action causes comes later
                // in the log. An empty function counts as false and is skipped.
                if (also)
                    also();
                return ScriptAtom::undefined();
            })));
        return l;
    }
};

TEST_F(ClassicObjectNativesTest, ValueTextAndOwnPropertyTests)
{
    ScriptObject* base = newObject();
    set(base, "inherited", i(1));
    ScriptObject* o = newObject();
    // Makes "inherited" reachable through o without being its own variable, which is what
    // hasOwnProperty has to tell apart.
    o->setProto(ScriptAtom::object(base), 0);
    set(o, "plain", i(2));
    set(o, "hidden", i(3), ScriptVariable::kHidden);
    set(o, "unreported", i(4));
    // The flag is put on the stored variable, so the variable has to exist first. The value is
    // still there, yet hasOwnProperty is expected to deny it, while the hidden variable is
    // admitted.
    o->findVariableByCString("unreported")->setFlags(gc, ScriptVariable::kStoreCleared);
    const ScriptAtom fn = asNative(101, 0);
    struct Case {
        const char* what;
        int index;
        ScriptObject* receiver;
        std::vector<ScriptAtom> args;
        std::string expected;
    };
    const Case cases[] = {
        {"toString of an object", kToString, o, {}, "[object Object]"},
        {"toString of a native function", kToString, fn.objectValue(), {}, "[type Function]"},
        {"own variable", kHasOwnProperty, o, {str("plain")}, "true"},
        {"only on the prototype", kHasOwnProperty, o, {str("inherited")}, "false"},
        {"flag 0x100 is not reported", kHasOwnProperty, o, {str("unreported")}, "false"},
        {"a hidden one is reported", kHasOwnProperty, o, {str("hidden")}, "true"},
        {"no name", kHasOwnProperty, o, {}, "false"},
        {"enumerable", kIsPropertyEnumerable, o, {str("plain")}, "true"},
        {"hidden is not enumerable", kIsPropertyEnumerable, o, {str("hidden")}, "false"},
        {"missing is not enumerable", kIsPropertyEnumerable, o, {str("nothing")}, "false"},
        {"base is a prototype of o", kIsPrototypeOf, base, {ScriptAtom::object(o)}, "true"},
        {"o is not its own prototype", kIsPrototypeOf, o, {ScriptAtom::object(o)}, "false"},
        {"o is not a prototype of base", kIsPrototypeOf, o, {ScriptAtom::object(base)}, "false"},
        {"isPrototypeOf without argument", kIsPrototypeOf, base, {}, "false"},
        {"index 13 does nothing", 13, o, {}, "undefined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScriptAtom answer = object(c.index, c.receiver, c.args);
        // Answers are compared as text, so that strings and booleans fit in one table. Undefined
        // is written out here and does not depend on how text() would render it.
        EXPECT_EQ(answer.isUndefined() ? "undefined" : text(answer), c.expected);
    }
    // Compared as an atom because identity counts: valueOf has to give the receiver itself, and
    // its text would look the same for any plain object.
    EXPECT_EQ(object(kValueOf, o, {}), ScriptAtom::object(o));
    EXPECT_TRUE(object(kValueOf, nullptr, {}).isUndefined()) << "no receiver: nothing";
}

TEST_F(ClassicObjectNativesTest, WatchPointsAndAccessors)
{
    ScriptObject* o = newObject();
    std::vector<std::string> log;
    // The callback gets the name, the old value, the new value and the extra argument given to
    // watch. It answers ten times the new value, so the stored 20 cannot be mistaken for the old 1
    // or the written 2.
    ScriptObject* watcher = function([&](NativeCallInfo& c) {
        log.push_back(text(c.argv[0]) + " " + text(c.argv[1]) + "->" + text(c.argv[2]) + " " + text(c.argv[3]));
        return num(number(c.argv[2]) * 10);
    });
    set(o, "x", i(1));
    EXPECT_EQ(object(kWatch, o, {str("x")}), ScriptAtom::boolean(false)) << "a callback is needed";
    EXPECT_EQ(object(kWatch, o, {str("x"), ScriptAtom::object(watcher), str("u")}), ScriptAtom::boolean(true));
    set(o, "x", i(2));
    // One line, because the first write of x came before the watch was set.
    EXPECT_EQ(log, (std::vector<std::string>{"x 1->2 u"}));
    EXPECT_EQ(number(get(o, "x")), 20) << "the callback's answer is stored";
    EXPECT_EQ(object(kUnwatch, o, {str("x")}), ScriptAtom::boolean(true));
    EXPECT_EQ(object(kUnwatch, o, {str("x")}), ScriptAtom::boolean(false)) << "removed once";
    EXPECT_EQ(object(kUnwatch, o, {}), ScriptAtom::boolean(false));

    int reads = 0;
    ScriptObject* getter = function([&](NativeCallInfo&) { return i(++reads); });
    // Two arguments are not enough: a property without a setter needs an explicit null as its
    // third argument, as in the next call.
    EXPECT_EQ(object(kAddProperty, o, {str("p"), ScriptAtom::object(getter)}), ScriptAtom::boolean(false));
    EXPECT_EQ(object(kAddProperty, o, {str("p"), ScriptAtom::object(getter), ScriptAtom::null()}),
              ScriptAtom::boolean(true));
    ScriptAtom read;
    player->getMember(o, player->internName("p"), &read, false);
    // The getter answers its own running count, so the value 1 shows that the read went through
    // it, and the check of reads shows that it ran once.
    EXPECT_EQ(read, i(1));
    EXPECT_EQ(reads, 1);
}

TEST_F(ClassicObjectNativesTest, TheObjectFunctionAndConstructor)
{
    const ScriptAtom objectClass = get(global, "Object");
    ScriptObject* o = newObject();
    // As a function.
    const ScriptAtom fresh = call(objectClass, nullptr, {});
    // Fatal, because the next line takes the object out of the atom.
    ASSERT_TRUE(fresh.isObject());
    EXPECT_NE(fresh.objectValue(), o);
    EXPECT_TRUE(call(objectClass, nullptr, {ScriptAtom::null()}).isObject()) << "null gives a new object";
    EXPECT_EQ(call(objectClass, nullptr, {ScriptAtom::object(o)}), ScriptAtom::object(o));
    // As "new": an object argument answers itself, none the new receiver.
    EXPECT_EQ(construct(objectClass, {ScriptAtom::object(o)}), ScriptAtom::object(o));
    const ScriptAtom made = construct(objectClass, {});
    ASSERT_TRUE(made.isObject());
    EXPECT_NE(made.objectValue(), o);
    // A number is wrapped by the global Number class.
    set(global, "Number", asConstructor(106, 2));
    // The wrapper comes from the global Number, which therefore has to be set before this call.
    // Method 0 of class 106 is valueOf and gets the 5 back out of it.
    const ScriptAtom wrapped = call(objectClass, nullptr, {i(5)});
    ASSERT_TRUE(wrapped.isObject());
    EXPECT_EQ(wrapped.objectValue()->kind(), 4);
    EXPECT_EQ(number(native(106, 0, wrapped.objectValue(), {})), 5);
}

TEST_F(ClassicObjectNativesTest, RegisterClassTakesACallableOrNothing)
{
    // Does nothing when called; registerClass needs it just to be callable.
    ScriptObject* ctor = function([](NativeCallInfo&) { return ScriptAtom::undefined(); });
    ScriptObject* plain = newObject();
    ScriptObject* objectClass = get(global, "Object").objectValue();
    EXPECT_EQ(object(kRegisterClass, objectClass, {str("Ball")}), ScriptAtom::boolean(false));
    EXPECT_EQ(object(kRegisterClass, objectClass, {str("Ball"), ScriptAtom::object(plain)}), ScriptAtom::boolean(false));
    // Neither refused call, the one without a class and the one with a plain object, may leave an
    // entry behind.
    EXPECT_EQ(player->registeredClass("Ball"), nullptr);
    EXPECT_EQ(object(kRegisterClass, objectClass, {str("Ball"), ScriptAtom::object(ctor)}), ScriptAtom::boolean(true));
    EXPECT_EQ(player->registeredClass("Ball"), ctor);
    // Null is the way to remove an entry: it answers true and the name is free again.
    EXPECT_EQ(object(kRegisterClass, objectClass, {str("Ball"), ScriptAtom::null()}), ScriptAtom::boolean(true));
    EXPECT_EQ(player->registeredClass("Ball"), nullptr);
}

TEST_F(ClassicObjectNativesTest, CallAndApply)
{
    std::vector<std::string> log;
    ScriptObject* target = newObject();
    set(target, "name", str("target"));
    set(global, "name", str("global"));
    // Logs the "name" of its receiver and then the arguments, so one line shows both who the
    // function was called on and with what. It answers the argument count.
    ScriptObject* fn = function([&](NativeCallInfo& c) {
        std::string line = text(get(c.thisAtom.toScriptObject(), "name"));
        for (uint32_t k = 0; k < c.argc; ++k)
            line += " " + text(c.argv[k]);
        log.push_back(line);
        return i(static_cast<int32_t>(c.argc));
    });
    // Not an array: a "length" and the numbered members are enough for apply to build the
    // arguments.
    ScriptObject* arrayLike = newObject();
    set(arrayLike, "length", i(2));
    set(arrayLike, "0", str("a"));
    set(arrayLike, "1", str("b"));
    EXPECT_EQ(object(kCall, fn, {ScriptAtom::object(target), i(1), i(2)}), i(2));
    // A null receiver becomes the global object, hence "global 3" in the log. The null itself is
    // not counted, so the answer is 1.
    EXPECT_EQ(object(kCall, fn, {ScriptAtom::null(), i(3)}), i(1));
    EXPECT_EQ(object(kApply, fn, {ScriptAtom::object(target), ScriptAtom::object(arrayLike)}), i(2));
    EXPECT_EQ(object(kApply, fn, {ScriptAtom::object(target), i(7)}), i(0)) << "a non-object list gives no arguments";
    EXPECT_EQ(object(kApply, fn, {}), i(0));
    EXPECT_TRUE(object(kCall, newObject(), {ScriptAtom::object(target)}).isUndefined()) << "not callable";
    // Five lines for six calls: the plain object in the last call cannot be called, so it leaves
    // none.
    EXPECT_EQ(log, (std::vector<std::string>{"target 1 2", "global 3", "target a b", "target", "global"}));
    EXPECT_EQ(player->argumentStack().m_iCount, 0);

    // An object of another domain that may not be reached: the function is
    // not called on it. (On the argument stack such an object arrives as
    // null already; the handler is asked directly here.)
    SecurityContext* other = player->securityContextTable().contextForUrl("http://two.test/other.swf", 8);
    other->setOpenAccess(false);
    ScriptObject* foreign = newObject();
    foreign->setSecurityContext(other);
    // Emptied so that the last check of this test speaks for the direct call alone.
    log.clear();
    ScriptAtom arguments[] = {ScriptAtom::object(foreign)};
    NativeCallInfo direct{};
    direct.player = player.get();
    direct.argc = 1;
    direct.argv = arguments;
    direct.result = ScriptAtom::undefined();
    // The function to be called is the receiver of "call"; the foreign object is its first
    // argument.
    direct.thisAtom = ScriptAtom::object(fn);
    direct.methodIndex = kCall;
    objectNative(&direct);
    EXPECT_TRUE(direct.result.isUndefined());
    // The result was undefined from the start, so this empty log is what proves that the function
    // did not run.
    EXPECT_TRUE(log.empty());
}

// A script may set "length" to anything: apply of 2^31 - 1 elements and a
// SWF 7 broadcast over such a list call nothing instead of ending the process.
TEST_F(ClassicObjectNativesTest, HugeScriptLengthsCallNothing)
{
    int calls = 0;
    ScriptObject* fn = function([&](NativeCallInfo&) { return i(++calls); });
    // Has the largest 32-bit length but no elements, so any attempt to reserve or walk that many
    // entries would show in memory or time.
    ScriptObject* huge = newObject();
    set(huge, "length", i(2147483647));
    // CPU time of this thread, so a busy machine does not fail the test. The limit at the end
    // covers the apply and the broadcast together.
    const double start = testsupport::threadCpuSeconds();
    EXPECT_TRUE(object(kApply, fn, {ScriptAtom::null(), ScriptAtom::object(huge)}).isUndefined());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(player->argumentStack().m_iCount, 0);

    ScriptObject* broadcaster = newObject();
    set(broadcaster, "_listeners", ScriptAtom::object(huge));
    EXPECT_TRUE(object(kBroadcastMessage, broadcaster, {str("onPing")}).isUndefined());
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 1.0 * testsupport::kSanitizerSlowdown);
}

TEST_F(ClassicObjectNativesTest, BroadcastAtSwf7CallsACopyOfTheList)
{
    std::vector<std::string> log;
    ScriptObject* broadcaster = newObject();
    ScriptObject* list = arrayOf({});
    set(broadcaster, "_listeners", ScriptAtom::object(list));
    // Undefined stands for nobody called; true is the answer once a listener was.
    EXPECT_TRUE(object(kBroadcastMessage, broadcaster, {str("onPing")}).isUndefined()) << "nobody listened";
    ScriptObject* late = listener("late", &log);
    // While it is being called, this listener appends another one to the list that is being
    // broadcast to.
    ScriptObject* first = listener("first", &log, [&] { list->appendElement(ScriptAtom::object(late), 0); });
    list->appendElement(ScriptAtom::object(first), 0);
    list->appendElement(i(3), 0);  // a number: wrapped, has no onPing
    EXPECT_EQ(object(kBroadcastMessage, broadcaster, {str("onPing"), i(1), str("x")}), ScriptAtom::boolean(true));
    EXPECT_EQ(log, (std::vector<std::string>{"first 1 x"})) << "the one added during the broadcast waits";
    log.clear();
    // The list now holds first, the number and late, so late is called. First appends late once
    // more during this round, but that entry waits again, hence a single "late" in the log.
    object(kBroadcastMessage, broadcaster, {str("onPing")});
    EXPECT_EQ(log, (std::vector<std::string>{"first", "late"}));
    EXPECT_TRUE(object(kBroadcastMessage, broadcaster, {}).isUndefined()) << "no event name";
}

// The same fixture at version 6, where a broadcast reads the list itself and not a copy.
class ClassicObjectNativesSwf6Test : public ClassicObjectNativesTest {
protected:
    int version() const override { return 6; }
};

TEST_F(ClassicObjectNativesSwf6Test, BroadcastWalksTheListLive)
{
    std::vector<std::string> log;
    ScriptObject* broadcaster = newObject();
    ScriptObject* list = arrayOf({});
    set(broadcaster, "_listeners", ScriptAtom::object(list));
    ScriptObject* late = listener("late", &log);
    // The list grows from one entry to two while the walk stands at position 0, so position 1
    // exists when the walk gets there. Late appends nothing, which ends the walk.
    ScriptObject* first = listener("first", &log, [&] { list->appendElement(ScriptAtom::object(late), 0); });
    list->appendElement(ScriptAtom::object(first), 0);
    EXPECT_EQ(object(kBroadcastMessage, broadcaster, {str("onPing")}), ScriptAtom::boolean(true));
    EXPECT_EQ(log, (std::vector<std::string>{"first", "late"})) << "appended after the position: called now";
}

// A listener that empties the list while it runs: the walk holds the element
// it is calling (counted), so nothing it read is freed under it.
TEST_F(ClassicObjectNativesSwf6Test, AListenerEmptyingTheListEndsTheWalk)
{
    std::vector<std::string> log;
    ScriptObject* broadcaster = newObject();
    ScriptObject* list = keep(player->newArrayObject(0));
    set(broadcaster, "_listeners", ScriptAtom::object(list));
    {
        // The listeners are held by the list alone.
        ScriptObject* clearing = player->newScriptObject(0);
        set(clearing, "onPing", ScriptAtom::object(function([&](NativeCallInfo& c) {
                log.push_back("clearing");
                list->setLength(0, true);
                // Setting the length to 0 dropped the list's counts, and this reap frees what has
                // reached zero. Without the count held by the walk, the running listener would go
                // here, and the write to its "after" on the next line would hit freed memory.
                gc->reapZCT(false);
                set(c.thisAtom.objectValue(), "after", i(1));
                return ScriptAtom::undefined();
            })));
        list->appendElement(ScriptAtom::object(clearing), 0);
        list->appendElement(ScriptAtom::object(listener("second", &log)), 0);
    }
    EXPECT_EQ(object(kBroadcastMessage, broadcaster, {str("onPing")}), ScriptAtom::boolean(true));
    // The list is empty when the walk looks for position 1, so "second" is not called; the answer
    // is still true because one listener was.
    EXPECT_EQ(log, (std::vector<std::string>{"clearing"}));
    EXPECT_EQ(list->getLength(), 0);
}

// The fixture's kept values are what a test's calls see again later: objects
// held by nothing else must live through a collection (their counts keep
// them from the reap of zero counts only).
TEST_F(ClassicObjectNativesTest, KeptObjectsLiveThroughACollection)
{
    constexpr int kKept = 600;
    // The returned pointers are not stored here, so the fixture's own hold is what has to carry
    // the objects through the collections.
    for (int k = 0; k < kKept; ++k)
        set(newObject(), "k", i(k));
    gc->collect();
    gc->collect();
    int alive = 0;
    for (int k = 0; k < kKept; ++k) {
        // Object k is looked up as the k-th held atom, which works because this test keeps nothing
        // else before the loop. Comparing the stored number also notices a freed object whose
        // memory was used again.
        ScriptObject* o = heldAtom(static_cast<size_t>(k)).toScriptObject();
        alive += number(get(o, "k")) == k;
    }
    EXPECT_EQ(alive, kKept);
}

}  // namespace classic_object_natives_test
