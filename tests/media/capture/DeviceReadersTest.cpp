// The host's device readers on outside bytes: IIO sysfs values in a
// temporary folder laid out like /sys/bus/iio/devices, gpsd JSON reports
// through the TPV reader (tables, mutations, megabyte lines and deep
// nesting under a time bound), and a gpsd stand-in on loopback TCP.
#include "media/capture/sensors/DeviceReaders.h"
#include "player/core/globals/CoreGlobals.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using testsupport::kSanitizerSlowdown;
using testsupport::threadCpuSeconds;

struct NullListener final : SensorListener {
    // The interval test rests on this value: after a read at 1000, a pump at 1049 reads nothing
    // and one at 1050 reads again.
    double requestedUpdateInterval() const override { return 50; }
    void dispatchStatus(bool) override {}
};

// A folder that lives as long as the object and goes with all it holds, so a reader under test may
// use its path only while the object exists.
class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp overwrites the X's in place, so the pattern must be a writable array rather than
        // a pointer to a literal. The assignment below copies the result before the array goes out
        // of scope.
        char pattern[] = "/tmp/zinth-iio-XXXXXX";
        m_path = ::mkdtemp(pattern);
    }
    ~TempFolder() { fs::remove_all(m_path); }
    const std::string& path() const { return m_path; }
    // Missing parent folders are created first, and an existing file is replaced, which is how a
    // test changes a sensor's value between reads. The temporary stream closes at the end of its
    // statement, so the text is in the file on return.
    void write(const std::string& relative, const std::string& text) const
    {
        const fs::path file = fs::path(m_path) / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }

private:
    std::string m_path;
};

