// Selects the vector-unit rules of matrix concatenation and the span
// kernels. The software rasteriser's one-time global initialisation sets it;
// nothing clears it afterwards.
#pragma once

#include <atomic>

extern std::atomic<bool> gNeonEnabled;
