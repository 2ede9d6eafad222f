// SyntheticAudioInput: a capture device without hardware. It plays a script
// of segments (tones, silences, noise bursts), optionally looping, against a
// clock in milliseconds: the samples of the time that has passed since open
// are available, cut into whole chunks. The clock is the real one (a steady
// clock) or a virtual one that the owner advances, so that tests decide
// exactly what has been captured at each step.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "host/audio/AudioInput.h"

// A clock the owner sets; many readers, any thread.
class VirtualAudioClock {
public:
    uint64_t milliseconds() const { return m_ms.load(); }
    void advance(uint64_t ms) { m_ms.fetch_add(ms); }

private:
    std::atomic<uint64_t> m_ms{0};
};

class SyntheticAudioInput : public AudioInput {
public:
    enum class Kind { Silence, Tone, Noise };
    struct Segment {
        Kind kind;
        int32_t durationMs;
        double frequencyHz;  // tones only
        double amplitude;    // 0..1 of full scale
    };
    using Clock = std::function<uint64_t()>;

    // The default script on the real clock.
    SyntheticAudioInput();
    SyntheticAudioInput(std::vector<Segment> script, bool loop, Clock clock);
    ~SyntheticAudioInput() override { close(); }

    const char* name() const override { return kSyntheticMicrophoneName; }
    bool open(int32_t sampleRate, int32_t chunkBytes) override;
    bool readChunk(void* buffer) override;
    void close() override;
    bool isOpen() const override { return m_open.load(); }

    // 1 s of a 440 Hz tone at half scale between 3 s silences, looping.
    static std::vector<Segment> defaultScript();
    // Opens fail (capture refused) while set.
    void setFailOpen(bool fail) { m_failOpen = fail; }
    // Chunks handed out since open.
    int64_t chunksRead() const { return m_chunks.load(); }
    int32_t sampleRate() const { return m_rate; }
    // The sample the script gives at sample position n of a run at rate
    // (the same value readChunk delivers there).
    int16_t sampleAt(int64_t n, int32_t rate) const;

private:
    std::vector<Segment> m_script;
    bool m_loop;
    Clock m_clock;
    std::mutex m_mutex;
    std::atomic<bool> m_open{false};
    std::atomic<int64_t> m_chunks{0};
    bool m_failOpen = false;
    int32_t m_rate = 0;
    int32_t m_chunkBytes = 0;
    uint64_t m_openedAt = 0;
    int64_t m_produced = 0;  // samples handed out since open
    int64_t m_scriptMs = 0;  // length of the script
};
