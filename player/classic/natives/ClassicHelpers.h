// Small operations the classic native handlers share with the display list,
// the classic conversions and the bitmap code: the blend-mode names, the
// classic colour transform and its conversion, the number-text tests and the
// radix parser, a number list as a classic Array, the bit depth of a pixel
// format, and the native-data destructors of classic objects.
#pragma once

#include <cstdint>

class ClassicPlayer;
class ScriptAtom;
class ScriptObject;
struct ColorTransform;

// ---- Blend modes

// Indexed by blend-mode number; entry 15 is null and ends the table.
inline constexpr int kBlendModeNameCount = 16;
extern const char* const blendModeNames[kBlendModeNameCount];

// The name of a stored blend mode (its low 8 bits index the table).
const char* blendModeName(uint32_t mode);
// Undefined and null give 1; a number gives its low 8 bits when they lie in
// 1..15; a string gives the index of the equal name ("opaque" 0). False
// (mode untouched) for anything else.
bool blendModeFromAtom(ClassicPlayer* player, ScriptAtom value, uint8_t* mode);

// ---- Colour transforms

// The native record of a classic ColorTransform object.
struct ClassicColorTransform {
    double redMultiplier;
    double redOffset;
    double greenMultiplier;
    double greenOffset;
    double blueMultiplier;
    double blueOffset;
    double alphaMultiplier;
    double alphaOffset;
};

void classicColorTransformIdentity(ClassicColorTransform* record);
// Multipliers × 256 and offsets, each truncated toward zero (saturating at
// the 32-bit range, NaN 0), keep their low 16 bits; flag 1 when a stored
// multiplier is not 256, flag 2 when a stored offset is not 0.
void colorTransformFromClassic(ColorTransform* out, const ClassicColorTransform& record);

// ---- Number text (zero-terminated 8-bit texts)

// After an optional sign: "0" and then only the digits 0 to 7.
bool isOctalText(const char* text);
// After an optional sign: "0x" or "0X".
bool hasHexPrefix(const char* text);
// Leading spaces, tabs, CRs and LFs, one sign, then the digits below the
// radix accumulated in double precision; NaN without a digit or for a radix
// outside 2..36.
double parseIntegerInRadix(const char* text, int radix);

// ---- Arrays

// out becomes a new classic Array of the floats as numbers, in order; a
// count of 0 or less gives an empty Array.
void numbersToScriptArray(ScriptAtom* out, ClassicPlayer* player, const float* values, int32_t count);

// ---- Pixel formats

// The bits per pixel of format 0..10 (0 for any other index).
int bitsPerPixelOfFormat(int format);

// ---- Native-data destructors

// Frees a block of Krgc::systemAlloc (ColorTransform, Number).
void freeNativeBlock(ScriptObject* object, uintptr_t data);
// Keeps the data: a weak handle that needs no release (Transform).
void keepNativeData(ScriptObject* object, uintptr_t data);
