// The compiled members of Socket: the connection time-out. Every connect
// arms a Timer; when it fires before the connection is established, ordinary
// content receives the "securityError" event prepared at the connect, and
// application content of descriptor namespace 2.0 or later an "ioError".
// Everything else is native (api/net/SocketObject).
#include "library/api/net/MethodListeners.h"

#include "api/events/TimerObject.h"
#include "api/net/SocketObject.h"
#include "api/toplevel/PlayerToplevel.h"

namespace tolvane::aot::api {

namespace {

using SocketSelf = ::tolvane::SocketObject;

// Used as a Timer delay, which is in milliseconds: 20 seconds.
constexpr uint32_t kDefaultTimeout = 20000;
constexpr uint32_t kMinimumTimeout = 250;

::tolvane::SocketObject* nativeOf(SocketSelf* self)
{
    return self;
}

::tolvane::TimerObject* timeoutTimer(SocketSelf* self)
{
    // Null until _init has run; _init uses that as its sign that nothing is set up yet.
    return objectSlot<::tolvane::TimerObject>(self, Socket::slot::_timeoutTimer);
}

}  // namespace

// The time-out is set once, with its Timer listened to by onTimeout.
void Socket::_init(SocketSelf* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The constructor, connect and close all call _init, so repeats must do nothing. Without this
    // return, each connect would put a chosen time-out back to 20000 and add another timer.
    if (timeoutTimer(self))
        return;
    storeSlot(self, slot::_timeout, atomOfUint(env, kDefaultTimeout));
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    ScriptObject* timer =
        top->constructWithSignature(top->resolveClassById(int32_t(Timer::kClassIndex)), "n", double(kDefaultTimeout));
    storeSlot(self, slot::_timeoutTimer, referenceAtom(timer));
    addMethodListener(self, env, static_cast<::tolvane::EventDispatcherObject*>(timer), "timer", method::onTimeout);
}

Atom Socket::iinit(SocketSelf* self, ::tolvane::String* host, int32_t port, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    _init(self, apiDirectEnv(method::_init));
    // A null host leaves the socket unconnected and the port unused, which is how SecureSocket
    // constructs it.
    if (host)
        callOwnMember(self, disp::connect, host, port);
    return kUndefinedAtom;
}

void Socket::connect(SocketSelf* self, ::tolvane::String* host, int32_t port, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    _init(self, apiDirectEnv(method::_init));
    ::tolvane::SocketObject* socket = nativeOf(self);
    ::tolvane::String* text = socket->internalGetSecurityErrorMessage(host, port);
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    // Built now because onTimeout receives neither host nor port. The five signature letters match
    // the five arguments that follow.
    ScriptObject* event =
        top->constructWithSignature(top->resolveClassById(int32_t(SecurityErrorEvent::kClassIndex)), "SbbSi",
                                    coreOf(env)->internConstantCString("securityError"), false, false, text, 0);
    // Replaces the event of an earlier connect, so a time-out reports the latest host and port.
    storeSlot(self, slot::_timeoutEvent, referenceAtom(event));
    ::tolvane::TimerObject* timer = timeoutTimer(self);
    // Clears any run left from an earlier connect before the new delay is set and the timer
    // started.
    Timer::reset(timer, apiDirectEnv(Timer::method::reset));
    // The time-out is read at this moment, so a later set_timeout does not alter the attempt under
    // way.
    Timer::set_delay(timer, double(readSlotAs<uint32_t>(env, self, slot::_timeout)),
                     apiDirectEnv(Timer::method::set_delay));
    // Started ahead of the native connect, so the attempt itself counts towards the time-out.
    Timer::start(timer, apiDirectEnv(Timer::method::start));
    socket->internalConnect(host, port);
}

void Socket::close(SocketSelf* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    _init(self, apiDirectEnv(method::_init));
    ::tolvane::TimerObject* timer = timeoutTimer(self);
    // Needs no null test because _init has just ensured a timer. Stopping it before the native
    // close means the pending time-out is called off even if internalClose throws.
    timer->stop();
    Timer::reset(timer, apiDirectEnv(Timer::method::reset));
    nativeOf(self)->internalClose();
}

void Socket::onTimeout(SocketSelf* self, ::tolvane::TimerEventObject*, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The timer was made with a delay only and would repeat without end; stopping it gives one
    // time-out per connect.
    if (::tolvane::TimerObject* timer = timeoutTimer(self))
        timer->stop();
    ::tolvane::SocketObject* socket = nativeOf(self);
    if (socket->wasCalledByAppContent(coreOf(env)->internConstantCString("oxu2.0"))) {
        socket->OnError();
        return;
    }
    // The timer is not stopped here when a connection succeeds, so it can fire on a healthy
    // socket; connected and without a failure, it ends silently.
    if (socket->didFailureOccur() || !socket->get_connected()) {
        const Atom event = slotValue(self, slot::_timeoutEvent);
        if (isNonNullObject(event))
            EventDispatcher::dispatchEvent(self, static_cast<::tolvane::EventObject*>(atomToObject(event)),
                                           apiDirectEnv(EventDispatcher::method::dispatchEvent));
    }
}

uint32_t Socket::get_timeout(SocketSelf* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return readSlotAs<uint32_t>(env, self, slot::_timeout);
}

// Below the minimum the minimum; no error. The next connect uses it.
void Socket::set_timeout(SocketSelf* self, uint32_t value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Setting 100 stores 250, and get_timeout then reads 250; 250 and above are kept as given. A
    // running timer is not touched.
    storeSlot(self, slot::_timeout, atomOfUint(env, value < kMinimumTimeout ? kMinimumTimeout : value));
}

}  // namespace tolvane::aot::api
