// The native half of ApplicationDomain: a script handle on one domain
// environment (a domain of class definitions with its domain memory), the
// toplevel definitions are looked up from, and the security context and
// kind-0 security domain of the content that owns it. Every read of
// currentDomain or parentDomain makes a new handle.
#pragma once

#include "vm/gc/WriteBarrier.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

#include <cstdint>

class SecurityContext;
class SecurityDomain;

class ScriptPlayer;

namespace tolvane {

class ApplicationDomainClass;
class ByteArrayObject;
class DomainEnv;
class String;
class Toplevel;

class ApplicationDomainObject final : public ScriptObject {
public:
    // The default domain memory and the least length an array must have to
    // serve instead.
    static constexpr uint32_t kMinDomainMemoryLength = 1024;
    // "End of file.": the array refused to serve as domain memory.
    static constexpr int32_t kDomainMemoryRefused = 1504;
    static constexpr int32_t kSecuritySandboxViolation = 2047;

    ApplicationDomainObject(VTable* vtable, ScriptObject* delegate);
    ~ApplicationDomainObject() override;

    // ---- Natives
    // A new domain whose base is the parent's environment (or, without a
    // parent, the root of the running code's chain); unbound until a loader
    // gives it a security context.
    void ctor(ApplicationDomainObject* parentDomain);
    ApplicationDomainObject* get_parentDomain();
    // The definition of the qualified name; ReferenceError 1065 when the
    // domain lacks it, null while the domain is unbound.
    Atom getDefinition(String* name);
    bool hasDefinition(String* name);
    ByteArrayObject* get_domainMemory();
    void set_domainMemory(ByteArrayObject* bytes);

    // ---- For loaders and the movie code
    void setSecurityContext(SecurityContext* context) { securityContext = context; }
    void setSecurityDomain(SecurityDomain* domain) { securityDomain = domain; }
    DomainEnv* getDomainEnv() const { return domainEnv; }
    Toplevel* getBoundToplevel() const { return boundToplevel; }
    SecurityContext* getSecurityContext() const { return securityContext; }

    Krgc::WriteBarrier<DomainEnv*> domainEnv;
    // Definitions are looked up from this toplevel; null for an unbound domain.
    Krgc::WriteBarrier<Toplevel*> boundToplevel;
    Krgc::WriteBarrier<SecurityContext*> securityContext;
    Krgc::WriteBarrier<SecurityDomain*> securityDomain;

private:
    // The class that made this object; new handles on other environments
    // are made by it.
    Krgc::WriteBarrier<ApplicationDomainClass*> m_ownerClass;

    friend class ApplicationDomainClass;
    // The running code's security context when this domain may be used from
    // it; null when the domain is unbound or no code runs. A refused access
    // raises SecurityError 2047 naming the operation.
    SecurityContext* checkedAccess(const char* operation);
};

class ApplicationDomainClass final : public ClassClosure {
public:
    explicit ApplicationDomainClass(VTable* cvtable);
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;

    // ---- Natives
    ApplicationDomainObject* get_currentDomain();
    uint32_t get_MIN_DOMAIN_MEMORY_LENGTH() const { return ApplicationDomainObject::kMinDomainMemoryLength; }

    // A handle on an existing environment, bound to the context.
    ApplicationDomainObject* wrapDomainEnv(SecurityContext* context, DomainEnv* env);
    // A new domain for a loaded movie, as the constructor makes one without
    // a parent: a child of the API classes' environment of the movie's own
    // toplevel, with the kind-0 security domain of the movie's context and
    // no security context until a Loader binds it.
    ApplicationDomainObject* newForMovie(ScriptPlayer* movie);
};

}  // namespace tolvane
