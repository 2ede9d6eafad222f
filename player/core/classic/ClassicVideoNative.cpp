// The classic Video natives (class 667): the accessor properties a video
// display object gives classic script. Smoothing and deblocking live in
// the flags byte of the video character the node shows (bit 0 smoothing,
// bits 1 to 3 the deblocking mode), shared by every node that shows it.
//
// Attach (1) shows a camera or a network stream: the player's cameras find
// the instance of a classic Camera object, a classic NetStream object
// carries its stream; either lists the display object among its video
// consumers and keeps the display object's source field (cleared when the
// source lets the display go, or goes itself). Attaching anything that is
// not an object detaches the current source; an object that is neither
// leaves it. Clear (2) asks the node to show no picture until its source
// produces the next frame; the width and height (32, 34) are those of the
// frame the node decoded last, read from the node's frame bitmap (undefined
// before the first).
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "media/streams/NetStream.h"
#include "media/streams/VideoConsumers.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/core/CorePlayer.h"
#include "player/core/classic/ClassicClipNatives.h"
#include "player/display/node/SObject.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptThread.h"
#include "render/software/SBitmapCore.h"

#include <algorithm>
#include <cmath>

namespace {

enum VideoMethod : uintptr_t {
    kVideoConstruct = 0,
    kAttachSource = 1,
    kClearPicture = 2,
    kGetDecodedWidth = 32,
    kGetDecodedHeight = 34,
    kGetSmoothing = 36,
    kSetSmoothing = 37,
    kGetDeblocking = 38,
    kSetDeblocking = 39,
};

// The accessors the constructor installs, from method 32 on (getter 32 +
// 2k, setter 33 + 2k).
constexpr const char* kVideoProperties = "width\0height\0smoothing\0deblocking\0";
constexpr uint32_t kFirstVideoAccessor = 32;
constexpr uint8_t kSmoothingBit = 0x01;
constexpr uint8_t kDeblockingMask = 0x0E;
constexpr int kDeblockingShift = 1;
constexpr double kHighestDeblocking = 7;

// A deblocking value: integers as they are, other values as numbers
// truncated toward zero, clamped to 0..7 (NaN, which no clamp stops, gives
// 0 rather than an undefined conversion).
uint8_t deblockingOf(ClassicPlayer* player, ScriptAtom value)
{
    double number = value.typeCode() == ScriptAtom::kTypeInteger ? value.intValue() : player->atomToNumber(value, true);
    if (std::isnan(number))
        number = 0;
    return static_cast<uint8_t>(std::clamp(std::trunc(number), 0.0, kHighestDeblocking));
}

// The network stream a classic NetStream object carries, or null.
VideoConsumerThreadList* streamOf(ScriptAtom value)
{
    ScriptObject* object = value.objectValue();
    if (!object || object->kind() != NetStream::kKindNetStream || !object->info())
        return nullptr;
    return reinterpret_cast<NetStream*>(object->info()->nativeData);
}

// Attach: the camera or stream a classic object stands for replaces the
// current source; a value that is not an object lets the current source go.
void attachVideoSource(NativeCallInfo* call, ScriptThread* shown)
{
    auto* player = static_cast<CorePlayer*>(call->player);
    const ScriptAtom value = call->argv[0];
    VideoConsumerThreadList* current = shown->m_videoSource;
    if (!value.isObject()) {
        if (current)
            current->removeConsumer(shown);
        return;
    }
    PlayerCameras* cameras = player->cameras();
    VideoConsumerThreadList* source = cameras ? cameras->videoSourceFor(value) : nullptr;
    if (!source)
        source = streamOf(value);
    if (!source || source == current)
        return;
    if (current)
        current->removeConsumer(shown);
    source->addConsumer(shown, player->currentVersion() > 7 ? 1 : 0, false);
}

}  // namespace

void videoNative(NativeCallInfo* call)
{
    ClassicPlayer* player = call->player;
    ScriptThread* shown = call->thisAtom.toDisplayObject();
    ScriptObject* self = call->thisAtom.toScriptObject();
    if (call->methodIndex == kVideoConstruct) {
        if (!call->isConstructor || !self)
            return;
        self->setKind(kClassicVideoKind);
        self->addPrototypePropertyByCString(kVideoProperties, videoNative, kFirstVideoAccessor);
        return;
    }
    if (!shown || !self || self->kind() != kClassicVideoKind)
        return;
    SObject* node = shown->rootNode();
    SCharacter* character = node ? node->character : nullptr;
    if (!character || character->m_type != SCharacter::kVideo)
        return;
    uint8_t& flags = character->u.video.videoFlags;
    if (call->methodIndex == kAttachSource) {
        if (call->argc > 0)
            attachVideoSource(call, shown);
        return;
    }
    const SBitmapCore* frame = node->ext().ownedBitmap;
    switch (call->methodIndex) {
    case kClearPicture:
        if (frame) {
            node->setVideoClearRequest(1);
            node->setDirty(SObject::Changed);
        }
        break;
    case kGetDecodedWidth:
    case kGetDecodedHeight:
        if (frame && frame->m_width > 0)
            call->result = ScriptAtom::integer(call->methodIndex == kGetDecodedWidth ? frame->m_width : frame->m_height);
        break;
    case kGetSmoothing:
        call->result = ScriptAtom::boolean((flags & kSmoothingBit) != 0);
        break;
    case kSetSmoothing:
        if (call->argc > 0)
            flags = static_cast<uint8_t>(player->atomToBoolean(call->argv[0]) ? flags | kSmoothingBit
                                                                              : flags & ~kSmoothingBit);
        break;
    case kGetDeblocking:
        call->result = ScriptAtom::integer((flags & kDeblockingMask) >> kDeblockingShift);
        break;
    case kSetDeblocking:
        if (call->argc > 0)
            flags = static_cast<uint8_t>((flags & ~kDeblockingMask) |
                                         (deblockingOf(player, call->argv[0]) << kDeblockingShift));
        break;
    default:
        break;
    }
}
