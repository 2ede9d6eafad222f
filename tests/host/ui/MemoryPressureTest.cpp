// The memory-pressure monitor: one warning for each fall below the
// threshold (again only once the free memory has come back by a quarter of
// it), at most one reading an interval, nothing from failed readings, the
// threshold's setting, the meminfo reader over real and hostile files, and
// the warning reaching the launched application's delegate and observers.
#include "host/runloop/NotificationCenter.h"
#include "host/ui/Application.h"
#include "host/ui/ApplicationDelegate.h"
#include "host/ui/MemoryPressure.h"
#include "tests/host/TempFolder.h"
#include "tests/host/ui/UiTestFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace host {
namespace {

// Drives a MemoryPressureMonitor with scripted readings and made-up times, so nothing here waits
// for real time. A test passes the reader and a callback to the monitor, calls poll with a rising
// clock, and compares the returned flags with the number of callbacks and of readings used up.
// Other tests run the environment setting and the meminfo parser over tables of inputs. The last
// one leaves the callback out, so that the warning takes the monitor's own way to the shared
// application, its delegate and the notification center.
constexpr uint64_t kMB = uint64_t{1} << 20;
// Times are counted in the monitor's own interval, so polls at 1, 2 and 3 times this value are
// each due a reading whatever the interval's length is.
constexpr uint64_t kSecond = MemoryPressureMonitor::kIntervalNanoseconds;

// A reader that answers the readings in turn (none: a failed reading).
struct ScriptedReadings {
    std::vector<std::optional<uint64_t>> answers;
    // Goes up on each call, also past the end of the answers, so the tests use it as the count of
    // readings the monitor asked for.
    size_t next = 0;
    MemoryPressureMonitor::Reader reader()
    {
        // The function keeps a pointer to this object, so the ScriptedReadings must stay where it
        // is and outlive the monitor that holds the reader.
        return [this](uint64_t* bytes) {
            // Once the list is used up a further call counts as a failed reading instead of
            // indexing past the end.
            const std::optional<uint64_t> answer = next < answers.size() ? answers[next] : std::nullopt;
            ++next;
            if (answer)
                *bytes = *answer;
            // A failed reading returns false and leaves the caller's value unwritten.
            return answer.has_value();
        };
    }
};

TEST(MemoryPressure, OneWarningForEachFallBelowTheThreshold)
{
    // With a threshold of 64 MB the monitor arms again at 64 + 64 / 4 = 80 MB. So 79 MB after a
    // warning keeps it quiet and 60 MB then raises nothing, while 80 MB lets the next 63 MB warn.
    // A reading of exactly 64 MB is not below the threshold.
    const struct {
        const char* name;
        std::vector<std::optional<uint64_t>> readings;
        std::vector<bool> warned;
    } rows[] = {
        {"plenty", {512 * kMB, 100 * kMB, 64 * kMB}, {false, false, false}},
        {"a fall warns once while low", {200 * kMB, 63 * kMB, 10 * kMB, 1}, {false, true, false, false}},
        {"hovering about the threshold warns once", {63 * kMB, 65 * kMB, 63 * kMB, 79 * kMB, 60 * kMB},
         {true, false, false, false, false}},
        {"back by a quarter re-arms", {63 * kMB, 80 * kMB, 63 * kMB, 500 * kMB, 0}, {true, false, true, false, true}},
        {"failed readings warn nothing and keep the state",
         {std::nullopt, 10 * kMB, std::nullopt, 500 * kMB, std::nullopt, 10 * kMB},
         {false, true, false, false, false, true}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedReadings readings{row.readings};
        int raised = 0;
        MemoryPressureMonitor monitor(64 * kMB, readings.reader(), [&] { ++raised; });
        std::vector<bool> warned;
        // The times start at one interval and go up by exactly one, the smallest step at which
        // every poll still reads.
        for (size_t i = 0; i < row.readings.size(); ++i)
            warned.push_back(monitor.poll((i + 1) * kSecond));
        EXPECT_EQ(warned, row.warned);
        EXPECT_EQ(static_cast<uint64_t>(raised), monitor.warnings());
        EXPECT_EQ(readings.next, row.readings.size()) << "one reading a poll an interval apart";
    }
}

TEST(MemoryPressure, ReadsAtMostOnceAnIntervalAndNotWhenOff)
{
    // The second answer warns at 6 intervals, and the third is read after the clock went back. The
    // monitor is off before it could ask for the fourth.
    ScriptedReadings readings{{500 * kMB, 10 * kMB, 10 * kMB, 10 * kMB}};
    int raised = 0;
    MemoryPressureMonitor monitor(64 * kMB, readings.reader(), [&] { ++raised; });
    EXPECT_FALSE(monitor.poll(5 * kSecond));  // the first poll reads
    EXPECT_EQ(readings.next, 1u);
    // The steps begin at the very time of the first reading and stop short of 6 intervals, where
    // the next reading falls due.
    for (uint64_t at = 5 * kSecond; at < 6 * kSecond; at += kSecond / 10)
        EXPECT_FALSE(monitor.poll(at));
    EXPECT_EQ(readings.next, 1u) << "inside the interval nothing is read";
    EXPECT_TRUE(monitor.poll(6 * kSecond));
    EXPECT_EQ(readings.next, 2u);
    // A clock that went back reads again rather than waiting for it.
    EXPECT_FALSE(monitor.poll(1 * kSecond));
    // The poll answered false because 10 MB was already warned of, so this count is what shows
    // that a reading took place.
    EXPECT_EQ(readings.next, 3u);
    // A threshold of 0 turns the monitor off.
    monitor.setThreshold(0);
    // By now a reading is long overdue, so the interval cannot be what holds it back.
    EXPECT_FALSE(monitor.poll(100 * kSecond));
    EXPECT_EQ(readings.next, 3u);
    EXPECT_EQ(raised, 1);
}

TEST(MemoryPressure, TheThresholdComesFromTheEnvironment)
{
    const char* before = std::getenv("ZINTH_MEMORY_WARNING_MB");
    // Copied at once, since setenv and unsetenv below may invalidate the pointer from getenv.
    // Afterwards the pointer serves just to tell set from unset.
    const std::string saved = before ? before : "";
    // Text that is not wholly digits (a trailing letter, a sign, a leading space) falls back to 64
    // MB, as do an empty and an unset variable. A plain 0 is a valid setting, and a number too
    // large for 64 bits saturates.
    const struct {
        const char* setting;
        uint64_t threshold;
    } rows[] = {
        {nullptr, 64 * kMB}, {"", 64 * kMB},       {"128", 128 * kMB}, {"0", 0},
        {"12x", 64 * kMB},   {"-5", 64 * kMB},      {" 8", 64 * kMB},   {"99999999999999999999999", UINT64_MAX},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.setting ? row.setting : "unset");
        if (row.setting)
            setenv("ZINTH_MEMORY_WARNING_MB", row.setting, 1);
        else
            unsetenv("ZINTH_MEMORY_WARNING_MB");
        EXPECT_EQ(MemoryPressureMonitor::thresholdFromEnvironment(), row.threshold);
    }
    // A variable that was unset is removed again, not left behind as an empty string.
    if (before)
        setenv("ZINTH_MEMORY_WARNING_MB", saved.c_str(), 1);
    else
        unsetenv("ZINTH_MEMORY_WARNING_MB");
}

TEST(MemoryPressure, TheMeminfoReaderTakesTheFieldOnlyAtALinesStart)
{
    hosttest::TempFolder folder;
    // One megabyte without a line feed: the field right after it is still inside the line and must
    // not count, but after a line feed it must.
    const std::string longLine(1 << 20, 'x');
    std::string manyLines;
    for (int i = 0; i < 100000; ++i)
        manyLines += "Field" + std::to_string(i) + ":   12 kB\n";
    const struct {
        const char* name;
        std::string text;
        // The value in bytes, or none where the reader must return false. In the row near the top
        // the number itself fits 64 bits, but 18446744073709551 × 1024 is about 1.89e19, above the
        // maximum of about 1.84e19, so the multiplication has to saturate.
        std::optional<uint64_t> bytes;
    } rows[] = {
        {"as the kernel writes it", "MemTotal:       16000000 kB\nMemFree:  100 kB\nMemAvailable:    2048 kB\n",
         2048 * uint64_t{1024}},
        {"no such field", "MemTotal: 1 kB\nMemFree: 2 kB\n", std::nullopt},
        {"empty", "", std::nullopt},
        {"out of range", "MemAvailable: 99999999999999999999 kB\n", UINT64_MAX},
        {"no number", "MemAvailable: kB\nMemAvailable: -4 kB\n", std::nullopt},
        {"near the top saturates", "MemAvailable: 18446744073709551 kB\n", UINT64_MAX},
        {"inside a megabyte line", longLine + "MemAvailable: 5 kB\n", std::nullopt},
        {"after a megabyte line", longLine + "\nMemAvailable: 5 kB\n", 5 * uint64_t{1024}},
        {"after many lines", manyLines + "MemAvailable: 7 kB\n", 7 * uint64_t{1024}},
        {"no line feed at the end", "MemAvailable: 3 kB", 3 * uint64_t{1024}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = folder.file("meminfo");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before it is read. Truncating matters because the rows share one path.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << row.text;
        uint64_t bytes = 0;
        const auto start = std::chrono::steady_clock::now();
        const bool read = readMemAvailableFrom(path, &bytes);
        // A generous bound that a reader whose work grows much faster than the file would miss on
        // the long rows.
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
        EXPECT_EQ(read, row.bytes.has_value());
        // Both sides are checked, so a row that already failed above does not go on to read an
        // empty optional.
        if (read && row.bytes) {
            EXPECT_EQ(bytes, *row.bytes);
        }
    }
    uint64_t bytes = 0;
    EXPECT_FALSE(readMemAvailableFrom(folder.file("missing"), &bytes));
    // Reads the running machine, so the test needs a /proc/meminfo that has the field.
    EXPECT_TRUE(readMemAvailable(&bytes)) << "this machine's /proc/meminfo";
    EXPECT_GT(bytes, 0u);
}

class RecordingMemoryDelegate final : public ApplicationDelegate {
public:
    void applicationDidReceiveMemoryWarning(Application&) override { ++warnings; }
    int warnings = 0;
};

using HostMemoryPressure = HostUiTest;

TEST_F(HostMemoryPressure, TheWarningReachesTheLaunchedApplication)
{
    RecordingMemoryDelegate delegate;
    Application& application = *Application::shared();
    application.setDelegate(&delegate);
    int observed = 0;
    const NotificationCenter::Token token = NotificationCenter::defaultCenter().addObserver(
        kApplicationDidReceiveMemoryWarningNotification, nullptr, [&](const Notification&) { ++observed; });
    ScriptedReadings readings{{10 * kMB, 10 * kMB, 500 * kMB, 10 * kMB}};
    // No callback is given, so the monitor's default one is under test.
    MemoryPressureMonitor monitor(64 * kMB, readings.reader());
    // Before the launch there is no one to tell.
    EXPECT_TRUE(monitor.poll(kSecond));
    // poll reports the fall even though the delegate heard nothing of it.
    EXPECT_EQ(delegate.warnings, 0);
    application.launch();
    // The fall was used up before the launch, so the second 10 MB raises nothing late. The 500 MB
    // that follows arms the monitor, and the last 10 MB is a new fall.
    EXPECT_FALSE(monitor.poll(2 * kSecond));
    EXPECT_FALSE(monitor.poll(3 * kSecond));
    EXPECT_TRUE(monitor.poll(4 * kSecond));
    EXPECT_EQ(delegate.warnings, 1);
    EXPECT_EQ(observed, 1);
    // The observer refers to a local counter, so it has to go before the test returns.
    NotificationCenter::defaultCenter().removeObserver(token);
}

}  // namespace
}  // namespace host
