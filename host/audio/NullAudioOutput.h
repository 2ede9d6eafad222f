// NullAudioOutput: an audio device without sound hardware. Time is virtual:
// a buffer plays when playBuffers says so (on the calling thread), or on a
// thread of the device's own that plays them back to back as fast as it can.
// Every buffer played is recorded; the recording can be written as a WAV
// file. The device's clock counts the frames played; virtualNanoseconds reads
// it in a form the player's elapsed clock can take as its source.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/audio/AudioOutput.h"

class NullAudioOutput : public AudioOutput {
public:
    NullAudioOutput() = default;
    ~NullAudioOutput() override;

    const char* name() const override { return "null"; }
    bool open(const AudioFormat& format, BufferDone done, void* context) override;
    bool start() override;
    int32_t enqueue(const void* bytes, int32_t length, int32_t tag) override;
    void close() override;
    bool isOpen() const override { return m_open.load(); }
    void setVolume(float volume) override { m_volume = volume; }
    float volume() const override { return m_volume; }

    // Plays the next count buffers on this thread, calling back after each.
    // A step that finds no buffer queued plays silence and counts as late.
    // Nothing happens while the device is not started.
    void playBuffers(int count);
    // Plays buffers on a thread of the device's own until stopThread (or
    // close); each buffer waits at least pace (zero: none).
    void startThread(std::chrono::microseconds pace = std::chrono::microseconds(0));
    void stopThread();

    // A device that cannot be created (open answers false) or started.
    void setFailOpen(bool fail) { m_failOpen = fail; }
    void setFailStart(bool fail) { m_failStart = fail; }
    // Whether played buffers are recorded (on by default; a benchmark that
    // measures what feeds the device turns it off).
    void setRecording(bool on) { m_recordingOn = on; }
    // A device that refuses the formats the predicate names.
    void setRefusedFormats(std::function<bool(const AudioFormat&)> refuse) { m_refuse = std::move(refuse); }

    // The recording: interleaved samples of every buffer played (8-bit ones
    // widened to 16 bits).
    std::vector<int16_t> recording() const;
    void clearRecording();
    int64_t buffersPlayed() const { return m_played.load(); }
    int64_t lateBuffers() const { return m_late.load(); }
    // Frames played since the device was made (silence of late steps too).
    int64_t framesPlayed() const { return m_framesPlayed.load(); }
    int32_t queuedBuffers() const;
    const AudioFormat& format() const { return m_format; }
    bool writeWav(const std::string& path) const;

    // The virtual clock of the null devices of the process: nanoseconds of
    // sound played (and whatever advanceVirtualClock added).
    static uint64_t virtualNanoseconds();
    static void advanceVirtualClock(uint64_t nanoseconds);

private:
    struct Queued {
        std::vector<uint8_t> bytes;
        int32_t tag;
    };

    // One buffer's play step; false when the device is not running.
    bool playOne();

    AudioFormat m_format;
    BufferDone m_done = nullptr;
    void* m_context = nullptr;
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_running{false};
    bool m_failOpen = false;
    bool m_failStart = false;
    std::atomic<bool> m_recordingOn{true};
    std::function<bool(const AudioFormat&)> m_refuse;
    float m_volume = 1.0f;

    mutable std::mutex m_mutex;
    std::deque<Queued> m_queue;
    std::vector<int16_t> m_recording;
    std::atomic<int64_t> m_played{0};
    std::atomic<int64_t> m_late{0};
    std::atomic<int64_t> m_framesPlayed{0};

    std::thread m_thread;
    std::atomic<bool> m_threadStop{false};
};
