// The argument record the classic filter natives hand to the filter
// constructors, and the conversions the constructors share with the classic
// filter properties.
#pragma once

#include "player/classic/model/ScriptAtom.h"

#include <cstdint>

class ClassicPlayer;
class DropShadowFilter;
class GradientGlowAndBevelFilter;
class SBitmapCore;

struct ClassicNativeArgs {
    ClassicPlayer* player = nullptr;
    // Argument k is read only when count > k: the first missing argument
    // ends the reading and later fields keep their initial values.
    int32_t count = 0;
    const ScriptAtom* args = nullptr;
    // The classic natives' bitmap of an argument: a classic BitmapData's
    // bitmap core, or that of a display object (by handle or target path)
    // whose character is a bitmap, with its pending drawing flushed; null
    // otherwise. Without it a displacement map argument gives no map.
    SBitmapCore* (*bitmapCoreFromArgument)(ClassicPlayer* player, ScriptAtom value) = nullptr;
};

// n floats from a classic array: element i (as a number, then a float) for
// i below its "length", 0 beyond it. False (nothing written) when atom is no
// object or a null one.
bool scriptArrayToNumbers(ClassicPlayer* player, ScriptAtom atom, float* out, int32_t n);

// The conversions and limits of the classic filter values, shared by the
// constructors above and the classic filter properties. Clamps compare
// below the minimum and above the maximum only, so a NaN passes them.
namespace classicfilter {

inline constexpr double kMaxBlur = 255.0;
inline constexpr int32_t kMaxQuality = 15;
// 255 in 8.8 fixed point.
inline constexpr int32_t kMaxStrength = 65280;

double clampNumber(double v, double lo, double hi);
// The low 24 bits of rgb in place of the word's, its alpha byte kept.
uint32_t withRgb(uint32_t word, int32_t rgb);
// The alpha byte truncated(clamp(0, 1)(alpha) x 255) in place of the word's.
uint32_t withAlpha(uint32_t word, double alpha);
// The number x 256 truncated (saturating, NaN 0), clamped to 0..65280.
int32_t strengthOf(double v);
int32_t qualityOf(int32_t v);
double blurOf(double v);
// "inner" sets inner, "outer" clears both, any other text (case counts)
// makes the full type; knockout stays.
void setTypeText(ClassicPlayer* player, ScriptAtom value, DropShadowFilter* f);
// "inner", "outer" or "full".
const char* typeText(const DropShadowFilter& f);
// The gradient classes' arrays. Colours (a non-null object): the count
// becomes min(16, length) and the entries take the elements' red, green
// and blue. Alphas (an object or null): each counted entry's alpha rounded
// from its element, 255 beyond the array or for null. Ratios (a non-null
// object): the count shrinks to the length and the entries take the
// integers clamped to 0..255. Other values change nothing.
void readGradientColors(ClassicPlayer* player, ScriptAtom v, GradientGlowAndBevelFilter* f);
void readGradientAlphas(ClassicPlayer* player, ScriptAtom v, GradientGlowAndBevelFilter* f);
void readGradientRatios(ClassicPlayer* player, ScriptAtom v, GradientGlowAndBevelFilter* f);

}  // namespace classicfilter
