#include "api/media/VideoObject.h"

#include "api/media/CameraObject.h"
#include "api/media/VideoDisplay.h"
#include "api/net/NetStreamObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "media/capture/camera/CameraInstance.h"
#include "media/streams/NetStream.h"
#include "media/streams/VideoConsumers.h"
#include "player/core/CorePlayer.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/display/node/VideoFrameClear.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "render/software/BitmapKinds.h"
#include "render/software/SBitmapCore.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tolvane {

namespace {

constexpr int32_t kTwipsPerPixel = 20;
constexpr uint8_t kSmoothingBit = 0x01;
constexpr uint8_t kDeblockingMask = 0x0E;
constexpr int kDeblockingShift = 1;
constexpr int32_t kHighestDeblocking = 7;

// Detaches the display from the source that feeds it (the source clears
// the record's frame provider).
void detachDisplay(VideoDisplay display)
{
    if (VideoConsumerThreadList* provider = display.frameProvider())
        provider->removeConsumer(display.consumer());
    // A source that had not listed the record could not clear the field.
    display.setFrameProvider(nullptr);
}

// Moves the display from its current source to provider; a display already
// fed by provider is left as it is.
void feedDisplay(VideoDisplay display, VideoConsumerThreadList* provider, bool stream)
{
    if (!provider || display.frameProvider() == provider)
        return;
    if (display.frameProvider())
        detachDisplay(display);
    const uint16_t flags = display.flags();
    display.setFlags(stream ? flags | VideoDisplay::kFedByStream
                            : static_cast<uint16_t>(flags & ~VideoDisplay::kFedByStream));
    display.setFrameProvider(provider);
    // A stream feeds the one Video attached last: it drops every other
    // display first. A camera feeds any number of displays, so it is not
    // asked to replace its list (its list would drop the others).
    provider->addConsumer(display.consumer(), 0, stream);
}

// Both attaches: nothing without a display record; no source detaches the
// record; else the source's provider feeds it (none found: nothing changes).
template <class FindProvider>
void attachDisplay(SObject* node, bool hasSource, bool stream, FindProvider findProvider)
{
    const VideoDisplay display = VideoDisplay::of(node);
    if (!display)
        return;
    if (!hasSource) {
        detachDisplay(display);
        return;
    }
    feedDisplay(display, findProvider(), stream);
}

}  // namespace

VideoObject::VideoObject(VTable* vtable, ScriptObject* delegate) : DisplayObject(vtable, delegate)
{
    m_source = nullptr;
}

VideoObject::~VideoObject()
{
    m_width = 0;
    m_height = 0;
    m_source = nullptr;
}

void VideoObject::ctor(int32_t width, int32_t height)
{
    CorePlayer* player = corePlayer();
    const bool allowed = player ? player->isValidBitmapSize(width, height) : width >= 0 && height >= 0;
    if (!allowed)
        throwPlayerError(playerToplevel()->rangeErrorClass(), kSizeRefused);
    SObject* placed = node();
    if (width != 0 && height != 0) {
        m_width = width;
        m_height = height;
    } else if (placed && placed->character) {
        // A zero side: the arguments are not used at all.
        m_width = placed->character->m_bounds.xmax / kTwipsPerPixel;
        m_height = placed->character->m_bounds.ymax / kTwipsPerPixel;
    } else {
        if (m_width == 0)
            m_width = kDefaultWidth;
        if (m_height == 0)
            m_height = kDefaultHeight;
    }
    // A Video a timeline placed keeps its node and its character.
    if (placed)
        return;
    // setNode links the node back to this object; without a node every
    // other native does nothing.
    if (SObject* made = createVideoNode())
        setNode(made);
}

SObject* VideoObject::createVideoNode()
{
    CorePlayer* player = corePlayer();
    PlayerToplevel* toplevel = playerToplevel();
    if (!player || !toplevel)
        return nullptr;
    ScriptPlayer* movie = toplevel->getActiveScriptPlayer();
    if (!movie)
        return nullptr;
    const int version = player->currentVersion();
    SCharacter* character = nullptr;
    if (version < kOwnRecordVersion) {
        // Older content: every script-made Video of the movie shares the
        // first one's record. A record of another type under that id (the
        // movie defined one) gives no node: its type data is no video.
        character = CharacterDictionary::find(movie, kScriptVideoId);
        if (character && character->m_type != SCharacter::kVideo)
            return nullptr;
    }
    if (!character) {
        character = movie->createCharacter(kScriptVideoId);
        if (!character)
            return nullptr;
        character->m_type = SCharacter::kVideo;
        character->m_data = nullptr;
        character->m_dataLength = 0;
        character->m_bounds = SRECT{0, m_width * kTwipsPerPixel, 0, m_height * kTwipsPerPixel};
        character->m_edgeBounds = character->m_bounds;
        SCharacter::VideoData& video = character->u.video;
        video.frameData = nullptr;
        video.frameLengths = nullptr;
        video.frameCount = 0;
        video.lastFrame = SCharacter::VideoData::kNoFrame;
        video.codec = 0;
        video.videoFlags = 0;
        // The next Video finds the id free again and makes its own record.
        if (version >= kOwnRecordVersion)
            character->m_id = kRenumberedVideoId;
    }
    return player->createDisplayNode(this, character, nullptr, toplevel);
}

uint8_t* VideoObject::videoFlags()
{
    SObject* shown = node();
    SCharacter* character = shown ? shown->character : nullptr;
    if (!character || character->m_type != SCharacter::kVideo)
        return nullptr;
    return &character->u.video.videoFlags;
}

bool VideoObject::get_smoothing()
{
    const uint8_t* flags = videoFlags();
    return flags && (*flags & kSmoothingBit) != 0;
}

void VideoObject::set_smoothing(bool value)
{
    uint8_t* flags = videoFlags();
    if (flags && !value)
        *flags = static_cast<uint8_t>(*flags & ~kSmoothingBit);
}

int32_t VideoObject::get_deblocking()
{
    const uint8_t* flags = videoFlags();
    return flags ? (*flags & kDeblockingMask) >> kDeblockingShift : 0;
}

void VideoObject::set_deblocking(int32_t value)
{
    uint8_t* flags = videoFlags();
    if (!flags)
        return;
    const int32_t mode = std::clamp(value, 0, kHighestDeblocking);
    *flags = static_cast<uint8_t>((*flags & ~kDeblockingMask) | (mode << kDeblockingShift));
}

int32_t VideoObject::get_videoWidth()
{
    SObject* shown = node();
    const SBitmapCore* frame = shown ? shown->ext().ownedBitmap : nullptr;
    return frame ? frame->m_width : 0;
}

int32_t VideoObject::get_videoHeight()
{
    SObject* shown = node();
    const SBitmapCore* frame = shown ? shown->ext().ownedBitmap : nullptr;
    return frame ? frame->m_height : 0;
}

void VideoObject::clear()
{
    clearVideoFrame(node());
}

void VideoObject::attachNetStream(NetStreamObject* stream)
{
    m_source = stream;
    // A stream without its core changes nothing: an earlier source keeps
    // feeding the node.
    attachDisplay(node(), stream != nullptr, true, [stream] { return stream->coreStream(); });
}

void VideoObject::attachCamera(CameraObject* camera)
{
    m_source = camera;
    attachDisplay(node(), camera != nullptr, false, [camera] { return camera->cameraInstance(); });
}

}  // namespace tolvane
