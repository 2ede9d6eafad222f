/*
 * Reads and changes the colour transform of the clip that a colour object names. The object holds
 * no transform itself: each call resolves its "target" again and loads the node's current values
 * into integer channels. The two apply methods alter those channels and write all eight back
 * through one function, which also marks the node changed. The two read methods only convert them
 * for script, so what script reads is the stored, rounded value.
 */
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/classic/natives/NativeArguments.h"
#include "player/core/CorePlayer.h"
#include "player/core/classic/ClassicColorNatives.h"
#include "player/core/classic/ClassicGeometry.h"
#include "player/display/node/SObject.h"
#include "player/foundation/geometry/ColorTransform.h"
#include "player/security/SecurityContext.h"
#include "player/swf/ScriptThread.h"
#include "vm/gc/SystemAlloc.h"

#include <cmath>

namespace {

enum ColorMethod : uintptr_t {
    kApplyRgb = 0,
    kApplyTransform = 1,
    kReadRgb = 2,
    kReadTransform = 3,
};

// The stored multiplier that leaves a channel unchanged, matching 100 percent in script.
constexpr int32_t kColorMultiplierOne = 256;
// The transform object's property names: channel letter, then "a" for the
// multiplier in percent or "b" for the offset.
constexpr const char* kMultiplierNames[] = {"ra", "ga", "ba", "aa"};
constexpr const char* kOffsetNames[] = {"rb", "gb", "bb", "ab"};

// Red, green, blue and alpha of a node's transform, as the handler works
// on them.
struct ColorChannels {
    // Held in 32 bits while being worked on and cut to 16 bits when stored. Index 0 to 3 is red,
    // green, blue, alpha, the same order as the two name tables.
    int32_t multiplier[4];
    int32_t offset[4];
};

ColorChannels channelsOf(const ColorTransform& t)
{
    return ColorChannels{{t.rMul, t.gMul, t.bMul, t.aMul}, {t.rAdd, t.gAdd, t.bAdd, t.aAdd}};
}

// Replaces the node's whole transform, so the caller passes the channels it did not change as
// well. Each value keeps its low 16 bits: an offset of 40000 is stored as -25536. In flags, bit 1
// stands for multipliers in use and bit 2 for offsets.
void storeColorChannels(SObject* node, const ColorChannels& c, int32_t flags)
{
    ColorTransform t{};
    t.flags = flags;
    t.rMul = static_cast<int16_t>(c.multiplier[0]);
    t.gMul = static_cast<int16_t>(c.multiplier[1]);
    t.bMul = static_cast<int16_t>(c.multiplier[2]);
    t.aMul = static_cast<int16_t>(c.multiplier[3]);
    t.rAdd = static_cast<int16_t>(c.offset[0]);
    t.gAdd = static_cast<int16_t>(c.offset[1]);
    t.bAdd = static_cast<int16_t>(c.offset[2]);
    t.aAdd = static_cast<int16_t>(c.offset[3]);
    node->setColorTransform(t);
    node->setDirty(SObject::Changed);
    node->flags |= SObject::TimelineDetached;
}

// The target's timeline when the prologue passes.
ScriptThread* colorTargetOf(NativeCallInfo* call, CorePlayer* player)
{
    ScriptObject* self = call->thisAtom.isObject() ? player->atomToObject(call->thisAtom) : nullptr;
    if (!self)
        return nullptr;
    ScriptAtom target;
    // An object whose target is missing or undefined names no clip, and the call ends without an
    // answer.
    if (!player->getMemberByCString(self, "target", &target) || target.isUndefined())
        return nullptr;
    // The target is turned into text and resolved as a path from the calling thread, so the same
    // path can name another clip later.
    const Krgc::SystemText text(player->atomToNewCString(target));
    ScriptThread* timeline = player->resolveTargetPath(call->thread, text.get(), nullptr);
    // The root node is tested here, which lets colorNative use it without a test of its own.
    if (!timeline || !timeline->rootNode())
        return nullptr;
    // A clip of a privileged context answers only its own script (or the
    // player's).
    ScriptObject* clip = player->timelineScriptObject(timeline);
    SecurityContext* own = clip ? clip->securityContext() : nullptr;
    if (own && own->domainFlag()) {
        SecurityContext* running = player->currentSecurityContext();
        if (running && running != own)
            return nullptr;
    }
    return timeline;
}

}  // namespace

