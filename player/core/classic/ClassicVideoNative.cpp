// The classic Video natives (class 667): the accessor properties a video
// display object gives classic script. Smoothing and deblocking live in
// the flags byte of the video character the node shows (bit 0 smoothing,
// bits 1 to 3 the deblocking mode), shared by every node that shows it.
//
// Attaching a source, clearing the picture and the decoded size need the
// video display record and its consumer lists, which the stream and camera
// cores provide; until they exist no video display holds a source or a
// decoded frame, so attach (1) and clear (2) change nothing and the width
// and height (32, 34) stay undefined, as for a node without a video record.
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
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
