#pragma once

// What the microphone tests share: a fake ActionScript 3 microphone object,
// a publishing stream that records what it is sent, an input that forwards
// to the synthetic source and counts its opens, chunks and reads (the gates
// the tests wait on: they never race the capture thread), and a wait for a
// condition with a generous time bound.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/audio/SyntheticAudioInput.h"
#include "media/sound/live/AudioConsumers.h"
#include "player/foundation/platform/WKMessage.h"

namespace mictest {

class FakeMicrophoneObject : public tolvane::MicrophoneEventTarget {
public:
    struct Event {
        std::string type;
        bool activating = false;
        double position = 0;
        std::vector<uint8_t> bytes;
        int32_t errorId = 0;
        std::string text;
    };
    bool hasEventListener(const char* type) override { return listensForSampleData && std::string(type) == "sampleData"; }
    void dispatchActivityEvent(bool activating) override
    {
        Event event;
        event.type = "activity";
        event.activating = activating;
        events.push_back(event);
    }
    std::vector<uint8_t>* sampleBuffer() override { return &buffer; }
    void dispatchSampleDataEvent(double position) override
    {
        Event event;
        event.type = "sampleData";
        event.position = position;
        event.bytes = buffer;
        events.push_back(event);
    }
    void dispatchErrorEvent(int32_t errorId, const char* text) override
    {
        Event event;
        event.type = "error";
        event.errorId = errorId;
        event.text = text;
        events.push_back(event);
    }
    void retain() override { ++references; }
    void release() override { --references; }

    bool listensForSampleData = false;
    std::vector<uint8_t> buffer;
    std::vector<Event> events;
    int references = 0;
};

// One message as a stream saw it.
struct SentMessage {
    uint32_t dataSize;
    uint32_t timestamp;
    uint32_t streamId;
    int8_t type;
    std::vector<uint8_t> body;
};

class RecordingStream : public PublishingStream {
public:
    explicit RecordingStream(uint32_t id, int32_t mode = kModePublishing) : id(id), mode(mode) {}
    int32_t streamMode() override { return mode; }
    uint32_t streamId() override { return id; }
    void sendMessage(WKMessage* message) override
    {
        SentMessage sent{message->dataSize(), message->timestamp(), message->streamId(), message->type(), {}};
        sent.body.assign(message->data(), message->data() + message->dataSize());
        deleteMessage(message);
        std::lock_guard<std::mutex> guard(mutex);
        messages.push_back(std::move(sent));
    }
    void updatePublishTime() override { ++publishUpdates; }
    void noteAudioTime(uint32_t, bool stopped) override { stopped ? ++stops : ++audioTimes; }
    std::vector<SentMessage> taken()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return messages;
    }

    uint32_t id;
    int32_t mode;
    std::mutex mutex;
    std::vector<SentMessage> messages;
    std::atomic<int> publishUpdates{0};
    std::atomic<int> audioTimes{0};
    std::atomic<int> stops{0};
};

// The counters of the inputs one test makes.
struct InputGates {
    std::atomic<int> opens{0};
    std::atomic<int> closes{0};
    std::atomic<int64_t> chunks{0};
    std::atomic<int64_t> reads{0};
    std::atomic<int> refusedOpens{0};
    // Opens fail while set.
    std::atomic<bool> refuse{false};
};

class GatedInput : public AudioInput {
public:
    GatedInput(std::unique_ptr<SyntheticAudioInput> source, InputGates* gates)
        : m_source(std::move(source)), m_gates(gates)
    {
    }
    ~GatedInput() override { close(); }
    const char* name() const override { return m_source->name(); }
    bool open(int32_t sampleRate, int32_t chunkBytes) override
    {
        if (m_gates->refuse.load()) {
            ++m_gates->refusedOpens;
            return false;
        }
        const bool opened = m_source->open(sampleRate, chunkBytes);
        if (opened)
            ++m_gates->opens;
        return opened;
    }
    bool readChunk(void* buffer) override
    {
        const bool got = m_source->readChunk(buffer);
        if (got)
            ++m_gates->chunks;
        ++m_gates->reads;
        return got;
    }
    void close() override
    {
        if (m_source->isOpen())
            ++m_gates->closes;
        m_source->close();
    }
    bool isOpen() const override { return m_source->isOpen(); }

private:
    std::unique_ptr<SyntheticAudioInput> m_source;
    InputGates* m_gates;
};

// Polls the condition every millisecond for at most limitMs.
inline bool waitFor(const std::function<bool()>& condition, int limitMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Waits until the capture thread has taken `chunks` chunks and come back
// for another: everything those chunks cause has happened.
inline bool waitForChunks(InputGates& gates, int64_t chunks)
{
    if (!waitFor([&] { return gates.chunks.load() >= chunks; }))
        return false;
    const int64_t reads = gates.reads.load();
    return waitFor([&] { return gates.reads.load() > reads; });
}

}  // namespace mictest