void colorNative(NativeCallInfo* call)
{
    auto* player = static_cast<CorePlayer*>(call->player);
    ScriptThread* timeline = colorTargetOf(call, player);
    if (!timeline)
        return;
    SObject* node = timeline->rootNode();
    ColorChannels c = channelsOf(node->ext().colorTransform);
    switch (call->methodIndex) {
    case kApplyRgb: {
        if (call->argc < 1)
            return;
        const auto rgb = static_cast<uint32_t>(classicnatives::integerOf(player, call->argv[0]));
        // Zero multipliers drop the clip's own colours, and the offsets then supply the new one:
        // 0xFF8000 gives 255, 128 and 0. Alpha keeps both its values.
        for (int k = 0; k < 3; ++k) {
            c.multiplier[k] = 0;
            c.offset[k] = static_cast<int32_t>((rgb >> (16 - 8 * k)) & 0xFF);
        }
        // Alpha's offset counts too, since it is kept from the earlier transform. Black with no
        // alpha offset gives 1, as its offsets are all zero.
        const bool offsets = c.offset[0] || c.offset[1] || c.offset[2] || c.offset[3];
        storeColorChannels(node, c, offsets ? 3 : 1);
        break;
    }
    case kApplyTransform: {
        ScriptObject* object = call->argc >= 1 ? player->atomToObject(call->argv[0]) : nullptr;
        if (!object)
            return;
        // A property the object lacks leaves that channel as it was, so script can pass just the
        // ones it wants to change. Percentages are scaled to 256 and cut toward zero: 50 gives
        // 128, and 33 gives 84.48, hence 84.
        for (int k = 0; k < 4; ++k) {
            ScriptAtom value;
            if (player->getMemberByCString(object, kMultiplierNames[k], &value))
                c.multiplier[k] = ClassicPlayer::doubleToInt32(
                    std::trunc(classicnatives::numberOf(player, value) * kColorMultiplierOne / 100.0));
            if (player->getMemberByCString(object, kOffsetNames[k], &value))
                c.offset[k] = classicnatives::integerOf(player, value);
        }
        int32_t flags = 0;
        for (int k = 0; k < 4; ++k) {
            // Tested after the cut to 16 bits because that is what gets stored: a multiplier of
            // 65792 becomes 256 and needs no flag.
            if (static_cast<int16_t>(c.multiplier[k]) != kColorMultiplierOne)
                flags |= 1;
            if (static_cast<int16_t>(c.offset[k]) != 0)
                flags |= 2;
        }
        storeColorChannels(node, c, flags);
        break;
    }
    // Built from the offsets alone, whatever the multipliers are: 255, 128 and 0 give 16744448.
    case kReadRgb:
        call->result.setDouble(static_cast<double>(c.offset[0] << 16 | c.offset[1] << 8 | c.offset[2]), player);
        break;
    case kReadTransform: {
        call->result.setNewObject(player);
        ScriptObject* object = call->result.isObject() ? call->result.objectValue() : nullptr;
        if (!object)
            return;
        for (int k = 0; k < 4; ++k) {
            // Percentages may come back changed by the rounding on the way in: 33 is stored as 84
            // and reads as 32.8125.
            setNumberProperty(player, object, kMultiplierNames[k], c.multiplier[k] * 100.0 / kColorMultiplierOne);
            setNumberProperty(player, object, kOffsetNames[k], c.offset[k]);
        }
        player->setObjectClassByCString(object, "Object", false);
        break;
    }
    default:
        break;
    }
}
