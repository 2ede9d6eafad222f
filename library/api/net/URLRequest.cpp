// URLRequest and URLRequestDefaults, compiled side: the request checks the
// method's characters before the native method check, keeps a filtered copy
// of the header array (a "User-Agent" header becomes the user agent of
// application content) and range-checks the idle time-out; the defaults are
// application content's alone and keep the runtime-wide credentials table.
#include "library/api/events/EventPattern.h"

#include "api/net/URLRequestObject.h"
#include "player/security/SecurityContext.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/errors/ErrorClass.h"

#include <strings.h>

namespace tolvane::aot::api {

namespace {

constexpr uint32_t kRequestInvalidParam = 2004;
constexpr uint32_t kRequestApplicationOnly = 3205;
constexpr int32_t kRequestIndexOutOfBounds = 2006;
constexpr int32_t kRequestHeaderClassId = 134;
constexpr int32_t kApplicationSandbox = 5;

// The method characters: ! # $ % & * + - . digits, upper-case letters,
// ^ _ ` and lower-case letters; at least one.
bool isMethodText(const String* value)
{
    const int32_t length = value->length();
    if (length == 0)
        return false;
    for (int32_t i = 0; i < length; ++i) {
        const uint16_t c = value->charCodeAt(i);
        const bool accepted = c == 0x21 || (c >= 0x23 && c <= 0x26) || c == 0x2A || c == 0x2B || c == 0x2D ||
                              c == 0x2E || (c >= 0x30 && c <= 0x39) || (c >= 0x41 && c <= 0x5A) ||
                              (c >= 0x5E && c <= 0x7A);
        if (!accepted)
            return false;
    }
    return true;
}

// SecurityError 3205 unless the running code is in the application sandbox.
void checkApplicationSandbox(MethodEnv* env)
{
    auto* toplevel = ::tolvane::PlayerToplevel::of(env->toplevel());
    SecurityContext* context = toplevel->getActiveSecurityContext();
    if (!context || context->sandboxType() != kApplicationSandbox)
        ::tolvane::ErrorClass::throwError(toplevel->securityErrorClass(), kRequestApplicationOnly);
}

}  // namespace

// ---- URLRequest

Atom URLRequest::iinit(::tolvane::URLRequestObject* self, String* url, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    if (url)
        self->set_url(url);
    auto* arrays = static_cast<ArrayClass*>(env->toplevel()->arrayClass.value());
    set_requestHeaders(self, arrays->newArray(), env);
    return kUndefinedAtom;
}

void URLRequest::set_method(::tolvane::URLRequestObject* self, String* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // A null value is tested as the text "null", which passes.
    if (value && !isMethodText(value))
        ::tolvane::ErrorClass::throwError(env->toplevel()->argumentErrorClass(), kRequestInvalidParam);
    self->setMethod(value);
}

void URLRequest::set_requestHeaders(::tolvane::URLRequestObject* self, ArrayObject* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    if (!value) {
        self->setRequestHeaders(nullptr);
        return;
    }
    // A copy of the kept elements: later changes to the caller's array do
    // not reach the request.
    auto* arrays = static_cast<ArrayClass*>(env->toplevel()->arrayClass.value());
    ArrayObject* kept = arrays->newArray();
    const uint32_t count = value->getLength();
    for (uint32_t i = 0; i < count; ++i) {
        const Atom item = value->getUintProperty(i);
        if (filterRequestHeaders(self, item, static_cast<int32_t>(i), value, env))
            kept->push(&item, 1);
    }
    self->setRequestHeaders(kept);
}

bool URLRequest::filterRequestHeaders(::tolvane::URLRequestObject* self, Atom item, int32_t, ArrayObject*,
                                      MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    auto* toplevel = ::tolvane::PlayerToplevel::of(env->toplevel());
    bool keep = true;
    ExceptionFrame guard;
    guard.run(
        env->toplevel()->core(),
        [&] {
            guard.catchAction = ExceptionFrame::kCatchAndDrop;
            if (!toplevel->isInstanceOfClassId(item, kRequestHeaderClassId))
                return;
            ScriptObject* header = atomToObject(item);
            String* name = env->toplevel()->core()->atomToString(toplevel->getPublicProperty(header, "name"));
            if (!name->toLowerCase()->equalsLatin1("user-agent"))
                return;
            const Atom value = toplevel->getPublicProperty(header, "value");
            self->set_userAgent(atomIsNullOrUndefined(value) ? nullptr : env->toplevel()->core()->atomToString(value));
            keep = false;
        },
        [](Exception*) {});
    return keep;
}

bool URLRequest::shouldFilterHTTPHeader(::tolvane::URLRequestObject* self, String*, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return false;
}

void URLRequest::set_idleTimeout(::tolvane::URLRequestObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    if (value < 0)
        env->toplevel()->throwRangeError(kRequestIndexOutOfBounds);
    self->_SetIdleTimeout(value);
}

// ---- URLRequestDefaults

Atom URLRequestDefaults::iinit(ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    return kUndefinedAtom;
}

Atom URLRequestDefaults::cinit(::tolvane::URLRequestDefaultsClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, staticSlot::_followRedirects, atomOf(env, true));
    storeSlot(self, staticSlot::_manageCookies, atomOf(env, true));
    storeSlot(self, staticSlot::_authenticate, atomOf(env, true));
    storeSlot(self, staticSlot::_useCache, atomOf(env, true));
    storeSlot(self, staticSlot::_cacheResponse, atomOf(env, true));
    storeSlot(self, staticSlot::_idleTimeout, atomOf(env, 0.0));
    storeSlot(self, staticSlot::_userAgent, kNullObjectAtom);
    storeSlot(self, staticSlot::_loginCredentials, self->initLoginCredentials());
    storeSlot(self, staticSlot::_defaultUserAgent, atomOf(env, self->initUA()));
    storeSlot(self, staticSlot::kApplicationFeatureSecurityError, atomOfUint(env, kRequestApplicationOnly));
    return kUndefinedAtom;
}

