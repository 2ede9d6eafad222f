// ApplicationDomain: domains made by scripts, handles on the running code's
// domain and its parents, definitions by name and the domain memory, each
// guarded by the access rule between the running code's security context
// and the one that owns the domain.
#include "api/system/ApplicationDomainObject.h"

#include "api/toplevel/PlayerToplevel.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"
#include "player/swf/ScriptPlayer.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/Domain.h"
#include "vm/objects/DomainEnv.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/values/strings/String.h"

#include <cstring>

namespace tolvane {
namespace {

SecurityContext* appDomainRunningContext(AvmCore* core)
{
    CodeContext* context = core->currentCodeContext();
    return context ? static_cast<PlayerCodeContext*>(context)->securityContext() : nullptr;
}

String* appDomainUrlOf(AvmCore* core, const SecurityContext* context)
{
    const char* text = context ? context->urlText() : nullptr;
    if (!text)
        text = "";
    return core->newStringFromLatin1(text, static_cast<int32_t>(std::strlen(text)), 1, false);
}

}  // namespace

ApplicationDomainObject::ApplicationDomainObject(VTable* vtable, ScriptObject* delegate)
    : ScriptObject(vtable, delegate)
{
}

ApplicationDomainObject::~ApplicationDomainObject()
{
    domainEnv = nullptr;
    boundToplevel = nullptr;
    securityContext = nullptr;
    securityDomain = nullptr;
    m_ownerClass = nullptr;
}

void ApplicationDomainObject::ctor(ApplicationDomainObject* parentDomain)
{
    AvmCore* c = core();
    DomainEnv* base = nullptr;
    SecurityContext* running = appDomainRunningContext(c);
    if (parentDomain) {
        base = parentDomain->domainEnv;
        boundToplevel = parentDomain->boundToplevel.value();
    } else {
        // A child of the environment the player's API classes live in.
        Toplevel* own = toplevel();
        base = own->abcEnv()->domainEnv();
        boundToplevel = own;
    }
    securityDomain = running ? running->securityDomain(SecurityContext::kDomainByVersion) : nullptr;
    Domain* domain = c->newDomain(base ? base->domain() : nullptr);
    domainEnv = c->newDomainEnv(domain, base);
    securityContext = nullptr;
}

SecurityContext* ApplicationDomainObject::checkedAccess(const char* operation)
{
    AvmCore* c = core();
    if (!boundToplevel.value() || !securityContext.value())
        return nullptr;
    SecurityContext* running = appDomainRunningContext(c);
    if (!running)
        return nullptr;
    if (running != securityContext.value() && !running->canAccess(securityContext, false)) {
        String* what = c->newStringFromLatin1(operation, static_cast<int32_t>(std::strlen(operation)), 1, false);
        PlayerAvmCore::of(c)->throwPlayerError(toplevel()->securityErrorClass(), kSecuritySandboxViolation, what,
                                               appDomainUrlOf(c, running), appDomainUrlOf(c, securityContext));
    }
    return running;
}

ApplicationDomainObject* ApplicationDomainObject::get_parentDomain()
{
    DomainEnv* env = domainEnv;
    if (!boundToplevel.value() || !env)
        return nullptr;
    CodeContext* running = core()->currentCodeContext();
    if (running && running->domainEnv() == env)
        return nullptr;
    DomainEnv* base = env->base();
    // The system domain (the base without a base) is never handed out.
    if (!base || !base->base())
        return nullptr;
    ApplicationDomainObject* made = m_ownerClass.value()->wrapDomainEnv(securityContext, base);
    made->boundToplevel = boundToplevel.value();
    return made;
}

Atom ApplicationDomainObject::getDefinition(String* name)
{
    if (!checkedAccess("getDefinition"))
        return kNullObjectAtom;
    PlayerToplevel* tl = PlayerToplevel::of(boundToplevel);
    if (!name) {
        String* param = core()->newStringFromLatin1("definitionName", 14, 1, false);
        PlayerAvmCore::of(core())->throwPlayerError(tl->typeErrorClass(), PlayerToplevel::kNullArgument, param);
    }
    return tl->resolveDefinitionByName(domainEnv, name);
}

bool ApplicationDomainObject::hasDefinition(String* name)
{
    if (!boundToplevel.value() || !securityContext.value() || !core()->currentCodeContext())
        return false;
    SecurityContext* running = appDomainRunningContext(core());
    if (!running || (running != securityContext.value() && !running->canAccess(securityContext, false)) || !name)
        return false;
    return PlayerToplevel::of(boundToplevel)->hasDefinitionByName(domainEnv, name);
}

ByteArrayObject* ApplicationDomainObject::get_domainMemory()
{
    if (!checkedAccess("globalMemory"))
        return nullptr;
    return static_cast<ByteArrayObject*>(domainEnv.value()->domainMemoryObject());
}

void ApplicationDomainObject::set_domainMemory(ByteArrayObject* bytes)
{
    if (!checkedAccess("globalMemory"))
        return;
    if (!domainEnv.value()->setDomainMemory(bytes))
        PlayerAvmCore::of(core())->throwPlayerError(toplevel()->errorClass(), kDomainMemoryRefused);
}

ApplicationDomainClass::ApplicationDomainClass(VTable* cvtable) : ClassClosure(cvtable)
{
    installPlainPrototype();
}

ScriptObject* ApplicationDomainClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    auto* made = ClassClosure::createSized<ApplicationDomainObject>(ivtable, prototype);
    made->domainEnv = nullptr;
    made->boundToplevel = nullptr;
    made->securityContext = nullptr;
    made->securityDomain = nullptr;
    made->m_ownerClass = this;
    return made;
}

ApplicationDomainObject* ApplicationDomainClass::wrapDomainEnv(SecurityContext* context, DomainEnv* env)
{
    auto* made = static_cast<ApplicationDomainObject*>(createInstance(ivtable(), prototypePtr()));
    made->domainEnv = env;
    made->boundToplevel = toplevel();
    made->securityContext = context;
    made->securityDomain = context ? context->securityDomain(SecurityContext::kDomainByVersion) : nullptr;
    return made;
}

ApplicationDomainObject* ApplicationDomainClass::newForMovie(ScriptPlayer* movie)
{
    AvmCore* c = core();
    PlayerToplevel* own = movie ? PlayerAvmCore::of(c)->toplevelForMovie(movie) : nullptr;
    if (!own)
        own = PlayerToplevel::of(toplevel());
    DomainEnv* base = own->codeContext() ? own->codeContext()->domainEnv() : own->abcEnv()->domainEnv();
    auto* made = static_cast<ApplicationDomainObject*>(createInstance(ivtable(), prototypePtr()));
    made->boundToplevel = own;
    SecurityContext* context = movie ? PlayerAvmCore::movieSecurityContext(movie) : nullptr;
    made->securityDomain = context ? context->securityDomain(SecurityContext::kDomainByVersion) : nullptr;
    made->domainEnv = c->newDomainEnv(c->newDomain(base ? base->domain() : nullptr), base);
    made->securityContext = nullptr;
    return made;
}

ApplicationDomainObject* ApplicationDomainClass::get_currentDomain()
{
    AvmCore* c = core();
    CodeContext* context = c->currentCodeContext();
    if (!context)
        PlayerAvmCore::of(c)->throwPlayerError(toplevel()->securityErrorClass(),
                                               PlayerToplevel::kNoActiveSecurityContext);
    return wrapDomainEnv(static_cast<PlayerCodeContext*>(context)->securityContext(), context->domainEnv());
}

}  // namespace tolvane
