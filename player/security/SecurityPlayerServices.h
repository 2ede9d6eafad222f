// What the security sandbox asks of the core player (and, through it, of
// the player's globals and the platform). The core player is built in a
// higher layer and derives from this class; until then tests implement it
// with a recording fake.
//
// The player's shut-down and quit flags, its collector and its message
// manager are the foundation's: they are read through foundation().
#pragma once

#include <cstdint>

class CorePlayerServices;
class OSXFileManager;
class PlatformSocketAddress;
class PolicyFileManager;
class SecurityCallbackData;
class SecurityContext;
class SecurityContextTable;
class UrlResolution;
class ZinthString;
struct LocalSecurityEnforcement;

class SecurityPlayerServices {
public:
    // trustedPathLookup's answer for a trusted local path.
    static constexpr int kTrustedPath = 3;
    // The security dialog's answers: closed without a choice (also the
    // answer where no dialog is shown), and the user asks for the settings.
    static constexpr int kDialogNone = 0;
    static constexpr int kDialogOpenSettings = 2;
    // checkUrlRequest's answer when the request may go ahead.
    static constexpr int kUrlRequestAllowed = 1;
    // submitURLRequest's kind of a policy-file load.
    static constexpr int kRequestKindPolicyFile = 32;

    // ---- The player's parts
    // The foundation's view of the same player (collector, shut-down and
    // quit flags, message manager).
    virtual CorePlayerServices& foundation() = 0;
    virtual SecurityContextTable& securityContextTable() = 0;
    virtual PolicyFileManager& policyFileManager() = 0;

    // ---- The player's globals
    virtual LocalSecurityEnforcement& localSecurityEnforcement() = 0;
    // The URL of the player's own interface content (may be empty).
    virtual const char* playerInterfaceUrl() = 0;
    // The local default sandbox: the globals' setting, else the settings
    // manager's value.
    virtual int localDefaultSandbox() = 0;
    // kTrustedPath for a trusted local path (a URL text).
    virtual int trustedPathLookup(const char* urlText) = 0;
    // Local-trusted content holding the bridge flag may reach application
    // content only while this setting is on.
    virtual bool applicationBridgeSetting() = 0;
    // The settings pages' base address (empty on this platform) and the
    // player's language code.
    virtual const char* settingsPageBaseAddress() = 0;
    virtual const char* languageCode() = 0;
    // Policy-file messages also go to "policyfiles.txt".
    virtual bool policyLogToFile() = 0;
    // The player's network detector (PlatformNetworkDetector): whether an
    // address belongs to this device.
    virtual bool isLocalDeviceAddress(const PlatformSocketAddress& address) = 0;

    // ---- Origins and domains
    // The globals' origin comparison: whether a URL text has the origin of
    // a record, exactly or with the inexact host rule.
    virtual bool originMatches(const char* urlText, const UrlResolution& url, bool exact) = 0;
    // Reduces a URL text in place to the text that names its domain.
    virtual void reduceToDomainText(ZinthString& urlText, bool exactMatch) = 0;
    // Whether the text is in the domain of the record (redirects of policy
    // files pass flag 1).
    virtual bool isSameDomainUrl(const char* urlText, const UrlResolution& url, int flag) = 0;
    // Reduces a URL text in place to its host name.
    virtual void urlToDomain(ZinthString& text, bool keepFullHost) = 0;

    // ---- Contexts and player flags
    virtual SecurityContext* activeSecurityContext() = 0;
    virtual SecurityContext* executingSecurityContext() = 0;
    // Store the context (nothing when unchanged) and mirror it into the
    // player's classic objects.
    virtual void setActiveSecurityContext(SecurityContext* context) = 0;
    virtual void setExecutingSecurityContext(SecurityContext* context) = 0;
    // The context of the stage owner (the root movie), or null.
    virtual SecurityContext* stageOwnerContext() = 0;
    // The context recorded in a classic script object, or null.
    virtual SecurityContext* securityContextOfScriptObject(const void* scriptObject) = 0;
    // The flag that lets a scope enter a proxy context fully.
    virtual bool proxyScopeFlag() = 0;
    // The byte flags that switch violation reports and the local-security
    // dialog on.
    virtual uint8_t violationReportFlag() = 0;
    virtual void setViolationReportFlag(uint8_t value) = 0;
    virtual uint8_t localSecurityDialogFlag() = 0;
    virtual void setLocalSecurityDialogFlag(uint8_t value) = 0;
    // The action context of the player-interface scope.
    virtual void pushPlayerInterfaceActionContext() = 0;
    virtual void popActionContext() = 0;

    // ---- URL requests and their decisions
    // kUrlRequestAllowed when the request may go ahead (refused schemes,
    // networking settings).
    virtual int checkUrlRequest(const char* url, SecurityContext* context) = 0;
    // The policy-based decision for open-access targets.
    virtual int policyUrlDecision(SecurityContext* requester, const char* targetUrl) = 0;
    // The URL filter told of a refused request.
    virtual void filterURL(const char* first, const char* second) = 0;
    // Settles a request no policy file granted: grants, defers or denies it
    // by the trust settings; 0 when it plainly denied it.
    virtual int settleUngrantedRequest(SecurityCallbackData* request) = 0;
    // Queues a URL request of the kind (kRequestKindPolicyFile: answered
    // through PolicyFileManager::policyFileLoaded).
    virtual void submitURLRequest(const char* url, SecurityContext* context, int kind, int flags) = 0;

    // ---- The policy-file log
    // level 0 OK, 2 warning, 3 error (1 writes nothing); the arguments fill
    // the message of the id.
    virtual void logPolicyFileMessage(int level, int messageId, bool toFile, const char* const* args,
                                      int argCount) = 0;

    // ---- The application's identity
    // The core application object's strings: 0 the storage domain name, 1
    // the storage directory, 2 the storage name; null when absent.
    virtual const char* applicationObjectString(int index) = 0;
    // The two identity strings of the running application (0 first, 1
    // second); null when absent.
    virtual const char* applicationIdentity(int index) = 0;

    // ---- Debugger, local-security dialog and settings
    virtual bool debuggerConnected() = 0;
    virtual void debuggerTrace(int category, int code, const char* first, const char* second) = 0;
    // The player's script core has been set up.
    virtual bool scriptCoreReady() = 0;
    virtual OSXFileManager* fileManager() = 0;
    virtual void flushHostCommands() = 0;
    virtual void resumeHostCommands() = 0;
    // The platform's local-security dialog; kDialogOpenSettings when the
    // user asks for the settings.
    virtual int securityDialog(const char* accessorPath, const char* target, bool targetIsLocal) = 0;
    virtual void storeSettingString(const char* key, const char* value) = 0;
    virtual void storeSettingTime(const char* key, double time) = 0;
    virtual void navigate(const char* url, const char* window) = 0;

protected:
    ~SecurityPlayerServices() = default;
};
