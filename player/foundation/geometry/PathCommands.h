// Validity tests on drawing-path command lists.
//
// Commands are the ActionScript path command numbers; each consumes a
// number of coordinate pairs (two floats each) from the coordinate array.
#pragma once

#include <cstdint>

enum PathCommand : int32_t {
    kPathCommandNoOp = 0,
    kPathCommandMoveTo = 1,
    kPathCommandLineTo = 2,
    kPathCommandCurveTo = 3,     // control point, then anchor
    kPathCommandWideMoveTo = 4,  // an extra, ignored point first
    kPathCommandWideLineTo = 5,  // likewise
};

constexpr int32_t kLastPathCommand = kPathCommandWideLineTo;

// Coordinate pairs that each command consumes.
constexpr int32_t kPathCommandPairs[kLastPathCommand + 1] = {0, 1, 1, 2, 2, 2};

// True when the commands from first to end hold at least two and each of the
// first two draws (line to, curve to or wide line to).
bool pathStartsWithDrawCommands(const int32_t* first, const int32_t* end);

// True when command is a known command whose coordinate pairs, read from
// coords on, end at or before coordsEnd.
bool pathCommandFits(const float* coords, const float* coordsEnd, int32_t command);
