// A microphone's consumer list for the stream tests: streams add and remove
// themselves under its lock, and a delivery thread (started on demand)
// hands every listed stream an audio message under that lock every period,
// as the capture thread does. Deliveries are counted per stream, so a test
// waits for them instead of racing the thread.
#pragma once

#include "media/sound/live/AudioConsumers.h"
#include "media/sound/live/ConsumerList.h"
#include "player/foundation/platform/WKMessage.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace streamtest {

class FakeMicrophone final : public AudioConsumerStreamList {
public:
    ~FakeMicrophone() override { stop(); }

    void addStream(PublishingStream* stream, int32_t tag) override
    {
        std::lock_guard<std::mutex> hold(lock);
        streams.add(stream, tag);
        ++adds;
    }
    void removeStream(PublishingStream* stream) override
    {
        std::lock_guard<std::mutex> hold(lock);
        streams.remove(stream);
        ++removes;
    }
    int listed()
    {
        std::lock_guard<std::mutex> hold(lock);
        return streams.count();
    }

    void start(std::chrono::milliseconds period)
    {
        running = true;
        worker = std::thread([this, period] {
            std::unique_lock<std::mutex> hold(lock);
            while (running) {
                for (auto* entry = streams.head(); entry; entry = entry->next) {
                    PublishingStream* stream = StreamConsumerList<PublishingStream>::consumerOf(entry);
                    WKMessage* message = WKMessage::create(4);
                    message->setType(WKMessage::kTypeAudio);
                    message->setDataSize(4);
                    message->setStreamId(stream->streamId());
                    if (stream->streamMode() == PublishingStream::kModePublishing)
                        stream->sendMessage(message);
                    else
                        deleteMessage(message);
                    ++delivered[stream];
                }
                delivery.notify_all();
                wake.wait_for(hold, period);
            }
        });
    }
    void stop()
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            running = false;
        }
        wake.notify_all();
        if (worker.joinable())
            worker.join();
    }
    // Waits until the stream was handed one more message than before.
    bool waitForDelivery(PublishingStream* stream)
    {
        std::unique_lock<std::mutex> hold(lock);
        const int before = delivered[stream];
        return delivery.wait_for(hold, std::chrono::seconds(20), [&] { return delivered[stream] > before; });
    }
    void forget(PublishingStream* stream)
    {
        std::lock_guard<std::mutex> hold(lock);
        delivered.erase(stream);
    }

    std::mutex lock;
    StreamConsumerList<PublishingStream> streams;
    std::map<PublishingStream*, int> delivered;
    int adds = 0;
    int removes = 0;

private:
    bool running = false;
    std::condition_variable wake;
    std::condition_variable delivery;
    std::thread worker;
};

}  // namespace streamtest
