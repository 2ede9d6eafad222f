// The stage web view's natives, its client and its deferred teardown.
#include "library/api/media/StageWebViewClasses.h"

#include "api/display/BitmapDataObject.h"
#include "api/display/RunningContext.h"
#include "api/display/StageObject.h"
#include "api/geom/GeometryClasses.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/StringBuffer.h"

#include <cmath>
#include <string>

namespace tolvane {

namespace {

constexpr int32_t kStageWebViewImplClassIndex = 438;

bool isFinite(double value)
{
    return std::isfinite(value);
}

std::string utf8Of(AvmCore* core, String* text)
{
    if (!text)
        return std::string();
    StringBuffer buffer(core);
    buffer.writeString(text);
    return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
}

}  // namespace

// ---- The client

StageWebViewObject* StageWebViewClient::live() const
{
    return m_owner && !m_owner->disposed() ? m_owner : nullptr;
}

String* StageWebViewClient::directionName(int32_t direction) const
{
    const char* name = direction == kWebViewFocusNone     ? "none"
                       : direction == kWebViewFocusTop    ? "top"
                       : direction == kWebViewFocusBottom ? "bottom"
                                                          : nullptr;
    return name ? m_owner->core()->internConstantCString(name) : nullptr;
}

bool StageWebViewClient::locationChanging(const char* location)
{
    StageWebViewObject* owner = live();
    if (!owner)
        return false;
    AvmCore* core = owner->core();
    return owner->dispatchLocationChangeEvent(core->internConstantCString("locationChanging"), false, true,
                                              core->newStringFromUtf8CString(location ? location : ""));
}

void StageWebViewClient::locationChanged()
{
    StageWebViewObject* owner = live();
    if (!owner || !owner->webView())
        return;
    owner->dispatchLocationChangeEvent(owner->core()->internConstantCString("locationChange"), false, false,
                                       owner->webView()->location());
}

void StageWebViewClient::loadError(const char* text, int32_t id)
{
    StageWebViewObject* owner = live();
    if (!owner)
        return;
    AvmCore* core = owner->core();
    owner->dispatchErrorEvent(core->internConstantCString("error"), false, false,
                              core->newStringFromUtf8CString(text ? text : ""), id == 0 ? 3228 : id);
}

void StageWebViewClient::loadComplete()
{
    if (StageWebViewObject* owner = live())
        owner->dispatchBasicEvent(owner->core()->internConstantCString("complete"), false, false);
}

void StageWebViewClient::focusIn(int32_t direction)
{
    if (StageWebViewObject* owner = live())
        owner->dispatchFocusEventWithoutRelatedObject(owner->core()->internConstantCString("focusIn"), false, false,
                                                      directionName(direction));
}

void StageWebViewClient::focusOut(int32_t direction)
{
    if (StageWebViewObject* owner = live())
        owner->dispatchFocusEventWithoutRelatedObject(owner->core()->internConstantCString("focusOut"), false, false,
                                                      directionName(direction));
}

ScriptObject* StageWebViewClient::scriptObject()
{
    return m_owner;
}

coreplayer::View* StageWebViewClient::playerView()
{
    StageObject* stage = m_owner ? m_owner->get_stage() : nullptr;
    (void)stage;
    // The stage's player view: the player's main view shows every stage of
    // this device.
    CorePlayer* player = m_owner && m_owner->get_stage() ? m_owner->player() : nullptr;
    return player ? player->mainView() : nullptr;
}

// ---- The script object

StageWebViewObject::StageWebViewObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate), m_client(this)
{
    m_player = PlayerAvmCore::of(core())->corePlayer();
    PlayerAvmCore::of(core())->checkCallerPermission(kPermission, nullptr);
}

StageWebViewObject::~StageWebViewObject()
{
    if (m_pendingDisposal) {
        m_pendingDisposal->callback = nullptr;
        m_pendingDisposal->target = nullptr;
        m_pendingDisposal = nullptr;
    }
    m_disposed = false;
    if (m_webView) {
        if (m_player && !m_player->isShuttingDown() && !m_player->isQuitting())
            m_webView->detachFromStage(m_player);
        m_webView->dispose();
        m_webView = nullptr;
    }
    if (StageWebViewImplObject* companion = impl())
        companion->owner = nullptr;
}

