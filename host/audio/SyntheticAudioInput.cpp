/*
 * Generates captured sound from a script, paced by a clock. open notes the clock's reading; each
 * readChunk works out how many samples are due since then and, if a whole chunk is, computes it
 * with sampleAt. Samples depend on their position, the rate and the script alone, so a run can be
 * repeated exactly. m_mutex keeps open, readChunk and close from overlapping.
 */
#include "host/audio/SyntheticAudioInput.h"

#include <chrono>
#include <cmath>
#include <numbers>

namespace {

uint64_t steadyMilliseconds()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// A deterministic noise value in [-1, 1) for a sample position.
double noiseAt(int64_t n)
{
    uint64_t x = static_cast<uint64_t>(n) * 0x9E3779B97F4A7C15ull;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    // The top 53 bits fit a double exactly; dividing by 2^52 gives [0, 2), and subtracting 1
    // centres it on zero.
    return static_cast<double>(x >> 11) / static_cast<double>(1ull << 52) - 1.0;
}

}  // namespace

SyntheticAudioInput::SyntheticAudioInput() : SyntheticAudioInput(defaultScript(), true, &steadyMilliseconds) {}

SyntheticAudioInput::SyntheticAudioInput(std::vector<Segment> script, bool loop, Clock clock)
    : m_script(std::move(script)), m_loop(loop), m_clock(clock ? std::move(clock) : Clock(&steadyMilliseconds))
{
    // Segments without a positive duration add nothing here, and sampleAt skips them too, so the
    // two agree on the script's length.
    for (const Segment& segment : m_script)
        m_scriptMs += segment.durationMs > 0 ? segment.durationMs : 0;
}

std::vector<SyntheticAudioInput::Segment> SyntheticAudioInput::defaultScript()
{
    return {{Kind::Tone, 1000, 440.0, 0.5}, {Kind::Silence, 3000, 0.0, 0.0}};
}

int16_t SyntheticAudioInput::sampleAt(int64_t n, int32_t rate) const
{
    if (rate <= 0 || n < 0 || m_scriptMs <= 0)
        return 0;
    // The sample's time in the script, in samples of the script's start.
    int64_t atMs = n * 1000 / rate;
    // In the default script of 4000 ms at 8000 Hz, sample 36000 lies at 4500 ms, which wraps to
    // 500 ms and falls in the tone.
    if (m_loop)
        atMs %= m_scriptMs;
    else if (atMs >= m_scriptMs)
        return 0;
    for (const Segment& segment : m_script) {
        if (segment.durationMs <= 0)
            continue;
        if (atMs >= segment.durationMs) {
            atMs -= segment.durationMs;
            continue;
        }
        double value = 0.0;
        switch (segment.kind) {
        case Kind::Silence:
            return 0;
        case Kind::Tone:
            // The phase runs from sample 0 of the run, not from the segment's start.
            value = std::sin(2.0 * std::numbers::pi * segment.frequencyHz * static_cast<double>(n) / rate);
            break;
        case Kind::Noise:
            value = noiseAt(n);
            break;
        }
        double scaled = std::round(value * segment.amplitude * 32767.0);
        // An amplitude above 1 clips here instead of overflowing the 16-bit cast.
        if (scaled > 32767.0)
            scaled = 32767.0;
        if (scaled < -32768.0)
            scaled = -32768.0;
        return static_cast<int16_t>(scaled);
    }
    return 0;
}

bool SyntheticAudioInput::open(int32_t sampleRate, int32_t chunkBytes)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_open.load() || m_failOpen || sampleRate <= 0 || chunkBytes <= 0 || (chunkBytes & 1))
        return false;
    m_rate = sampleRate;
    m_chunkBytes = chunkBytes;
    m_openedAt = m_clock();
    m_produced = 0;
    m_chunks = 0;
    m_open = true;
    return true;
}

bool SyntheticAudioInput::readChunk(void* buffer)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!m_open.load())
        return false;
    const int64_t chunkSamples = m_chunkBytes / 2;
    const uint64_t now = m_clock();
    // A clock that reads earlier than at open counts as no time passed; the unsigned difference
    // would otherwise be huge.
    const uint64_t elapsedMs = now > m_openedAt ? now - m_openedAt : 0;
    const int64_t due = static_cast<int64_t>(elapsedMs) * m_rate / 1000;
    // At 8000 Hz a 320-byte chunk is 160 samples, due every 20 ms. A late caller gets the backlog
    // one chunk per call.
    if (due - m_produced < chunkSamples)
        return false;
    auto* out = static_cast<int16_t*>(buffer);
    for (int64_t i = 0; i < chunkSamples; ++i)
        out[i] = sampleAt(m_produced + i, m_rate);
    m_produced += chunkSamples;
    ++m_chunks;
    return true;
}

void SyntheticAudioInput::close()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_open = false;
}
