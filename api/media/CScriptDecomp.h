// The decoder of script-generated sound (format 0x100): a ring of one second
// of 44.1 kHz stereo 16-bit frames that the "sampleData" pump fills on the
// main thread and the mixer drains on the audio output thread. Everything
// but the ended flag changes only under the decoder's recursive lock.
#pragma once

#include "media/sound/decoders/CSoundDecomp.h"
#include <atomic>
#include <cstdint>
#include <mutex>

namespace tolvane {

class ByteArray;

class CScriptDecomp final : public CSoundDecomp {
public:
    // One second of sound; the capacity's value until the first block.
    static constexpr int32_t kRingFrames = 44100;
    static constexpr int32_t kUnsetCapacity = 88200;
    // What one "sampleData" event may supply: at least 2,048 frames keep the
    // sound going, more than 65,536 bytes is an error.
    static constexpr int32_t kMinBlockFrames = 2048;
    static constexpr uint32_t kMaxBlockBytes = 65536;

    CScriptDecomp();

    int32_t decompress(void* out, int32_t frames) override;
    int32_t samplesRemaining() override { return bufferedFrames(); }
    ~CScriptDecomp() override;
    void initFormat(SoundDataRecord* record, bool reset, bool computeLength) override;

    int32_t bufferedFrames();
    // consumed + buffered - max(base, 0): the position the events report.
    uint64_t deliveredFrames();
    // Appends the frames the script wrote before the data's position (32-bit
    // floats, left then right, in the data's byte order); leaves the
    // position where it was. Frames past the data's length are not read.
    void appendSamples(ByteArray& data);
    // The capacity for a block history needing frames: the first value is
    // taken as it is, later ones only grow it; never above one second.
    void growCapacity(int32_t frames);

    // The mixer's output latency in frames, which the capacity covers.
    void setOutputLatency(int32_t frames) { m_outputLatency = frames; }
    bool ended() const { return m_ended.load(std::memory_order_acquire); }
    void setEnded() { m_ended.store(true, std::memory_order_release); }
    int32_t capacity();
    int32_t maxBlock();

    // The capacity the appended blocks ask for (the first term of the
    // update): 2 x maxBlock + lrint(max(maxBlock - 2048, 0) ^ 1.1727).
    static int32_t capacityForBlock(int32_t maxBlock);

private:
    int32_t bufferedLocked() const;

    struct Frame {
        int16_t left;
        int16_t right;
    };

    std::recursive_mutex m_lock;
    Frame m_ring[kRingFrames];
    int64_t m_base = 0;
    uint64_t m_consumed = 0;
    std::atomic<bool> m_ended{false};
    int32_t m_writeIndex = 0;
    int32_t m_readIndex = 0;
    int32_t m_capacity = kUnsetCapacity;
    int32_t m_maxBlock = 0;
    int32_t m_outputLatency = 0;
};

// Installs CScriptDecomp as the built-in decoder of format 0x100.
void installScriptSoundDecoder();

}  // namespace tolvane
