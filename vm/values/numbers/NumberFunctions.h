// The power function with the special values of ActionScript's Math.pow,
// Math.max and Math.min, and ToInteger of a double.
#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace tolvane {

class AvmCore;

double mathPow(double base, double power);

// Math.max and Math.min over x, y (a missing one is -Infinity for max,
// +Infinity for min) and then each rest Atom converted with ToNumber in
// order. The result is NaN as soon as a value is NaN, and the rest Atoms
// after it are not converted (their valueOf never runs). Of two equal zeros
// max keeps +0 and min keeps -0, in either order.
double mathMax(AvmCore* core, double x, double y, const Atom* rest, uint32_t restCount);
double mathMin(AvmCore* core, double x, double y, const Atom* rest, uint32_t restCount);

// Exact 32-bit integers other than -2147483648 come back as they are; NaN gives
// +0; infinities and zeros keep their sign; anything else is truncated toward
// zero.
double doubleToInteger(double value);

}  // namespace tolvane
