/*
 * Maps a codec id to a newly made decoder and decides whether a stream keeps the one it has.
 * Streams come in through selectDecompressor and embedded characters through
 * createEmbeddedVideoDecompressor, and both build through createVideoDecompressor. That function
 * adds no count itself: selectDecompressor adds the stream's, while the embedded path hands the
 * new object straight to the node.
 */
#include "media/streams/video/VideoDecompressorFactory.h"

#include "media/streams/video/SorensonVideoDecompressor.h"
#include "media/streams/video/VP6VideoDecompressor.h"
#include "media/streams/video/ZLibVideoDecompressor.h"
#include "player/display/node/SObject.h"
#include "player/swf/SCharacter.h"

VideoDecompressor* createVideoDecompressor(int32_t codecId, SObject* node, VideoPlayerServices* player, void* owner)
{
    switch (codecId) {
    case ZLibVideoDecompressor::kScreenVideo:
    case ZLibVideoDecompressor::kScreenVideo2:
        return new ZLibVideoDecompressor(player, owner);
    case SorensonVideoDecompressor::kSorenson:
        return new SorensonVideoDecompressor(node, player, owner);
    case VP6VideoDecompressor::kVp6:
    case VP6VideoDecompressor::kVp6Alpha:
        // The stream that owns it hands it its queue for the decode-ahead
        // (setQueueOwner); embedded video decodes without one.
        return new VP6VideoDecompressor(node, player, owner);
    default:
        return nullptr;
    }
}

void createEmbeddedVideoDecompressor(SObject* node, VideoPlayerServices* player)
{
    const SCharacter* character = node ? node->character : nullptr;
    if (!character || character->m_type != SCharacter::kVideo)
        return;
    const int32_t codec = character->u.video.codec;
    // Id 6 is turned away here, although createVideoDecompressor makes a decoder for it when a
    // stream asks.
    if (codec < 2 || codec > 5)
        return;
    if (VideoDecompressor* decompressor = createVideoDecompressor(codec, node, player, nullptr))
        node->setVideoDecompressor(decompressor);
}

VideoDecompressor* selectDecompressor(VideoDecompressor* current, int32_t codecId, SObject* node,
                                      VideoPlayerServices* player, void* owner)
{
    if (current) {
        // Only a match or a negative id ends this walk, so each codecId override must answer a
        // negative number after its last variant.
        for (int32_t index = 0;; ++index) {
            const int32_t listed = current->codecId(index);
            if (listed < 0)
                break;
            if (listed == codecId)
                return current;
        }
        // release() may drop the last count, so the gate and the owner are settled first.
        current->gate.setActive(false);
        current->owner = nullptr;
        current->release();
    }
    VideoDecompressor* made = createVideoDecompressor(codecId, node, player, owner);
    // For an unknown codec this is null and the former decoder is already released, so the caller
    // must store the result even then.
    if (made)
        made->addRef();
    return made;
}
