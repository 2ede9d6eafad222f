// SecurityContext: the security identity of one piece of loaded content:
// its URL, content version, whether it is ActionScript 3 content, its strict
// and loose security domains (the loose one only before SWF 7) and its allow
// list. The sandbox type belongs to its domain.
//
// Contexts live on the player's collector and stay in the security context
// table's list while the player runs.
#pragma once

#include "player/security/AllowList.h"
#include "player/security/UrlResolution.h"
#include "vm/gc/GCFinalizedObject.h"
#include "vm/gc/WriteBarrier.h"

#include <cstdint>

class ScriptPlayer;
class SecurityContextTable;
class SecurityDecisionCallout;
class SecurityDomain;
struct SecurityContextListElement;

class SecurityContext : public Krgc::GCFinalizedObject {
public:
    // Domain kinds of securityDomain.
    enum DomainKind : int {
        kDomainByVersion = 0,
        kDomainLoose = 1,
        kDomainStrict = 2,
    };
    // Forced access decisions.
    static constexpr int32_t kForceNone = 0;
    static constexpr int32_t kForceAllow = 1;

    // Allocate on the table's collector: new (gc) SecurityContext(...). The
    // movie is opaque here (null in tests).
    SecurityContext(SecurityContextTable* table, ScriptPlayer* movie, const UrlResolution& url, int32_t version,
                    bool as3, bool provisional, SecurityDomain* strict, SecurityDomain* loose);
    // Unlinks its list element (when it still has one), frees its allow
    // list and forgets its movie and domains.
    ~SecurityContext() override;

    const UrlResolution& url() const { return m_url; }
    const char* urlText() const { return m_url.url(); }
    // The identity walk: the parent's while the identity is inherited, then
    // the alternate URL when set (rootUrl) or always the URL (identityUrl).
    const UrlResolution& rootUrl() const;
    const UrlResolution& identityUrl() const;

    SecurityDomain* securityDomain(int kind) const;
    // Whether the context's security domain is privileged: it may access
    // every other context, and others may not access it.
    bool domainFlag() const;
    SecurityDomain* strictDomain() const { return m_strict; }
    SecurityDomain* looseDomain() const { return m_loose; }
    void setDomains(SecurityDomain* strict, SecurityDomain* loose);
    bool usesStrictDomains() const;
    bool isPlayerInterface() const;

    // Of the kind-0 domain (kSandboxRemote ... when there is none: -1).
    int32_t sandboxType() const;
    const char* sandboxTypeName() const;
    SecurityDecisionCallout* decisionCallout() const;
    void* globalObject() const;

    ScriptPlayer* scriptPlayer() const { return m_movie; }
    void setScriptPlayer(ScriptPlayer* movie) { m_movie = movie; }

    int32_t contentVersion() const { return m_version; }
    // Stores the version (and exact settings = version above 7) unless the
    // context is player interface and the version is 6 or less; returns the
    // player-interface flag.
    bool setContentVersion(int32_t version);
    bool isAS3() const { return m_as3; }
    void setAS3(bool value) { m_as3 = value; }

    // Exact settings: the context's own pair from SWF 8 on, else the pair of
    // its kind-0 domain. The setter does nothing once locked.
    bool exactSettings() const;
    void setExactSettings(bool value);
    bool isExactSettingsLocked() const;
    void lockExactSettings();

