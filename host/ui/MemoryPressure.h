// The machine's memory pressure as the application hears it: a monitor that
// reads the free memory (MemAvailable of /proc/meminfo) at most once an
// interval and raises the application's memory warning when it falls below
// a threshold. It warns once for each fall: it warns again only after the
// free memory has come back above the threshold by a quarter of it, so that
// memory hovering about the threshold does not warn on every look. A
// reading that fails warns nothing.
//
// The window and headless front ends poll it once a tick; tests give it a
// reader of their own. The threshold is ZINTH_MEMORY_WARNING_MB megabytes
// when that is set (0 turns the monitor off), else 64 MB.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace host {

// MemAvailable of a meminfo file in bytes (saturating); false when the file
// cannot be read or holds no such line. The lines are read one at a time
// (longer lines are skipped), so a hostile file costs its length only.
bool readMemAvailableFrom(const std::string& path, uint64_t* bytes);
// Of /proc/meminfo.
bool readMemAvailable(uint64_t* bytes);

class MemoryPressureMonitor {
public:
    using Reader = std::function<bool(uint64_t* availableBytes)>;
    using Warning = std::function<void()>;

    static constexpr uint64_t kDefaultThresholdBytes = uint64_t{64} << 20;
    static constexpr uint64_t kIntervalNanoseconds = 1'000'000'000;

    // The threshold of the environment's setting; the warning is the
    // application's (Application::receiveMemoryWarning).
    MemoryPressureMonitor();
    MemoryPressureMonitor(uint64_t thresholdBytes, Reader reader, Warning warning = {});

    // Reads when the interval has passed since the last reading (the first
    // call always reads); true when it raised the warning.
    bool poll(uint64_t nowNanoseconds);

    void setReader(Reader reader) { m_reader = std::move(reader); }
    void setThreshold(uint64_t bytes) { m_threshold = bytes; }
    uint64_t threshold() const { return m_threshold; }
    uint64_t warnings() const { return m_warnings; }

    static uint64_t thresholdFromEnvironment();

private:
    uint64_t m_threshold;
    Reader m_reader;
    Warning m_warning;
    bool m_low = false;
    bool m_readOnce = false;
    uint64_t m_lastRead = 0;
    uint64_t m_warnings = 0;
};

}  // namespace host
