// The shell's view client: what the player's view asks of the stage view.
// Full screen and the orientation go to the stage view (and up its
// responder chain), the drawing area is the stage view's content size in
// pixels, and the display contexts and canvases it makes draw on the CPU
// into bitmaps the stage view shows.
#pragma once

#include "player/core/render/StageViewClient.h"
#include "player/display/context/DisplayContext.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CTPlayer;
class CTStageView;
class TextEditController;

namespace coreplayer {
class View;
}

class CTViewClient final : public coreplayer::StageViewClient, public DisplayContextView {
public:
    // The names of the stage orientations and their codes.
    static std::string interfaceOrientationName(int32_t code);
    static int32_t orientationCode(const std::string& name);
    static int32_t aspectRatioCode(const std::string& aspectRatio);
    static std::string deviceOrientationName(int32_t code);

    CTViewClient(CTPlayer* player, coreplayer::View* view, CTStageView* stageView);
    ~CTViewClient() override;

    CTStageView* stageView() const { return m_stageView; }

    // ---- Full screen
    bool isFullScreen() const override;
    // Stores the interactive byte whatever the change of state.
    void setFullScreen(bool fullScreen, bool interactive) override;

    // ---- Sizes
    // The content size in pixels (see getDisplayRect).
    void contentSize(int32_t* width, int32_t* height) const override;
    // The root movie's frame size becomes the stage view's content size.
    void setContentSize(int32_t width, int32_t height) override;
    // The device's window is the screen: the stage uses the content size.
    bool windowSize(int32_t* width, int32_t* height) const override;
    void screenPixelSize(int32_t* width, int32_t* height) const override;
    // The player's (empty without a player).
    SRECT fullScreenSourceRect() const override;
    int32_t orientationClass() const override { return 0; }
    // A device window does not resize.
    void resizeWindow(int32_t, int32_t, bool) override {}

    // ---- Orientation
    std::string orientation() const override;
    void setOrientation(const std::string& orientation) override;
    void setAspectRatio(const std::string& aspectRatio) override;
    std::string deviceOrientation() const override;
    bool autoOrients() const override;
    void setAutoOrients(bool value) override;
    // Built once and kept: every call answers the same list.
    std::vector<std::string> supportedOrientations() const override;
    const std::vector<std::string>* heldSupportedOrientations() const
    {
        return m_heldOrientations ? &*m_heldOrientations : nullptr;
    }

    // ---- Pointer, input method and soft keyboard
    // A window's keyboard and pointer (the front end's); headless none.
    bool isCursorSupported() const override;
    bool isKeyToggled(int32_t keyCode) const override;
    uint32_t physicalKeyboardTypes() const override;
    bool isIMEEnabled() const override { return false; }
    int32_t setIMEEnabled(bool) override { return 0; }
    const char* getIMEConversionMode() const override { return "UNKNOWN"; }
    int32_t setIMEConversionMode(const char*, int32_t) override { return 0; }
    bool imeFocusChanged(bool) override { return false; }
    bool supportsSoftKeyboard(bool) const override { return true; }
    // The native text input over the stage (shell/ios/text) hears of the
    // text focus, the edited field's bounds and its selection.
    void focusEditText(bool gained) override;
    void editTextBoundsChanged(const SRECT& bounds) override;
    void editTextSelectionChanged(bool changed) override;
    bool isSoftKeyboardActive() const override;
    TextEditController* textEditController() const { return m_textEdit.get(); }
    bool showSoftKeyboard(bool) override { return true; }
    bool hideSoftKeyboard() override { return true; }
    // Every record's character becomes the black circle.
    void maskPasswordCharacters(uint16_t* records, int32_t count) override;

    // ---- Drawing
    bool canRender() const override { return true; }
    bool renderReady() const override { return true; }
    // Draws the dirty regions into the display context (made when missing).
    void didUpdateScreen() override;
    // True for the first screen update only: the stage view is not laid out
    // before it.
    bool deferRender() override;
    bool renderDeferred() const { return m_renderDeferred; }
    void drawDisplayList(const SRECT&) override {}
    // {0, width, 0, height}: the stage view's content size times the screen
    // scale, or the full-screen source rectangle's size in full screen.
    void getContentSize(SRECT* rect) const override;
    // The same as the content size.
    void getDisplayRect(SRECT* rect) const override { getContentSize(rect); }
    void invalidateDisplay(const SRECT& rect) override;
    int32_t rootMovieLoaded(ScriptPlayer*, ScriptPlayer*) override { return 0; }
    // Candidate 1: a GL context when the stage shows a GL drawable; 0: a
    // CPU context of the drawn size (none under the GPU engine); null when
    // the resources cannot be had.
    DisplayContext* createDisplayContext(int32_t candidate, int32_t renderMode, int32_t width, int32_t height,
                                         int32_t targetWidth, int32_t targetHeight) override;
    Canvas* createCanvas(int32_t width, int32_t height, int32_t format, uint32_t flags) override;
    // Whether the player draws through the GPU (engine 2 or 3).
    bool usesGpuEngine() const;

private:
    // The GL display context over the stage layer's GL drawable; null
    // without one or when it cannot be restored.
    DisplayContext* createGpuDisplayContext(int32_t width, int32_t height);

    CTPlayer* m_player;
    CTStageView* m_stageView;
    bool m_renderDeferred = false;
    mutable std::optional<std::vector<std::string>> m_heldOrientations;
    std::unique_ptr<TextEditController> m_textEdit;
};
