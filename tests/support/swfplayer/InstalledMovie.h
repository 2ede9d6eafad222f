// A movie holding a whole file, as the header stage leaves it: the data
// adopted, the header read (version, frame count, every frame loaded) and
// the reader at the first tag. The tests that play built movies install them
// this way.
#pragma once

#include "player/swf/ScriptPlayer.h"

#include <cstdint>
#include <span>

namespace swftest {

// The frames-loaded count of a movie whose whole file is present.
constexpr int32_t kWholeFileFrames = 16000;

// file: the whole SWF file; firstTag: the offset of its first tag.
void installMovieData(ScriptPlayer* movie, std::span<const uint8_t> file, size_t firstTag, uint16_t frameCount);

}  // namespace swftest
