// The classic Video natives (class 667): the accessor properties a video
// display object gives classic script. Smoothing and deblocking live in
// the flags byte of the video character the node shows (bit 0 smoothing,
// bits 1 to 3 the deblocking mode), shared by every node that shows it.
//
// Attach (1) shows a camera or a network stream: the player's cameras find
// the instance of a classic Camera object, a classic NetStream object
// carries its stream; either lists the display object among its video
// consumers and keeps the display object's source field (cleared when the
// source lets the display go, or goes itself). Content newer than SWF 7
// asks a stream to show on this display alone (a camera feeds any number); the display's flags word
// carries 0x400 while a stream, not a camera, feeds it. Attaching anything
// that is not an object detaches the current source; an object that is
// neither leaves it.
//
// The node's frame bitmap is its video record: clear (2) asks the node to
// show no picture until its source produces the next frame, and the width
// and height (32, 34) are the decoded frame's (0 before the first frame); a
// node without the record answers undefined.
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "media/streams/NetStream.h"
#include "media/streams/VideoConsumers.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/core/CorePlayer.h"
#include "player/core/classic/ClassicClipNatives.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptThread.h"
#include "render/software/SBitmapCore.h"

#include <algorithm>
#include <cmath>

namespace {

enum VideoMethod : uintptr_t {
    kVideoConstruct = 0,
    kAttachSource = 1,
    kClearVideo = 2,
    kGetVideoWidth = 32,
    kGetVideoHeight = 34,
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
// The display's flags word while a stream feeds it.
constexpr uint16_t kFedByStream = 0x400;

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

// Attach: the camera or stream a classic object stands for replaces the
// current source; a value that is not an object lets the current source go.
void attachVideoSource(NativeCallInfo* call, ScriptThread* shown, SObject* node)
{
    auto* player = static_cast<CorePlayer*>(call->player);
    const ScriptAtom value = call->argv[0];
    VideoConsumerThreadList* current = shown->m_videoSource;
    if (!value.isObject()) {
        if (current)
            current->removeConsumer(shown);
        return;
    }
    VideoConsumerThreadList* source = classicNetStreamOf(value);
    const bool stream = source != nullptr;
    if (!source) {
        PlayerCameras* cameras = player->cameras();
        source = cameras ? cameras->videoSourceFor(value) : nullptr;
    }
    if (!source || source == current)
        return;
    if (current)
        current->removeConsumer(shown);
    const uint16_t flags = node->ext().videoDisplayFlags;
    node->setVideoDisplayFlags(stream ? flags | kFedByStream : static_cast<uint16_t>(flags & ~kFedByStream));
    // A camera feeds any number of displays: only a stream is asked to
    // replace its list.
    source->addConsumer(shown, 0, stream && player->currentVersion() > 7);
}

// The decoded frame's side, or undefined without a video record.
void frameSide(NativeCallInfo* call, SObject* node, bool width)
{
    const SBitmapCore* frame = node->ext().ownedBitmap;
    if (!frame)
        return;
    const int32_t side = width ? frame->m_width : frame->m_height;
    static_cast<CorePlayer*>(call->player)->storeNumberAtom(&call->result, static_cast<double>(static_cast<uint32_t>(side)));
}

}  // namespace

NetStream* classicNetStreamOf(ScriptAtom value)
{
    ScriptObject* object = value.isObject() ? value.objectValue() : nullptr;
    if (!object || object->kind() != NetStream::kKindNetStream || !object->info())
        return nullptr;
    return reinterpret_cast<NetStream*>(object->info()->nativeData);
}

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
    switch (call->methodIndex) {
    case kAttachSource:
        if (call->argc > 0)
            attachVideoSource(call, shown, node);
        break;
    case kClearVideo:
        if (node->ext().ownedBitmap) {
            node->setVideoClearRequest(1);
            node->setDirty(SObject::Changed);
        }
        break;
    case kGetVideoWidth:
    case kGetVideoHeight:
        frameSide(call, node, call->methodIndex == kGetVideoWidth);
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
