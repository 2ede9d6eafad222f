// The machine's profiler of a player core: made only with debugging
// support; method entries, exits and caught exceptions reach the player's
// profile records while profiling is on and the sampler is not sampling;
// a method without a name is recorded with an empty one; the same source
// twice is one record.
#include "player/core/script/PlayerAvmCore.h"
#include "player/core/script/PlayerProfiler.h"
#include "player/core/globals/Profiler.h"
#include "tests/player/core/CoreTest.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/MethodInfoBase.h"
#include "vm/values/strings/PrintWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace profiler_adapter_test {

// Pins the clock, so the time bytes inside every timed record are known in advance and whole byte
// streams can be compared.
class ClockedBackend : public Profiler {
public:
    using Profiler::Profiler;
    // The five low bytes all differ, so a wrong byte order would show: the value is stored low
    // byte first as 04 05 06 07 08 00 00 00, which is what timed() spells out.
    uint64_t nowMilliseconds() const override { return 0x0807060504; }
};

// A method as the machine hands it over: a name or none.
class NamedMethod final : public tolvane::MethodInfoBase {
public:
    // The pointer is kept as given and may be null; methodName() then hands null to the adapter,
    // which is the nameless case.
    explicit NamedMethod(tolvane::String* name) : m_name(name) {}
    tolvane::PrintWriter& print(tolvane::PrintWriter& out) const override { return out; }
    tolvane::String* methodName() const override { return m_name; }
    bool isCompiledAhead() const override { return false; }
    bool isNative() const override { return false; }
    const tolvane::ExceptionHandlerTable* exceptionHandlers() const override { return nullptr; }

private:
    tolvane::String* m_name;
};

// Builds the definition of one name: the tag raised by one because the index takes one byte, the
// index, the characters and a closing zero. For example, index 1 and "run" give tag, 1, r, u, n,
// 0.
std::vector<uint8_t> nameRecord(uint8_t index, const std::string& name)
{
    std::vector<uint8_t> out{static_cast<uint8_t>(Profiler::kTagName + 1), index};
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    return out;
}

// The head of a timed record: the tag, then the fixed clock value in eight bytes. Payload such as
// name indices is appended by the caller.
std::vector<uint8_t> timed(uint8_t tag)
{
    return {tag, 0x04, 0x05, 0x06, 0x07, 0x08, 0, 0, 0};
}

void append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes)
{
    to.insert(to.end(), bytes.begin(), bytes.end());
}

// Leaves the making of the core to each test, because debugging support is chosen in the core's
// constructor.
class ProfilerAdapterTest : public CoreTest {
protected:
    void TearDown() override
    {
        // Taken down in the reverse of the order of making: the adapter came from the core, and
        // the core was built on the base fixture's player and collector, so both must go before
        // the base tears down.
        adapter.reset();
        delete core;
        core = nullptr;
        CoreTest::TearDown();
    }
    // Overwrites the pointer without deleting an earlier core, so a test that wants a second one
    // deletes the first itself.
    void makeCore(bool debugSupport) { core = new tolvane::PlayerAvmCore(player.get(), gc, debugSupport); }
    // Needs makeCore() to have run, since the string is made by the core.
    tolvane::String* str(const char* text) { return core->newStringFromUtf8CString(text); }

    tolvane::PlayerAvmCore* core = nullptr;
    // Owns what createProfiler() returns; it stays empty when the core makes none.
    std::unique_ptr<tolvane::Profiler> adapter;
};

TEST_F(ProfilerAdapterTest, OnlyACoreWithDebuggingSupportMakesOne)
{
    for (bool debugSupport : {false, true}) {
        SCOPED_TRACE(debugSupport);
        makeCore(debugSupport);
        adapter.reset(core->createProfiler());
        EXPECT_EQ(adapter != nullptr, debugSupport);
        if (adapter) {
            // Compared with the player's own setting rather than a constant, so the check holds
            // whichever way the fixture leaves profiling.
            EXPECT_EQ(adapter->isEnabled(), player->profiler()->profilingWanted()) << "the player's profiling byte";
        }
        // Both are dropped inside the loop, adapter first, so that the next round starts with no
        // core.
        adapter.reset();
        delete core;
        core = nullptr;
    }
}