    bool isOpenAccess() const { return m_openAccess; }
    void setOpenAccess(bool value) { m_openAccess = value; }
    bool isProxy() const { return m_proxy; }
    void setProxy(bool value) { m_proxy = value; }
    bool isProvisional() const { return m_provisional; }
    void setProvisional(bool value) { m_provisional = value; }
    bool hasScopeGrant() const { return m_scopeGrant; }
    void setScopeGrant(bool value) { m_scopeGrant = value; }
    bool usesAlternateUrl() const { return m_useAlternateUrl; }
    void setAlternateUrl(const UrlResolution& url);
    bool inheritsIdentity() const { return m_inheritsIdentity; }
    void setParent(SecurityContext* parent, bool inheritsIdentity);
    SecurityContext* parent() const { return m_parent; }
    bool applicationBridge() const { return m_applicationBridge; }
    void setApplicationBridge(bool value) { m_applicationBridge = value; }
    int32_t forcedDecision() const { return m_forcedDecision; }
    void setForcedDecision(int32_t value) { m_forcedDecision = value; }
    // The sound-access mode of a context that stands for a stream's sound
    // from a server: the decision access to it gets, 1 when the server
    // allowed sample access, 4 (no policy granted access) when it did not.
    static constexpr int32_t kSoundSampleAccessAllowed = 1;
    static constexpr int32_t kSoundSampleAccessDenied = 4;
    int32_t soundAccessMode() const { return m_forcedDecision; }
    void setSoundAccessMode(bool sampleAccess)
    {
        m_forcedDecision = sampleAccess ? kSoundSampleAccessAllowed : kSoundSampleAccessDenied;
    }
    SecurityContext* principal() const { return m_principal; }
    void setPrincipal(SecurityContext* context) { m_principal = context; }

    // The object reference the core player clears when that object goes.
    const void* objectReference() const { return m_objectReference; }
    void setObjectReference(const void* object) { m_objectReference = object; }
    const void* owner() const { return m_owner; }
    void setOwner(const void* owner) { m_owner = owner; }
    // A context waiting to be bound, handed on by the movie that loads
    // content under this one, and the flag byte that comes with it: a
    // requesting context whose flag is set may load across the two local
    // sandboxes.
    SecurityContext* pendingContext() const { return m_pendingContext; }
    void setPendingContext(SecurityContext* context) { m_pendingContext = context; }
    bool pendingFlag() const { return m_pendingFlag; }
    void setPendingFlag(bool value) { m_pendingFlag = value; }
    // Set on the context of a movie the player preloaded from a local
    // trusted path before the content started.
    bool preloadMark() const { return m_preloadMark; }
    void setPreloadMark(bool value) { m_preloadMark = value; }

    AllowList& allowList() { return m_allowList; }
    SecurityContextTable* table() const { return m_table; }

    // ---- Access checks between contexts
    bool canAccess(SecurityContext* target, bool report);
    bool canAccessFromVersion9(SecurityContext* target);
    bool canAccessStageOwner();
    bool canAccessPlayerContext();
    // 1 allowed, 2 refused, 5 local-with-network facing a non-remote
    // open-access context, a target's forced decision, or the core player's
    // policy-based decision.
    int32_t accessDecision(SecurityContext* target);

    SecurityContextListElement* listElement() const { return m_element; }
    void setListElement(SecurityContextListElement* element) { m_element = element; }

private:
    bool refuseLocal(SecurityContext* target, bool report);

    UrlResolution m_url;
    bool m_openAccess = false;
    bool m_proxy = false;
    bool m_provisional;
    bool m_scopeGrant = false;
    int32_t m_version = 0;
    bool m_as3;
    bool m_useAlternateUrl = false;
    bool m_inheritsIdentity = false;
    bool m_applicationBridge = false;
    WriteBarrier<SecurityContext*> m_parent;
    UrlResolution m_alternateUrl;
    int32_t m_forcedDecision = kForceNone;
    WriteBarrier<SecurityContext*> m_principal;
    WriteBarrier<SecurityDomain*> m_strict;
    WriteBarrier<SecurityDomain*> m_loose;
    SecurityContextTable* m_table;
    const void* m_objectReference = nullptr;
    ScriptPlayer* m_movie;
    WriteBarrier<const void*> m_owner;
    WriteBarrier<SecurityContext*> m_pendingContext;
    bool m_pendingFlag = false;
    bool m_preloadMark = false;
    AllowList m_allowList;
    bool m_exactSettings = false;
    bool m_exactSettingsLocked = false;
    SecurityContextListElement* m_element = nullptr;
};

// Access decision codes.
inline constexpr int32_t kAccessAllowed = 1;
inline constexpr int32_t kAccessRefused = 2;
inline constexpr int32_t kAccessLocalWithNetworkFacingLocal = 5;

// Violation report codes.
inline constexpr int kViolationSandbox = 7;
inline constexpr int kViolationNoTargetDomain = 8;
inline constexpr int kViolationPlayerInterface = 9;
