// A stage view client of a given content size, in full screen or not, for
// the stage tests: nothing else of the platform view is answered, and the
// content sizes the player gives are recorded.
#pragma once

#include "player/core/render/StageViewClient.h"

#include <string>
#include <utility>
#include <vector>

namespace coreplayer_test {

class SizedStageView : public coreplayer::StageViewClient {
public:
    bool isFullScreen() const override { return fullScreen; }
    bool isInteractiveFullScreen() const override { return false; }
    void setFullScreen(bool on, bool) override { fullScreen = on; }
    void contentSize(int32_t* w, int32_t* h) const override
    {
        *w = width;
        *h = height;
    }
    // The sizes the player gave, in order; the view keeps its own size.
    void setContentSize(int32_t w, int32_t h) override { contentSizesGiven.emplace_back(w, h); }
    bool windowSize(int32_t*, int32_t*) const override { return false; }
    void screenPixelSize(int32_t* w, int32_t* h) const override { contentSize(w, h); }
    int32_t orientationClass() const override { return 0; }
    void resizeWindow(int32_t, int32_t, bool) override {}
    std::string orientation() const override { return {}; }
    void setOrientation(const std::string&) override {}
    void setAspectRatio(const std::string&) override {}
    std::string deviceOrientation() const override { return {}; }
    bool autoOrients() const override { return false; }
    void setAutoOrients(bool) override {}
    std::vector<std::string> supportedOrientations() const override { return {}; }

    bool fullScreen = false;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<std::pair<int32_t, int32_t>> contentSizesGiven;
};

}  // namespace coreplayer_test
