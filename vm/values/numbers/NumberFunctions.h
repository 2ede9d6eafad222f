// The power function with the special values of ActionScript's Math.pow, and
// ToInteger of a double.
#pragma once

namespace tolvane {

double mathPow(double base, double power);

// Exact 32-bit integers other than -2147483648 come back as they are; NaN gives
// +0; infinities and zeros keep their sign; anything else is truncated toward
// zero.
double doubleToInteger(double value);

}  // namespace tolvane
