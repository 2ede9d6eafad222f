// The compiled members of NativeWindow and Screen. Content has one window
// here, the full-screen stage the platform owns: a NativeWindow takes its
// native side in the constructor and otherwise answers fixed results (null,
// false, 0 or nothing), reading no argument and changing nothing. Screen is
// native but for its constructor.
#include "library/api/events/EventPattern.h"

#include "api/desktop/WindowObject.h"

namespace tolvane::aot::api {

using WindowSelf = ::tolvane::WindowObject;
using WindowClassSelf = ::tolvane::WindowClass;

// The native joins the first window object of a player to the platform's
// main window; later ones stay unbound. The flag is always true here.
Atom NativeWindow::iinit(WindowSelf* self, ::tolvane::WindowInitOptionsObject* initOptions, MethodEnv* env)
{
    // The frame is a local object, so it lasts until the function returns and spans the receiver
    // check, the base constructor and the native call. The other members here open the same way,
    // with the frame first and the check second; keep that order when adding one.
    CompiledFrame frame(env);
    // Comes ahead of the first use of self, since both calls below work on it.
    requireReceiver(self, env);
    // The base constructor runs first, so the dispatcher part of the object is set up before the
    // native side gets hold of it. The null is the optional target: no other object is named, so
    // events are dispatched on behalf of the window itself. The env passed is the one for the
    // dispatcher's constructor, not this constructor's own.
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    // The options are handed on as received, with no null test here, so a null reaches the native
    // unchanged. No result is read back: construction ends the same way whether or not the object
    // was bound to the main window.
    callOwnMember(self, disp::_init, initOptions, true);
    return kUndefinedAtom;
}

// ---- Fixed answers
#define ZINTH_WINDOW_CLASS_FIXED(Type, name, value)                             \
    Type NativeWindow::get_##name(WindowClassSelf* self, MethodEnv* env)      \
    {                                                                         \
        CompiledFrame frame(env);                                             \
        requireReceiver(self, env);                                           \
        return value;                                                         \
    }
// These take the class object as self, so they answer for the class and need no window instance;
// the getters further down take an instance instead. The third argument is pasted after return and
// must convert to the first: this line becomes get_isSupported, a bool function returning false.
ZINTH_WINDOW_CLASS_FIXED(bool, isSupported, false)
ZINTH_WINDOW_CLASS_FIXED(bool, supportsMenu, false)
ZINTH_WINDOW_CLASS_FIXED(bool, supportsNotification, false)
ZINTH_WINDOW_CLASS_FIXED(bool, supportsTransparency, false)
// Null, not a zero point.
ZINTH_WINDOW_CLASS_FIXED(::tolvane::PointObject*, systemMinSize, nullptr)
ZINTH_WINDOW_CLASS_FIXED(::tolvane::PointObject*, systemMaxSize, nullptr)
#undef ZINTH_WINDOW_CLASS_FIXED

#define ZINTH_WINDOW_GETTER(Type, name, value)                            \
    Type NativeWindow::get_##name(WindowSelf* self, MethodEnv* env)     \
    {                                                                   \
        CompiledFrame frame(env);                                       \
        requireReceiver(self, env);                                     \
        return value;                                                   \
    }
#define ZINTH_WINDOW_SETTER(Type, name)                                            \
    void NativeWindow::set_##name(WindowSelf* self, Type /*value*/, MethodEnv* env)  \
    {                                                                            \
        CompiledFrame frame(env);                                                \
        requireReceiver(self, env);                                              \
    }
ZINTH_WINDOW_GETTER(::tolvane::StageObject*, stage, nullptr)
ZINTH_WINDOW_GETTER(::tolvane::String*, title, nullptr)
ZINTH_WINDOW_SETTER(::tolvane::String*, title)
ZINTH_WINDOW_GETTER(::tolvane::RectangleObject*, bounds, nullptr)
ZINTH_WINDOW_SETTER(::tolvane::RectangleObject*, bounds)
ZINTH_WINDOW_GETTER(::tolvane::String*, displayState, nullptr)
ZINTH_WINDOW_GETTER(::tolvane::String*, systemChrome, nullptr)
ZINTH_WINDOW_GETTER(::tolvane::String*, type, nullptr)
ZINTH_WINDOW_GETTER(::tolvane::PointObject*, minSize, nullptr)
ZINTH_WINDOW_SETTER(::tolvane::PointObject*, minSize)
ZINTH_WINDOW_GETTER(::tolvane::PointObject*, maxSize, nullptr)
ZINTH_WINDOW_SETTER(::tolvane::PointObject*, maxSize)
ZINTH_WINDOW_GETTER(::tolvane::MenuObject*, menu, nullptr)
ZINTH_WINDOW_SETTER(::tolvane::MenuObject*, menu)
// The window never closes: close ends nothing.
ZINTH_WINDOW_GETTER(bool, closed, false)
ZINTH_WINDOW_GETTER(bool, visible, false)
ZINTH_WINDOW_SETTER(bool, visible)
ZINTH_WINDOW_GETTER(bool, transparent, false)
ZINTH_WINDOW_GETTER(bool, minimizable, false)
ZINTH_WINDOW_GETTER(bool, maximizable, false)
ZINTH_WINDOW_GETTER(bool, resizable, false)
ZINTH_WINDOW_GETTER(bool, alwaysInFront, false)
ZINTH_WINDOW_SETTER(bool, alwaysInFront)
ZINTH_WINDOW_GETTER(bool, active, false)
ZINTH_WINDOW_GETTER(double, width, 0)
ZINTH_WINDOW_SETTER(double, width)
ZINTH_WINDOW_GETTER(double, height, 0)
ZINTH_WINDOW_SETTER(double, height)
ZINTH_WINDOW_GETTER(double, x, 0)
ZINTH_WINDOW_SETTER(double, x)
ZINTH_WINDOW_GETTER(double, y, 0)
ZINTH_WINDOW_SETTER(double, y)
#undef ZINTH_WINDOW_GETTER
#undef ZINTH_WINDOW_SETTER

::tolvane::PointObject* NativeWindow::globalToScreen(WindowSelf* self, ::tolvane::PointObject* /*globalPoint*/,
                                                    MethodEnv* env)
{
    CompiledFrame frame(env);
    // Checked even though self is not otherwise used, so that a call on a wrong receiver is
    // treated as it is in the other members.
    requireReceiver(self, env);
    // The point is never looked at, so a null argument gives the same answer as a real one.
    // Callers must test the result before reading coordinates from it.
    return nullptr;
}

// Window orderings and moves never happen.
#define ZINTH_WINDOW_REFUSED(name, ...)                                          \
    bool NativeWindow::name(WindowSelf* self, __VA_ARGS__ MethodEnv* env)    \
    {                                                                          \
        CompiledFrame frame(env);                                              \
        requireReceiver(self, env);                                            \
        return false;                                                          \
    }
// Arguments after the name are pasted between self and env, and must bring their own trailing
// comma. startMove passes none and takes just (self, env); startResize passes a String pointer and
// a comma, giving (self, String pointer, env). Without that comma the parameter list would not
// compile. The notifyUser line below relies on the same rule. The pasted parameters are unnamed,
// so their values, null included, cannot affect the result.
ZINTH_WINDOW_REFUSED(startMove)
ZINTH_WINDOW_REFUSED(startResize, ::tolvane::String* /*edgeOrCorner*/,)
ZINTH_WINDOW_REFUSED(orderToFront)
ZINTH_WINDOW_REFUSED(orderToBack)
ZINTH_WINDOW_REFUSED(orderInFrontOf, WindowSelf* /*window*/,)
ZINTH_WINDOW_REFUSED(orderInBackOf, WindowSelf* /*window*/,)
#undef ZINTH_WINDOW_REFUSED

#define ZINTH_WINDOW_NOTHING(name, ...)                                          \
    void NativeWindow::name(WindowSelf* self, __VA_ARGS__ MethodEnv* env)    \
    {                                                                          \
        CompiledFrame frame(env);                                              \
        requireReceiver(self, env);                                            \
    }
ZINTH_WINDOW_NOTHING(minimize)
ZINTH_WINDOW_NOTHING(maximize)
ZINTH_WINDOW_NOTHING(restore)
ZINTH_WINDOW_NOTHING(close)
ZINTH_WINDOW_NOTHING(activate)
ZINTH_WINDOW_NOTHING(notifyUser, ::tolvane::String* /*type*/,)
#undef ZINTH_WINDOW_NOTHING

}  // namespace tolvane::aot::api
