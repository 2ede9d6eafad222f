// setInterval, setTimeout, clearInterval and clearTimeout of zinth.utils on a
// headless player whose interval manager runs on the manual clock, with the
// Timer behaviour they rely on: identifiers in creation order and never
// reused, clears that accept anything, one run of a timeout, the delay and
// repeat-count rules, rest arguments passed positionally, and timeouts whose
// function raises leaving the table all the same.
#include "tests/library/api/EventClassesFixture.h"
#include "tests/support/vmcore/CapturedStream.h"

#include "api.ids.h"

#include "api/events/TimerObject.h"
#include "player/core/tick/IntervalMgr.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/MethodClosure.h"
#include "vm/core/AtomConversions.h"
#include "vm/objects/ScopeChain.h"
#include "vm/objects/VTable.h"
#include "vm/values/arrays/ArrayObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace tolvane {
namespace interval_functions_test {

namespace ids = ::tolvane::aot::api::SetIntervalTimer;

// The helpers are public: the rows of the edge table below are functions
// outside the fixture.
class IntervalFunctionsTest : public EventClassesFixture {
public:
    void SetUp() override
    {
        EventClassesFixture::SetUp();
        if (HasFatalFailure())
            return;
        core->setTraceOutput(&m_console->stream);
    }
    void TearDown() override
    {
        core->setTraceOutput(nullptr);
        EventClassesFixture::TearDown();
    }

    // A package function of zinth.utils called as content calls it; the
    // result, with the error (if any) in lastError.
    Atom callFunction(const char* name, std::vector<Atom> args)
    {
        // The core keeps the text of a constant name: literals only.
        const std::string wanted = name;
        const char* qualified = nullptr;
        for (const char* known : {"zinth.utils.setInterval", "zinth.utils.setTimeout", "zinth.utils.clearInterval",
                                  "zinth.utils.clearTimeout"}) {
            if (std::string(known) == "zinth.utils." + wanted)
                qualified = known;
        }
        EXPECT_NE(qualified, nullptr) << name;
        ScriptObject* function = qualified ? apiClass(qualified) : nullptr;
        EXPECT_NE(function, nullptr) << name;
        if (!function)
            return kUndefinedAtom;
        args.insert(args.begin(), kUndefinedAtom);
        Atom result = kUndefinedAtom;
        MethodFrameGuard running(core, toplevel->codeContext());
        lastError = raised([&] { result = function->call(static_cast<int32_t>(args.size() - 1), args.data()); });
        return result;
    }
    uint32_t start(const char* which, Atom f, double delay, std::vector<Atom> rest = {})
    {
        rest.insert(rest.begin(), {f, num(delay)});
        const Atom id = callFunction(which, rest);
        return lastError.raised ? 0 : static_cast<uint32_t>(core->atomToNumber(id));
    }
    uint32_t setInterval(Atom f, double delay, std::vector<Atom> rest = {})
    {
        return start("setInterval", f, delay, std::move(rest));
    }
    uint32_t setTimeout(Atom f, double delay, std::vector<Atom> rest = {})
    {
        return start("setTimeout", f, delay, std::move(rest));
    }
    void clear(const char* which, uint32_t id)
    {
        callFunction(which, {core->uintToAtom(id)});
        EXPECT_FALSE(lastError.raised) << which << "(" << id << "): " << lastError.className << " " << lastError.id;
    }
    // A recording function: the bound AS3 push of a new Array, which
    // appends the arguments of each call to the Array.
    Atom recorder(ArrayObject** calls)
    {
        ScriptObject* array = constructNamed("Array", {});
        *calls = static_cast<ArrayObject*>(array);
        const Multiname push(core->as3Namespace, core->internConstantCString("push"));
        Atom f = kUndefinedAtom;
        lastError = raised([&] { f = toplevel->getProperty(array->toAtom(), &push, array->vtable); });
        EXPECT_TRUE(isNonNullObject(f));
        return isNonNullObject(f) ? keep(atomToObject(f))->toAtom() : kNullObjectAtom;
    }
    // A raising function: readByte bound to an empty ByteArray (EOFError
    // 2030 on each call).
    Atom raiser()
    {
        ScriptObject* bytes = constructNamed("zinth.utils.ByteArray", {});
        const Atom f = bytes ? read(bytes, "readByte") : kNullObjectAtom;
        return isNonNullObject(f) ? keep(atomToObject(f))->toAtom() : kNullObjectAtom;
    }
    // How many times the console reported the error id as uncaught.
    size_t reports(const char* id)
    {
        const std::string& text = m_console->stream.text;
        size_t found = 0;
        for (size_t at = text.find(id); at != std::string::npos; at = text.find(id, at + 1))
            ++found;
        return found;
    }
    static std::vector<std::string> texts(IntervalFunctionsTest& t, ArrayObject* calls)
    {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < calls->getLength(); ++i)
            out.push_back(t.printed(calls->getUintProperty(i)));
        return out;
    }

