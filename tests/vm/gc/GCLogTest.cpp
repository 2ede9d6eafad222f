// The collector's log: the "[mem]" lines of mark increments, sweeps and
// reaps with their figures, the memory-statistics dump after every line, the
// log callback, and the dump that never starts another.
#include "GCTestSupport.h"

#include "vm/gc/HeapStatisticsSource.h"

#include <cstdio>
#include <string>

namespace Krgc {
namespace {

// A dump counts as one line below, because only this header is matched.
constexpr const char* kDumpHeader = "[mem] ------- gross stats -----";

// Runs an incremental collector with its statistics on and a clock that moves only when a test
// moves it, so the times in the printed lines can be compared exactly.
class LogTest : public GCTest {
protected:
    LogTest() : GCTest(GC::kModeIncremental) {}
    void configure(GCHeapConfig& config) override { config.gcstats = true; }
    void SetUp() override
    {
        GCTest::SetUp();
        gc->setClock(&clock);
        // A budget of 2^40 bytes is more than a test's allocations can use up, so the collector's
        // work starts where the test asks for it and adds no lines of its own.
        gc->policy().remainingMinorBudget = INT64_C(1) << 40;
    }
    void TearDown() override
    {
        // The callback is set on the class, not on one collector, so it would outlast this test.
        // It is cleared before the base teardown because it writes through g_received, which is
        // null again by then.
        GC::setLogCallback(nullptr);
        GCTest::TearDown();
    }

    // The lines printed while body runs.
    template <class Body>
    std::vector<std::string> printed(Body&& body)
    {
        ::testing::internal::CaptureStdout();
        body();
        // Text still in the stdio buffer has to reach the captured descriptor before the capture
        // ends.
        std::fflush(stdout);
        return splitLines(::testing::internal::GetCapturedStdout());
    }

    static size_t count(const std::vector<std::string>& lines, const std::string& prefix)
    {
        size_t n = 0;
        // Searching backwards from position 0 can match only at the start of the line, so this
        // adds 1 for a line that begins with prefix and 0 for one that merely contains it.
        for (const std::string& line : lines)
            n += line.rfind(prefix, 0) == 0;
        return n;
    }

    // The lines that begin with prefix; each must be followed by a dump.
    std::vector<std::string> logLines(const std::vector<std::string>& lines, const std::string& prefix)
    {
        std::vector<std::string> found;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].rfind(prefix, 0) != 0)
                continue;
            found.push_back(lines[i]);
            // A matching line at the very end fails here too, since no line follows it. The
            // expectation is not fatal, so the caller still gets every matching line.
            EXPECT_TRUE(i + 1 < lines.size() && lines[i + 1].rfind("[mem] GC ", 0) == 0)
                << "a heap dump follows \"" << lines[i] << "\"";
        }
        return found;
    }

    ManualClock clock;
};

TEST_F(LogTest, AMarkIncrementReportsWhatItScannedAndHowFast)
{
    gc->startCycle();
    // Empties the stack of whatever the cycle's start pushed, so that the measured increment scans
    // the nodes below and nothing else.
    gc->drainMarkStack(false);
    constexpr size_t kNodes = 1000;
    std::vector<Node*> nodes;
    for (size_t i = 0; i < kNodes; ++i) {
        // The push below bypasses the marker, so the test sets the queued bit that goes with an
        // object on the stack.
        nodes.push_back(new (gc) Node);
        *GC::stateByteOf(nodes.back()) |= kItemQueued;
        gc->markStack().push(GCWorkItem::object(nodes.back(), static_cast<uint32_t>(GC::Size(nodes.back()))));
    }
    // A tenth of a millisecond per reading: ten rounds of 100 items, then
    // the readings of the events and the deadline make 1.2 ms.
    clock.step = GCClock::kTicksPerMillisecond / 10;
    gc->policy().remainingMinorBudget = 0;
    const auto lines = printed([&] { gc->markIncrement(); });
    // Stops the clock, so the readings of finishMarking take no time.
    clock.step = 0;

    const auto marks = logLines(lines, "[mem] mark(");
    ASSERT_EQ(marks.size(), 1u);
    int increment = 0, objects = 0, kilobytes = 0, rate = 0;
    double milliseconds = 0, seconds = 0;
    ASSERT_EQ(std::sscanf(marks[0].c_str(), "[mem] mark(%d) %d objects (%d kb %d mb/s) in %lf millis (%lf s)",
                          &increment, &objects, &kilobytes, &rate, &milliseconds, &seconds),
              6)
        << marks[0];
    EXPECT_EQ(increment, 2) << "the second increment of the cycle";
    EXPECT_EQ(objects, static_cast<int>(kNodes));
    // The product is taken before the shift, so the bytes are summed first and then cut to whole
    // kilobytes: 1000 items of 32 bytes would give 32000 >> 10 = 31, whereas shifting each size
    // first would give 0.
    EXPECT_EQ(kilobytes, static_cast<int>(kNodes * GC::Size(nodes[0]) >> 10));
    EXPECT_DOUBLE_EQ(milliseconds, 1.2);
    // Kilobytes per millisecond stand for megabytes per second. The rate comes from the kilobytes
    // already cut to a whole number: 31 kb in 1.2 ms would print as 25.
    EXPECT_EQ(rate, static_cast<int>(kilobytes / 1.2));
    EXPECT_GE(seconds, 0.0);
    gc->finishMarking(false);
}

