// zinth.system.Security and zinth.system.SecurityDomain.
#include "library/api/system/SecurityClasses.h"

#include "api/desktop/DoorObject.h"
#include "api/display/RunningContext.h"
#include "api/system/StaticClassRefusal.h"
#include "api/toplevel/PlayerToplevel.h"
#include "library/api/system/RunningPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityDomain.h"
#include "player/security/SecurityScopes.h"
#include "player/security/SystemSecurityOperations.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/VTable.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/objects/Traits.h"
#include "vm/values/tables/AtomWriteBarrier.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <string>
#include <vector>

namespace tolvane {

namespace {

// Answers the Security and SecurityDomain natives from the running code's security context, which
// is looked up afresh on each call. Domain grants and policy files are passed to
// SystemSecurityOperations inside an entered context scope. Bridge proxies keep four captured
// atoms behind the function instance, copy arguments in and results out through SecurityClass, and
// run the function in its home sandbox. A SecurityDomain object comes from a handshake:
// currentDomain opens the domain's construct flag, createInstance tests it, and the constructor
// closes it and records the object for later reads.
constexpr int32_t kSecurityDomainClassId = 67;
constexpr int32_t kSecurityClassId = 90;
constexpr int32_t kNullFunction = 1009;

// Can be null, so the callers that read from the context test it first.
SecurityContext* activeContext(Toplevel* toplevel)
{
    return PlayerToplevel::of(toplevel)->getActiveSecurityContext();
}

// Copies the bytes out, since the buffer ends with this function.
std::string utf8Of(String* text)
{
    StringUtf8Buffer buffer(text);
    return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
}

}  // namespace

// ---- Security

Atom SecurityClass::construct(int32_t, Atom*)
{
    refuseConstructionNamed(this, "Security");
}

void SecurityClass::grantDomains(const Atom* rest, uint32_t count, bool insecure)
{
    SecurityContext* context = activeContext(toplevel());
    // The order of the checks decides the error: in the application sandbox a call with no
    // arguments raises 3207, not 2001.
    if (context && context->sandboxType() == kSandboxApplication)
        ErrorClass::throwError(toplevel()->securityErrorClass(), kApplicationSandboxRefused);
    CorePlayer* player = corePlayerOf(toplevel());
    // Without a player the call ends quietly, even with no arguments, as the count is tested only
    // further down.
    if (!player)
        return;
    SecurityContextScope scope(*player);
    scope.enter(context);
    // For an empty call the error 2001 is given the texts "0" and "1", the count received and the
    // count needed.
    if (count < 1) {
        toplevel()->throwArgumentErrorArgs2(kTooFewArguments, core()->uintToString(count),
                                            core()->uintToString(1));
    }
    // Any value is taken in its string form.
    std::vector<std::string> texts;
    texts.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        texts.push_back(utf8Of(core()->atomToString(rest[i])));
    // Pointers are taken only once texts is complete, because a vector that grows moves its
    // strings and may leave earlier c_str() results dangling. texts must also outlive the request
    // below.
    std::vector<const char*> pointers;
    pointers.reserve(count);
    for (const std::string& text : texts)
        pointers.push_back(text.c_str());
    if (insecure)
        SystemSecurityOperations::allowInsecureDomain(*player, pointers);
    else
        SystemSecurityOperations::allowDomain(*player, pointers);
}

void SecurityClass::allowDomain(const Atom* rest, uint32_t count)
{
    grantDomains(rest, count, false);
}

void SecurityClass::allowInsecureDomain(const Atom* rest, uint32_t count)
{
    grantDomains(rest, count, true);
}

void SecurityClass::loadPolicyFile(String* url)
{
    CorePlayer* player = corePlayerOf(toplevel());
    SecurityContextScope scope(*player);
    scope.enter(activeContext(toplevel()));
    if (!url)
        toplevel()->throwNullParameterError("url");
    // The temporary string lives until the end of the full expression, so its pointer stays valid
    // throughout the call.
    SystemSecurityOperations::loadPolicyFile(*player, utf8Of(url).c_str());
}

bool SecurityClass::get_exactSettings()
{
    SecurityContext* context = activeContext(toplevel());
    return context && context->exactSettings();
}

void SecurityClass::set_exactSettings(bool value)
{
    SecurityContext* context = activeContext(toplevel());
    // Without running code the assignment is dropped silently. With it, a locked setting raises
    // 2054 even when the value assigned is the one already in force.
    if (!context)
        return;
    if (context->isExactSettingsLocked())
        ErrorClass::throwError(toplevel()->securityErrorClass(), kExactSettingsLocked);
    context->setExactSettings(value);
}

bool SecurityClass::get_disableAVM1Loading()
{
    CorePlayer* player = corePlayerOf(toplevel());
    return player && player->avm1LoadingDisabled();
}

void SecurityClass::set_disableAVM1Loading(bool value)
{
    CorePlayer* player = corePlayerOf(toplevel());
    SecurityContext* context = activeContext(toplevel());
    // A missing player leaves root null, so the test below throws and player is known to be
    // non-null where the byte is set.
    SecurityContext* root = player ? player->getRootSecurityContext() : nullptr;
    // The root movie must be ActionScript 3 content, and the caller must
    // reach the stage owner's context.
    if (!context || !root || !root->isAS3() || !context->canAccessPlayerContext())
        ErrorClass::throwError(toplevel()->securityErrorClass(), kAVM1LoadingNotSettable);
    player->setDisableAVM1LoadingByte(value);
}

String* SecurityClass::get_sandboxType()
{
    SecurityContext* context = activeContext(toplevel());
    ::SecurityDomain* domain = context ? context->securityDomain(SecurityContext::kDomainByVersion) : nullptr;
    // Null is answered at each gap: no context, no domain, or a type without a name.
    const char* name = domain ? sandboxTypeName(domain->sandboxType()) : nullptr;
    return name ? core()->newStringFromUtf8CString(name) : nullptr;
}

ArrayObject* SecurityClass::duplicateSandboxBridgeInputArguments(Atom target, ArrayObject* args)
{
    return DoorObject::duplicateInputArguments(target, args, runningToplevel(core()));
}

Atom SecurityClass::duplicateSandboxBridgeOutputArgument(Atom target, Atom value)
{
    return DoorObject::duplicateOutputArgument(target, value, runningToplevel(core()));
}

// ---- Bridge proxy functions

BridgeProxyFunction* BridgeProxyFunction::make(SecurityClass* security, Atom closure, Atom receiver,
                                               Atom inputSide, Atom outputSide)
{
    // A Function instance sharing Function.prototype's vtable and call
    // environment, with room for the captures after the instance.
    Toplevel* top = security->toplevel();
    auto* model = static_cast<FunctionObject*>(top->functionClass->prototypePtr());
    const Traits* traits = model->vtable->traits;
    // The extra bytes cover the slot area and then the captures. With an instance size of 64, a
    // native size of 48 and 8-byte atoms, that is 64 - 48 + 4 * 8 = 48, and the captures begin 64
    // bytes into the object. BridgeProxyFunction must add no data members, or this sum no longer
    // fits.
    const uint64_t extra = uint64_t{traits->instanceSize()} - traits->nativeSize() + kCaptureCount * sizeof(Atom);
    Krgc::GC* gc = security->core()->gc;
    auto* proxy = new (gc, static_cast<size_t>(extra), Krgc::GC::kZero)
        BridgeProxyFunction(model->vtable, model->callMethodEnv());
    proxy->setDelegate(model);
    const Atom values[kCaptureCount] = {closure, receiver, inputSide, outputSide};
    Atom* held = proxy->captures();
    // The values follow the order of the Capture enum, by which call() indexes them. These are
    // counted references, which the destructor gives back.
    for (uint32_t i = 0; i < kCaptureCount; ++i)
        writeBarrierAtomInit(gc, proxy, &held[i], values[i]);
    return proxy;
}

BridgeProxyFunction::~BridgeProxyFunction()
{
    releaseAtomArray(captures(), kCaptureCount);
}

Atom* BridgeProxyFunction::captures() const
{
    // Derived from the traits and not stored, so the vtable must still be readable when the
    // destructor asks for the address.
    return reinterpret_cast<Atom*>(reinterpret_cast<uintptr_t>(this) + vtable->traits->instanceSize());
}

Atom BridgeProxyFunction::call(int32_t argc, Atom* argv)
{
    Toplevel* top = vtable->toplevel;
    auto* security = static_cast<SecurityClass*>(PlayerToplevel::of(top)->resolveClassById(kSecurityClassId));
    const Atom* held = captures();
    const Atom closure = held[kFunction];
    // argv[0] is the receiver of the proxy call and is skipped; argc does not count it. The
    // captured receiver is used instead.
    ArrayObject* arguments =
        static_cast<ArrayClass*>(top->arrayClass.value())->newArrayFromValues(argv + 1, static_cast<uint32_t>(argc));
    // Copying comes before the null test, so an error raised while copying wins over TypeError
    // 1009.
    ArrayObject* copies = security->duplicateSandboxBridgeInputArguments(held[kInputSide], arguments);
    if (!isNonNullObject(closure))
        top->throwTypeError(kNullFunction);
    // Function.apply's spreading of the copies, with the receiver as this.
    const uint32_t count = copies ? copies->getLength() : 0;
    // One place more than the arguments, for the receiver. Two copies give [receiver, copy 0, copy
    // 1] and a call with a count of 2; a null copies array gives the receiver alone and a count of
    // 0.
    std::vector<Atom> callArgs(count + 1);
    callArgs[0] = held[kReceiver];
    for (uint32_t i = 0; i < count; ++i)
        callArgs[i + 1] = copies->getUintProperty(i);
    // The function runs in its own sandbox: what it throws reaches the
    // caller as a copy of the caller's sandbox, like a door call's error.
    Toplevel* home = DoorObject::homeToplevel(closure);
    // A function without a home toplevel runs under the proxy's own. The result is copied inside
    // the lambda, so errors from that copying are treated like those of the function.
    return DoorObject::inHomeSandbox(home ? home : top, top, [&] {
        const Atom result = atomToObject(closure)->call(static_cast<int32_t>(count), callArgs.data());
        return security->duplicateSandboxBridgeOutputArgument(held[kOutputSide], result);
    });
}

// ---- SecurityDomain

SecurityDomainObject::SecurityDomainObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate)
{
    // The admission test ran in createInstance, before the allocation.
    SecurityContext* context = activeContext(vtable->toplevel);
    ::SecurityDomain* domain = context ? context->securityDomain(SecurityContext::kDomainByVersion) : nullptr;
    if (!domain)
        return;
    // Closing the flag makes this the domain's one object: createInstance refuses the next
    // attempt. Recording it on the domain lets get_currentDomain find it again.
    domain->setScriptObjectConstructAllowed(false);
    domain->setScriptObject(this);
    m_domain = domain;
}

