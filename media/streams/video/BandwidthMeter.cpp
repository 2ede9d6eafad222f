/*
 * Keeps running totals beside the queue of frames, so reading the rates costs two divisions and no
 * walk over the frames.
 */
#include "media/streams/video/BandwidthMeter.h"

void BandwidthMeter::recordFrame(int64_t bytes, double frameRate)
{
    // The negated test also turns away a NaN rate.
    if (!(frameRate > 0) || bytes < 0)
        return;
    const Frame frame {bytes, 1.0 / frameRate};
    std::lock_guard<std::mutex> hold(m_lock);
    m_frames.push_back(frame);
    m_bytes += frame.bytes;
    m_seconds += frame.seconds;
    // Older frames leave while the rest still spans the window.
    while (m_frames.size() > 1 && m_seconds - m_frames.front().seconds >= kWindowSeconds - 1e-9) {
        m_bytes -= m_frames.front().bytes;
        m_seconds -= m_frames.front().seconds;
        m_frames.pop_front();
    }
}

void BandwidthMeter::currentRates(double* framesPerSecond, double* bytesPerSecond) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    const bool empty = m_frames.empty() || !(m_seconds > 0);
    if (framesPerSecond)
        *framesPerSecond = empty ? 0 : static_cast<double>(m_frames.size()) / m_seconds;
    if (bytesPerSecond)
        *bytesPerSecond = empty ? 0 : static_cast<double>(m_bytes) / m_seconds;
}

void BandwidthMeter::reset()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_frames.clear();
    m_bytes = 0;
    m_seconds = 0;
}