TEST(SysfsNumbers, OnlyAWholeFiniteNumberIsAValue)
{
    struct Row {
        const char* text;
        bool valid;
        double value;
    };
    // Leading blanks and a final newline are accepted, other leftovers are not. Twenty nines
    // exceed a 64-bit integer but round to the double 1e20, while 1e400 overflows a double and is
    // refused like the spelled-out inf and nan.
    const Row rows[] = {
        {"123\n", true, 123},         {" -45\n", true, -45},       {"0.0095768\n", true, 0.0095768},
        {"99999999999999999999", true, 1e20}, {"", false, 0},     {"\n", false, 0},
        {"abc\n", false, 0},          {"12abc\n", false, 0},       {"inf\n", false, 0},
        {"nan\n", false, 0},          {"1e400\n", false, 0},       {"1 2\n", false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const std::optional<double> value = parseSysfsNumber(row.text);
        EXPECT_EQ(value.has_value(), row.valid);
        // The value is looked at only when one exists and was expected, so a wrong verdict is
        // reported above without reading an empty optional.
        if (value && row.valid) {
            EXPECT_DOUBLE_EQ(*value, row.value);
        }
    }
}

// Raw times scale is in m/s², and dividing by 9.80665 gives g: x is 1000 * 0.00980665 = 9.80665,
// so 1 g. Device 0 has no acceleration files and must be passed over, and the gap in the numbering
// must not end the search.
TEST(IioAccelerometers, TheFirstDeviceWithAccelerationIsReadInG)
{
    TempFolder root;
    root.write("iio:device0/name", "pressure\n");
    root.write("iio:device2/in_accel_x_raw", "1000\n");
    root.write("iio:device2/in_accel_y_raw", "-500\n");
    root.write("iio:device2/in_accel_z_raw", "0\n");
    root.write("iio:device2/in_accel_scale", "0.00980665\n");
    // An axis's own scale wins over the shared one.
    root.write("iio:device2/in_accel_z_scale", "0.0196133\n");
    // Replaces the zero written above, which would hide a wrong scale. With z's own scale 500 *
    // 0.0196133 gives 1 g; the shared one would give 0.5.
    root.write("iio:device2/in_accel_z_raw", "500\n");
    const std::string device = IioAccelerometer::findDevice(root.path());
    EXPECT_EQ(fs::path(device).filename(), "iio:device2");
    const std::optional<RawAcceleration> reading = IioAccelerometer(device).read(2.0);
    ASSERT_TRUE(reading);
    EXPECT_NEAR(reading->x, 1.0, 1e-12);
    EXPECT_NEAR(reading->y, -0.5, 1e-12);
    EXPECT_NEAR(reading->z, 1.0, 1e-12);
    // A folder that does not exist gives an empty path, the same answer the real-device test takes
    // as its cue to skip.
    EXPECT_EQ(IioAccelerometer::findDevice(root.path() + "/missing"), "");
}

TEST(IioAccelerometers, HostileValuesGiveNoReadingInBoundedTime)
{
    const std::string megabyte(1 << 20, '7');
    struct Row {
        const char* what;
        std::string raw;
        std::string scale;
    };
    // The y and z values stay valid, so a bad x alone must void the whole reading. In the overflow
    // row both numbers parse as finite, but their product, 1e600, does not fit a double, so the
    // result has to be checked after the multiplication too.
    const Row rows[] = {
        {"non-numeric", "abc\n", "0.01\n"},
        {"overflowing product", "1e300\n", "1e300\n"},
        {"megabyte line", megabyte + "\n", "0.01\n"},
        {"megabyte scale", "1\n", megabyte},
        {"empty", "", "0.01\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempFolder root;
        root.write("iio:device0/in_accel_x_raw", row.raw);
        root.write("iio:device0/in_accel_y_raw", "1\n");
        root.write("iio:device0/in_accel_z_raw", "1\n");
        root.write("iio:device0/in_accel_scale", row.scale);
        // Thread CPU time is measured instead of wall time, so a busy machine does not fail the
        // test. The clock starts after the files are written and counts only the read.
        const double start = threadCpuSeconds();
        EXPECT_FALSE(IioAccelerometer(root.path() + "/iio:device0").read(0));
        EXPECT_LT(threadCpuSeconds() - start, 0.5 * kSanitizerSlowdown);
    }
}

TEST(IioAccelerometers, TheSourceReadsOncePerIntervalAndNegatesTheAxes)
{
    TempFolder root;
    root.write("iio:device0/in_accel_x_raw", "100\n");
    root.write("iio:device0/in_accel_y_raw", "200\n");
    root.write("iio:device0/in_accel_z_raw", "-300\n");
    root.write("iio:device0/in_accel_scale", "0.0980665\n");
    CoreGlobals globals;
    double now = 1000;
    // The clock lambda captures now by reference, so changing the variable moves the source's time
    // without any waiting.
    IioAccelerometerEventSource source(&globals, IioAccelerometer(root.path() + "/iio:device0"), [&] { return now; });
    NullListener listener;
    source.addListener(&listener);
    source.pump();
    // 100 * 0.0980665 is 9.80665 m/s², or 1 g, which the source reports as -1; z goes from -3 g to
    // 3 the same way.
    EXPECT_NEAR(source.reading()->x, -1.0, 1e-12);
    EXPECT_NEAR(source.reading()->y, -2.0, 1e-12);
    EXPECT_NEAR(source.reading()->z, 3.0, 1e-12);
    EXPECT_EQ(source.reading()->timestamp, 1000);
    // Flipping the sign makes a fresh read visible: x stays -1 while the old reading is held and
    // becomes 1 once the file is read again.
    root.write("iio:device0/in_accel_x_raw", "-100\n");
    now += 49;
    source.pump();
    EXPECT_NEAR(source.reading()->x, -1.0, 1e-12) << "within the interval nothing is read";
    now += 1;
    source.pump();
    EXPECT_NEAR(source.reading()->x, 1.0, 1e-12);
    // The listener is declared after the source and so is destroyed first; it is taken off while
    // both still exist.
    source.removeListener(&listener);
}

TEST(IioAccelerometers, ARealDeviceIsReadWherePresent)
{
    const std::string device = IioAccelerometer::findDevice("/sys/bus/iio/devices");
    if (device.empty())
        GTEST_SKIP() << "no IIO accelerometer under /sys/bus/iio/devices";
    const std::optional<RawAcceleration> reading = IioAccelerometer(device).read(0);
    ASSERT_TRUE(reading);
    // The device's position and motion are unknown here, so only finiteness can be required.
    EXPECT_TRUE(std::isfinite(reading->x) && std::isfinite(reading->y) && std::isfinite(reading->z));
}

// One report line, and also the seed for the mutations below. The brace inside a string and the
// escaped quotes would mislead a reader that merely counted braces or looked for the next quote.
const char* const kTpv =
    R"({"class":"TPV","device":"/dev/pts/1","mode":3,"time":"1970-01-02T00:00:01.500Z","ept":0.005,)"
    R"("lat":48.8566,"lon":2.3522,"alt":35.5,"epx":3.1,"epy":4.2,"epv":7.5,"track":271.5,"speed":1.25,)"
    R"("extra":{"nested":[1,2,{"a":"}"}]},"note":"say \"hi\""})";

