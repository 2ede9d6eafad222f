// Class 3: the classic conversions of one value (to text, number, boolean
// and object) and the receiver's number as text in a radix.
#pragma once

#include "player/classic/model/NativeCallInfo.h"

class ClassicPlayer;

// Indexes 0 text, 1 number, 2 boolean, 3 object (exactly one argument),
// 4 the receiver in the radix of the optional first argument.
void conversionNative(NativeCallInfo* call);

// The number of a value: integers and boxed doubles as they are, any other
// kind through the classic number conversion.
double classicNumberOf(ClassicPlayer* player, ScriptAtom value);
// The text of a number in a radix: the classic decimal text for radix 10,
// otherwise the value truncated toward zero to 32 bits (NaN 0, saturating)
// in lower-case digits. A new text (Krgc::systemAlloc) the caller frees.
char* numberToNewTextInRadix(double value, int radix);