TEST_F(LogTest, ASweepReportsTheWholePagesItGaveBackOnce)
{
    int& destroyed = counter();
    // Three blocks of garbage and a dead large object of three pages.
    for (size_t i = 0; i < 3 * itemsPerSmallBlock(sizeof(Finalized)); ++i)
        new (gc) Finalized(&destroyed);
    gc->alloc(2 * kBlockSize + 100, 0);

    gc->startCycle();
    // Read after the cycle has started, so the difference taken below covers only the pages that
    // finishMarking gives back.
    const size_t pagesBefore = gc->policy().pagesInUse;
    // This time passes before the final phase. A duration counted from the start of the cycle
    // would print as 7 ms, not the 0 expected below.
    clock.advanceMilliseconds(7);
    const auto lines = printed([&] { gc->finishMarking(false); });
    const size_t released = pagesBefore - gc->policy().pagesInUse;
    // Three small blocks and the three pages of the large object make six. Other garbage may add
    // to them, hence the lower bound.
    ASSERT_GE(released, 6u);

    ASSERT_EQ(logLines(lines, "[mem] sweep-start").size(), 1u);
    const auto sweeps = logLines(lines, "[mem] sweep(");
    ASSERT_EQ(sweeps.size(), 1u);
    int sweep = 0, pages = 0, kilobytes = 0;
    double milliseconds = 0;
    ASSERT_EQ(std::sscanf(sweeps[0].c_str(), "[mem] sweep(%d) reclaimed %d whole pages (%d kb) in %lf millis", &sweep,
                          &pages, &kilobytes, &milliseconds),
              4)
        << sweeps[0];
    EXPECT_EQ(sweep, static_cast<int>(gc->sweepCount()));
    EXPECT_EQ(pages, static_cast<int>(released)) << "each released page counted once";
    EXPECT_EQ(kilobytes, 4 * pages);
    EXPECT_DOUBLE_EQ(milliseconds, 0.0) << "the final phase took no time on this clock";
}

// Counted objects large enough to hold whole pages.
struct BigCounted : RCObject {
    // The payload alone fills three pages, so with its headers each object needs a page run of its
    // own, and freeing it gives back whole pages.
    char payload[3 * kBlockSize];
};

TEST_F(LogTest, AReapReportsTheObjectsAndPagesItFreed)
{
    constexpr unsigned kObjects = 5;
    for (unsigned i = 0; i < kObjects; ++i)
        new (gc) BigCounted;
    // The new objects have no references yet, so they are in the table. The size has to be read
    // before the reap frees them, and one entry will do since all five are alike.
    const size_t objectBytes = GC::Size(gc->zct().at(0));
    const size_t pagesBefore = gc->policy().pagesInUse;
    const auto lines = printed([&] { gc->reapZCT(false); });
    const size_t freed = pagesBefore - gc->policy().pagesInUse;
    // GC::Size answers the run's bytes without the large-object header, so adding the offset gives
    // a whole number of pages and the division leaves no remainder.
    ASSERT_EQ(freed, kObjects * ((objectBytes + kLargeObjectOffset) / kBlockSize));

    const auto reaps = logLines(lines, "[mem] DRC reaped");
    ASSERT_EQ(reaps.size(), 1u);
    unsigned objects = 0, kilobytes = 0, pages = 0, pageKilobytes = 0;
    ASSERT_EQ(std::sscanf(reaps[0].c_str(), "[mem] DRC reaped %u objects (%u kb) freeing %u pages (%u kb)", &objects,
                          &kilobytes, &pages, &pageKilobytes),
              4)
        << reaps[0];
    EXPECT_EQ(objects, kObjects);
    EXPECT_EQ(kilobytes, kObjects * objectBytes >> 10);
    EXPECT_EQ(pages, freed);
    EXPECT_EQ(pageKilobytes, 4 * freed);

    // A reap that frees nothing says nothing.
    EXPECT_EQ(count(printed([&] { gc->reapZCT(false); }), "[mem]"), 0u);
}

