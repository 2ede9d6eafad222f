// The video display record of a video node as the frame sources see it.
// Streams and cameras list their displays by the node's timeline (the
// consumer), and the timeline's source field is the frame provider: the
// source whose list holds the record, which the source clears when it lets
// the record go. The record's flags word lives in the node's extension.
// Nodes of other characters, and video nodes without a timeline, have no
// record.
#pragma once

#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptThread.h"

#include <cstdint>

class VideoConsumerThreadList;

namespace tolvane {

class VideoDisplay {
public:
    // Set while a stream, and not a camera, feeds the node.
    static constexpr uint16_t kFedByStream = 0x400;

    // The record of the node; an empty record (false) for a node that has
    // none.
    static VideoDisplay of(SObject* node)
    {
        if (!node || !node->character || node->character->m_type != SCharacter::kVideo)
            return VideoDisplay(nullptr, nullptr);
        return VideoDisplay(node, node->thread.value());
    }

    explicit operator bool() const { return m_consumer != nullptr; }
    // What a source's consumer list names the record by.
    ScriptThread* consumer() const { return m_consumer; }
    VideoConsumerThreadList* frameProvider() const { return m_consumer ? m_consumer->m_videoSource : nullptr; }
    void setFrameProvider(VideoConsumerThreadList* provider)
    {
        if (m_consumer)
            m_consumer->m_videoSource = provider;
    }
    uint16_t flags() const { return m_node ? m_node->ext().videoDisplayFlags : 0; }
    void setFlags(uint16_t flags)
    {
        if (m_node)
            m_node->setVideoDisplayFlags(flags);
    }

private:
    VideoDisplay(SObject* node, ScriptThread* consumer) : m_node(consumer ? node : nullptr), m_consumer(consumer) {}

    SObject* m_node;
    ScriptThread* m_consumer;
};

}  // namespace tolvane
