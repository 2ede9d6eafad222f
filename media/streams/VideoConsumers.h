// The video side of a media source's consumers: the objects that keep a
// list of Video display objects (and the timelines behind them) served from
// another thread. A network stream is one (kind 2); a camera is another.
#pragma once

#include <cstdint>

class ScriptThread;

class VideoConsumerThreadList {
public:
    // The kind a network stream answers.
    static constexpr int32_t kKindStream = 2;

    virtual ~VideoConsumerThreadList() = default;
    // Adds the consumer with its value (an already listed one keeps its
    // entry); replace empties the list first.
    virtual void addConsumer(ScriptThread* consumer, int32_t value, bool replace) = 0;
    // A consumer that is not listed changes nothing.
    virtual void removeConsumer(ScriptThread* consumer) = 0;
    virtual int32_t getConsumerKind() = 0;
};
