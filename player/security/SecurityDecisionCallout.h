// The decision callouts of local, runtime and application sandboxes: they
// answer the sandbox-specific questions before the general rules apply.
// Access questions answer 0 (no opinion), 1 (allowed) or above 1 (refused);
// URL matching answers 0 (no match), 1 (match) or 2 (no opinion); the load
// check answers 0 or a player error number. Remote domains have no callout.
//
// Callouts live on the player's collector as long as their domain. The
// operations are in the slot order of the callout table (after the two
// destructors).
#pragma once

#include "player/foundation/text/ZinthString.h"
#include "player/security/SecurityErrors.h"
#include "vm/gc/GCObject.h"

#include <cstdint>

class SecurityContext;
class SecurityDomain;
class SecurityPlayerServices;

// A trust-settings answer: until the classic ScriptAtom exists the values
// are the small ones the table holds.
struct SecuritySettingValue {
    enum Kind : int { kNull, kBool, kInt };
    Kind kind = kNull;
    bool boolean = false;
    int32_t integer = 0;

    static SecuritySettingValue null() { return {}; }
    static SecuritySettingValue ofBool(bool value) { return {kBool, value, 0}; }
    static SecuritySettingValue ofInt(int32_t value) { return {kInt, false, value}; }
    bool operator==(const SecuritySettingValue&) const = default;
};

// Error number of a load between the two local sandboxes.
inline constexpr int32_t kErrorLocalSandboxesCannotLoad = kErrorLocalSandboxesLoad;
// canBeAccessedBy's refusal.
inline constexpr int32_t kCalloutRefused = 5;
// matchesUrl's "no opinion".
inline constexpr int32_t kCalloutNoOpinion = 2;

class SecurityDecisionCallout : public Krgc::GCObject {
public:
    virtual ~SecurityDecisionCallout() = default;

    // Slot 2: asked by the core player before it runs a URL request.
    virtual int32_t decideUrlRequest() = 0;
    // Slot 3: asked by the core player's URL security evaluation.
    virtual int32_t decideUrlLoad() = 0;
    // Slot 4: no caller in the sandbox; the movie header asks it about a
    // load between the request's context (first) and the loaded content's
    // (second) when the content's own callout has no objection.
    virtual int32_t reservedDecision4(SecurityContext* first = nullptr, SecurityContext* second = nullptr) = 0;
    // Slot 5: a player error number or 0.
    virtual int32_t checkLoad(SecurityContext* first, SecurityContext* second) = 0;
    // Slot 6: asked by the HTTP request builder.
    virtual int32_t allowsRequestHeaders() = 0;
    // Slot 7: may self reach the target.
    virtual int32_t canAccess(SecurityDomain* self, SecurityDomain* target) = 0;
    // Slot 8: may the accessor reach this domain.
    virtual int32_t canBeAccessedBy(SecurityDomain* accessor, SecurityDomain* self) = 0;
    // Slot 9: no caller in the sandbox.
    virtual int32_t reservedDecision9() = 0;
    // Slot 10: asked before rendered content is read across contexts.
    virtual int32_t canReadContent(SecurityContext* context, const void* displayObject) = 0;
    // Slot 11.
    virtual int32_t matchesUrl(SecurityDomain* domain, const char* urlText, bool exact) = 0;
    // Slots 12 to 15: false for none (null); otherwise the text.
    virtual bool storageDomainName(SecurityContext* context, ZinthString& out) = 0;
    virtual bool storageDirectory(SecurityContext* context, ZinthString& out) = 0;
    virtual bool sharedObjectFolder(SecurityContext* context, ZinthString& out) = 0;
    virtual bool storageName(SecurityContext* context, ZinthString& out) = 0;
    // Slot 16: trust settings; false when there is no value.
    virtual bool getSettingValue(SecurityContext* context, const char* key, SecuritySettingValue& out) = 0;
    // Slot 17: asked by the player's settings store.
    virtual int32_t ownsSettings() = 0;
};

class LocalFileSecurityDecisionCallout final : public SecurityDecisionCallout {
public:
    LocalFileSecurityDecisionCallout() = default;