TEST_F(ProfilerAdapterTest, EventsReachTheRecordsOnlyWhileProfiling)
{
    makeCore(true);
    struct Case {
        // The backend's setting while the adapter is constructed; wantedNow replaces it before the
        // first event is sent.
        bool wantedAtStart;
        bool wantedNow;
        bool recorded;
    };
    // The middle case separates the two settings: the adapter still holds its copied "on", yet
    // nothing may be recorded because the backend has since been switched off.
    const Case cases[] = {{false, false, false}, {true, false, false}, {true, true, true}};
    NamedMethod run(str("run"));
    NamedMethod anonymous(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wantedAtStart << c.wantedNow);
        // A new backend for each case starts with no records and no names, so the indices in the
        // expected bytes count from 0 again.
        ClockedBackend backend(&globals);
        backend.mProfilingDataWanted = c.wantedAtStart;
        tolvane::PlayerProfiler profiler(core, &backend);
        EXPECT_EQ(profiler.isEnabled(), c.wantedAtStart) << "the byte is copied when the adapter is made";
        backend.mProfilingDataWanted = c.wantedNow;

        tolvane::CallStackEntry frame(core, nullptr);
        profiler.notifyMethodEntry(&run, &frame);
        // Checked in every case, so the entry must note the method in the frame even when nothing
        // is recorded. The cast goes through the base class because that is the address stored.
        EXPECT_EQ(frame.profilerRecord, static_cast<void*>(static_cast<tolvane::MethodInfoBase*>(&run)));
        // A null frame must be accepted too.
        profiler.notifyMethodEntry(&anonymous, nullptr);
        profiler.notifyMethodExit(&run, &frame);
        // The catch gets no method, only the pointer that the entry left in the frame; the name
        // "run" has to be found from that.
        profiler.notifyCatch(frame.profilerRecord);

        std::vector<uint8_t> expected;
        if (c.recorded) {
            // The declaring type of a method outside the object model is
            // empty, as is the name of a method without one.
            append(expected, nameRecord(0, ""));
            append(expected, nameRecord(1, "run"));
            append(expected, timed(Profiler::kTagNamePair));
            // Declaring type first, then method: index 0 is the empty name and index 1 is "run".
            append(expected, {0, 1});
            append(expected, timed(Profiler::kTagNamePair));
            // The nameless method reuses the empty name for both halves, so no further definition
            // is written.
            append(expected, {0, 0});
            // An exit carries a time but no names.
            append(expected, timed(Profiler::kTagMark));
            append(expected, timed(Profiler::kTagNamePairFlush));
            append(expected, {0, 1});
        }
        EXPECT_EQ(backend.recorder().bytes(), expected);
    }
}

TEST_F(ProfilerAdapterTest, MarksValuesAndSourcesTakeTheirRecords)
{
    makeCore(true);
    ClockedBackend backend(&globals);
    // Must be set before the adapter is made, because the adapter copies it then.
    backend.mProfilingDataWanted = true;
    tolvane::PlayerProfiler profiler(core, &backend);
    profiler.recordMarkA();
    profiler.recordMarkB();
    profiler.recordMarkC(0x01020304);
    profiler.recordNumberedEvent(300);
    profiler.sourceChanged("file:///a.swf");
    profiler.sourceChanged("file:///a.swf");
    profiler.recordName(str("named"));

    std::vector<uint8_t> expected = timed(Profiler::kTagFirstMark);
    append(expected, timed(Profiler::kTagSecondMark));
    append(expected, timed(Profiler::kTagTimedValue));
    // This value is written in all four bytes, low byte first, and its tag is not raised by a
    // length.
    append(expected, {0x04, 0x03, 0x02, 0x01});
    append(expected, timed(Profiler::kTagValue + 2));
    // 300 is 0x012C, so it needs two bytes, and the tag above is raised by 2.
    append(expected, {0x2C, 0x01});
    append(expected, nameRecord(0, "file:///a.swf"));
    // A source change carries no time, and the repeated call adds nothing after it.
    append(expected, {static_cast<uint8_t>(Profiler::kTagMovieChange + 1), 0});
    // recordName() writes only the definition, which takes the next free index, 1.
    append(expected, nameRecord(1, "named"));
    EXPECT_EQ(backend.recorder().bytes(), expected);
}

}  // namespace profiler_adapter_test