TEST(TpvReports, FieldsOfAFixAndWhatIsNoFix)
{
    const std::optional<TpvReport> report = TpvReader::parse(kTpv);
    ASSERT_TRUE(report && report->hasFix);
    EXPECT_EQ(report->fix.latitude, 48.8566);
    EXPECT_EQ(report->fix.longitude, 2.3522);
    EXPECT_EQ(report->fix.altitude, 35.5);
    // The accuracy expected is 4.2, from epy, the larger of the two horizontal errors; epx is 3.1.
    EXPECT_EQ(report->fix.horizontalAccuracy, 4.2);
    EXPECT_EQ(report->fix.verticalAccuracy, 7.5);
    EXPECT_EQ(report->fix.speed, 1.25);
    EXPECT_EQ(report->track, 271.5);
    // One day and 1.5 s after the epoch.
    EXPECT_DOUBLE_EQ(report->fix.seconds, 86401.5);

    struct Row {
        const char* line;
        bool report;
        bool fix;
    };
    // The two flags are separate: a well-formed TPV object is a report even when mode 1 or a
    // missing, quoted, out-of-range or overflowing latitude leaves it without a fix. Another
    // class, unbalanced brackets, a trailing brace or an array at the top gives no report at all.
    const Row rows[] = {
        {R"({"class":"TPV","mode":2,"lat":1,"lon":2})", true, true},
        {R"({"class":"TPV","mode":1,"lat":1,"lon":2})", true, false},
        {R"({"class":"TPV","mode":3,"lat":91,"lon":2})", true, false},
        {R"({"class":"TPV","mode":3,"lat":"1","lon":2})", true, false},
        {R"({"class":"TPV","mode":3,"lon":2})", true, false},
        {R"({"class":"SKY","mode":3,"lat":1,"lon":2})", false, false},
        {R"({"class":"VERSION","release":"3.22"})", false, false},
        {R"({"class":"TPV","mode":3,"lat":1,"lon":2)", false, false},
        {R"({"class":"TPV","mode":3,"lat":1,"lon":2}})", false, false},
        {R"({"class":"TPV","mode":3,"lat":1e999,"lon":2})", true, false},
        {R"({"class":"TPV","mode":3,"lat":1,"lon":2,"x":[1,2})", false, false},
        {R"([{"class":"TPV"}])", false, false},
        {"", false, false},
        {"{}", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        const std::optional<TpvReport> parsed = TpvReader::parse(row.line);
        EXPECT_EQ(parsed.has_value(), row.report);
        EXPECT_EQ(parsed && parsed->hasFix, row.fix);
    }
}

TEST(TpvReports, MutationsMegabyteLinesAndDeepNestingEndInBoundedTime)
{
    const double start = threadCpuSeconds();
    // The fixed seed gives the same mutations on each run, so a failure can be repeated.
    std::mt19937 random(199);
    const std::string base = kTpv;
    // Mostly characters with a meaning in JSON, plus a control byte and one that cannot occur in
    // UTF-8. The draws below use sizeof minus one to leave out the terminating zero.
    static const char kBytes[] = "{}[]\":,\\ 0123456789.-eE\x01\xff";
    int fixes = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string line = base;
        const int edits = 1 + static_cast<int>(random() % 8);
        for (int e = 0; e < edits; ++e) {
            // The position may equal the length, which is a valid place to insert but not to erase
            // or overwrite; hence the checks in the other two cases.
            const size_t at = random() % (line.size() + 1);
            switch (random() % 3) {
            case 0:
                line.insert(line.begin() + static_cast<long>(at), kBytes[random() % (sizeof kBytes - 1)]);
                break;
            case 1:
                if (at < line.size())
                    line.erase(at, 1 + random() % 4);
                break;
            default:
                if (at < line.size())
                    line[at] = kBytes[random() % (sizeof kBytes - 1)];
                break;
            }
        }
        const std::optional<TpvReport> report = TpvReader::parse(line);
        if (report && report->hasFix) {
            ++fixes;
            // However the line was damaged, a report that claims a fix must hold a finite latitude
            // within 90 degrees.
            EXPECT_TRUE(std::isfinite(report->fix.latitude) && std::fabs(report->fix.latitude) <= 90);
        }
    }
    // Without this the check inside the loop could pass by never running.
    EXPECT_GT(fixes, 0) << "some mutations leave a readable fix";

    const std::string megabyteString = R"({"class":"TPV","mode":3,"lat":1,"lon":2,"s":")" + std::string(1 << 20, 'x') + "\"}";
    EXPECT_TRUE(TpvReader::parse(megabyteString)->hasFix);
    // Over a million digits are valid JSON but overflow a double, so the line is still a report,
    // only without a fix.
    const std::string megabyteNumber = R"({"class":"TPV","mode":3,"lon":2,"lat":)" + std::string(1 << 20, '1') + "}";
    EXPECT_FALSE(TpvReader::parse(megabyteNumber)->hasFix);
    // The count of backslashes is even, so they pair up as escapes and the string never closes.
    const std::string unterminated = R"({"class":"TPV","s":")" + std::string(1 << 20, '\\');
    EXPECT_FALSE(TpvReader::parse(unterminated));
    // The brackets balance, so depth is the only ground for refusal; a parser recursing a million
    // levels would risk exhausting the stack.
    const std::string deep = R"({"class":"TPV","mode":3,"lat":1,"lon":2,"x":)" + std::string(1000000, '[')
                             + std::string(1000000, ']') + "}";
    EXPECT_FALSE(TpvReader::parse(deep));
    // The accepting side of the depth limit: exactly kMaxDepth arrays inside the report's own
    // object still parse.
    std::string allowed = R"({"class":"TPV","mode":3,"lat":1,"lon":2,"x":)";
    allowed += std::string(TpvReader::kMaxDepth, '[') + std::string(TpvReader::kMaxDepth, ']') + "}";
    EXPECT_TRUE(TpvReader::parse(allowed)->hasFix);
    EXPECT_LT(threadCpuSeconds() - start, 5.0 * kSanitizerSlowdown);
}

