#include "api/media/CScriptDecomp.h"

#include "media/sound/decoders/SoundDataRecord.h"
#include "media/sound/decoders/SoundDecoderFactory.h"
#include "vm/values/bytes/ByteArray.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace tolvane {

namespace {

using Hold = std::lock_guard<std::recursive_mutex>;

int16_t sampleOf(uint32_t bits)
{
    const double scaled = static_cast<double>(std::bit_cast<float>(bits)) * 32768.0;
    // NaN has no nearest integer: it plays as silence.
    if (std::isnan(scaled))
        return 0;
    if (scaled >= 32767.0)
        return 32767;
    if (scaled <= -32768.0)
        return -32768;
    return static_cast<int16_t>(std::lrint(scaled));
}

CSoundDecomp* makeScriptDecoder()
{
    return new CScriptDecomp();
}

}  // namespace

CScriptDecomp::CScriptDecomp()
{
    std::memset(m_ring, 0, sizeof m_ring);
}

CScriptDecomp::~CScriptDecomp() = default;

int32_t CScriptDecomp::bufferedLocked() const
{
    if (m_writeIndex >= m_readIndex)
        return m_writeIndex - m_readIndex;
    return m_capacity - (m_readIndex - m_writeIndex);
}

int32_t CScriptDecomp::bufferedFrames()
{
    Hold hold(m_lock);
    return bufferedLocked();
}

uint64_t CScriptDecomp::deliveredFrames()
{
    Hold hold(m_lock);
    return m_consumed + static_cast<uint64_t>(bufferedLocked()) - static_cast<uint64_t>(std::max<int64_t>(m_base, 0));
}

int32_t CScriptDecomp::capacity()
{
    Hold hold(m_lock);
    return m_capacity;
}

int32_t CScriptDecomp::maxBlock()
{
    Hold hold(m_lock);
    return m_maxBlock;
}

int32_t CScriptDecomp::capacityForBlock(int32_t maxBlock)
{
    const double margin = std::pow(static_cast<double>(std::max(maxBlock - kMinBlockFrames, 0)), 1.1727);
    return static_cast<int32_t>(std::min<int64_t>(2 * int64_t{maxBlock} + std::lrint(margin), INT32_MAX));
}

void CScriptDecomp::growCapacity(int32_t frames)
{
    Hold hold(m_lock);
    const int32_t wanted = std::clamp(frames, 1, kRingFrames);
    if (m_capacity == kUnsetCapacity) {
        m_capacity = wanted;
        m_readIndex = 0;
        m_writeIndex = 0;
        return;
    }
    if (wanted <= m_capacity)
        return;
    // The buffered frames are moved to the ring's start first: frames that
    // wrapped at the old capacity would otherwise be followed by the
    // stale frames between the old and the new one.
    const int32_t buffered = bufferedLocked();
    std::rotate(m_ring, m_ring + m_readIndex, m_ring + m_capacity);
    m_readIndex = 0;
    m_writeIndex = buffered;
    m_capacity = wanted;
}

void CScriptDecomp::appendSamples(ByteArray& data)
{
    const uint32_t position = data.position();
    // Only the frames that lie within the data can be read.
    const int32_t frames = static_cast<int32_t>(std::min(position, data.length()) / 8);
    if (frames == 0)
        return;
    Hold hold(m_lock);
    m_maxBlock = std::max(m_maxBlock, frames);
    growCapacity(std::max(capacityForBlock(m_maxBlock), m_outputLatency));
    // The pump supplies a block only while the ring has room for the largest
    // one; a caller that does not is kept from overrunning the ring: the
    // frames that do not fit are dropped.
    const int32_t room = std::max(m_capacity - 1 - bufferedLocked(), 0);
    const int32_t stored = std::min(frames, room);
    data.setPosition(0);
    for (int32_t i = 0; i < stored; ++i) {
        const uint32_t left = data.readU32();
        const uint32_t right = data.readU32();
        m_ring[m_writeIndex] = {sampleOf(left), sampleOf(right)};
        if (++m_writeIndex >= m_capacity)
            m_writeIndex = 0;
        --m_base;
    }
    data.setPosition(position);
}

int32_t CScriptDecomp::decompress(void* out, int32_t frames)
{
    if (frames <= 0)
        return 0;
    if (ended() && bufferedFrames() == 0)
        return 0;
    Hold hold(m_lock);
    const int32_t buffered = bufferedLocked();
    int32_t result = frames;
    if (out) {
        auto* destination = static_cast<int16_t*>(out);
        if (buffered > 0) {
            result = std::min(buffered, frames);
            const int32_t first = std::min(result, m_capacity - m_readIndex);
            std::memcpy(destination, &m_ring[m_readIndex], static_cast<size_t>(first) * sizeof m_ring[0]);
            std::memcpy(destination + 2 * first, &m_ring[0], static_cast<size_t>(result - first) * sizeof m_ring[0]);
            m_readIndex = (m_readIndex + result) % m_capacity;
        } else {
            // An empty ring that has not ended plays silence (the mixer does
            // not clear what it counts as delivered).
            std::memset(destination, 0, static_cast<size_t>(frames) * sizeof m_ring[0]);
        }
    }
    m_consumed += static_cast<uint64_t>(result);
    return result;
}

void CScriptDecomp::initFormat(SoundDataRecord* record, bool, bool)
{
    Hold hold(m_lock);
    m_consumed = 0;
    m_base = bufferedLocked();
    if (record)
        m_ended.store(false, std::memory_order_release);
}

void installScriptSoundDecoder()
{
    setScriptSoundDecoderMaker(&makeScriptDecoder);
}

}  // namespace tolvane