// Uses the plain fixture, which lacks the configure override that turns the statistics on in
// LogTest.
TEST_F(GCTest, WithoutMemoryStatisticsACollectorPrintsNothing)
{
    GC other(heap, GC::kModeIncremental);
    ::testing::internal::CaptureStdout();
    new (&other) BigCounted;
    other.reapZCT(false);
    other.startCycle();
    other.markIncrement();
    other.finishMarking(false);
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// The callback is a lambda without captures, so it finds the test's vector through this pointer,
// which is set only while that vector is in use.
std::vector<std::string>* g_received = nullptr;

TEST_F(LogTest, TheLogCallbackTakesTheTextCutToTheBuffer)
{
    std::vector<std::string> received;
    g_received = &received;
    GC::setLogCallback([](const char* text) { g_received->push_back(text); });
    const std::string longText(2 * kLogBufferSize, 'x');
    const auto lines = printed([&] {
        gc->logMessage("[mem] short %d\n", 42);
        gc->logMessage("%s", longText.c_str());
    });
    g_received = nullptr;

    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], "[mem] short 42\n");
    // The buffer's last byte holds the terminating null, so one character fewer than its size
    // arrives.
    EXPECT_EQ(received[1], longText.substr(0, kLogBufferSize - 1));
    EXPECT_EQ(count(lines, "[mem] short"), 0u) << "the callback replaces the standard output";
    // The dumps still go to the standard output: the callback received exactly the two messages.
    EXPECT_EQ(count(lines, kDumpHeader), 2u) << "the dumps still follow";
}

// A statistics source whose report logs through a collector, as a
// collector's block of the dump might.
class LoggingSource : public HeapStatisticsSource {
public:
    explicit LoggingSource(GC* gc) : m_gc(gc) {}
    // Called from within a dump. If this line started a dump as well, that dump would call this
    // method again, without end.
    void reportMemoryStatistics() override { m_gc->logMessage("[mem] from inside the dump\n"); }
    size_t usedBytes() const override { return 0; }
    size_t ownedPages() const override { return 0; }

private:
    GC* m_gc;
};

TEST_F(LogTest, ALineLoggedDuringTheDumpStartsNoOtherDump)
{
    LoggingSource source(gc);
    // The heap is given a pointer to a local object, so the source must be removed before it goes
    // out of scope. Removing it before the last message also keeps its line out of that dump.
    heap->addCollector(&source);
    const auto lines = printed([&] { gc->logMessage("[mem] outer\n"); });
    heap->removeCollector(&source);
    EXPECT_EQ(count(lines, "[mem] outer"), 1u);
    EXPECT_EQ(count(lines, "[mem] from inside the dump"), 1u);
    EXPECT_EQ(count(lines, kDumpHeader), 1u);
    // The flag is down again: the next line dumps.
    EXPECT_EQ(count(printed([&] { gc->logMessage("[mem] again\n"); }), kDumpHeader), 1u);
}

TEST_F(LogTest, ACollectorBeingDestroyedLogsWithoutDumps)
{
    // Created with plain new, so that the test can run the destructor inside the capture.
    GC* other = new GC(heap, GC::kModeIncremental);
    int& destroyed = counter();
    new (other) Finalized(&destroyed);
    const auto lines = printed([&] { delete other; });
    // Deleting the collector finalises the object it still held, in a last sweep that prints its
    // two lines although no dump follows them.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(count(lines, "[mem] sweep-start"), 1u);
    EXPECT_EQ(count(lines, "[mem] sweep("), 1u);
    EXPECT_EQ(count(lines, kDumpHeader), 0u);
}

}  // namespace
}  // namespace Krgc
