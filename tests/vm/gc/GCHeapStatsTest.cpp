// The page heap's memory statistics and its verbose representation.
#include "HeapTestSupport.h"

#include "vm/gc/GCPlatform.h"
#include "vm/gc/HeapStatisticsSource.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Krgc {
namespace {

// Captures what the heap prints to standard output and checks the gross statistics, the page map
// of verbose mode and the cut tracePrint makes in long texts. FakeCollector is registered with the
// heap and supplies fixed figures, so the lines derived from them can be predicted. parseFigure
// and isRegionLine check the form of single lines, and the tests then compare the parsed values
// with the heap's own counters.
class FakeCollector : public HeapStatisticsSource {
public:
    void reportMemoryStatistics() override { tracePrint("[mem] collector statistics\n"); }
    // With 5 pages owned, the managed overhead is 2 pages less 100 bytes, which whole-page
    // division cuts to 1.
    size_t usedBytes() const override { return 3 * kBlockSize + 100; }
    size_t ownedPages() const override { return 5; }
};

class GCHeapStats : public HeapTest {
protected:
    GCHeapStats() : HeapTest(512) {}
};

// The megabytes flag gives the unit of amount; when it is false, amount is in kilobytes.
struct Figure {
    std::string label;
    uint64_t pages;
    bool megabytes;
    double amount;
    unsigned percent;
};

// Parses "label pages (nK) p%" or "label pages (n.nM) p%" and nothing else.
bool parseFigure(const std::string& line, const std::string& label, Figure& figure)
{
    // The separating space is part of the comparison, so a label that itself ends in a space, such
    // as the overhead ones, needs two spaces before the number.
    if (line.compare(0, label.size() + 1, label + " ") != 0)
        return false;
    const char* rest = line.c_str() + label.size() + 1;
    unsigned long long pages = 0;
    unsigned kilobytes = 0, percent = 0;
    double megabytes = 0;
    int end = 0;
    // sscanf does not count %n in its result, and returns 3 even if the percent sign is missing.
    // In that case end stays 0 and rest[0] is a digit, so the test for the terminator fails; it
    // also fails on trailing text. A megabyte line such as "300 (1.2M) 5%" stops at the point
    // after reading 1 and falls through to the second form.
    if (std::sscanf(rest, "%llu (%uK) %u%%%n", &pages, &kilobytes, &percent, &end) == 3 && rest[end] == '\0') {
        figure = {label, pages, false, static_cast<double>(kilobytes), percent};
        return true;
    }
    // Room for the 31 characters the scan may store plus the terminator. The text is kept so that
    // its decimals can be counted: from the point on, "1.2" leaves two characters and passes,
    // "1.25" leaves three and is refused.
    char decimal[32];
    if (std::sscanf(rest, "%llu (%31[0-9.]M) %u%%%n", &pages, decimal, &percent, &end) == 3 && rest[end] == '\0'
        && std::strchr(decimal, '.') && std::strlen(std::strchr(decimal, '.')) == 2) {
        megabytes = std::strtod(decimal, nullptr);
        figure = {label, pages, true, megabytes, percent};
        return true;
    }
    return false;
}

// Matches "%p -  %p/%p" as glibc prints pointers (0x and lower-case hex).
bool isRegionLine(const std::string& line)
{
    void *base = nullptr, *commitTop = nullptr, *reserveTop = nullptr;
    int end = 0;
    if (std::sscanf(line.c_str(), "%p -  %p/%p%n", &base, &commitTop, &reserveTop, &end) != 3
        || static_cast<size_t>(end) != line.size())
        return false;
    // A space in a scan format matches any amount of white space, even none, so a successful scan
    // does not prove the spacing. Printing the parsed pointers again and comparing the texts does.
    char expected[128];
    std::snprintf(expected, sizeof expected, "%p -  %p/%p", base, commitTop, reserveTop);
    return line == expected;
}

TEST_F(GCHeapStats, GrossStatisticsInTheirFormats)
{
    FakeCollector collector;
    heap->addCollector(&collector);
    void* item = heap->fixedHeap().alloc(100);
    void* run = heap->alloc(300);

    ::testing::internal::CaptureStdout();
    heap->dumpMemoryStats();
    const auto lines = splitLines(::testing::internal::GetCapturedStdout());

    char collectorLine[64];
    std::snprintf(collectorLine, sizeof collectorLine, "[mem] GC %p", static_cast<void*>(&collector));
    // Fatal on a mismatch, because the fixed indexes below rely on it: two collector lines, a
    // heading, eight figures at 3 to 10, the collector count and the end line.
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], collectorLine);
    EXPECT_EQ(lines[0].find("0x0x"), std::string::npos);
    EXPECT_EQ(lines[1], "[mem] collector statistics");
    EXPECT_EQ(lines[2], "[mem] ------- gross stats -----");
    EXPECT_EQ(lines[11], "[mem] number of collectors 1");
    EXPECT_EQ(lines[12], "[mem] -------- gross stats end -----");

    // The counters are read after the dump, so nothing in between may allocate from this heap or
    // free to it, or they would no longer match the printed figures.
    const uint64_t committed = heap->committedPages();
    // The rows stand in the order of the printed lines, as row i is compared with lines[3 + i].
    struct Expected {
        const char* label;
        int64_t pages;  // -1: not known to the test
    } expected[] = {
        {"[mem] private", -1},
        {"[mem]\t krgc", static_cast<int64_t>(committed)},
        {"[mem]\t\t unmanaged", static_cast<int64_t>(heap->fixedHeap().totalPages())},
        {"[mem]\t\t managed", 5},
        {"[mem]\t\t free", static_cast<int64_t>(heap->freePages())},
        {"[mem]\t other", -1},
        {"[mem] \tunmanaged overhead ", -1},
        {"[mem] \tmanaged overhead ", (5 * kBlockSize - (3 * kBlockSize + 100)) / kBlockSize},
    };
    Figure privateFigure{};
    for (size_t i = 0; i < std::size(expected); ++i) {
        Figure figure;
        ASSERT_TRUE(parseFigure(lines[3 + i], expected[i].label, figure)) << lines[3 + i];
        if (i == 0)
            privateFigure = figure;
        if (expected[i].pages >= 0) {
            EXPECT_EQ(figure.pages, static_cast<uint64_t>(expected[i].pages)) << expected[i].label;
        }
        // Up to 1 MiB in kilobytes, above in megabytes with one decimal; the
        // pages are the same bytes counted in whole pages.
        if (figure.megabytes) {
            EXPECT_GE(figure.amount, 1.0) << lines[3 + i];
            // The tolerance adds the 0.05 lost in rounding to one decimal and the part of a page,
            // less than one, that the page count drops.
            EXPECT_NEAR(figure.amount, figure.pages * kBlockSize / 1048576.0, 0.05 + kBlockSize / 1048576.0)
                << lines[3 + i];
        } else {
            EXPECT_LE(figure.amount, 1024.0) << lines[3 + i];
            // With 4096-byte pages, for example, 22K must be shown as 5 pages, since the remainder
            // is dropped.
            EXPECT_EQ(figure.pages, static_cast<uint64_t>(figure.amount) * 1024 / kBlockSize) << lines[3 + i];
        }
    }
    EXPECT_EQ(privateFigure.percent, 100u);
    EXPECT_GT(privateFigure.pages, 0u);

    heap->free(run);
    heap->fixedHeap().free(item);
    heap->removeCollector(&collector);
}

