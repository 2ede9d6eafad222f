// The lines the core player answers for the sandbox (SecurityPlayerServices:
// security contexts, sites and domains, violation and dialog flags, URL
// decisions, policy-file logs, settings). Each group names the folder that
// defines it.
#pragma once

#include "player/core/answers/RasterAnswers.h"

// Gives the sandbox its view of the player: lookups of the context table, the managers and the
// current contexts return player members right here, while the URL, domain and settings decisions
// are only declared and live in the folder each group names. It derives from CoreRasterAnswers and
// is the base of CorePlatformAnswers, so all these parts work on one and the same player object.
// The active and executing contexts are state shared by every caller of that object, held as plain
// pointers, and a setter does not hand back the value it replaces.
class CoreSecurityAnswers : public CoreRasterAnswers {
public:
    using CoreRasterAnswers::CoreRasterAnswers;
    // Overloads declared below this part (or by the services it answers)
    // stay callable beside the lines declared here.
    using CoreSwfAnswers::checkUrlRequest;
    using CoreSwfAnswers::logPolicyFileMessage;

    // ---- answered inline from the player's state
    SecurityContextTable& securityContextTable() override { return *m_securityContexts; }
    // Dereferences the player's pointer without a test, so the policy file manager must exist
    // before the first call. The same holds for the local security enforcement below.
    PolicyFileManager& policyFileManager() override { return *m_policyFileManager; }
    LocalSecurityEnforcement& localSecurityEnforcement() override { return *m_localSecurityEnforcement; }
    // This is the player itself seen through another base, so the reference is good for exactly as
    // long as the player is.
    CorePlayerServices& foundation() override { return *this; }
    SecurityContext* activeSecurityContext() override { return m_activeSecurityContext; }
    SecurityContext* executingSecurityContext() override { return m_executingSecurityContext; }
    void setActiveSecurityContext(SecurityContext* context) override { m_activeSecurityContext = context; }
    // Independent of the active context: with A active and B executing, setting C here leaves A
    // active. Code that changes either one for a while must read the old value first and put it
    // back on every way out.
    void setExecutingSecurityContext(SecurityContext* context) override { m_executingSecurityContext = context; }

    // ---- CorePlayer.cpp
    void flushHostCommands() override;
    void resumeHostCommands() override;

    // ---- loading/
    void submitURLRequest(const char* url, SecurityContext* context, int kind, int flags) override;
    void navigate(const char* url, const char* window) override;

    // ---- security/
    int localDefaultSandbox() override;
    int trustedPathLookup(const char* urlText) override;
    bool applicationBridgeSetting() override;
    const char* settingsPageBaseAddress() override;
    bool policyLogToFile() override;
    bool isLocalDeviceAddress(const PlatformSocketAddress& address) override;
    bool originMatches(const char* urlText, const UrlResolution& url, bool exact) override;
    void reduceToDomainText(ZinthString& urlText, bool exactMatch) override;
    bool isSameDomainUrl(const char* urlText, const UrlResolution& url, int flag) override;
    void urlToDomain(ZinthString& text, bool keepFullHost) override;
    SecurityContext* stageOwnerContext() override;
    SecurityContext* securityContextOfScriptObject(const void* scriptObject) override;
    bool proxyScopeFlag() override;
    uint8_t violationReportFlag() override;
    void setViolationReportFlag(uint8_t value) override;
    uint8_t localSecurityDialogFlag() override;
    void setLocalSecurityDialogFlag(uint8_t value) override;
    void pushPlayerInterfaceActionContext() override;
    // The overload in CoreSwfAnswers takes a kind between these two arguments and returns a bool,
    // not an int. The using-declaration above keeps it visible; without that, this declaration
    // would hide it from calls made on this type.
    int checkUrlRequest(const char* url, SecurityContext* context) override;
    int policyUrlDecision(SecurityContext* requester, const char* targetUrl) override;
    void filterURL(const char* first, const char* second) override;
    int settleUngrantedRequest(SecurityCallbackData* request) override;
    // Level comes first and the message id second, whereas the four-argument overload in
    // CoreSwfAnswers starts with the id and has the level third. The args pointer carries no
    // length of its own, so argCount must match the number of strings.
    void logPolicyFileMessage(int level, int messageId, bool toFile, const char* const* args, int argCount) override;
    int securityDialog(const char* accessorPath, const char* target, bool targetIsLocal) override;

    // ---- globals/
    OSXFileManager* fileManager() override;
    void storeSettingString(const char* key, const char* value) override;
    void storeSettingTime(const char* key, double time) override;

    // ---- script/
    const char* languageCode() override;
    const char* applicationIdentity(int index) override;
    bool debuggerConnected() override;
    void debuggerTrace(int category, int code, const char* first, const char* second) override;
    bool scriptCoreReady() override;

    // ---- answered as an idle player until their owners land (CorePlayerIdle.cpp)
    const char* playerInterfaceUrl() override;
    const char* applicationObjectString(int index) override;
};