    // The package-internal class, from the global object of the script that
    // defines setInterval (the receiver the function is bound to).
    ClassClosure* timerClass()
    {
        auto* function = dynamic_cast<MethodClosure*>(apiClass("zinth.utils.setInterval"));
        if (!function || !isNonNullObject(function->receiver()))
            return nullptr;
        ScriptObject* global = atomToObject(function->receiver());
        const Atom cls = global->getSlotAtom(::tolvane::aot::api::script388::slot::SetIntervalTimer - 1);
        return isNonNullObject(cls) ? dynamic_cast<ClassClosure*>(atomToObject(cls)) : nullptr;
    }
    ArrayObject* table()
    {
        ClassClosure* cls = timerClass();
        EXPECT_NE(cls, nullptr);
        const Atom value = cls ? cls->getSlotAtom(ids::staticSlot::intervals - 1) : kNullObjectAtom;
        return isNonNullObject(value) ? static_cast<ArrayObject*>(atomToObject(value)) : nullptr;
    }
    // The identifiers the class's table lists, in order.
    std::vector<uint32_t> listed()
    {
        std::vector<uint32_t> found;
        ArrayObject* array = table();
        ClassClosure* cls = timerClass();
        for (uint32_t i = 0; array && cls && i < array->getLength(); ++i) {
            const Atom entry = array->getUintProperty(i);
            if (isNonNullObject(entry) && atomIsOfType(entry, cls->ivtable()->traits))
                found.push_back(i + 1);
        }
        return found;
    }
    TimerObject* listedTimer(uint32_t id)
    {
        ArrayObject* array = table();
        const Atom entry = array ? array->getUintProperty(id - 1) : kNullObjectAtom;
        return isNonNullObject(entry) ? dynamic_cast<TimerObject*>(atomToObject(entry)) : nullptr;
    }

    // The frame at the current time (a timer started since the last frame
    // first fires in the frame after it), then the manual clock moves on
    // and the frame runs the timers that came due.
    void runAfter(uint64_t ms)
    {
        player->intervalManager()->runFramePass();
        clock.advanceMilliseconds(ms);
        player->intervalManager()->runFramePass();
    }

    // new Timer(delay, repeatCount) with running code: null with the error
    // in lastError.
    TimerObject* newTimer(double delay, int32_t repeatCount)
    {
        MethodFrameGuard running(core, toplevel->codeContext());
        return dynamic_cast<TimerObject*>(constructNamed("zinth.utils.Timer", {num(delay), integer(repeatCount)}));
    }
    // A member of the timer called with running code; the error id, 0
    // without one.
    int32_t callTimer(TimerObject* timer, const char* name, std::initializer_list<Atom> args = {})
    {
        MethodFrameGuard running(core, toplevel->codeContext());
        call(timer, name, args);
        return lastError.raised ? lastError.id : 0;
    }
    int32_t writeTimer(TimerObject* timer, const char* name, Atom value)
    {
        MethodFrameGuard running(core, toplevel->codeContext());
        lastError = raised([&] { toplevel->setPublicProperty(timer, name, value); });
        return lastError.raised ? lastError.id : 0;
    }
    int32_t count(TimerObject* timer) { return timer->slots.m_iteration; }
    using EventClassesFixture::listen;
    using EventClassesFixture::num;
    using EventClassesFixture::str;
    using EventClassesFixture::integer;
    using EventClassesFixture::printed;
    using EventClassesFixture::read;
    using EventClassesFixture::lastError;
    using EventClassesFixture::toplevel;

private:
    struct ConsoleBox {
        CapturedStream stream;
    };
    std::unique_ptr<ConsoleBox> m_console = std::make_unique<ConsoleBox>();
};

