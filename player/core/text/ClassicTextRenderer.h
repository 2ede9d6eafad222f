// The classic TextRenderer natives (classic native tables 2150 and 2151,
// one function for both): the anti-alias override and the maximum level of
// the distance-field renderer, the display mode, and a movie's CSM tables
// set from classic arrays of rows.
#pragma once

#include <cstdint>

#include "player/classic/model/ScriptAtom.h"

class CorePlayer;
class ScriptPlayer;
struct NativeCallInfo;

namespace classictextrenderer {

inline constexpr int32_t kNativeTable = 2150;
inline constexpr int32_t kSecondNativeTable = 2151;

// Dispatches on the call's method index (its native data): 0 the table
// setter of the root movie, 1 the table setter, 2 and 3 the anti-alias
// override, 4 and 5 the maximum level, 10 and 11 the display mode; 6 to 9
// do nothing. Missing or wrongly typed arguments do nothing.
void classicTextRendererNative(NativeCallInfo* call);

}  // namespace classictextrenderer

// The classic table writer: the movie's table of the font name (UTF-8) and
// style is made or emptied; with an object, each element of it that is an
// object gives a row in order: the default row of the colour type, with
// the element's members "fontSize", "insideCutoff" and "outsideCutoff"
// where present. The movie's root node is marked dirty after each row.
void pelliorSetClassicAntiAliasingTable(CorePlayer* player, ScriptPlayer* movie, const char* fontName, int32_t style,
                                        bool light, const ScriptAtom& array);
