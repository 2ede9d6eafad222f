// What the stage asks of the view that shows the player's main display
// list: full screen, the content and window rectangles, the window resize,
// the screen's size and the orientation settings of a mobile shell. The
// platform player installs one with CorePlayer::setStageViewClient; without
// one the stage reads no view (sizes 0, no full screen, no orientation).
//
// The client's own state: whether it is alive (true from construction to
// destruction; the default input-method answer), the view it serves, a
// spare flag, the interactive byte of full screen (stored by the platform's
// setFullScreen), and one counted heap object the platform may keep here
// (released with the client).
#pragma once

#include "player/foundation/geometry/SRECT.h"
#include "vm/gc/RCObject.h"

#include <cstdint>
#include <string>
#include <vector>

class Canvas;
class DisplayContext;
class ScriptPlayer;

namespace coreplayer {

class View;

class StageViewClient {
public:
    explicit StageViewClient(View* view = nullptr) : m_view(view) {}
    virtual ~StageViewClient();
    StageViewClient(const StageViewClient&) = delete;
    StageViewClient& operator=(const StageViewClient&) = delete;

    // ---- The client's state
    bool alive() const { return m_alive; }
    View* view() const { return m_view; }
    bool flag() const { return m_flag; }
    void setFlag(bool value) { m_flag = value; }
    bool fullScreenInteractive() const { return m_fullScreenInteractive; }
    void setFullScreenInteractive(bool value) { m_fullScreenInteractive = value; }
    // The counted object kept by the client (null: none); storing one
    // releases the one kept before.
    Krgc::RCObject* heldObject() const { return static_cast<Krgc::RCObject*>(Krgc::countedTarget(m_heldObject)); }
    void setHeldObject(Krgc::RCObject* object)
    {
        Krgc::storeCountedNoBarrier(&m_heldObject, reinterpret_cast<uintptr_t>(object));
    }

    // ---- Full screen
    virtual bool isFullScreen() const = 0;
    // Whether the full screen takes keyboard input: the interactive byte
    // unless the platform says otherwise.
    virtual bool isInteractiveFullScreen() const { return m_fullScreenInteractive; }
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

    // ---- Pointer, cursor, input method and text editing
    // The pointer went down on something that tracks it / was released.
    virtual void captureMouse() {}
    virtual void releaseMouse() {}
    // Whether the platform shows a mouse cursor.
    virtual bool isCursorSupported() const { return false; }
    // The keyboard: whether a toggle key (20 caps lock, 144 num lock) is on,
    // and the hardware keyboards present (bit 0 alphanumeric, bit 1 keypad).
    // Without a window: no toggle key, no hardware keyboard.
    virtual bool isKeyToggled(int32_t keyCode) const
    {
        (void)keyCode;
        return false;
    }
    virtual uint32_t physicalKeyboardTypes() const { return 0; }
    // The pointer shown over the view, or hidden.
    virtual void setPointerShown(bool shown) { (void)shown; }
    virtual bool isIMEEnabled() const { return m_alive; }
    virtual int32_t setIMEEnabled(bool enabled)
    {
        (void)enabled;
        return 0;
    }
    virtual const char* getIMEConversionMode() const { return "UNKNOWN"; }
    virtual int32_t setIMEConversionMode(const char* mode, int32_t value)
    {
        (void)mode;
        (void)value;
        return 0;
    }
    // The focus moved during a composition: true when the platform keeps
    // the composition itself.
    virtual bool imeFocusChanged(bool gained)
    {
        (void)gained;
        return false;
    }
    // Tells setLegacyTextInput whether the player's current content is of
    // version 5 or lower (the version is read through the client's view).
    virtual void updateLegacyTextInput();
    // Told when a classic text field gains focus whether its content is of
    // version 5 or lower.
    virtual int32_t setLegacyTextInput(bool legacy)
    {
        (void)legacy;
        return 0;
    }
    // Whether the platform's input method composes for the text client.
    virtual bool isIMEComposing(const void* textClient) const
    {
        (void)textClient;
        return true;
    }
    virtual bool isIMECompositionPending() const { return false; }
    virtual int32_t setCompositionString(const char* text)
    {
        (void)text;
        return 0;
    }
    virtual int32_t doConversion(int32_t mode, void* record)
    {
        (void)mode;
        (void)record;
        return 0;
    }
    virtual void focusEditText(bool gained) { (void)gained; }
    virtual void editTextBoundsChanged(const SRECT& bounds) { (void)bounds; }
    virtual void editTextSelectionChanged(bool changed) { (void)changed; }
    virtual bool supportsSoftKeyboard(bool forField) const
    {
        (void)forField;
        return false;
    }
    virtual bool isSoftKeyboardActive() const { return true; }
    virtual bool showSoftKeyboard(bool show)
    {
        (void)show;
        return false;
    }
    virtual bool hideSoftKeyboard() { return false; }
    // Gives the display character of password characters: each record is
    // three 16-bit units, the first the character.
    virtual void maskPasswordCharacters(uint16_t* records, int32_t count)
    {
        (void)records;
        (void)count;
    }
    // Full screen with keyboard input.
    virtual bool isFullScreenInteractive() const { return isFullScreen() && isInteractiveFullScreen(); }