ScriptObject* SecurityDomainClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    SecurityContext* context = activeContext(toplevel());
    ::SecurityDomain* domain = context ? context->securityDomain(SecurityContext::kDomainByVersion) : nullptr;
    // Refused before allocation, so no half-made object can reach the domain. Without a domain
    // nothing is tested, and the object is made with a null domain().
    if (domain && !domain->scriptObjectConstructAllowed())
        refuseConstructionQualified(this);
    return ClassClosure::createSized<SecurityDomainObject>(ivtable, prototype);
}

SecurityDomainObject* SecurityDomainClass::get_currentDomain()
{
    SecurityContext* context = activeContext(toplevel());
    ::SecurityDomain* domain = context ? context->securityDomain(SecurityContext::kDomainByVersion) : nullptr;
    if (!domain)
        return nullptr;
    // The cast holds because the recorded object is the one SecurityDomainObject's constructor
    // stored.
    if (Krgc::RCObject* made = domain->scriptObject())
        return static_cast<SecurityDomainObject*>(made);
    // Must be opened before the construction below, whose createInstance tests it; the constructor
    // closes it again.
    domain->setScriptObjectConstructAllowed(true);
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    ScriptObject* made = top->constructWithSignature(top->resolveClassById(kSecurityDomainClassId), "");
    return static_cast<SecurityDomainObject*>(made);
}

}  // namespace tolvane