StageWebViewImplObject* StageWebViewObject::impl() const
{
    return static_cast<StageWebViewImplObject*>(m_impl.value());
}

void StageWebViewObject::raise(int32_t id)
{
    ErrorClass::throwError(toplevel()->argumentErrorClass(), id);
}

void StageWebViewObject::checkLive()
{
    if (!m_webView || m_disposed)
        raise(kInvalidParameter);
}

void StageWebViewObject::init()
{
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    ClassClosure* companionClass = top->resolveClassById(kStageWebViewImplClassIndex);
    if (companionClass) {
        Atom argv[] = {companionClass->toAtom()};
        const Atom made = PlayerAvmCore::of(core())->constructFromNative(companionClass, 0, argv);
        m_impl = isNonNullObject(made) ? atomToObject(made) : nullptr;
    }
    // The player's web-view hook makes the platform's view for the client.
    if (m_player)
        m_webView = m_player->createWebView(&m_client);
}

void StageWebViewObject::loadURL(String* url)
{
    playerToplevel()->checkNullArgument(url ? url->toAtom() : kNullObjectAtom, "url");
    checkLive();
    m_webView->loadURL(url);
}

void StageWebViewObject::loadString(String* text, String* mimeType)
{
    playerToplevel()->checkNullArgument(text ? text->toAtom() : kNullObjectAtom, "text");
    playerToplevel()->checkNullArgument(mimeType ? mimeType->toAtom() : kNullObjectAtom, "mimeType");
    checkLive();
    m_webView->loadString(text, mimeType);
}

void StageWebViewObject::stop()
{
    checkLive();
    m_webView->stop();
}

void StageWebViewObject::reload()
{
    checkLive();
    m_webView->reload();
}

bool StageWebViewObject::get_isHistoryBackEnabled()
{
    checkLive();
    return m_webView->isHistoryBackEnabled();
}

void StageWebViewObject::historyBack()
{
    checkLive();
    m_webView->historyBack();
}

bool StageWebViewObject::get_isHistoryForwardEnabled()
{
    checkLive();
    return m_webView->isHistoryForwardEnabled();
}

void StageWebViewObject::historyForward()
{
    checkLive();
    m_webView->historyForward();
}

String* StageWebViewObject::get_location()
{
    checkLive();
    return m_webView->location();
}

String* StageWebViewObject::get_title()
{
    checkLive();
    return m_webView->title();
}

RectangleObject* StageWebViewObject::get_viewPort()
{
    checkLive();
    const SRECT& v = m_webView->viewport();
    if (v.xmin == 0 && v.xmax == 0 && v.ymin == 0 && v.ymax == 0)
        return nullptr;
    return static_cast<RectangleObject*>(
            PlayerToplevel::of(toplevel())->newRectangle(v.xmin, v.ymin, v.xmax - v.xmin, v.ymax - v.ymin));
}

void StageWebViewObject::set_viewPort(RectangleObject* rect)
{
    checkLive();
    SRECT next{0, 0, 0, 0};
    if (rect) {
        const double x = rect->slots.x, y = rect->slots.y, w = rect->slots.width, h = rect->slots.height;
        if (!isFinite(x) || !isFinite(y) || !isFinite(w) || !isFinite(h))
            raise(kInvalidParameter);
        if (x < kMinCoordinate || x > kMaxCoordinate || y < kMinCoordinate || y > kMaxCoordinate ||
            w >= kMaxExtent || h >= kMaxExtent)
            raise(kOutOfBounds);
        const auto xmin = static_cast<int32_t>(std::lrint(x));
        const auto ymin = static_cast<int32_t>(std::lrint(y));
        const int32_t xmax = xmin + static_cast<int32_t>(std::lrint(w));
        const int32_t ymax = ymin + static_cast<int32_t>(std::lrint(h));
        if (xmax < xmin || ymax < ymin)
            raise(kInvalidParameter);
        next = SRECT{xmin, xmax, ymin, ymax};
    }
    const SRECT& current = m_webView->viewport();
    if (next.xmin == current.xmin && next.xmax == current.xmax && next.ymin == current.ymin &&
        next.ymax == current.ymax)
        return;
    m_webView->setViewport(next);
}