#define ZINTH_REQUEST_DEFAULT_FLAG(name)                                                                         \
    bool URLRequestDefaults::get_##name(::tolvane::URLRequestDefaultsClass* self, MethodEnv* env)              \
    {                                                                                                          \
        CompiledFrame frame(env);                                                                              \
        requireReceiver(self, env);                                                                            \
        checkApplicationSandbox(env);                                                                          \
        return self->slots._##name != 0;                                                                       \
    }                                                                                                          \
    void URLRequestDefaults::set_##name(::tolvane::URLRequestDefaultsClass* self, bool value, MethodEnv* env)  \
    {                                                                                                          \
        CompiledFrame frame(env);                                                                              \
        requireReceiver(self, env);                                                                            \
        checkApplicationSandbox(env);                                                                          \
        storeSlot(self, staticSlot::_##name, atomOf(env, value));                                            \
    }

ZINTH_REQUEST_DEFAULT_FLAG(followRedirects)
ZINTH_REQUEST_DEFAULT_FLAG(manageCookies)
ZINTH_REQUEST_DEFAULT_FLAG(authenticate)
ZINTH_REQUEST_DEFAULT_FLAG(useCache)
ZINTH_REQUEST_DEFAULT_FLAG(cacheResponse)
#undef ZINTH_REQUEST_DEFAULT_FLAG

double URLRequestDefaults::get_idleTimeout(::tolvane::URLRequestDefaultsClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    checkApplicationSandbox(env);
    return self->slots._idleTimeout;
}

void URLRequestDefaults::set_idleTimeout(::tolvane::URLRequestDefaultsClass* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    checkApplicationSandbox(env);
    if (value < 0)
        env->toplevel()->throwRangeError(kRequestIndexOutOfBounds);
    storeSlot(self, staticSlot::_idleTimeout, atomOf(env, value));
}

String* URLRequestDefaults::get_userAgent(::tolvane::URLRequestDefaultsClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    checkApplicationSandbox(env);
    String* agent = self->slots._userAgent;
    return agent && agent->length() > 0 ? agent : self->slots._defaultUserAgent;
}

void URLRequestDefaults::set_userAgent(::tolvane::URLRequestDefaultsClass* self, String* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    checkApplicationSandbox(env);
    storeSlot(self, staticSlot::_userAgent, value ? value->toAtom() : kNullObjectAtom);
}

void URLRequestDefaults::setLoginCredentialsForHost(::tolvane::URLRequestDefaultsClass* self, String* hostname,
                                                    String* user, String* password, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    checkApplicationSandbox(env);
    auto* toplevel = ::tolvane::PlayerToplevel::of(env->toplevel());
    ScriptObject* entry = toplevel->objectClass->newScriptObjectInstance();
    toplevel->setPublicProperty(entry, "user", user ? user->toAtom() : kNullObjectAtom);
    toplevel->setPublicProperty(entry, "pw", password ? password->toAtom() : kNullObjectAtom);
    const Atom table = self->slots._loginCredentials;
    if (!isNonNullObject(table))
        return;
    AvmCore* core = env->toplevel()->core();
    String* key = core->internString(core->atomToString(hostname ? hostname->toAtom() : kNullObjectAtom));
    atomToObject(table)->setAtomProperty(key->toAtom(), entry->toAtom());
}

}  // namespace tolvane::aot::api
