// The classic Video natives (class 667): the accessor properties a video
// display object gives classic script. Smoothing and deblocking live in
// the flags byte of the video character the node shows (bit 0 smoothing,
// bits 1 to 3 the deblocking mode), shared by every node that shows it.
//
// Attach (1) shows a stream or a camera: a classic NetStream object gives
// the stream of its native data, any other object the camera instance the
// player's cameras find for it; the source lists the display object among
// its consumers and keeps the display object's source field. Attaching
// anything that is not an object detaches the current source. Clear (2)
// and the decoded size need the node's video record, which no video display
// has yet: clear changes nothing and the width and height (32, 34) stay
// undefined, as for a node without a video record.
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

#include <algorithm>
#include <cmath>

namespace {

enum VideoMethod : uintptr_t {
    kVideoConstruct = 0,
    kAttachSource = 1,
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

// The stream a classic NetStream object carries, or the camera another
// object stands for.
VideoConsumerThreadList* videoSourceOf(CorePlayer* player, ScriptAtom value)
{
    ScriptObject* object = value.objectValue();
    if (object && object->kind() == NetStream::kKindNetStream) {
        const ScriptObjectInfo* info = object->info();
        return info ? reinterpret_cast<NetStream*>(info->nativeData) : nullptr;
    }
    PlayerCameras* cameras = player->cameras();
    return cameras ? cameras->videoSourceFor(value) : nullptr;
}

// Attach: the stream or camera a classic object stands for replaces the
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
    VideoConsumerThreadList* source = videoSourceOf(player, value);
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
    switch (call->methodIndex) {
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
