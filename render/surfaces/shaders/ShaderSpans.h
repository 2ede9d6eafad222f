// How the callers drive the interpreter: lanes placed at pixel centres, a
// rectangle run as spans of 4-lane batches with one short call for the
// columns left over, and a band of a shader job run on one interpreter of
// the set.
#pragma once

#include <atomic>
#include <cstdint>

#include "render/surfaces/shaders/SSMIR.h"

namespace shaders {

// Lane i at (x0 + 0.5 + i dx, y0 + 0.5 + i dy) with its row start equal to
// it; per-pixel step (dx, dy), per-row step (rowDx, rowDy).
void placeLanes(ChannelRecord& channel, float x0, float y0, float dx = 1.0f, float dy = 0.0f, float rowDx = 0.0f,
                float rowDy = 1.0f);

// Runs width pixels by rows rows: one call over floor(width / 4) * 4 pixels
// with 4 lanes, then, for the width mod 4 columns left, one call with that
// many lanes whose channels start at the first pixel left (every channel's
// lanes moved on by that many per-pixel steps, the output pointer by that
// many pixels). The channel records are what the caller set for the first
// pixel of the first row; descriptor 0 is left as the caller gave it.
void runRect(SSMIR& interpreter, int width, int rows);

// The bytes of one pixel of an image with this format byte.
int32_t pixelBytesOf(uint8_t format);

// A band of a shader job's output: rows [firstRow, firstRow + rowCount) of
// an image whose row 0 starts at image (stride bytes a row, bottom-up when
// negative, image then at the last row), columns [firstColumn, firstColumn
// + columnCount). rowsDone, when set, counts finished rows; a set cancel
// byte stops the band before its next row.
struct ShaderBand {
    uint8_t* image = nullptr;
    int32_t stride = 0;
    uint8_t format = 0;
    int32_t firstRow = 0;
    int32_t rowCount = 0;
    int32_t firstColumn = 0;
    int32_t columnCount = 0;
    std::atomic<uint32_t>* rowsDone = nullptr;
    const std::atomic<uint8_t>* cancelled = nullptr;
};

// Runs the band on interpreter k of the set (copyToWorker: 0 the first,
// 1..15 the worker copies, which take the first one's channels and
// descriptors): channel 0 is the band's output, every channel's lanes start
// at the band's first pixel in output coordinates. False when the set has
// no interpreter k or none holds a program.
bool runShaderBand(SSMIR& first, int k, const ShaderBand& band);

}  // namespace shaders