    // ---- Drawing
    // The view may render into its display context now.
    virtual bool canRender() const { return true; }
    // The answer of a successful display-context preparation.
    virtual bool renderReady() const { return true; }
    // The end of every screen update.
    virtual void didUpdateScreen() {}
    // True: the platform draws this update itself later and the player
    // skips its own drawing.
    virtual bool deferRender() { return false; }
    // Draws the stage without a display context.
    virtual void drawDisplayList(const SRECT& paintArea) { (void)paintArea; }
    // The stage size when scaled outside full screen (nothing by default).
    virtual void getScaledContentSize(SRECT* rect) const { (void)rect; }
    // The content rectangle in pixels, {0, width, 0, height}: the content
    // size unless the platform says otherwise.
    virtual void getContentSize(SRECT* rect) const
    {
        int32_t width = 0;
        int32_t height = 0;
        contentSize(&width, &height);
        *rect = SRECT{0, width, 0, height};
    }
    // The rectangle the display context must cover, in pixels: the
    // content size unless the platform says otherwise.
    virtual void getDisplayRect(SRECT* rect) const
    {
        int32_t width = 0;
        int32_t height = 0;
        contentSize(&width, &height);
        *rect = SRECT{0, width, 0, height};
    }
    // A rectangle (pixels) needs redrawing: the platform's redraw request.
    virtual void invalidateDisplay(const SRECT& rect) { (void)rect; }
    // The root movie's first frame is available.
    virtual int32_t rootMovieLoaded(ScriptPlayer* movie, ScriptPlayer* root)
    {
        (void)movie;
        (void)root;
        return 0;
    }
    // The display-context factory: candidate 1 a hardware context, 0 the
    // software one; the render mode, the drawn size and the target size.
    // Null when the platform has none of that kind.
    virtual DisplayContext* createDisplayContext(int32_t candidate, int32_t renderMode, int32_t width,
                                                 int32_t height, int32_t targetWidth, int32_t targetHeight)
    {
        (void)candidate;
        (void)renderMode;
        (void)width;
        (void)height;
        (void)targetWidth;
        (void)targetHeight;
        return nullptr;
    }
    // An off-screen canvas (the caller owns it), asked when the view has no
    // display context; null when the platform makes none.
    virtual Canvas* createCanvas(int32_t width, int32_t height, int32_t format, uint32_t flags)
    {
        (void)width;
        (void)height;
        (void)format;
        (void)flags;
        return nullptr;
    }
    // A target video frames are drawn into; null without one.
    virtual Canvas* createVideoTarget(int32_t width, int32_t height)
    {
        (void)width;
        (void)height;
        return nullptr;
    }

private:
    bool m_alive = true;
    View* m_view;
    bool m_flag = false;
    bool m_fullScreenInteractive = false;
    uintptr_t m_heldObject = 0;
    bool m_compositionActive = false;
};

// The view-client name the player's view code uses.
using ViewClient = StageViewClient;

// The neutral client: the player's view uses it while no platform client is
// installed. It answers every question with no, zero or an empty value,
// never renders and does nothing.
class ViewClientEmpty final : public StageViewClient {
public:
    using StageViewClient::StageViewClient;
    bool isFullScreen() const override { return false; }
    bool isInteractiveFullScreen() const override { return false; }
    void setFullScreen(bool, bool) override {}
    void contentSize(int32_t* width, int32_t* height) const override
    {
        *width = 0;
        *height = 0;
    }
    bool windowSize(int32_t* width, int32_t* height) const override
    {
        *width = 0;
        *height = 0;
        return false;
    }
    void screenPixelSize(int32_t* width, int32_t* height) const override
    {
        *width = 0;
        *height = 0;
    }
    int32_t orientationClass() const override { return 0; }
    void resizeWindow(int32_t, int32_t, bool) override {}
    std::string orientation() const override { return std::string(); }
    void setOrientation(const std::string&) override {}
    void setAspectRatio(const std::string&) override {}
    std::string deviceOrientation() const override { return std::string(); }
    bool autoOrients() const override { return false; }
    void setAutoOrients(bool) override {}
    std::vector<std::string> supportedOrientations() const override { return {}; }
    bool isFullScreenInteractive() const override { return false; }
    // The neutral client has no content version to tell.
    void updateLegacyTextInput() override {}
    bool canRender() const override { return false; }
    bool renderReady() const override { return false; }
    void getContentSize(SRECT*) const override {}
    void getDisplayRect(SRECT* rect) const override { *rect = SRECT{0, 0, 0, 0}; }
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
