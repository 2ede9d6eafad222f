// The stage frame tests' helpers: the application's stage size, a file's
// bytes, what the software rasteriser draws for the stage (the display list
// drawn into a memory canvas of the stage's size through the render driver,
// as 0xRRGGBB words in row order; the list's own context is put back, and
// everything marked to be redrawn into it, afterwards), and the fixture that
// runs the product's application (its block and movie, a landscape bundle
// without a status bar or launch image) under a front end in this process.
#pragma once

#include "tests/shell/ios/runtime/RuntimeBundleTest.h"

#include "application/ApplicationBlock.h"
#include "application/RootMovie.h"
#include "host/frontend/FrontendOptions.h"
#include "player/display/list/DisplayList.h"
#include "shell/ios/CTCommandLine.h"
#include "shell/ios/CTShellRuntime.h"
#include "vm/compiled/ApplicationDescriptors.h"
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

class ProductStageTest : public RuntimeBundleTest {
protected:
    void SetUp() override
    {
        RuntimeBundleTest::SetUp();
        tolvane::aot::app::installApplicationBlock();
        CTPlayer::setEmbeddedRootMovie(tolvane::aot::app::rootMovieSection());
        writeInfo({{"UIStatusBarHidden", "<true/>"},
                   {"UIInterfaceOrientation", "<string>UIInterfaceOrientationLandscapeRight</string>"}});
    }
    void TearDown() override
    {
        RuntimeBundleTest::TearDown();
        tolvane::ApplicationDescriptors::install(nullptr, 0);
    }

    // The application under the front end of the options, on this bundle and
    // the virtual clock; the front end's answer.
    int runProduct(host::FrontendOptions options)
    {
        options.bundle = bundlePath();
        options.virtualClock = true;
        return ctRunApplication(
            options, {"cosvela"}, [] { return static_cast<CTShellRuntime*>(runtime::OXURuntime::instance()); },
            [this](int status) { exits.push_back(status); });
    }

    static CTPlayer* runningPlayer()
    {
        CTAppController* delegate = CTAppController::current();
        return delegate && delegate->runtime() ? delegate->runtime()->player() : nullptr;
    }
};

}  // namespace shellruntime
