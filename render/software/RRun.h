// A span run: a part of one pixel row, in edge units, with the colour stack
// each sub-row recorded over it. The sweep records runs at factors 2 and 4;
// the row's resolve turns them into pixels, partial pixels by coverage.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/software/RBlockAllocator.h"
#include "render/software/RRaster.h"

class RColor;

// A pixel row has at most four sub-rows (factor 4), each recording at most
// one sample per run.
constexpr int32_t kRunSamples = 4;
// A sample's stack holds at most the deeper of the two colour stack limits.
constexpr int32_t kRunStackDepth = kColorStackLimitSwf8;
static_assert(kColorStackLimitSwf7 <= kRunStackDepth);

struct RRun {
    RRun* next;
    // [start, end) in edge units.
    int32_t start;
    int32_t end;
    // How many sub-rows recorded a non-empty stack (0..4).
    int32_t sampleCount;
    // Some recorded colour is not solid.
    uint8_t nonSolid;
    // Some sample's stack differs from the first one's, in a colour or depth.
    uint8_t samplesDiffer;
    // Some recorded stack holds a colour that is not opaque.
    uint8_t transparent;
    // Some transparent recorded colour reads the pixels below it (an LCD
    // glyph run or a colour with a blend stack).
    uint8_t destination;
    uint8_t depths[kRunSamples];
    // Topmost first.
    RColor* stacks[kRunSamples][kRunStackDepth];
};

// What a split copies of a run that holds only opaque stacks: the header and
// the one colour of each sample.
constexpr size_t kRunHeaderBytes = offsetof(RRun, stacks);

class RRunAllocator : public RBlockAllocator<RRun, 64 * 1024> {};
