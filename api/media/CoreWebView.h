// The player's view of a platform web view laid over the stage, and the
// client through which that web view raises events on its script object.
// The platform makes its web views through the player's factory hook; a
// platform without a browser makes none (the script object's natives then
// refuse every call).
#pragma once

#include "player/foundation/geometry/SRECT.h"

#include <cstdint>

class CorePlayer;

namespace coreplayer {
class View;
}

namespace tolvane {
class PlayerAvmCore;
class ScriptObject;
class String;
}  // namespace tolvane

// Direction kinds of the web view's focus.
inline constexpr int32_t kWebViewFocusNone = 1;
inline constexpr int32_t kWebViewFocusTop = 2;
inline constexpr int32_t kWebViewFocusBottom = 3;

class CoreWebViewClient {
public:
    virtual ~CoreWebViewClient() = default;
    // True when a listener prevented the change.
    virtual bool locationChanging(const char* location) = 0;
    virtual void locationChanged() = 0;
    // id 0 stands for 3228.
    virtual void loadError(const char* text, int32_t id) = 0;
    virtual void loadComplete() = 0;
    virtual void focusIn(int32_t direction) = 0;
    virtual void focusOut(int32_t direction) = 0;
    virtual tolvane::ScriptObject* scriptObject() = 0;
    // The player view that shows the stage the web view is on (null: none).
    virtual coreplayer::View* playerView() = 0;
};

class CoreWebView {
public:
    CoreWebView(tolvane::PlayerAvmCore* core, CoreWebViewClient* client) : m_core(core), m_client(client) {}
    virtual ~CoreWebView() = default;
    CoreWebView(const CoreWebView&) = delete;
    CoreWebView& operator=(const CoreWebView&) = delete;

    // Starts the web view's teardown; the base deletes it at once.
    virtual void dispose() { delete this; }
    virtual void stop() = 0;
    virtual void reload() = 0;
    virtual tolvane::String* location() = 0;
    virtual tolvane::String* title() = 0;
    virtual bool isHistoryBackEnabled() = 0;
    virtual void historyBack() = 0;
    virtual bool isHistoryForwardEnabled() = 0;
    virtual void historyForward() = 0;
    virtual void loadURL(tolvane::String* url) = 0;
    virtual void loadString(tolvane::String* text, tolvane::String* mimeType) = 0;
    virtual void assignFocus(int32_t direction) = 0;
    virtual void viewportChanged() = 0;
    virtual void attachToStage(CorePlayer* player) = 0;
    virtual void detachFromStage(CorePlayer* player) = 0;
    virtual void nativeFocusOut() = 0;
    virtual bool drawViewPortToBitmap(tolvane::ScriptObject* bitmap) = 0;

    // Stores the viewport (stage pixels) and places the view.
    void setViewport(const SRECT& viewport)
    {
        m_viewport = viewport;
        viewportChanged();
    }
    const SRECT& viewport() const { return m_viewport; }
    tolvane::PlayerAvmCore* core() const { return m_core; }
    CoreWebViewClient* client() const { return m_client; }

private:
    tolvane::PlayerAvmCore* m_core;
    CoreWebViewClient* m_client;
    SRECT m_viewport{0, 0, 0, 0};
};
