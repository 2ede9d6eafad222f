/*
 * Converts one value per call, chosen by the call's method index: indexes up to kToObject convert
 * the single argument, kToTextInRadix the receiver. Both ways get their number through
 * classicNumberOf, and an unknown index or a wrong argument count leaves the result untouched.
 */
#include "player/classic/natives/ClassicConversionNatives.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/natives/NativeArguments.h"
#include "player/foundation/numeric/ClassicNumberPrinting.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "player/foundation/text/ZinthString.h"
#include "vm/gc/SystemAlloc.h"

namespace {

enum ConversionIndex : uintptr_t {
    kToText = 0,
    kToNumber = 1,
    kToBoolean = 2,
    kToObject = 3,
    kToTextInRadix = 4,
};

constexpr int kDecimal = 10;

}  // namespace

double classicNumberOf(ClassicPlayer* player, ScriptAtom value) {
    return value.isNumberType() ? value.numberValue() : player->atomToNumber(value, false);
}

char* numberToNewTextInRadix(double value, int radix) {
    // Radix 10 is split off because the integer path drops the fraction: 255.5 in radix 16 becomes
    // "ff".
    if (radix == kDecimal) {
        return doubleToNewCString(value);
    }
    return intToNewCString(saturatingTruncateToInt32(value), radix);
}

void conversionNative(NativeCallInfo* call) {
    ClassicPlayer* player = call->player;
    const uintptr_t index = call->methodIndex;
    if (index <= kToObject) {
        if (call->argc != 1) {
            return;
        }
        const ScriptAtom value = call->argv[0];
        switch (index) {
        case kToText: {
            ZinthString text;
            player->atomToZinthString(value, &text);
            call->result.setZinthString(player, text, player->currentVersion());
            return;
        }
        case kToNumber:
            call->result.setDouble(classicNumberOf(player, value), player);
            return;
        case kToBoolean:
            call->result.setBool(player->atomToBoolean(value));
            return;
        // Only kToObject is left here, since the index was tested above; an object is returned as
        // itself.
        default:
            if (value.isObject()) {
                call->result = value;
            } else {
                player->toObjectAtom(value, &call->result);
            }
            return;
        }
    }
    if (index != kToTextInRadix) {
        return;
    }
    int radix = call->argc >= 1 ? classicnatives::integerOf(player, call->argv[0]) : kDecimal;
    // An unusable radix such as 1 or 37 falls back to decimal instead of failing the call.
    if (radix < 2 || radix > 36) {
        radix = kDecimal;
    }
    char* text = numberToNewTextInRadix(classicNumberOf(player, call->thisAtom), radix);
    call->result.setCString(player, text, player->currentVersion());
    // The text is this function's to free, and only after the result has been set from it.
    Krgc::systemFree(text);
}
