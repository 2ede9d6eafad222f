// What the stage asks of the view that shows the player's main display
// list: full screen, the content and window rectangles, the window resize,
// the screen's size and the orientation settings of a mobile shell. The
// platform player installs one with CorePlayer::setStageViewClient; without
// one the stage reads no view (sizes 0, no full screen, no orientation).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace coreplayer {

class StageViewClient {
public:
    virtual ~StageViewClient() = default;

    // ---- Full screen
    virtual bool isFullScreen() const = 0;
    // Whether the full screen takes keyboard input.
    virtual bool isInteractiveFullScreen() const = 0;
    virtual void setFullScreen(bool fullScreen, bool interactive) = 0;

    // ---- Sizes in pixels
    virtual void contentSize(int32_t* width, int32_t* height) const = 0;
    // The player gives the view the root movie's frame size once the
    // movie's header is read; the view takes it as its content size. A view
    // whose size the platform fixes keeps its own.
    virtual void setContentSize(int32_t width, int32_t height)
    {
        (void)width;
        (void)height;
    }
    // The window's size; false when the view cannot tell (the stage then
    // uses the content size).
    virtual bool windowSize(int32_t* width, int32_t* height) const = 0;
    // The screen's size in pixels (the view's bounds in full screen, else
    // the main screen's, times the screen scale).
    virtual void screenPixelSize(int32_t* width, int32_t* height) const = 0;
    // 0 as measured, 1 portrait, 2 landscape, anything else unknown.
    virtual int32_t orientationClass() const = 0;
    // Asks the platform to resize the window; widthSet tells which of the
    // two the script changed.
    virtual void resizeWindow(int32_t width, int32_t height, bool widthSet) = 0;

    // ---- Orientation (mobile shells)
    virtual std::string orientation() const = 0;
    virtual void setOrientation(const std::string& orientation) = 0;
    virtual void setAspectRatio(const std::string& aspectRatio) = 0;
    virtual std::string deviceOrientation() const = 0;
    virtual bool autoOrients() const = 0;
    virtual void setAutoOrients(bool value) = 0;
    virtual std::vector<std::string> supportedOrientations() const = 0;

    // ---- Input method: what the IME client operations of interactive
    // objects ask of the view. The platform's input method runs compositions
    // itself, so a script client takes no composition updates unless a view
    // says otherwise.
    virtual bool handlesComposition() const { return true; }
    // Told when a composition needs a script IME client and no listener of
    // "imeStartComposition" supplied one.
    virtual void noImeClientAvailable() {}
    // The composition-in-progress mark: set while a script client takes a
    // composition update (focus changes then leave the composition alone).
    virtual bool compositionActive() const { return m_compositionActive; }
    virtual void setCompositionActive(bool active) { m_compositionActive = active; }

private:
    bool m_compositionActive = false;
};

// One clause of an input-method composition: the text range [start, end) and
// whether the clause is selected and already converted.
struct ImeCompositionClause {
    int32_t start = 0;
    int32_t end = 0;
    bool selected = false;
    bool converted = false;
};

}  // namespace coreplayer
