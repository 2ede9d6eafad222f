// The button the script-made button test's document class builds
// (ScriptButtonApplication.asd), in stage pixels: the movie's compiled
// bodies draw it and the test checks the pixels of each state.
#pragma once

#include <cstdint>

namespace script_button_scene {

// The square every state draws, and each state's colour.
constexpr double kSquareX = 20;
constexpr double kSquareY = 20;
constexpr double kSquareSide = 40;
constexpr uint32_t kUpColour = 0xD02020;
constexpr uint32_t kOverColour = 0x20B030;
constexpr uint32_t kDownColour = 0x2040D0;

}  // namespace script_button_scene
