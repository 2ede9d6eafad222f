/*
 * Feeds acceleration and location from a Linux device to the player's sensor events. The
 * accelerometer is polled: each pump that finds the interval elapsed reads the sysfs files and
 * reports on the spot. Location comes from gpsd over TCP: a reader thread splits the stream into
 * lines, parses them and posts fixes to a mailbox, which pump empties, so events are raised from
 * pump and not from the reader. The thread and its owner share the stop flag, the mailbox and the
 * socket, the last under a lock. Malformed or missing input yields no value instead of an error.
 */
#include "media/capture/sensors/DeviceReaders.h"

#include "player/foundation/platform/VirtualGlobals.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Accepts a token only when strtod uses all of it, so "12abc", "true" and "null" give none, and
// neither do "inf" and "nan". A returned number is therefore finite, which the parsers below rely
// on.
std::optional<double> numberOf(std::string_view token)
{
    // Longer tokens are no numbers these sources report.
    if (token.empty() || token.size() > 40)
        return std::nullopt;
    char buffer[48];
    // strtod needs a terminated string, which a view into a longer line is not.
    std::memcpy(buffer, token.data(), token.size());
    buffer[token.size()] = '\0';
    char* end = nullptr;
    const double value = std::strtod(buffer, &end);
    if (end != buffer + token.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double nowSeconds()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// "2026-12-20T04:00:00.250Z" as seconds since the epoch.
std::optional<double> isoSeconds(std::string_view text)
{
    int year, month, day, hour, minute;
    double second;
    // Copied for the terminator sscanf needs.
    std::string copy(text.substr(0, 40));
    if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%lfZ", &year, &month, &day, &hour, &minute, &second) != 6)
        return std::nullopt;
    // Seconds may reach 60 and a fraction, for a leap second.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second < 0 || second >= 61)
        return std::nullopt;
    std::tm parts{};
    // tm counts years from 1900 and months from 0, so 2026-12 is stored as 126 and 11.
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    // timegm reads the parts as UTC, whatever the local time zone. tm_sec stays 0 and the seconds
    // are added afterwards, which keeps their fraction.
    const time_t whole = timegm(&parts);
    return static_cast<double>(whole) + second;
}

// A cursor over one JSON line.
struct Scanner {
    std::string_view text;
    // An escape at the very end of the text can carry this past text.size(), so the bounds tests
    // use < and >= rather than equality.
    size_t at = 0;

    void skipSpace()
    {
        while (at < text.size() && isSpace(text[at]))
            ++at;
    }
    // Consumes c if it is the next character after white space. On a mismatch the white space is
    // still skipped, but the character stays for the next attempt.
    bool take(char c)
    {
        skipSpace();
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    // A string's raw contents (escapes kept), the cursor on its opening quote.
    std::optional<std::string_view> string()
    {
        skipSpace();
        if (at >= text.size() || text[at] != '"')
            return std::nullopt;
        const size_t start = ++at;
        // A backslash takes the following character with it, so the quote in a\"b does not end the
        // string.
        while (at < text.size() && text[at] != '"')
            at += text[at] == '\\' ? 2 : 1;
        if (at >= text.size())
            return std::nullopt;
        // The length is taken before the cursor steps over the closing quote.
        return text.substr(start, at++ - start);
    }
    // A scalar's token (number, true, false, null).
    std::string_view scalar()
    {
        skipSpace();
        const size_t start = at;
        // Stops before a delimiter without consuming it. The token is empty when a delimiter or
        // the end comes first, which callers treat as malformed.
        while (at < text.size() && !isSpace(text[at]) && text[at] != ',' && text[at] != '}' && text[at] != ']')
            ++at;
        return text.substr(start, at - start);
    }
    // Skips one value of any kind; nesting is counted, not recursed.
    bool skipValue(int maxDepth)
    {
        skipSpace();
        if (at >= text.size())
            return false;
        const char first = text[at];
        if (first == '"')
            return string().has_value();
        if (first != '{' && first != '[')
            return !scalar().empty();
        // Holds the closing brackets still owed, innermost last. For {"a":[1]} it grows to } ] and
        // then shrinks to nothing, which ends the value.
        std::vector<char> open;
        while (at < text.size()) {
            const char c = text[at];
            // Strings are skipped whole, so that brackets inside them are not counted.
            if (c == '"') {
                if (!string())
                    return false;
                continue;
            }
            ++at;
            if (c == '{' || c == '[') {
                // Bounds the memory that a deeply nested line can claim.
                if (static_cast<int>(open.size()) >= maxDepth)
                    return false;
                open.push_back(c == '{' ? '}' : ']');
            } else if (c == '}' || c == ']') {
                if (open.empty() || open.back() != c)
                    return false;
                open.pop_back();
                if (open.empty())
                    return true;
            }
        }
        // The text ended with brackets still open.
        return false;
    }
};

}  // namespace

std::optional<double> parseSysfsNumber(std::string_view text)
{
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    size_t end = text.size();
    // Sysfs values end in a newline, which numberOf would reject as unused text.
    while (end > start && isSpace(text[end - 1]))
        --end;
    return numberOf(text.substr(start, end - start));
}

std::string IioAccelerometer::findDevice(const std::string& devicesRoot)
{
    namespace fs = std::filesystem;
    std::error_code error;
    std::vector<std::string> found;
    for (fs::directory_iterator it(devicesRoot, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("iio:device", 0) == 0 && fs::exists(it->path() / "in_accel_x_raw", error))
            found.push_back(it->path().string());
    }
    if (found.empty())
        return std::string();
    // Directory order is unspecified, so sorting makes the choice repeatable. The order is by
    // text: iio:device10 comes before iio:device2.
    std::sort(found.begin(), found.end());
    return found.front();
}

std::optional<double> IioAccelerometer::value(const std::string& name) const
{
    std::ifstream file(m_folder + "/" + name, std::ios::binary);
    if (!file)
        return std::nullopt;
    // One byte more than allowed is requested, so a file that is too long shows itself by filling
    // the buffer.
    char buffer[kMaxValueBytes + 1];
    file.read(buffer, sizeof buffer);
    // A short file sets the stream's fail state although its bytes arrived, so the count is used
    // and not the state.
    const auto length = static_cast<size_t>(file.gcount());
    if (length > kMaxValueBytes)
        return std::nullopt;
    return parseSysfsNumber(std::string_view(buffer, length));
}

std::optional<RawAcceleration> IioAccelerometer::read(double seconds) const
{
    static constexpr const char* kAxes[] = {"x", "y", "z"};
    double values[3];
    // Drivers publish either one scale for all axes or one for each; an axis's own scale wins over
    // this one.
    const std::optional<double> shared = value("in_accel_scale");
    for (int axis = 0; axis < 3; ++axis) {
        const std::string prefix = std::string("in_accel_") + kAxes[axis];
        const std::optional<double> raw = value(prefix + "_raw");
        std::optional<double> scale = value(prefix + "_scale");
        if (!scale)
            scale = shared;
        // One missing axis voids the whole reading, so a partial vector is not reported.
        if (!raw || !scale)
            return std::nullopt;
        // Raw times scale is in m/s², and the division turns it into multiples of gravity. A raw
        // 512 at scale 0.0191 is about 9.78 before the division.
        values[axis] = *raw * *scale / kStandardGravity;
        if (!std::isfinite(values[axis]))
            return std::nullopt;
    }
    return RawAcceleration{seconds, values[0], values[1], values[2]};
}

// Makes one pass over a gpsd JSON line. Gives none for malformed lines and for classes other than
// TPV, and a report with hasFix false for a TPV line without a usable position. Keys may come in
// any order, so the class is judged only after the whole object is read.
std::optional<TpvReport> TpvReader::parse(std::string_view line)
{
    Scanner in{line};
    if (!in.take('{'))
        return std::nullopt;
    TpvReport report;
    bool tpv = false;
    double mode = 0;
    std::optional<double> lat, lon, alt, altHae, epx, epy, eph, epv, speed, time;
    if (!in.take('}')) {
        do {
            const std::optional<std::string_view> key = in.string();
            if (!key || !in.take(':'))
                return std::nullopt;
            // The tests below look at the character directly, so white space must be gone first.
            in.skipSpace();
            if (in.at < line.size() && line[in.at] == '"') {
                const std::optional<std::string_view> text = in.string();
                if (!text)
                    return std::nullopt;
                if (*key == "class")
                    tpv = *text == "TPV";
                else if (*key == "time")
                    time = isoSeconds(*text);
                // In a do-while loop, continue goes to the condition, so the comma after this
                // value is still consumed.
                continue;
            }
            if (in.at < line.size() && (line[in.at] == '{' || line[in.at] == '[')) {
                if (!in.skipValue(kMaxDepth))
                    return std::nullopt;
                continue;
            }
            const std::string_view token = in.scalar();
            if (token.empty())
                return std::nullopt;
            // A value such as null gives no number. It leaves its field empty and does not fail
            // the line.
            const std::optional<double> number = numberOf(token);
            struct Field {
                const char* name;
                std::optional<double>* slot;
            };
            const Field fields[] = {{"lat", &lat}, {"lon", &lon},     {"alt", &alt},     {"altHAE", &altHae},
                                    {"epx", &epx}, {"epy", &epy},     {"eph", &eph},     {"epv", &epv},
                                    {"speed", &speed}, {"track", &report.track}};
            if (*key == "mode" && number)
                mode = *number;
            // Unknown keys match nothing and are ignored. If a key is repeated, the last value
            // stands.
            for (const Field& field : fields) {
                if (*key == field.name)
                    *field.slot = number;
            }
        } while (in.take(','));
        if (!in.take('}'))
            return std::nullopt;
    }
    in.skipSpace();
    // Anything but white space after the closing brace makes the line malformed.
    if (in.at != line.size() && !(in.at + 1 == line.size() && line[in.at] == '\r'))
        return std::nullopt;
    if (!tpv)
        return std::nullopt;
    // gpsd's mode is 2 for a fix in two dimensions and 3 for one with altitude; lower modes have
    // no position.
    report.hasFix = (mode == 2 || mode == 3) && lat && lon && std::fabs(*lat) <= 90 && std::fabs(*lon) <= 180;
    if (!report.hasFix)
        return report;
    LocationFix& fix = report.fix;
    // A fix without a readable time is stamped with the time of parsing.
    fix.seconds = time ? *time : nowSeconds();
    fix.latitude = *lat;
    fix.longitude = *lon;
    // From here on, NAN marks a quantity the line did not give.
    fix.altitude = alt ? *alt : (altHae ? *altHae : NAN);
    // Without eph the larger of the two axis errors stands in, and only if both are there: epx 3
    // and epy 5 give 5.
    fix.horizontalAccuracy = eph ? *eph : (epx && epy ? std::max(*epx, *epy) : NAN);
    fix.verticalAccuracy = epv ? *epv : NAN;
    fix.speed = speed ? *speed : NAN;
    return report;
}

IioAccelerometerEventSource::IioAccelerometerEventSource(CoreGlobals* globals, IioAccelerometer device,
                                                         std::function<double()> clock)
    : HostAccelerometerEventSource(globals), m_device(std::move(device)), m_clock(std::move(clock))
{
}

bool IioAccelerometerEventSource::pump()
{
    if (!running())
        return true;
    // The clock and the interval are in milliseconds, while readings carry seconds.
    const double now = m_clock ? m_clock() : nowSeconds() * 1000.0;
    // With an interval of 50 and a last read at 1000, a pump at 1040 does nothing and one at 1050
    // reads.
    if (now - m_lastReadMs < interval())
        return true;
    // Noted before the read, so a failing device is also retried only once per interval.
    m_lastReadMs = now;
    if (const std::optional<RawAcceleration> reading = m_device.read(now / 1000.0))
        onAcceleration(*reading);
    return true;
}

GpsdGeolocationEventSource::GpsdGeolocationEventSource(CoreGlobals* globals, std::string host, int port)
    : HostGeolocationEventSource(globals), m_host(std::move(host)), m_port(port)
{
}

GpsdGeolocationEventSource::~GpsdGeolocationEventSource()
{
    // The thread uses this object's members, so it must be joined before they are destroyed.
    // Destroying a joinable std::thread would also end the process.
    stopHost();
}

void GpsdGeolocationEventSource::startHost()
{
    // Ends an earlier reader first: assigning over a joinable thread terminates the process, and
    // clearing m_stop while that reader ran could let it go on.
    stopHost();
    m_stop = false;
    m_connectFailed = false;
    m_thread = std::thread([this] { run(); });
}

void GpsdGeolocationEventSource::stopHost()
{
    // Set before the lock is taken. run() tests it under the same lock before publishing its
    // socket, so either the reader sees the stop or the code below sees the socket to shut down.
    m_stop = true;
    {
        // The reader closes its socket itself; this only wakes it.
        std::lock_guard<std::mutex> hold(m_socketLock);
        if (m_socket >= 0)
            ::shutdown(m_socket, SHUT_RDWR);
    }
    // Not joinable when no reader was started or it was already joined, so repeated stops do no
    // harm.
    if (m_thread.joinable())
        m_thread.join();
}

// The reader thread's body: connects, asks for reports and posts fixes until it is stopped or the
// connection ends.
void GpsdGeolocationEventSource::run()
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(m_port);
    if (::getaddrinfo(m_host.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
        m_connectFailed = true;
        return;
    }
    const int fd = ::socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    // found supplies the address, so it is freed only after connect.
    const bool connected = fd >= 0 && ::connect(fd, found->ai_addr, found->ai_addrlen) == 0;
    ::freeaddrinfo(found);
    if (!connected) {
        if (fd >= 0)
            ::close(fd);
        m_connectFailed = true;
        return;
    }
    {
        std::lock_guard<std::mutex> hold(m_socketLock);
        // A stop that came during the lookup or connect found no socket to wake, so it is noticed
        // here.
        if (m_stop) {
            ::close(fd);
            return;
        }
        m_socket = fd;
    }
    static constexpr char kWatch[] = "?WATCH={\"enable\":true,\"json\":true};\n";
    // The length leaves out the terminating zero. MSG_NOSIGNAL turns a closed connection into an
    // error return instead of a SIGPIPE that could end the process.
    if (::send(fd, kWatch, sizeof kWatch - 1, MSG_NOSIGNAL) < 0)
        m_connectFailed = true;
    LineSplitter lines;
    char buffer[4096];
    while (!m_stop) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero means that the peer closed or stopHost shut the socket down.
        if (got <= 0)
            break;
        // A read can end in the middle of a line or hold several, so the splitter lives across
        // reads.
        lines.feed(buffer, static_cast<size_t>(got), [&](std::string_view line) {
            const std::optional<TpvReport> report = TpvReader::parse(line);
            if (report && report->hasFix)
                m_mailbox.post(*report);
        });
    }
    // Clearing and closing under one lock keeps stopHost from shutting down a descriptor number
    // that has since been reused.
    std::lock_guard<std::mutex> hold(m_socketLock);
    m_socket = -1;
    ::close(fd);
}

bool GpsdGeolocationEventSource::pump()
{
    TpvReport report;
    // running() is tested first, so a stopped source leaves the mailbox untouched.
    if (running() && m_mailbox.take(&report)) {
        onLocation(report.fix);
        // The heading is raised only when the line had a track, and carries the time of its fix.
        if (report.track)
            onHeading(report.fix.seconds, *report.track);
    }
    return true;
}

// Makes the source for a matching pair, "iio" for acceleration or "gpsd" for location, and null
// for other pairs or when no accelerometer is found. The object is new and no pointer to it is
// kept here.
SensorEventSource* makeDeviceSensorSource(VirtualGlobals* owner, bool location, const char* kind)
{
    if (!location && std::strcmp(kind, "iio") == 0) {
        const char* root = std::getenv("ZINTH_IIO_DEVICES");
        const std::string device = IioAccelerometer::findDevice(root ? root : "/sys/bus/iio/devices");
        if (device.empty())
            return nullptr;
        // With no clock given, pump falls back to the system clock.
        return new IioAccelerometerEventSource(owner->coreGlobals(), IioAccelerometer(device), nullptr);
    }
    if (location && std::strcmp(kind, "gpsd") == 0) {
        const char* port = std::getenv("ZINTH_GPSD_PORT");
        // atoi gives 0 for text that is no number, so a port of "abc" falls back to 2947, gpsd's
        // usual port.
        const int number = port ? std::atoi(port) : 2947;
        return new GpsdGeolocationEventSource(owner->coreGlobals(), "127.0.0.1", number > 0 ? number : 2947);
    }
    return nullptr;
}
