// The readers of the host's sensor devices, both fed with outside bytes:
// the IIO accelerometer's sysfs text files and gpsd's JSON reports. Neither
// recurses on its input, and each bounds what it reads.
#pragma once

#include "media/capture/sensors/HostSensorSources.h"

#include <atomic>
#include <mutex>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

// Standard gravity: IIO reports m/s², the sources store g.
inline constexpr double kStandardGravity = 9.80665;

// The number of one sysfs value ("-123\n", "0.0095768\n"): optional spaces,
// a finite decimal number, optional trailing white space; anything else
// (empty, non-numeric, not finite, trailing text) is no number.
std::optional<double> parseSysfsNumber(std::string_view text);

// The first accelerometer under an IIO devices folder laid out as
// /sys/bus/iio/devices (iio:device*/in_accel_{x,y,z}_raw with
// in_accel_scale or in_accel_{x,y,z}_scale).
class IioAccelerometer {
public:
    // Files longer than this hold no value.
    static constexpr size_t kMaxValueBytes = 64;

    // The device folder of the first accelerometer, or empty.
    static std::string findDevice(const std::string& devicesRoot);
    explicit IioAccelerometer(std::string deviceFolder) : m_folder(std::move(deviceFolder)) {}

    // One reading in g (the device's axes), or none when a file is missing
    // or holds no number.
    std::optional<RawAcceleration> read(double seconds) const;
    const std::string& folder() const { return m_folder; }

private:
    std::optional<double> value(const std::string& name) const;
    std::string m_folder;
};

// The fields of a gpsd "TPV" report this system uses.
struct TpvReport {
    bool hasFix = false;
    LocationFix fix;
    std::optional<double> track;
};

// Reads one gpsd JSON line: a report of class "TPV" with a 2D or 3D fix
// (mode 2 or 3) and finite lat and lon gives a fix; anything else (other
// classes, no fix, malformed JSON, nesting beyond kMaxDepth) gives none.
// Nested values are skipped with a depth count, never by recursion.
class TpvReader {
public:
    static constexpr int kMaxDepth = 64;
    static std::optional<TpvReport> parse(std::string_view line);
};

// Splits a TCP byte stream into lines, dropping any line longer than
// kMaxLine (the rest up to its newline is skipped).
class LineSplitter {
public:
    static constexpr size_t kMaxLine = 1 << 16;
    template <class Each>
    void feed(const char* data, size_t size, Each each)
    {
        for (size_t i = 0; i < size; ++i) {
            const char c = data[i];
            if (c == '\n') {
                if (!m_skipping)
                    each(std::string_view(m_line));
                m_line.clear();
                m_skipping = false;
            } else if (!m_skipping) {
                if (m_line.size() >= kMaxLine) {
                    m_line.clear();
                    m_skipping = true;
                } else {
                    m_line.push_back(c);
                }
            }
        }
    }

private:
    std::string m_line;
    bool m_skipping = false;
};

// The accelerometer read from IIO sysfs: each pump reads the files again
// once the interval has passed on the source's clock.
class IioAccelerometerEventSource final : public HostAccelerometerEventSource {
public:
    IioAccelerometerEventSource(CoreGlobals* globals, IioAccelerometer device, std::function<double()> clock);
    bool pump() override;

private:
    IioAccelerometer m_device;
    std::function<double()> m_clock;
    double m_lastReadMs = -1e300;
};

// Location from gpsd over TCP: a reader thread connects, asks for JSON
// reports and hands each TPV fix to the main thread through the mailbox.
class GpsdGeolocationEventSource final : public HostGeolocationEventSource {
public:
    GpsdGeolocationEventSource(CoreGlobals* globals, std::string host, int port);
    ~GpsdGeolocationEventSource() override;
    bool pump() override;

    ReadingMailbox<TpvReport>& mailbox() { return m_mailbox; }
    // Reports read, and whether the connection failed.
    uint64_t reportsRead() const { return m_mailbox.posted(); }
    bool connectFailed() const { return m_connectFailed.load(); }

private:
    void startHost() override;
    void stopHost() override;
    void run();

    std::string m_host;
    int m_port;
    ReadingMailbox<TpvReport> m_mailbox;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_connectFailed{false};
    std::mutex m_socketLock;
    int m_socket = -1;
};
