// The stage frame tests' helpers: the application's stage size, a file's
// bytes, and what the software rasteriser draws for the stage (the display
// list drawn into a memory canvas of the stage's size through the render
// driver, as 0xRRGGBB words in row order; the list's own context is put
// back, and everything marked to be redrawn into it, afterwards).
#pragma once

#include "player/display/list/DisplayList.h"
#include "render/gpu/interface/Canvas.h"
#include "tests/support/display/MemoryDisplayContext.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace shellruntime {

inline constexpr int32_t kStageWidth = 480;
inline constexpr int32_t kStageHeight = 320;

inline std::string readFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<uint32_t> rasterisedStage(DisplayList* list, int32_t width, int32_t height)
{
    TestContextView view;
    MemoryDisplayContext reference(&view, width, height);
    DisplayContext* own = list->displayContext;
    list->refreshTree();
    list->setDisplayContext(&reference);
    list->invalidateAll();
    list->updateScreen();
    Canvas* canvas = reference.renderTarget();
    std::vector<uint32_t> words(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = canvas->pixels() + static_cast<size_t>(y) * canvas->rowBytes();
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = row + static_cast<size_t>(x) * 4;
            words[static_cast<size_t>(y) * width + x] = uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
        }
    }
    list->refreshTree();
    list->setDisplayContext(own);
    list->invalidateAll();
    return words;
}

}  // namespace shellruntime
