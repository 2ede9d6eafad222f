// The security part of the core player: the checks of URL requests (kinds,
// schemes, ports, networking permissions, the local-file rules) and of level
// targets, URL resolution and sites, the trust of privileged requests and
// the player's state rows it decides on, and the host-access and URL
// decisions handed to the policy-file manager. Defined in security/.
#pragma once

#include "player/core/input/InputPart.h"

class CoreSecurityPart : public CoreInputPart {
public:
    using CoreInputPart::CoreInputPart;
    // Overloads declared below this part (or by the services it answers)
    // stay callable beside the lines declared here.
    using ClassicPlayer::parseLevelTarget;
    using SwfPlayerServices::checkUrlRequest;
    using SecurityPlayerServices::checkUrlRequest;
    using SwfPlayerServices::decodeURLVariables;

    // ---- URL request checks and level targets (CorePlayerUrlChecks.cpp)
    // Request kinds: data, stream and connection requests; content loads;
    // sounds; navigation of a browser window.
    static constexpr int kUrlRequestData = 1;
    static constexpr int kUrlRequestContent = 2;
    static constexpr int kUrlRequestSound = 3;
    static constexpr int kUrlRequestNavigation = 5;
    // checkUrlRequest's answers: 1 allows, every other value refuses (the
    // caller raises the matching SecurityError for 2 to 11).
    static constexpr int kUrlNone = 0;
    static constexpr int kUrlAllowed = 1;
    static constexpr int kUrlFileRefused = 5;
    static constexpr int kUrlLocalOnly = 6;
    static constexpr int kUrlBadScheme = 7;
    static constexpr int kUrlNetworkingNone = 8;
    static constexpr int kUrlForbiddenPort = 9;
    static constexpr int kUrlScriptScheme = 10;
    static constexpr int kUrlTrustRequired = 11;
    // Networking permissions of the content.
    static constexpr int32_t kNetworkingAll = 0;
    static constexpr int32_t kNetworkingInternal = 1;
    static constexpr int32_t kNetworkingNone = 2;
    // resolveLevelTarget's answers.
    static constexpr int kLevelRefused = 0;
    static constexpr int kLevelFound = 1;
    static constexpr int kLevelNotAName = 2;
    // The level number that names the globals.
    static constexpr int32_t kGlobalLevel = 15999;
    // The localized prefixes of the policy-file log (OK, warning, error) and
    // its file.
    static constexpr int kPolicyLogOkString = 57;
    static constexpr int kPolicyLogWarningString = 58;
    static constexpr int kPolicyLogErrorString = 59;
    static constexpr const char* kPolicyLogFile = "policyfiles.txt";
    int checkUrlRequest(const char* url, SecurityContext* context, int kind, bool trusted);
    // The rules of checkUrlRequest without the refusal report.
    int decideUrlRequest(const char* url, SecurityContext* context, int kind, bool trusted);
    // The debugger's hook for refused requests (nothing on this platform).
    virtual void reportSecurityRefusal(int code, const char* url) { (void)code, (void)url; }
    static bool isScriptUrl(const char* url);
    static bool isNetworkUrl(const char* url);
    bool isNavigationSchemeAllowed(const char* url, SecurityContext* context, bool userEvent);
    static bool isStandardWindowTarget(const char* name);
    static bool isPrintCommand(const char* command);
    // Forbidden ports for web (0) and ftp (1) URLs; other kinds pass.
    static bool isPortAllowed(int32_t port, int32_t protocolKind);
    // A level number, or -1 (strict unless lenient). Numbers saturate at
    // 2^31 - 1, which no level accepts.
    int32_t parseLevelTarget(const char* text, bool lenient);
    int32_t parseLevelTarget16(const uint16_t* text, int32_t length, bool lenient);
    int32_t parseLevelTargetAtom(ScriptAtom name, bool lenient);
    int resolveLevelTarget(ScriptAtom name, ScriptAtom* out);
    virtual bool isLevelAccessClosed(SecurityContext* context);
    static void levelName(ZinthString& out, int32_t level);
    int32_t findPathSeparator16(const uint16_t* text, int32_t length);
    // The localized text of an id with each "%s" replaced by the next
    // argument.
    std::string formatLocalizedMessage(int messageId, const char* const* args, int argCount);
    // A line of the trace output (the platform's console).
    virtual void traceLine(const char* line);
    // Whether a URL begins with the name of a mounted volume (an entry of
    // m_volumesFolder).
    bool isMountedVolumeName(const char* url);
    void noteLocalRequestRefusal(SecurityContext* context, const char* url, bool targetIsLocal);

