#include "media/capture/camera/FrameRateStats.h"

#include "vm/core/ElapsedClock.h"

uint32_t FrameRateStats::elapsedClock() { return static_cast<uint32_t>(getElapsedMilliseconds()); }

void FrameRateStats::add(uint32_t value, double window)
{
    uint32_t now = m_clock();
    if (m_lastTime != 0)
        m_records.push_front(Record {now - m_lastTime, value});
    m_lastTime = now;
    size_t frames = 0;
    for (size_t j = 1; j <= m_records.size(); ++j) {
        if (m_records[j - 1].value != 0)
            ++frames;
        if (static_cast<double>(j) >= window && frames > 0) {
            m_records.resize(j);
            break;
        }
    }
}

bool FrameRateStats::admitFrame(double fps, uint32_t* stamp)
{
    if (!(fps > 0))
        return false;
    double interval = 1000.0 / fps;
    uint32_t now = m_clock();
    uint32_t gap = now - m_lastTime;
    bool admit = gap >= interval;
    if (!admit && !m_records.empty()) {
        double sum = gap;
        for (const Record& record : m_records)
            sum += record.duration;
        admit = sum / static_cast<double>(m_records.size() + 1) >= interval;
    }
    if (!admit)
        return false;
    if (stamp)
        *stamp = now;
    add(1, fps);
    return true;
}

void FrameRateStats::rates(double* framesPerSecond, double* valuePerSecond) const
{
    double frames = 0;
    double total = 0;
    double sum = 0;
    for (const Record& record : m_records) {
        if (record.value != 0)
            ++frames;
        total += record.duration;
        sum += record.value;
    }
    if (framesPerSecond)
        *framesPerSecond = total > 0 ? frames * 1000.0 / total : 0;
    if (valuePerSecond)
        *valuePerSecond = frames > 0 && total > 0 ? sum * 1000.0 / total : 0;
}

void FrameRateStats::clear()
{
    m_lastTime = 0;
    m_records.clear();
}
