// The compiled members of the stage web view and of its companion sprite. The
// companion stands for the web view in the stage's keyboard focus: it keeps
// the focus while it moves among its own children, tells the native side when
// the focus leaves, cancels every keyboard focus change that reaches it, and
// hands the device keys Back, Menu and Search to the stage before the web
// view may act on them (its key listeners run at the highest priority and
// stop the key there).
#include "library/api/events/EventPattern.h"

#include "player/core/script/PlayerAvmCore.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/MethodClosure.h"

#include <climits>

namespace tolvane::aot::api {

namespace {

// keyCode values of the device keys (Keyboard.BACK, MENU and SEARCH).
constexpr uint32_t kBackKey = 0x01000016;
constexpr uint32_t kMenuKey = 0x01000012;
constexpr uint32_t kSearchKey = 0x0100001F;

// Adds the companion's own method, bound to it, as a listener of the type
// (no capture, strong reference).
void listenToSelf(::tolvane::StageWebViewImplObject* self, MethodEnv* env, const char* type, uint32_t method,
                  int32_t priority)
{
    auto* closures = static_cast<MethodClosureClass*>(env->toplevel()->methodClosureClass.value());
    MethodEnv* handlerEnv = env->abcEnv()->getMethod(method);
    if (!closures || !handlerEnv)
        return;
    MethodClosure* handler = closures->createBound(handlerEnv, self->toAtom());
    self->addEventListener(nameOf(env, type), handler, false, priority, false);
}

// Whether the event's keyCode is one of the device keys, compared with Back,
// then Menu, then Search, reading keyCode again for each comparison.
bool isDeviceKey(PlayerToplevel* top, ScriptObject* event)
{
    for (const uint32_t key : {kBackKey, kMenuKey, kSearchKey}) {
        if (static_cast<uint32_t>(top->core()->atomToInt32(top->getPublicProperty(event, "keyCode"))) == key)
            return true;
    }
    return false;
}

// The companion's stage, or null when it is on none.
ScriptObject* stageOf(PlayerToplevel* top, ScriptObject* self)
{
    const Atom stage = top->getPublicProperty(self, "stage");
    return isNonNullObject(stage) ? atomToObject(stage) : nullptr;
}

}  // namespace

// ---- StageWebViewImpl
Atom StageWebViewImpl::iinit(::tolvane::StageWebViewImplObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    Sprite::iinit(self, apiDirectEnv(Sprite::kIinit));
    // Only the runtime constructs the companion: script gets ArgumentError
    // 2012 naming the class.
    PlayerAvmCore::of(coreOf(env))->checkNativeConstruction(env->toplevel(), self->traits());
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    top->setPublicProperty(self, "focusRect", kFalseAtom);
    top->setPublicProperty(self, "tabIndex", atomOf(env, int32_t(-1)));
    top->setPublicProperty(self, "tabEnabled", kTrueAtom);
    listenToSelf(self, env, "keyFocusChange", method::onKeyFocusChange, 0);
    listenToSelf(self, env, "focusOut", method::onFocusOut, 0);
    listenToSelf(self, env, "keyDown", method::onKeyDown, INT_MAX);
    listenToSelf(self, env, "keyUp", method::onKeyUp, INT_MAX);
    return kUndefinedAtom;
}

// Every keyboard focus change that reaches the companion is cancelled.
void StageWebViewImpl::onKeyFocusChange(::tolvane::StageWebViewImplObject* self, ::tolvane::EventObject* event,
                                        MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    requireReceiver(event, env);
    PlayerToplevel::of(env->toplevel())->callMethodWithSignature(event, "preventDefault", "");
}

// Focus moving to the companion or one of its children comes back to the
// companion; focus leaving it is told to the native side.
void StageWebViewImpl::onFocusOut(::tolvane::StageWebViewImplObject* self, ::tolvane::EventObject* event,
                                  MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    requireReceiver(event, env);
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    const Atom related = top->getPublicProperty(event, "relatedObject");
    if (isNonNullObject(related) &&
        coreOf(env)->atomToBoolean(top->callMethodWithSignature(self, "contains", "o", atomToObject(related)))) {
        if (ScriptObject* stage = stageOf(top, self))
            top->setPublicProperty(stage, "focus", self->toAtom());
        return;
    }
    self->onNativeFocusOut();
}

namespace {

// A device key is dispatched again on the stage (a clone, with the stage as
// target) and stops at the companion. A key-down is also default-prevented
// when a stage listener prevented the clone's default or when there is no
// stage; a key-up never is.
void handDeviceKeyToStage(::tolvane::StageWebViewImplObject* self, ::tolvane::KeyboardEventObject* event,
                          MethodEnv* env, bool keyDown)
{
    requireReceiver(self, env);
    requireReceiver(event, env);
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    auto* eventObject = reinterpret_cast<ScriptObject*>(event);
    if (!isDeviceKey(top, eventObject))
        return;
    bool dispatched = false;
    if (ScriptObject* stage = stageOf(top, self))
        dispatched = coreOf(env)->atomToBoolean(top->callMethodWithSignature(stage, "dispatchEvent", "o", eventObject));
    top->callMethodWithSignature(eventObject, "stopImmediatePropagation", "");
    if (keyDown && !dispatched)
        top->callMethodWithSignature(eventObject, "preventDefault", "");
}

}  // namespace

void StageWebViewImpl::onKeyDown(::tolvane::StageWebViewImplObject* self, ::tolvane::KeyboardEventObject* event,
                                 MethodEnv* env)
{
    CompiledFrame frame(env);
    handDeviceKeyToStage(self, event, env, true);
}

void StageWebViewImpl::onKeyUp(::tolvane::StageWebViewImplObject* self, ::tolvane::KeyboardEventObject* event,
                               MethodEnv* env)
{
    CompiledFrame frame(env);
    handDeviceKeyToStage(self, event, env, false);
}

// ---- StageWebView: the native init makes the companion and the platform
// web view.
Atom StageWebView::iinit(::tolvane::StageWebViewObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    callOwnMember(self, disp::init);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
