/*
 * Serves the classic Number calls through one entry point, numberNative, which picks the operation
 * by method index. The value of a Number object sits in a heap block of one double, which
 * construct allocates or overwrites and numberBlock finds again by the object's kind.
 * freeNativeBlock releases that block, so it must come from Krgc::systemAlloc.
 */
#include "player/classic/natives/ClassicNumberNatives.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/natives/ClassicConversionNatives.h"
#include "player/classic/natives/ClassicHelpers.h"
#include "vm/gc/SystemAlloc.h"

namespace {

enum NumberIndex : uintptr_t {
    kValueOf = 0,
    kToString = 1,
    kConstructor = 2,
};

constexpr uint8_t kNumberKind = 4;
constexpr int kDecimal = 10;

// The kind is checked before the native data is read as a double, because an object of another
// kind may keep something else there.
double* numberBlock(ScriptObject* object) {
    if (!object || object->kind() != kNumberKind) {
        return nullptr;
    }
    return reinterpret_cast<double*>(object->info()->nativeData);
}

void construct(NativeCallInfo* call, double value) {
    ClassicPlayer* player = call->player;
    ScriptObject* object = player->atomToObject(call->thisAtom);
    if (!object) {
        return;
    }
    // A receiver already holding a Number keeps its block; one holding other
    // native data is left alone (its destructor belongs to that data).
    if (double* held = numberBlock(object)) {
        *held = value;
        return;
    }
    if (object->info()->nativeData) {
        return;
    }
    auto* block = static_cast<double*>(Krgc::systemAlloc(sizeof(double), Krgc::kSystemAllocZero));
    *block = value;
    // Data, kind and destructor belong together: without the kind, numberBlock would not find the
    // block again.
    object->setNativeData(reinterpret_cast<uintptr_t>(block));
    object->setKind(kNumberKind);
    object->setNativeDataDestructor(freeNativeBlock);
}

}  // namespace

void numberNative(NativeCallInfo* call) {
    ClassicPlayer* player = call->player;
    switch (call->methodIndex) {
    case kConstructor: {
        const double value = call->argc >= 1 ? classicNumberOf(player, call->argv[0]) : 0.0;
        if (call->isConstructor) {
            construct(call, value);
        } else {
            call->result.setDouble(value, player);
        }
        return;
    }
    case kValueOf:
    case kToString:
        break;
    default:
        return;
    }
    const double* held = numberBlock(player->atomToObject(call->thisAtom));
    // valueOf and toString on a receiver without a Number block leave the result as the caller set
    // it.
    if (!held) {
        return;
    }
    if (call->methodIndex == kValueOf) {
        call->result.setDouble(*held, player);
        return;
    }
    int radix = kDecimal;
    if (call->argc >= 1) {
        radix = ClassicPlayer::doubleToInt32(classicNumberOf(player, call->argv[0]));
        // A radix outside 2..36 falls back to decimal instead of failing, so 255 with radix 37 is
        // written "255".
        if (radix < 2 || radix > 36) {
            radix = kDecimal;
        }
    }
    char* text = numberToNewTextInRadix(*held, radix);
    call->result.setCString(player, text, player->currentVersion());
    // The text buffer is owned here and is freed once the result has been set from it.
    Krgc::systemFree(text);
}