TEST(TpvReports, TheLineSplitterDropsOverlongLinesWhole)
{
    // The tail of an overlong line must not come out as a line of its own, and the line after it
    // must arrive intact. The final "thr" has no newline, so it is not delivered.
    LineSplitter lines;
    std::vector<std::string> seen;
    const std::string text = "one\n" + std::string(LineSplitter::kMaxLine + 10, 'z') + "\ntwo\nthr";
    // Fed in small pieces, as the socket gives them.
    for (size_t at = 0; at < text.size(); at += 7) {
        const size_t size = std::min<size_t>(7, text.size() - at);
        lines.feed(text.data() + at, size, [&](std::string_view line) { seen.emplace_back(line); });
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"one", "two"}));
}

// A gpsd stand-in on loopback: takes one client, checks its WATCH request,
// sends the lines, then waits for the client to leave.
class FakeGpsd {
public:
    // The socket is listening before the constructor returns, so a client may connect at once and
    // wait in the backlog until the thread accepts it.
    explicit FakeGpsd(std::vector<std::string> lines) : m_lines(std::move(lines))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 1);
        // The zeroed address asked for port 0, which lets the kernel choose a free one;
        // getsockname reads back the choice, in network byte order.
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Started last, because serve uses the listener and the request string, and the latter is
        // declared after the thread member.
        m_thread = std::thread([this] { serve(); });
    }
    ~FakeGpsd()
    {
        // Returns only when serve has finished, which takes a client that connected and then left.
        // A test must therefore let its source connect and disconnect before this object is
        // destroyed.
        m_thread.join();
        ::close(m_listener);
    }
    int port() const { return m_port; }
    std::string request() const { return m_request; }

