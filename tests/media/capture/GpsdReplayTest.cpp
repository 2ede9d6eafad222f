// Location from a real gpsd: gpsfake replays an NMEA log the test writes,
// running gpsd on a pseudo-terminal on a free loopback port, and the gpsd
// source reports the log's positions in order. Skipped with a message when
// the gpsd packages are missing.
#include "media/capture/sensors/DeviceReaders.h"
#include "player/core/globals/CoreGlobals.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves the declaration of environ to the program. The spawn below hands it on, so gpsfake
// inherits PATH.
extern char** environ;

namespace gpsd_replay_test {

namespace fs = std::filesystem;

struct ReplayListener final : SensorListener {
    double requestedUpdateInterval() const override { return 20; }
    void dispatchStatus(bool) override {}
};

// Looks for an executable file in each PATH folder. For "/bin:/usr/bin" the first colon is at 4,
// so the first folder is "/bin" and start becomes 5. The next find gives npos, which std::min
// turns into the length 13; start then becomes 14 and the loop ends. An unset PATH counts as an
// empty string.
bool onPath(const char* program)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        if (::access((folders.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// An NMEA sentence with its checksum.
std::string sentence(const std::string& body)
{
    // The checksum is the XOR of the bytes between "$" and "*", so neither mark goes into the sum.
    unsigned sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    // XOR of bytes stays within 0xFF, so the tail is "*", two hex digits, CR, LF and the
    // terminator: six of the eight bytes.
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

// Binds to port 0, which makes the kernel pick a free port, and reads the number back with
// getsockname. The probe closes before the return so that gpsd can bind the port itself.
int freeLoopbackPort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

TEST(GpsdReplay, TheSourceReportsTheLogsPositionsInOrder)
{
    if (!onPath("gpsfake") || !(fs::exists("/usr/sbin/gpsd") || onPath("gpsd")))
        GTEST_SKIP() << "gpsfake and gpsd are not installed (Debian packages gpsd, gpsd-clients, python3-gps)";
    // mkdtemp writes the folder name over the X characters, so this must be a writable array.
    char pattern[] = "/tmp/zinth-gpsd-XXXXXX";
    const std::string folder = ::mkdtemp(pattern);
    // Three fixes a minute of latitude and longitude apart.
    struct Fix {
        const char* time;
        const char* lat;
        const char* lon;
        double latitude;
    };
    // NMEA writes degrees and minutes together: "4807.038" is 48 degrees and 7.038 minutes, or
    // 48.1173 degrees.
    const Fix fixes[] = {{"120000", "4807.038", "01131.000", 48 + 7.038 / 60},
                         {"120001", "4808.000", "01132.000", 48 + 8.0 / 60},
                         {"120002", "4809.000", "01133.000", 48 + 9.0 / 60}};
    {
        // The stream closes with this block, so the log is complete on disk before gpsfake opens
        // it.
        std::ofstream log(folder + "/log.nmea", std::ios::binary);
        for (const Fix& fix : fixes) {
            log << sentence(std::string("GPRMC,") + fix.time + ".00,A," + fix.lat + ",N," + fix.lon
                            + ",E,000.0,000.0,201226,,,A");
            log << sentence(std::string("GPGGA,") + fix.time + ".00," + fix.lat + ",N," + fix.lon
                            + ",E,1,08,0.9,545.4,M,46.9,M,,");
        }
    }
    const int port = freeLoopbackPort();
    const std::string portText = std::to_string(port);
    const std::string logPath = folder + "/log.nmea";
    // The vector holds bare pointers into portText and logPath, so both strings must stay alive
    // and unchanged until the spawn. The null pointer ends the list.
    std::vector<char*> argv = {const_cast<char*>("gpsfake"), const_cast<char*>("-P"),
                               const_cast<char*>(portText.c_str()), const_cast<char*>("-c"),
                               const_cast<char*>("0.3"), const_cast<char*>(logPath.c_str()), nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group, so that its gpsd leaves with it.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child's own pid the group id, which is why the kill below takes the
    // negative pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t child = 0;
    ASSERT_EQ(posix_spawnp(&child, "gpsfake", &files, &attributes, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);

    CoreGlobals globals;
    std::vector<double> seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // gpsd takes a moment to listen: connect again until it answers.
    while (seen.size() < 3 && std::chrono::steady_clock::now() < deadline) {
        // A failed connection is not reused: each attempt gets a new source, while seen lives
        // outside the loop and keeps the positions found so far.
        GpsdGeolocationEventSource source(&globals, "127.0.0.1", port);
        ReplayListener listener;
        source.addListener(&listener);
        while (!source.connectFailed() && seen.size() < 3 && std::chrono::steady_clock::now() < deadline) {
            source.pump();
            // The latitude is NaN until a fix arrives. Polling every 20 ms meets the same fix many
            // times, so only a changed value is stored; neighbouring fixes are about 0.016 degrees
            // apart, far above 1e-9.
            const double latitude = source.reading()->latitude;
            if (!std::isnan(latitude) && (seen.empty() || std::fabs(seen.back() - latitude) > 1e-9))
                seen.push_back(latitude);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The listener is destroyed before the source at the end of this pass, so it must be
        // unregistered first.
        source.removeListener(&listener);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(-child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    fs::remove_all(folder);

    // This check waits until the child and the folder are gone, because a failed ASSERT returns at
    // once.
    ASSERT_EQ(seen.size(), 3u) << "gpsd gave fewer than three positions within 20 s";
    // The log cycles: the positions follow its order from wherever they began.
    size_t first = 0;
    // If seen starts with 48.1333, first becomes 1 and the expected order is fixes 1, 2, 0.
    while (first < 3 && std::fabs(fixes[first].latitude - seen[0]) > 1e-6)
        ++first;
    ASSERT_LT(first, 3u) << seen[0];
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(seen[i], fixes[(first + i) % 3].latitude, 1e-6) << i;
}

}  // namespace gpsd_replay_test