    int32_t decideUrlRequest() override { return 0; }
    int32_t decideUrlLoad() override { return 0; }
    int32_t reservedDecision4(SecurityContext* = nullptr, SecurityContext* = nullptr) override { return 0; }
    int32_t checkLoad(SecurityContext* first, SecurityContext* second) override;
    int32_t allowsRequestHeaders() override { return 0; }
    int32_t canAccess(SecurityDomain*, SecurityDomain*) override { return 0; }
    int32_t canBeAccessedBy(SecurityDomain*, SecurityDomain*) override { return 0; }
    int32_t reservedDecision9() override { return kCalloutRefused; }
    int32_t canReadContent(SecurityContext*, const void*) override { return 0; }
    int32_t matchesUrl(SecurityDomain*, const char*, bool) override { return kCalloutNoOpinion; }
    bool storageDomainName(SecurityContext*, ZinthString&) override { return false; }
    bool storageDirectory(SecurityContext*, ZinthString&) override { return false; }
    bool sharedObjectFolder(SecurityContext*, ZinthString&) override { return false; }
    bool storageName(SecurityContext*, ZinthString&) override { return false; }
    bool getSettingValue(SecurityContext*, const char*, SecuritySettingValue&) override { return false; }
    int32_t ownsSettings() override { return 0; }
};

class MerkanRuntimeSecurityDecisionCallout final : public SecurityDecisionCallout {
public:
    explicit MerkanRuntimeSecurityDecisionCallout(SecurityPlayerServices* core) : m_core(core) {}

    int32_t decideUrlRequest() override { return 1; }
    int32_t decideUrlLoad() override { return 1; }
    int32_t reservedDecision4(SecurityContext* = nullptr, SecurityContext* = nullptr) override { return 0; }
    int32_t checkLoad(SecurityContext*, SecurityContext*) override { return 0; }
    int32_t allowsRequestHeaders() override { return 1; }
    int32_t canAccess(SecurityDomain*, SecurityDomain*) override { return 1; }
    int32_t canBeAccessedBy(SecurityDomain*, SecurityDomain*) override { return kCalloutRefused; }
    int32_t reservedDecision9() override { return 1; }
    int32_t canReadContent(SecurityContext*, const void*) override { return 1; }
    int32_t matchesUrl(SecurityDomain*, const char*, bool) override { return kCalloutNoOpinion; }
    // "runtime#" and the application's identity (see the source).
    bool storageDomainName(SecurityContext* context, ZinthString& out) override;
    bool storageDirectory(SecurityContext*, ZinthString&) override { return false; }
    bool sharedObjectFolder(SecurityContext*, ZinthString&) override { return false; }
    bool storageName(SecurityContext*, ZinthString&) override { return false; }
    bool getSettingValue(SecurityContext*, const char*, SecuritySettingValue&) override { return false; }
    int32_t ownsSettings() override { return 0; }

private:
    SecurityPlayerServices* m_core;
};

class ApplicationFileSecurityDecisionCallout final : public SecurityDecisionCallout {
public:
    static constexpr const char* kSharedObjectFolder = "#SharedObjects";

    explicit ApplicationFileSecurityDecisionCallout(SecurityPlayerServices* core) : m_core(core) {}

    int32_t decideUrlRequest() override { return 1; }
    int32_t decideUrlLoad() override { return 1; }
    int32_t reservedDecision4(SecurityContext* = nullptr, SecurityContext* = nullptr) override { return 0; }
    int32_t checkLoad(SecurityContext* first, SecurityContext* second) override;
    int32_t allowsRequestHeaders() override { return 1; }
    int32_t canAccess(SecurityDomain* self, SecurityDomain* target) override;
    int32_t canBeAccessedBy(SecurityDomain* accessor, SecurityDomain* self) override;
    int32_t reservedDecision9() override { return 1; }
    int32_t canReadContent(SecurityContext*, const void*) override { return 1; }
    int32_t matchesUrl(SecurityDomain* domain, const char* urlText, bool exact) override;
    bool storageDomainName(SecurityContext* context, ZinthString& out) override;
    bool storageDirectory(SecurityContext* context, ZinthString& out) override;
    bool sharedObjectFolder(SecurityContext* context, ZinthString& out) override;
    bool storageName(SecurityContext* context, ZinthString& out) override;
    bool getSettingValue(SecurityContext* context, const char* key, SecuritySettingValue& out) override;
    int32_t ownsSettings() override { return 1; }

private:
    // The application object's string of the index, for contexts in the
    // application sandbox.
    bool applicationString(SecurityContext* context, int index, ZinthString& out);

    SecurityPlayerServices* m_core;
};
