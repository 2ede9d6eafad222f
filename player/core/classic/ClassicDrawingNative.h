// The classic movie clip drawing API (class 901): fills, gradients, bitmap
// fills, line styles and the pen, handed one command per call to the clip
// node's ShapeDrawer, and the clip's nine-slice grid. Classic pixel values
// become twips, legacy gradient matrices become the gradient MATRIX, and
// every double reaches an integer through the saturating conversions.
#pragma once

#include "player/classic/model/NativeCallInfo.h"

void drawingNative(NativeCallInfo* call);
