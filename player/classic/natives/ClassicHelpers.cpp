/*
 * Turns script values and texts into the compact forms native code stores, and back: blend modes
 * to and from one byte, colour transforms to 16-bit fixed point, digits to doubles, floats to a
 * script Array. The functions share no mutable state. blendModeNames is read both ways, by index
 * and by comparison, so its order is the numbering itself. The two destructors have one signature,
 * so that either can be set on an object as its native-data destructor.
 */
#include "player/classic/natives/ClassicHelpers.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/foundation/geometry/ColorTransform.h"
#include "player/foundation/numeric/ClassicNumberParsing.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "player/foundation/text/ZinthString.h"
#include "vm/gc/SystemAlloc.h"

#include <cstring>
#include <limits>

const char* const blendModeNames[kBlendModeNameCount] = {
    "opaque", "normal", "layer",      "multiply", "screen", "lighten", "darken",    "difference",
    "add",    "subtract", "invert",   "alpha",    "erase",  "overlay", "hardlight", nullptr,
};

// The modulo keeps any stored byte inside the table: 16 wraps to entry 0. Mode 15 reaches the
// closing null, so the result can be null.
const char* blendModeName(uint32_t mode) {
    return blendModeNames[(mode & 0xFF) % kBlendModeNameCount];
}

bool blendModeFromAtom(ClassicPlayer* player, ScriptAtom value, uint8_t* mode) {
    switch (value.typeCode()) {
    case ScriptAtom::kTypeUndefined:
    case ScriptAtom::kTypeNull:
        *mode = 1;
        return true;
    case ScriptAtom::kTypeInteger:
    case ScriptAtom::kTypeNumber: {
        // Only the low 8 bits are tested, so 258 is accepted as 2, while 0 and 256 are refused.
        // "opaque" can therefore be chosen by name but not by number.
        const uint32_t low = saturatingTruncateToUint32(value.numberValue()) & 0xFF;
        if (low < 1 || low > 15) {
            return false;
        }
        *mode = static_cast<uint8_t>(low);
        return true;
    }
    case ScriptAtom::kTypeString:
    case ScriptAtom::kTypeName: {
        ZinthString text;
        player->atomToZinthString(value, &text);
        const char* name = text.buffer() ? text.buffer() : "";
        for (int i = 0; blendModeNames[i]; ++i) {
            if (std::strcmp(blendModeNames[i], name) == 0) {
                *mode = static_cast<uint8_t>(i);
                return true;
            }
        }
        return false;
    }
    default:
        return false;
    }
}

void classicColorTransformIdentity(ClassicColorTransform* record) {
    *record = ClassicColorTransform{1.0, 0.0, 1.0, 0.0, 1.0, 0.0, 1.0, 0.0};
}

namespace {

// The low 16 bits of a value truncated toward zero; the saturating
// conversion keeps a huge or NaN value defined (a plain cast is not).
int16_t low16(double value) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(saturatingTruncateToInt32(value))));
}

}  // namespace

// The multipliers become fixed point with 8 fraction bits: 1.0 is stored as 256 and -0.5 as -128.
// Values past 16 bits wrap instead of saturating, so 128.0 gives 32768 and is stored as -32768.
void colorTransformFromClassic(ColorTransform* out, const ClassicColorTransform& record) {
    out->rMul = low16(record.redMultiplier * 256);
    out->gMul = low16(record.greenMultiplier * 256);
    out->bMul = low16(record.blueMultiplier * 256);
    out->aMul = low16(record.alphaMultiplier * 256);
    out->rAdd = low16(record.redOffset);
    out->gAdd = low16(record.greenOffset);
    out->bAdd = low16(record.blueOffset);
    out->aAdd = low16(record.alphaOffset);
    out->flags = 0;
    // The flags are taken from the stored values, after wrapping: a multiplier of 257.0 gives
    // 65792, whose low 16 bits are 256, and so counts as a unit multiplier.
    for (const int16_t multiplier : {out->rMul, out->gMul, out->bMul, out->aMul}) {
        if (multiplier != kColorTransformUnitMultiplier) {
            out->flags = kColorTransformHasMultipliers;
        }
    }
    for (const int16_t offset : {out->rAdd, out->gAdd, out->bAdd, out->aAdd}) {
        if (offset != 0) {
            out->flags |= kColorTransformHasAddends;
            break;
        }
    }
}

namespace {

const char* afterSign(const char* text) {
    return text + ((*text == '-' || *text == '+') ? 1 : 0);
}

}  // namespace

// A lone "0" passes, with or without a sign; "08" and an empty text fail.
bool isOctalText(const char* text) {
    const char* p = afterSign(text);
    if (*p != '0') {
        return false;
    }
    for (++p; *p; ++p) {
        if (*p < '0' || *p > '7') {
            return false;
        }
    }
    return true;
}

bool hasHexPrefix(const char* text) {
    const char* p = afterSign(text);
    // p[1] is read only once p[0] has matched, so an empty text is not read past its terminator.
    return p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
}

double parseIntegerInRadix(const char* text, int radix) {
    if (radix < 2 || radix > 36) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const char* p = skipNumberSpaces(text);
    const bool negative = parseNumberSign(&p);
    double value = 0;
    bool digits = false;
    // Parsing stops at the first character that is no digit of the radix and ignores the rest:
    // "-fz" in radix 16 gives -15.
    for (int digit = digitValue36(static_cast<unsigned char>(*p)); digit >= 0 && digit < radix;
         digit = digitValue36(static_cast<unsigned char>(*++p))) {
        value = value * radix + digit;
        digits = true;
    }
    if (!digits) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return negative ? -value : value;
}

void numbersToScriptArray(ScriptAtom* out, ClassicPlayer* player, const float* values, int32_t count) {
    out->setUndefined();
    out->setNewArray(player);
    ScriptObject* array = out->toScriptObject();
    if (!array) {
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        ScriptAtom number;
        number.setDouble(static_cast<double>(values[i]), player);
        array->appendElement(number, 0);
    }
}

int bitsPerPixelOfFormat(int format) {
    static constexpr int8_t kBits[] = {1, 2, 4, 8, 16, 16, 24, 32, 32, 32, 32};
    // sizeof equals the number of entries only because each is one byte wide; a wider element type
    // would need a division.
    return format >= 0 && format < static_cast<int>(sizeof kBits) ? kBits[format] : 0;
}

void freeNativeBlock(ScriptObject*, uintptr_t data) {
    Krgc::systemFree(reinterpret_cast<void*>(data));
}

void keepNativeData(ScriptObject*, uintptr_t) {}