private:
    void serve()
    {
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        char buffer[256];
        // TCP may split the request, so pieces are collected up to the newline. A closed
        // connection or an error ends the wait early.
        while (m_request.find('\n') == std::string::npos) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            m_request.append(buffer, static_cast<size_t>(got));
        }
        // With MSG_NOSIGNAL, sending to a client that has already gone returns an error instead of
        // raising SIGPIPE, which would end the test process.
        for (const std::string& line : m_lines)
            ::send(client, line.data(), line.size(), MSG_NOSIGNAL);
        // Holds the connection open until the client closes it, so the source does not meet a lost
        // server while the test is still looking at its reading.
        while (::recv(client, buffer, sizeof buffer, 0) > 0) {
        }
        ::close(client);
    }

    std::vector<std::string> m_lines;
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
    std::string m_request;
};

TEST(GpsdSources, FixesFromLoopbackReachTheRecordAndJunkIsIgnored)
{
    FakeGpsd gpsd({R"({"class":"VERSION","release":"3.22"})"
                   "\n",
                   "garbage {{{\n", std::string(200000, '[') + "\n",
                   R"({"class":"TPV","mode":3,"lat":10.5,"lon":20.25,"track":45,"time":"1970-01-01T00:01:00Z"})"
                   "\n"});
    CoreGlobals globals;
    GpsdGeolocationEventSource source(&globals, "127.0.0.1", gpsd.port());
    NullListener listener;
    source.addListener(&listener);
    // The reader hands over one fix; wait for it (bounded).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (source.reportsRead() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Four lines were sent, but only the TPV one counts; the version line, the garbage and the
    // 200000 open brackets must neither count nor stop the reader.
    ASSERT_EQ(source.reportsRead(), 1u);
    source.pump();
    EXPECT_EQ(source.reading()->latitude, 10.5);
    EXPECT_EQ(source.reading()->longitude, 20.25);
    EXPECT_EQ(source.reading()->heading, 45);
    // One minute after the epoch, in milliseconds.
    EXPECT_EQ(source.reading()->timestamp, 60000.0);
    // Removing the listener stops the reader, which leaves the stand-in.
    source.removeListener(&listener);
    EXPECT_EQ(gpsd.request(), "?WATCH={\"enable\":true,\"json\":true};\n");
}

TEST(GpsdSources, NoServerMeansNoReadings)
{
    // A port nothing listens on: bound, then closed.
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    CoreGlobals globals;
    GpsdGeolocationEventSource source(&globals, "127.0.0.1", ntohs(address.sin_port));
    NullListener listener;
    source.addListener(&listener);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The failure shows up some time after the listener is added, so it is polled for, with the
    // deadline keeping a missed failure from hanging the test.
    while (!source.connectFailed() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(source.connectFailed());
    source.pump();
    // NaN marks a latitude that was never set, and it compares unequal even to itself, so isnan is
    // needed. Pumping after a failed connection must leave it so.
    EXPECT_TRUE(std::isnan(source.reading()->latitude));
    source.removeListener(&listener);
}

}  // namespace
