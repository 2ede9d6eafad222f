// Feature bits of fill program keys, and the fill families' kinds.
#pragma once

#include <cstdint>

namespace fill_program {

constexpr uint32_t kSolidKind = 0x10000;
constexpr uint32_t kBitmapKind = 0x20000;
constexpr uint32_t kGradientKind = 0x30000;

constexpr uint32_t kStroke = 0x1;
constexpr uint32_t kColorTransform = 0x2;
constexpr uint32_t kScale9 = 0x4;
constexpr uint32_t kProjective = 0x8;
constexpr uint32_t kRepeat = 0x10;
constexpr uint32_t kSwapRedBlue = 0x20;
constexpr uint32_t kScale9Mapping = 0x40;
constexpr uint32_t kVideo = 0x80;
constexpr uint32_t kVideoAlpha = 0x100;
constexpr uint32_t kVertexUVT = 0x400;
constexpr uint32_t kGLLines = 0x800;
constexpr uint32_t kAlphaOnlyTransform = 0x8000;
// The blend mode byte, and the gradient kind byte.
constexpr uint32_t kBlendShift = 16;
constexpr uint32_t kGradientShift = 24;

}  // namespace fill_program