TEST_F(GCHeapStats, VerboseStatisticsShowEveryRegionPageByPage)
{
    void* run = heap->alloc(20);
    heap->setVerbose(true);
    ::testing::internal::CaptureStdout();
    heap->dumpMemoryStats();
    const auto lines = splitLines(::testing::internal::GetCapturedStdout());
    heap->setVerbose(false);

    auto start = std::find(lines.begin(), lines.end(), "Heap representation format: ");
    ASSERT_NE(start, lines.end());
    // The heading, two legend lines, a region line and its map make five, the last being start[4].
    ASSERT_GE(lines.end() - start, 5);
    EXPECT_EQ(start[1], "region base address - commitTop/reserveTop");
    EXPECT_EQ(start[2], "[0 == free, 1 == committed, - = uncommitted]*");
    EXPECT_TRUE(isRegionLine(start[3])) << start[3];
    const auto region = GCHeapTestAccess::regions(*heap).front();
    const size_t pages = static_cast<size_t>(region.reserveTop - region.reserveBase) / kBlockSize;
    const std::string& map = start[4];
    // The map has one character for each reserved page, not just for the committed ones, so a
    // character's index is its page's distance from reserveBase.
    ASSERT_EQ(map.size(), pages);
    EXPECT_EQ(map.find_first_not_of("01-"), std::string::npos);
    // The run is in use, and the page after it starts the free rest.
    const size_t runPage = static_cast<size_t>(static_cast<char*>(run) - region.reserveBase) / kBlockSize;
    // A run 3 pages above reserveBase would fill map[3] to map[22], leaving map[23] as the first
    // free page. Pages in use show as 1, while a free page that is committed shows as 0.
    EXPECT_EQ(map.substr(runPage, 20), std::string(20, '1'));
    EXPECT_EQ(map[runPage + 20], '0');
    heap->free(run);
}

TEST(GCTracePrint, LongTextsAreCutAtTheBuffer)
{
    // The text must be longer than the trace buffer for the cut to happen.
    const std::string text(3000, 'x');
    ::testing::internal::CaptureStdout();
    tracePrint("%s", text.c_str());
    tracePrint("[mem] %d %s\n", 42, "tail");
    const std::string output = ::testing::internal::GetCapturedStdout();
    // One byte of the buffer goes to the terminator, hence the minus one. The cut text has no
    // newline, so the second message follows on the same line, complete and without leftovers of
    // the first.
    EXPECT_EQ(output, std::string(kTraceBufferSize - 1, 'x') + "[mem] 42 tail\n");
}

}  // namespace
}  // namespace Krgc
