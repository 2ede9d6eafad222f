// The native side of the stage web view: the script object with its checks,
// the client through which the platform web view raises its events on it,
// the hidden companion sprite that stands for it on the stage, and the
// interval that defers its teardown to the player's next interval run.
//
// This device has no browser engine: the player's web-view hook
// (CorePlayer::createWebView) makes no web view, so isSupported answers
// false and every live native raises ArgumentError 2004, as it does before
// init and after dispose. A player whose hook makes one gets the whole
// behaviour. Included by the compiled class library.
#pragma once

#include "api/display/SpriteObject.h"
#include "api/events/EventDispatcherObject.h"
#include "api/media/CoreWebView.h"
#include "player/core/tick/IntervalMgr.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"

#include <cstdint>

class CorePlayer;

namespace tolvane {

class BitmapDataObject;
class RectangleObject;
class StageObject;
class StageWebViewImplObject;
class StageWebViewObject;

// Flag of the companion's display flags: it hears of stage layout changes.
inline constexpr uint32_t kStageLayoutListener = 0x100;
// Flag set on a stage that shows a web view.
inline constexpr uint32_t kStageHasWebView = 0x800;

// An interval that calls a function with its target once it is due.
class CallLaterInterval final : public IntervalMgr::Interval {
public:
    using Callback = void (*)(void* target);
    CallLaterInterval(CorePlayer* player, SecurityContext* context, Callback callback, void* target)
        : Interval(0, false, player, nullptr, context), callback(callback), target(target)
    {
    }
    ~CallLaterInterval() override
    {
        callback = nullptr;
        target = nullptr;
    }
    void fire() override
    {
        if (callback)
            callback(target);
    }

    Callback callback;
    void* target;
};

class StageWebViewClient final : public CoreWebViewClient {
public:
    explicit StageWebViewClient(StageWebViewObject* owner) : m_owner(owner) {}

    bool locationChanging(const char* location) override;
    void locationChanged() override;
    void loadError(const char* text, int32_t id) override;
    void loadComplete() override;
    void focusIn(int32_t direction) override;
    void focusOut(int32_t direction) override;
    ScriptObject* scriptObject() override;
    coreplayer::View* playerView() override;

private:
    // The owner while it is not disposed.
    StageWebViewObject* live() const;
    String* directionName(int32_t direction) const;
    StageWebViewObject* m_owner;
};

class StageWebViewObject final : public EventDispatcherObject {
public:
    // Security callout operation the content must be allowed.
    static constexpr const char* kPermission = "html";
    static constexpr int32_t kInvalidParameter = 2004;
    static constexpr int32_t kOutOfBounds = 2006;
    // The viewport's coordinate range.
    static constexpr double kMinCoordinate = -8192;
    static constexpr double kMaxCoordinate = 8191;
    static constexpr double kMaxExtent = 8192;

    StageWebViewObject(VTable* vtable, ScriptObject* delegate);
    ~StageWebViewObject() override;

    // ---- Natives
    static bool get_isSupported() { return false; }
    void init();
    void loadURL(String* url);
    void loadString(String* text, String* mimeType);
    void stop();
    void reload();
    bool get_isHistoryBackEnabled();
    void historyBack();
    bool get_isHistoryForwardEnabled();
    void historyForward();
    String* get_location();
    String* get_title();
    RectangleObject* get_viewPort();
    void set_viewPort(RectangleObject* rect);
    StageObject* get_stage();
    void set_stage(StageObject* stage);
    void dispose();
    void assignFocus(String* direction);
    void drawViewPortToBitmapData(BitmapDataObject* bitmap);

    // ---- The runtime's side
    CoreWebView* webView() const { return m_webView; }
    StageWebViewImplObject* impl() const;
    bool disposed() const { return m_disposed; }
    CorePlayer* player() const { return m_player; }
    CallLaterInterval* pendingDisposal() const { return m_pendingDisposal; }
    // The deferred disposal's work (the interval's callback).
    static void tearDown(void* target);

private:
    // ArgumentError 2004 unless the object has a web view and is not
    // disposed.
    void checkLive();
    [[noreturn]] void raise(int32_t id);
    // The stage the companion is on, or null.
    StageObject* currentStage() const;

    StageWebViewClient m_client;
    CoreWebView* m_webView = nullptr;
    Krgc::WriteBarrierRC<ScriptObject*> m_impl;
    CallLaterInterval* m_pendingDisposal = nullptr;
    bool m_disposed = false;
    CorePlayer* m_player = nullptr;
};

class StageWebViewClass final : public ClassClosure {
public:
    explicit StageWebViewClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    bool get_isSupported() { return StageWebViewObject::get_isSupported(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<StageWebViewObject>(ivtable, prototype);
    }
};

class StageWebViewImplObject final : public SpriteObject {
public:
    StageWebViewImplObject(VTable* vtable, ScriptObject* delegate) : SpriteObject(vtable, delegate)
    {
        setFlags(flags() | kStageLayoutListener);
    }

    // The keyboard focus left the companion: the web view hears of it.
    void onNativeFocusOut();
    // The stage's layout changed: the web view places itself again.
    void stageLayoutChanged();

    StageWebViewObject* owner = nullptr;
};

class StageWebViewImplClass final : public SpriteClass {
public:
    explicit StageWebViewImplClass(VTable* cvtable) : SpriteClass(cvtable) {}

    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<StageWebViewImplObject>(ivtable, prototype);
    }
};

}  // namespace tolvane
