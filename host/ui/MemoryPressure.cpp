/*
 * Parses the kernel's memory figures and turns them into one warning for each fall below a
 * threshold. A poll passes three gates in turn: the monitor is on, the interval has passed, and
 * the reader gave a figure. Then m_low decides whether that figure can raise a warning or only
 * re-arm the monitor. The monitor's state has no lock, so calls on one monitor must not overlap.
 */
#include "host/ui/MemoryPressure.h"

#include "host/ui/Application.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace host {

bool readMemAvailableFrom(const std::string& path, uint64_t* bytes)
{
    // The e flag closes the descriptor on exec, so programs started meanwhile do not inherit it.
    std::FILE* file = std::fopen(path.c_str(), "re");
    if (!file)
        return false;
    char line[256];
    bool found = false;
    bool lineStart = true;
    while (!found && std::fgets(line, sizeof line, file)) {
        const size_t length = std::strlen(line);
        const bool starts = lineStart;
        // A line longer than the buffer comes in pieces: only a line's
        // first piece can name the field.
        lineStart = length > 0 && line[length - 1] == '\n';
        if (!starts)
            continue;
        static constexpr char kField[] = "MemAvailable:";
        if (std::strncmp(line, kField, sizeof kField - 1) != 0)
            continue;
        const char* at = line + sizeof kField - 1;
        while (*at == ' ' || *at == '\t')
            ++at;
        if (*at < '0' || *at > '9')
            continue;
        // Out of range reads as the largest value (strtoull's answer).
        const unsigned long long kib = std::strtoull(at, nullptr, 10);
        *bytes = kib > UINT64_MAX / 1024 ? UINT64_MAX : kib * 1024;
        found = true;
    }
    std::fclose(file);
    return found;
}

bool readMemAvailable(uint64_t* bytes)
{
    return readMemAvailableFrom("/proc/meminfo", bytes);
}

uint64_t MemoryPressureMonitor::thresholdFromEnvironment()
{
    const char* setting = std::getenv("ZINTH_MEMORY_WARNING_MB");
    if (!setting || !*setting)
        return kDefaultThresholdBytes;
    // strtoull would accept a sign and turn -1 into the largest value, so anything but digits
    // falls back to the default.
    for (const char* c = setting; *c; ++c) {
        if (*c < '0' || *c > '9')
            return kDefaultThresholdBytes;
    }
    // Out of range reads as the largest value.
    const unsigned long long megabytes = std::strtoull(setting, nullptr, 10);
    return megabytes > (UINT64_MAX >> 20) ? UINT64_MAX : megabytes << 20;
}

MemoryPressureMonitor::MemoryPressureMonitor()
    : MemoryPressureMonitor(thresholdFromEnvironment(), &readMemAvailable)
{
}

MemoryPressureMonitor::MemoryPressureMonitor(uint64_t thresholdBytes, Reader reader, Warning warning)
    : m_threshold(thresholdBytes), m_reader(std::move(reader)), m_warning(std::move(warning))
{
}

bool MemoryPressureMonitor::poll(uint64_t nowNanoseconds)
{
    if (m_threshold == 0 || !m_reader)
        return false;
    if (m_readOnce && nowNanoseconds - m_lastRead < kIntervalNanoseconds && nowNanoseconds >= m_lastRead)
        return false;
    m_readOnce = true;
    // Noted before the reader runs, so a failed reading also waits out the interval before the
    // next try.
    m_lastRead = nowNanoseconds;
    uint64_t available = 0;
    if (!m_reader(&available))
        return false;
    if (m_low) {
        // With a threshold of 64 MB the monitor re-arms at 80 MB: a reading of 70 MB changes
        // nothing, and the reading that re-arms does not warn.
        const uint64_t quarter = m_threshold / 4;
        const uint64_t rearm = m_threshold > UINT64_MAX - quarter ? UINT64_MAX : m_threshold + quarter;
        if (available >= rearm)
            m_low = false;
        return false;
    }
    if (available >= m_threshold)
        return false;
    // Set before the warning runs, so a handler that polls again cannot raise a second one.
    m_low = true;
    ++m_warnings;
    if (m_warning)
        m_warning();
    else
        Application::shared()->receiveMemoryWarning();
    return true;
}

}  // namespace host