// ---- The edge list, one row each on a fresh player

struct EdgeRow {
    const char* name;
    void (*check)(IntervalFunctionsTest& t);
};

void PrintTo(const EdgeRow& row, std::ostream* out)
{
    *out << row.name;
}

const EdgeRow kEdgeRows[] = {
    {"identifiers follow creation order and are never reused",
     [](IntervalFunctionsTest& t) {
         ArrayObject* calls = nullptr;
         const Atom f = t.recorder(&calls);
         EXPECT_EQ(t.setInterval(f, 10), 1u);
         EXPECT_EQ(t.setTimeout(f, 10), 2u);
         t.clear("clearInterval", 1);
         EXPECT_EQ(t.setInterval(f, 10), 3u) << "the cleared 1 is not given again";
         EXPECT_EQ(t.listed(), (std::vector<uint32_t>{2, 3}));
     }},
    {"clearing 0, 4294967295 or one identifier twice does nothing",
     [](IntervalFunctionsTest& t) {
         ArrayObject* calls = nullptr;
         const Atom f = t.recorder(&calls);
         const uint32_t kept = t.setInterval(f, 10);
         const uint32_t gone = t.setInterval(f, 10);
         t.clear("clearInterval", 0);
         t.clear("clearTimeout", 4294967295u);
         t.clear("clearInterval", gone);
         t.clear("clearInterval", gone);
         t.clear("clearTimeout", 99);
         EXPECT_EQ(t.listed(), (std::vector<uint32_t>{kept}));
         t.setInterval(f, 10, {t.integer(static_cast<int32_t>(kept))});
         t.clear("clearInterval", 3);
         t.runAfter(10);
         t.runAfter(10);
         EXPECT_EQ(calls->getLength(), 0u) << "only the kept interval ticks, with no arguments";
         EXPECT_EQ(t.listedTimer(kept)->slots.m_iteration, 2);
         EXPECT_TRUE(t.listedTimer(kept)->get_running());
     }},
    {"each clear function accepts the other kind's identifier",
     [](IntervalFunctionsTest& t) {
         ArrayObject* calls = nullptr;
         const Atom f = t.recorder(&calls);
         const uint32_t interval = t.setInterval(f, 10, {t.str("interval")});
         const uint32_t timeout = t.setTimeout(f, 10, {t.str("timeout")});
         TimerObject* intervalTimer = t.listedTimer(interval);
         TimerObject* timeoutTimer = t.listedTimer(timeout);
         t.clear("clearTimeout", interval);
         t.clear("clearInterval", timeout);
         EXPECT_TRUE(t.listed().empty());
         EXPECT_FALSE(intervalTimer->get_running());
         EXPECT_FALSE(timeoutTimer->get_running());
         t.runAfter(50);
         EXPECT_EQ(calls->getLength(), 0u);
     }},
    {"setTimeout with 0 runs its function exactly once",
     [](IntervalFunctionsTest& t) {
         ArrayObject* calls = nullptr;
         const uint32_t id = t.setTimeout(t.recorder(&calls), 0, {t.str("ran")});
         EXPECT_FALSE(t.lastError.raised);
         EXPECT_EQ(id, 1u);
         for (int i = 0; i < 5; ++i)
             t.runAfter(1);
         EXPECT_EQ(IntervalFunctionsTest::texts(t, calls), (std::vector<std::string>{"ran"}));
         EXPECT_TRUE(t.listed().empty()) << "a timeout leaves the table after its run";
     }},
    {"delay -1 or NaN raises 2066 and lists nothing; 0 is accepted",
     [](IntervalFunctionsTest& t) {
         for (const double delay : {-1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
             t.newTimer(delay, 0);
             EXPECT_EQ(t.lastError.className, "RangeError") << delay;
             EXPECT_EQ(t.lastError.id, 2066) << delay;
             ArrayObject* calls = nullptr;
             const Atom f = t.recorder(&calls);
             EXPECT_EQ(t.setInterval(f, delay), 0u);
             EXPECT_EQ(t.lastError.id, 2066) << delay;
             EXPECT_EQ(t.setTimeout(f, delay), 0u);
             EXPECT_EQ(t.lastError.id, 2066) << delay;
         }
         EXPECT_TRUE(t.listed().empty());
         EXPECT_NE(t.newTimer(0, 0), nullptr);
         EXPECT_FALSE(t.lastError.raised);
         ArrayObject* calls = nullptr;
         EXPECT_EQ(t.setInterval(t.recorder(&calls), 10), 1u) << "the refused ones took no identifier";
     }},
    {"delay 100 with repeat count -3 completes after one tick",
     [](IntervalFunctionsTest& t) {
         TimerObject* timer = t.newTimer(100, -3);
         ASSERT_NE(timer, nullptr);
         int ticks = 0;
         int completes = 0;
         t.listen(timer, "timer", [&](EventObject*) { ++ticks; });
         t.listen(timer, "timerComplete", [&](EventObject*) { ++completes; });
         EXPECT_EQ(t.callTimer(timer, "start"), 0);
         t.runAfter(100);
         t.runAfter(100);
         EXPECT_EQ(ticks, 1);
         EXPECT_EQ(completes, 1);
         EXPECT_FALSE(timer->get_running());
     }},
    {"repeatCount 2 at count 5 stops without timerComplete",
     [](IntervalFunctionsTest& t) {
         TimerObject* timer = t.newTimer(10, 0);
         ASSERT_NE(timer, nullptr);
         int completes = 0;
         t.listen(timer, "timerComplete", [&](EventObject*) { ++completes; });
         EXPECT_EQ(t.callTimer(timer, "start"), 0);
         for (int i = 0; i < 5; ++i)
             t.runAfter(10);
         EXPECT_EQ(t.count(timer), 5);
         EXPECT_EQ(t.writeTimer(timer, "repeatCount", t.integer(2)), 0);
         EXPECT_FALSE(timer->get_running());
         t.runAfter(50);
         EXPECT_EQ(t.count(timer), 5);
         EXPECT_EQ(completes, 0);
     }},
    {"delay set on a stopped timer does not start it",
     [](IntervalFunctionsTest& t) {
         TimerObject* timer = t.newTimer(10, 0);
         ASSERT_NE(timer, nullptr);
         EXPECT_EQ(t.writeTimer(timer, "delay", t.num(20)), 0);
         EXPECT_FALSE(timer->get_running());
         t.runAfter(100);
         EXPECT_EQ(t.count(timer), 0);
         EXPECT_EQ(t.writeTimer(timer, "delay", t.num(-1)), 2066);
         EXPECT_EQ(t.printed(t.read(timer, "delay")), "20") << "a refused delay keeps the old one";
     }},
    {"a reset in the timer listener prevents completion",
     [](IntervalFunctionsTest& t) {
         TimerObject* timer = t.newTimer(10, 1);
         ASSERT_NE(timer, nullptr);
         int ticks = 0;
         int completes = 0;
         t.listen(timer, "timer", [&](EventObject*) {
             ++ticks;
             t.callTimer(timer, "reset");
             t.callTimer(timer, "start");
         });
         t.listen(timer, "timerComplete", [&](EventObject*) { ++completes; });
         EXPECT_EQ(t.callTimer(timer, "start"), 0);
         t.runAfter(10);
         t.runAfter(10);
         t.runAfter(10);
         EXPECT_EQ(ticks, 3);
         EXPECT_EQ(completes, 0);
         EXPECT_TRUE(timer->get_running());
         EXPECT_EQ(t.count(timer), 0) << "counting from 0 again";
     }},
    {"rest arguments arrive positionally with the global object as receiver",
     [](IntervalFunctionsTest& t) {
         ArrayObject* calls = nullptr;
         t.setInterval(t.recorder(&calls), 10, {t.str("a"), t.integer(2)});
         t.runAfter(10);
         t.runAfter(10);
         EXPECT_EQ(IntervalFunctionsTest::texts(t, calls), (std::vector<std::string>{"a", "2", "a", "2"}));
         EXPECT_EQ(calls->getUintProperty(1), t.integer(2)) << "the int travels as it was given";
     }},
};

class IntervalEdgeTest : public IntervalFunctionsTest, public ::testing::WithParamInterface<EdgeRow> {};

TEST_P(IntervalEdgeTest, Holds)
{
    GetParam().check(*this);
}

INSTANTIATE_TEST_SUITE_P(EdgeList, IntervalEdgeTest, ::testing::ValuesIn(kEdgeRows));

// A timeout whose function raises leaves the table all the same: after one
// tick of many such timeouts none is listed, each function ran once, and an
// interval created before them still runs.
TEST_F(IntervalFunctionsTest, RaisingTimeoutsLeaveTheTableAfterTheirOneRun)
{
    ArrayObject* calls = nullptr;
    const uint32_t interval = setInterval(recorder(&calls), 10, {str("tick")});
    const Atom thrower = raiser();
    ASSERT_TRUE(isNonNullObject(thrower));
    constexpr uint32_t kTimeouts = 1000;
    // The timers, counted and rooted here once the table lets them go.
    std::vector<TimerObject*> timers(kTimeouts);
    Krgc::GCRoot root(gc, timers.data(), timers.size() * sizeof(TimerObject*));
    for (uint32_t i = 0; i < kTimeouts; ++i) {
        ASSERT_EQ(setTimeout(thrower, 10), interval + 1 + i);
        timers[i] = listedTimer(interval + 1 + i);
        ASSERT_NE(timers[i], nullptr);
        timers[i]->incrementRef();
    }
    EXPECT_EQ(listed().size(), kTimeouts + 1);
    runAfter(10);
    EXPECT_EQ(reports("2030"), kTimeouts) << "each function ran once and raised";
    EXPECT_EQ(listed(), (std::vector<uint32_t>{interval}));
    for (TimerObject* timer : timers) {
        EXPECT_EQ(timer->slots.m_iteration, 1);
        EXPECT_FALSE(timer->get_running());
    }
    runAfter(10);
    EXPECT_EQ(reports("2030"), kTimeouts) << "no timeout runs twice";
    EXPECT_EQ(texts(*this, calls), (std::vector<std::string>{"tick", "tick"}));
    for (TimerObject* timer : timers)
        timer->decrementRef();
}

// A null function is accepted; an interval of it raises 1009 each tick and
// stays listed until cleared.
TEST_F(IntervalFunctionsTest, ANullFunctionIsListedAndItsTicksRaise)
{
    const uint32_t id = setInterval(kNullObjectAtom, 10);
    EXPECT_FALSE(lastError.raised);
    EXPECT_EQ(id, 1u);
    runAfter(10);
    runAfter(10);
    EXPECT_EQ(listed(), (std::vector<uint32_t>{id}));
    EXPECT_TRUE(listedTimer(id)->get_running());
    EXPECT_EQ(reports("1009"), 2u);
    clear("clearInterval", id);
    EXPECT_TRUE(listed().empty());
}

}  // namespace interval_functions_test
}  // namespace tolvane