    // ---- Player state and trust (CorePlayerHooks.cpp)
    bool hasTrustedAccess(SecurityContext* context);
    // Whether the active content may keep shared objects for other sites'
    // content: trusted or local content always, else the administrator's
    // ThirdPartyStorage, else the user's setting.
    bool allowThirdPartyLSOAccess();
    // canAccessObject's mode that always passes.
    static constexpr int kAccessAlways = 2;
    int32_t getAllowNetworking() const { return m_allowNetworking; }
    const char* getAllowNetworkingName() const;
    const char* getAllowScriptAccessName() const;
    // The script-access setting: 0 the default (same domain), 1 always,
    // 2 never, 3 same domain.
    void setAllowScriptAccessMode(int32_t mode) { m_scriptAccessMode = mode; }
    const char* getQualityName() const;
    void resolveURLFlagged(UrlResolution& out, const char* url, SecurityContext* context, bool flag);
    // Platform hook: resolves a relative URL for content of SWF 8 and later
    // or local with network in the URL security check. The base player
    // resolves it as resolveURL does.
    virtual void resolveURLForContext(UrlResolution& out, const char* url, SecurityContext* context, bool flag);
    static bool isValidBitmapSizeFor(int32_t width, int32_t height, int version);
    void changeRenderSuspendCount(bool lower);
    int32_t renderSuspendCount() const { return m_renderSuspendCount; }
    SecurityContext* getRootSecurityContext();
    // State 0 is stored at once; another state only when it shares a bit
    // with allowsDisplayState. 1 stored, 0 refused.
    int setDisplayState(uint8_t state);
    uint8_t displayState() const { return m_displayState; }
    virtual void urlResolutionPrimary(int* first, int* second);
    virtual void urlResolutionSecondary(int* first, int* second);
    void setPlatformFlag(uint8_t value) { m_platformFlag = value; }
    uint8_t platformFlag() const { return m_platformFlag; }
    int32_t getRenderingEngineType() const { return m_renderingEngine; }
    // A new type makes the main view start from a new display context.
    void setRenderingEngineType(int32_t type);

    // ---- URL resolution and sites (CorePlayerUrls.cpp)
    // A URL resolved for the running content (the owner form is the
    // loading part's).
    void resolveURLRecord(UrlResolution& out, const char* url, SecurityContext* context);
    virtual void resolveURL(UrlResolution& out, const char* url, SecurityContext* context);
    void resolveAgainst(UrlResolution& out, const char* url, const UrlResolution& base, bool flag);
    ScriptPlayer* findMovieByURL(const char* url, SecurityContext* context);
    SecurityContext* securityContextForURL(int* kind, bool alternate);
    static void urlToSite(ZinthString& text, bool exact);
    static bool sameSite(const char* first, const char* second, bool exact);
    static bool sameSiteIfNetworkURL(const char* url, const char* other, bool exact);
    void decodeURLVariables(ScriptObject* classicObject, const char* text, bool useCodepage, int version,
                            bool checkPercent, bool multiByte, ScriptObject* scriptObject);

    // ---- Host-access and URL security (CorePlayerSecurity.cpp)
    static constexpr const char* kSandboxDecisionTable = "DDNYDDNNNYNYNdNYXX";
    bool checkSandboxPermission(SecurityContext* context, int operation);
    void reportSandboxViolation(SecurityContext* requester, const char* requesterUrl, const char* hostUrl);
    // May content load data from the decision's URL: completes the decision
    // now or hands it to the policy-file manager.
    void checkURLSecurity(SecurityCallbackData* decision);
    // 1 allowed, 0 refused, 3 pending (a decision the policy files cannot
    // answer yet).
    int checkURLSecuritySync(SecurityContext* context, const char* url);
    // The player's step for a decision no policy file granted: false when it
    // was refused (or dropped during shutdown).
    bool policyDecision(SecurityCallbackData* decision);
    // The completion of a decision a caller waits for: its result word
    // becomes 1 (allowed) or 4 (refused by the domain's decision).
    static void onSecurityDecision(SecurityCallbackData* decision, int32_t result);
    // The classic "privateBytes" accessor of System: its getter (native
    // data 0) answers the process's private pages times the page size.
    static void totalMemoryNative(NativeCallInfo* call);
    // The toplevel of the innermost running ActionScript 3 code, or null.
    tolvane::Toplevel* runningScriptToplevel();

    // ---- URL requests: pending decisions and send streams
    // (CorePlayerUrlDecisions.cpp)
    // Keeps a stream of the API whose security decision is still pending;
    // the player owns it until the decision takes it back (or the player
    // goes, and the stream with it).
    void holdPendingStream(std::unique_ptr<tolvane::URLStreamBase> stream);
    // Hands back the held stream of the client id (null when it is gone).
    std::unique_ptr<tolvane::URLStreamBase> takePendingStream(int32_t clientId);
    // Starts a transfer whose answer nobody reads and keeps it in the URL
    // stream queue until it ends: false when no transfer could start.
    bool queueSendStream(coreplayer::PlayerURLStream::Handle stream);
    // The root content's URL text as the script layer sees it: below
    // content version 6 with the mode asking for it, read from the system
    // code page (useCodePage); otherwise taken as UTF-8.
    void convertContentURL(int encodingMode, int32_t version);
};