StageObject* StageWebViewObject::currentStage() const
{
    StageWebViewImplObject* companion = impl();
    return companion ? companion->get_stage() : nullptr;
}

StageObject* StageWebViewObject::get_stage()
{
    checkLive();
    return currentStage();
}

void StageWebViewObject::set_stage(StageObject* stage)
{
    checkLive();
    StageObject* current = currentStage();
    StageWebViewImplObject* companion = impl();
    if (stage == current || !companion)
        return;
    if (current) {
        m_webView->detachFromStage(m_player);
        current->removeChild(companion);
        if (!stage) {
            companion->owner = nullptr;
            return;
        }
    } else {
        companion->owner = this;
    }
    stage->addChild(companion);
    stage->setFlags(stage->flags() | kStageHasWebView);
    m_webView->attachToStage(m_player);
}

void StageWebViewObject::assignFocus(String* direction)
{
    checkLive();
    playerToplevel()->checkNullArgument(direction ? direction->toAtom() : kNullObjectAtom, "direction");
    const SRECT& v = m_webView->viewport();
    if (!currentStage() || v.xmax == v.xmin || v.ymax == v.ymin)
        return;
    const std::string name = utf8Of(core(), direction);
    const int32_t kind = name == "bottom" ? kWebViewFocusBottom
                         : name == "top"  ? kWebViewFocusTop
                         : name == "none" ? kWebViewFocusNone
                                          : 0;
    if (kind == 0)
        raise(kInvalidParameter);
    m_webView->assignFocus(kind);
}

void StageWebViewObject::drawViewPortToBitmapData(BitmapDataObject* bitmap)
{
    playerToplevel()->checkNullArgument(bitmap ? bitmap->toAtom() : kNullObjectAtom, "bitmap");
    checkLive();
    const SRECT& v = m_webView->viewport();
    if (bitmap->get_width() != v.xmax - v.xmin || bitmap->get_height() != v.ymax - v.ymin)
        raise(kInvalidParameter);
    m_webView->drawViewPortToBitmap(bitmap);
}

void StageWebViewObject::dispose()
{
    checkLive();
    m_disposed = true;
    if (m_pendingDisposal || !m_player || !m_player->intervalManager())
        return;
    auto* interval = new CallLaterInterval(m_player, runningSecurityContext(core()), &StageWebViewObject::tearDown, this);
    m_pendingDisposal = interval;
    TMutexLocker lock(m_player->m_mediaLock);
    double id = 0;
    if (!m_player->intervalManager()->addInterval(interval, &id)) {
        m_pendingDisposal = nullptr;
        delete interval;
    }
}

void StageWebViewObject::tearDown(void* target)
{
    auto* self = static_cast<StageWebViewObject*>(target);
    if (!self || !self->m_webView)
        return;
    if (StageWebViewImplObject* companion = self->impl()) {
        if (StageObject* stage = self->currentStage()) {
            self->m_webView->detachFromStage(self->m_player);
            stage->removeChild(companion);
        }
        companion->owner = nullptr;
    }
    self->m_impl = nullptr;
    self->m_webView->dispose();
    self->m_webView = nullptr;
    if (CallLaterInterval* interval = self->m_pendingDisposal) {
        interval->callback = nullptr;
        interval->target = nullptr;
        interval->m_removed = true;
    }
    self->m_pendingDisposal = nullptr;
}

// ---- The companion

void StageWebViewImplObject::onNativeFocusOut()
{
    if (owner && owner->webView())
        owner->webView()->nativeFocusOut();
}

void StageWebViewImplObject::stageLayoutChanged()
{
    if (owner && owner->webView())
        owner->webView()->viewportChanged();
}

}  // namespace tolvane
