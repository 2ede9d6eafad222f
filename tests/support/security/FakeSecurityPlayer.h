// A recording fake of the core player for the security sandbox: the
// foundation's fake (collector, shut-down and quit flags, message manager)
// and every service of SecurityPlayerServices, each answered from a field
// the test sets and recorded where the sandbox calls it. It owns the
// player's security context table and policy-file manager.
//
// The default origin rules are the plain ones: two URLs of the web and ftp
// schemes share an origin when their hosts are equal (ASCII case ignored);
// inexact matching compares the last two labels of the hosts.
#pragma once

#include "player/foundation/platform/LocalSecurityEnforcement.h"
#include "player/security/OSXFileManager.h"
#include "player/security/PolicyFileManager.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/SecurityPlayerServices.h"
#include "tests/support/foundation/FakeCorePlayerServices.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// A file manager whose platform resolution maps "app:/" to a folder.
class FakeFileManager : public OSXFileManager {
public:
    std::string applicationFolder = "/app";

protected:
    bool resolveUrl(const char* url, ZinthString& path) override;
};

class FakeSecurityPlayer : public FakeCorePlayerServices, public SecurityPlayerServices {
public:
    struct LogEntry {
        int level;
        std::string key;
        std::vector<std::string> args;
    };
    struct SubmittedRequest {
        std::string url;
        SecurityContext* context;
        int kind;
        int flags;
    };
    struct DialogCall {
        std::string accessorPath;
        std::string target;
        bool targetIsLocal;
    };
    struct Trace {
        int category;
        int code;
        std::string first;
        std::string second;
    };

    // The collector must outlive the player.
    explicit FakeSecurityPlayer(Krgc::GC* gc, ASyncManager* messages = nullptr);
    ~FakeSecurityPlayer() override;

    // ---- SecurityPlayerServices
    CorePlayerServices& foundation() override { return *this; }
    SecurityContextTable& securityContextTable() override { return *m_table; }
    PolicyFileManager& policyFileManager() override { return *m_policies; }
    LocalSecurityEnforcement& localSecurityEnforcement() override { return enforcement; }
    const char* playerInterfaceUrl() override { return playerInterface.c_str(); }
    int localDefaultSandbox() override { return localDefault; }
    int trustedPathLookup(const char* urlText) override;
    bool applicationBridgeSetting() override { return applicationBridge; }
    const char* settingsPageBaseAddress() override { return settingsBase.c_str(); }
    const char* languageCode() override { return language.c_str(); }
    bool policyLogToFile() override { return logToFile; }
    bool isLocalDeviceAddress(const PlatformSocketAddress&) override { return false; }
    bool originMatches(const char* urlText, const UrlResolution& url, bool exact) override;
    void reduceToDomainText(ZinthString& urlText, bool exactMatch) override;
    bool isSameDomainUrl(const char* urlText, const UrlResolution& url, int flag) override;
    void urlToDomain(ZinthString& text, bool keepFullHost) override;
    SecurityContext* activeSecurityContext() override { return active; }
    SecurityContext* executingSecurityContext() override { return executing; }
    void setActiveSecurityContext(SecurityContext* context) override;
    void setExecutingSecurityContext(SecurityContext* context) override;
    SecurityContext* stageOwnerContext() override { return stageOwner; }
    SecurityContext* securityContextOfScriptObject(const void* object) override;
    bool proxyScopeFlag() override { return proxyFlag; }
    uint8_t violationReportFlag() override { return violationReports; }
    void setViolationReportFlag(uint8_t value) override { violationReports = value; }
    uint8_t localSecurityDialogFlag() override { return dialogAllowed; }
    void setLocalSecurityDialogFlag(uint8_t value) override { dialogAllowed = value; }
    void pushPlayerInterfaceActionContext() override { actionContexts.push_back("push"); }
    void popActionContext() override { actionContexts.push_back("pop"); }
    int checkUrlRequest(const char* url, SecurityContext* context) override;
    int policyUrlDecision(SecurityContext* requester, const char* targetUrl) override;
    void filterURL(const char* first, const char* second) override;
    int settleUngrantedRequest(SecurityCallbackData* request) override;
    void submitURLRequest(const char* url, SecurityContext* context, int kind, int flags) override;
    void logPolicyFileMessage(int level, int messageId, bool toFile, const char* const* args, int argCount) override;
    const char* applicationObjectString(int index) override;
    const char* applicationIdentity(int index) override;
    bool debuggerConnected() override { return debuggerIsConnected; }
    void debuggerTrace(int category, int code, const char* first, const char* second) override;
    bool scriptCoreReady() override { return scriptCoreIsReady; }
    OSXFileManager* fileManager() override { return &files; }
    void flushHostCommands() override { hostCommands.push_back("flush"); }
    void resumeHostCommands() override { hostCommands.push_back("resume"); }
    int securityDialog(const char* accessorPath, const char* target, bool targetIsLocal) override;
    void storeSettingString(const char* key, const char* value) override;
    void storeSettingTime(const char* key, double time) override;
    void navigate(const char* url, const char* window) override;

    // ---- Helpers for tests
    // The keys logged so far, in order.
    std::vector<std::string> logKeys() const;
    bool logged(const std::string& key) const;
    const LogEntry* findLog(const std::string& key) const;
    // Takes the queued URL requests of a kind.
    std::vector<SubmittedRequest> takeRequests(int kind);

    // ---- Answers and records
    LocalSecurityEnforcement enforcement;
    std::string playerInterface;
    int localDefault = 1;
    std::set<std::string> trustedPaths;
    bool applicationBridge = false;
    std::string settingsBase;
    std::string language = "en";
    bool logToFile = false;
    SecurityContext* active = nullptr;
    SecurityContext* executing = nullptr;
    SecurityContext* stageOwner = nullptr;
    std::map<const void*, SecurityContext*> scriptObjectContexts;
    bool proxyFlag = false;
    uint8_t violationReports = 0;
    uint8_t dialogAllowed = 0;
    int urlRequestAnswer = SecurityPlayerServices::kUrlRequestAllowed;
    int policyDecision = 1;
    std::optional<std::string> applicationStrings[3];
    std::optional<std::string> identities[2];
    bool debuggerIsConnected = false;
    bool scriptCoreIsReady = false;
    int dialogAnswer = 0;
    FakeFileManager files;
    // The settling step; by default it denies (completes the request as
    // refused) and answers 0.
    std::function<int(SecurityCallbackData*)> settle;

    std::vector<std::string> actionContexts;
    std::vector<std::pair<std::string, std::string>> filtered;
    std::vector<std::string> settled;
    std::vector<SubmittedRequest> submitted;
    std::vector<LogEntry> log;
    std::vector<Trace> traces;
    std::vector<std::string> hostCommands;
    std::vector<DialogCall> dialogs;
    std::map<std::string, std::string> settingStrings;
    std::map<std::string, double> settingTimes;
    std::vector<std::pair<std::string, std::string>> navigations;
    int activeChanges = 0;

private:
    // The table and the manager are made after the fake's own fields, and
    // the manager goes first (its files refer to the table's domains).
    SecurityContextTable* m_table;
    PolicyFileManager* m_policies;
};

// The host of a URL text as the fake's origin rules take it (empty when it
// has none).
std::string fakeHostOf(const char* urlText);
