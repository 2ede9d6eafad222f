// SecurityDomain: a group of content that counts as one origin. It carries
// the sandbox type, the decision callout that refines the decisions of that type,
// the allow list of content before SWF 8, and the policy-file state of its
// host (meta-policies, resolved address, master HTTP policy file).
//
// Domains live on the player's collector and stay in the security context
// table's list while the player runs.
#pragma once

#include "player/foundation/platform/PlatformSocketAddress.h"
#include "player/foundation/tables/ScriptNameHashTable.h"
#include "player/security/AllowList.h"
#include "player/security/MetaPolicy.h"
#include "player/security/SandboxType.h"
#include "player/security/UrlResolution.h"
#include "vm/gc/GCFinalizedObject.h"
#include "vm/gc/WriteBarrier.h"
#include "vm/gc/WriteBarrierRC.h"

#include <cstdint>

class PolicyFile;
class SecurityCallbackData;
class SecurityContextTable;
class SecurityDecisionCallout;
struct SecurityDomainListElement;

class SecurityDomain : public Krgc::GCFinalizedObject {
public:
    // Allocate on the table's collector: new (gc) SecurityDomain(...).
    SecurityDomain(SecurityContextTable* table, int32_t type, const UrlResolution& url, bool exact);
    // Unlinks its list element (when it still has one) and frees its allow
    // list; pending decisions still queued are deleted.
    ~SecurityDomain() override;

    int32_t sandboxType() const { return m_type; }
    const UrlResolution& url() const { return m_url; }
    const char* urlText() const { return m_url.url(); }
    bool isExact() const { return m_exact; }
    bool isPlayerInterface() const { return m_playerInterface; }
    void setPlayerInterface(bool value) { m_playerInterface = value; }
    bool privilegedFlag() const { return m_privileged; }
    bool isApplicationSandbox() const { return m_type == kSandboxApplication; }
    SecurityContextTable* table() const { return m_table; }

    SecurityDecisionCallout* decisionCallout() const { return m_callout; }
    void setDecisionCallout(SecurityDecisionCallout* callout) { m_callout = callout; }
    // Type 4 with the privileged flag and a runtime callout.
    void makeRuntimeSandbox();

    // Whether a URL text belongs to this domain (see the source for the rule).
    bool matchesUrl(const char* text, bool exact);
    // Whether content of this domain may reach the target domain, given the
    // target's allow lists; reports refusals when asked.
    bool canAccessDomain(SecurityDomain* target, const AllowList* const* lists, int count, bool report);

    // The global object the core player keeps for the domain (opaque here).
    void* globalObject() const { return m_globalObject; }
    void setGlobalObject(void* object) { m_globalObject = object; }
    // The classic global object of the domain, a counted reference. It has
    // a slot of its own: globalObject holds the ActionScript 3 toplevel, and
    // content of both kinds may share one domain.
    Krgc::RCObject* classicGlobalObject() const { return m_classicGlobal.value(); }
    void setClassicGlobalObject(Krgc::RCObject* object) { m_classicGlobal = object; }
    void* secondObjectSlot() const { return m_secondObject; }
    void setSecondObjectSlot(void* object) { m_secondObject = object; }
    // The domain of the player's root movie and a second core object, made
    // on first use and cleared when the root changes.
    SecurityDomain* rootDomainLink() const { return m_rootDomainLink; }
    void setRootDomainLink(SecurityDomain* domain) { m_rootDomainLink = domain; }
    void* secondCoreLink() const { return m_secondCoreLink; }
    void setSecondCoreLink(void* object) { m_secondCoreLink = object; }
    void clearRootLinks();

    // The domain's name table (16 slots, counted values), made on first
    // request with the classic model's folded-name function.
    ScriptNameHashTable* nameTable(ScriptNameHashTable::FoldedNameFn foldedName);
    ScriptNameHashTable* existingNameTable() const { return m_nameTable; }
    void deleteNameTable();

    const void* owner() const { return m_owner; }
    void setOwner(const void* owner) { m_owner = owner; }

    AllowList& allowList() { return m_allowList; }

    MetaPolicy& httpMetaPolicy() { return m_httpMetaPolicy; }
    MetaPolicy& socketMetaPolicy() { return m_socketMetaPolicy; }
    PlatformSocketAddress& resolvedAddress() { return m_resolvedAddress; }
    PolicyFile* masterPolicyFile() const { return m_masterPolicyFile; }
    void setMasterPolicyFile(PolicyFile* file) { m_masterPolicyFile = file; }

    // The pending decisions waiting for policy files.
    void appendPending(SecurityCallbackData* record);
    // Deletes every queued record (without calling it back).
    void dropPending();
    bool hasPending() const { return m_pendingQueued; }
    SecurityCallbackData* firstPending() const { return m_pendingHead; }

    // Exact settings of content before SWF 8.
    bool exactSettings() const { return m_exactSettings; }
    void setExactSettings(bool value)
    {
        if (!m_exactSettingsLocked)
            m_exactSettings = value;
    }
    bool isExactSettingsLocked() const { return m_exactSettingsLocked; }
    void lockExactSettings() { m_exactSettingsLocked = true; }

    // The SecurityDomain script object that stands for this domain (a
    // counted reference, at most one), and the byte that admits its one
    // construction from native code.
    Krgc::RCObject* scriptObject() const { return m_scriptObject.value(); }
    void setScriptObject(Krgc::RCObject* object) { m_scriptObject = object; }
    bool scriptObjectConstructAllowed() const { return m_scriptObjectConstructAllowed; }
    void setScriptObjectConstructAllowed(bool value) { m_scriptObjectConstructAllowed = value; }

    SecurityDomainListElement* listElement() const { return m_element; }
    void setListElement(SecurityDomainListElement* element) { m_element = element; }

private:
    int32_t m_type;
    UrlResolution m_url;
    bool m_exact;
    bool m_playerInterface = false;
    bool m_privileged = false;
    WriteBarrier<SecurityDecisionCallout*> m_callout;
    SecurityContextTable* m_table;
    WriteBarrier<void*> m_globalObject;
    Krgc::WriteBarrierRC<Krgc::RCObject*> m_classicGlobal;
    Krgc::WriteBarrierRC<Krgc::RCObject*> m_scriptObject;
    bool m_scriptObjectConstructAllowed = false;
    WriteBarrier<ScriptNameHashTable*> m_nameTable;
    WriteBarrier<SecurityDomain*> m_rootDomainLink;
    WriteBarrier<void*> m_secondCoreLink;
    WriteBarrier<void*> m_secondObject;
    WriteBarrier<const void*> m_owner;
    AllowList m_allowList;
    MetaPolicy m_httpMetaPolicy;
    MetaPolicy m_socketMetaPolicy;
    PlatformSocketAddress m_resolvedAddress;
    PolicyFile* m_masterPolicyFile = nullptr;
    bool m_pendingQueued = false;
    SecurityCallbackData* m_pendingHead = nullptr;
    SecurityCallbackData* m_pendingTail = nullptr;
    bool m_exactSettings;
    bool m_exactSettingsLocked = false;
    SecurityDomainListElement* m_element = nullptr;
};
