// Whether content may reach its host page: script URLs and host calls
// (operation 0) and navigation of the standard host windows (operation 1).
#include "player/classic/model/ScriptObject.h"
#include "player/core/CorePlayer.h"
#include "player/security/PolicyFile.h"
#include "player/security/PolicyFileManager.h"
#include "player/security/SecurityCallbackData.h"
#include "player/security/SecurityDecisionCallout.h"
#include "player/foundation/text/CStringMatch.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityAccess.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

// Decides two things: whether content may reach the page that hosts the player, and whether it may
// load data from a URL. The host check weighs the sandbox type and URL of the requester against
// those of the host page, and some refusals are also reported as violations. A load travels as a
// SecurityCallbackData record through checkURLSecurity, which settles it from the requester's
// sandbox and the target's address or hands it to the policy-file manager. The synchronous form
// runs the same path and reads the answer from a result word that onSecurityDecision fills.
constexpr int kHostOperationScript = 0;
constexpr int kHostOperationNavigate = 1;

// The decision table's row of a requester (local with file, local with
// network, remote) and column of a host (local with file, local trusted,
// remote); -1 for a type outside the table.
int hostRequesterIndex(int32_t type)
{
    switch (type) {
    case kSandboxLocalWithFile:
        return 0;
    case kSandboxLocalWithNetwork:
        return 1;
    case kSandboxRemote:
        return 2;
    // Local trusted has no row either, but checkSandboxPermission has already allowed such a
    // requester before it asks for one.
    default:
        return -1;
    }
}

// The columns do not mirror the rows: index 1 is local trusted here but local with network for a
// requester. A host page that is local with network therefore gets -1, which the script check
// turns into a refusal.
int hostPageIndex(int32_t type)
{
    switch (type) {
    case kSandboxLocalWithFile:
        return 0;
    case kSandboxLocalTrusted:
        return 1;
    case kSandboxRemote:
        return 2;
    default:
        return -1;
    }
}

bool hostUrlIsNetwork(const char* url)
{
    return CorePlayer::isNetworkUrl(url);
}

}  // namespace

void CoreSecurityPart::reportSandboxViolation(SecurityContext* requester, const char* requesterUrl, const char* hostUrl)
{
    // The count and the last host are kept even when there is no context table; only the report
    // itself needs the table. A null host is stored as empty text.
    ++m_sandboxViolations;
    m_lastViolationHost = hostUrl ? hostUrl : "";
    (void)requester;
    if (m_securityContexts)
        reportSecurityViolation(m_securityContexts.get(), 0, requesterUrl, hostUrl);
}

// The tests run from the broadest to the narrowest, and the first that applies decides. The domain
// flag comes before the networking and script-access settings, so a flagged context passes
// whatever those say, while a local trusted requester is still bound by both.
bool CoreSecurityPart::checkSandboxPermission(SecurityContext* context, int operation)
{
    if (!context)
        return false;
    if (securityContextDomainFlag(context))
        return true;
    if (m_allowNetworking != kNetworkingAll)
        return false;
    if (m_scriptAccessMode == 2)
        return false;
    // Mode 0 is the default: same domain.
    const bool always = m_scriptAccessMode == 1;
    const int32_t requesterType = context->sandboxType();
    if (requesterType == kSandboxLocalTrusted)
        return true;

    // The kind is preset to 1, which stands for a host page that is not known. In that case only a
    // script call from local-with-file content is refused; navigation and the other sandbox types
    // pass.
    int kind = 1;
    SecurityContext* host = securityContextForURL(&kind, false);
    if (kind == 1) {
        if (operation == kHostOperationNavigate || requesterType != kSandboxLocalWithFile)
            return true;
        reportSandboxViolation(context, context->urlText(), "<unknown>");
        return false;
    }
    if (kind != 0 || !host)
        return false;

    const char* requesterUrl = context->urlText();
    const char* hostUrl = host->urlText();
    const int32_t hostType = host->sandboxType();
    // Equal URLs settle navigation at once, but not script calls: two local files with the same
    // URL are still refused when the requester is local with file or local with network.
    if (!std::strcmp(requesterUrl, hostUrl)) {
        if (operation != kHostOperationScript)
            return true;
        return requesterType != kSandboxLocalWithFile && requesterType != kSandboxLocalWithNetwork;
    }
    // From here on at least one side is local. Navigation then needs script access mode 1 or equal
    // sandbox types; script calls go to the decision table.
    if (requesterType != kSandboxRemote || hostType != kSandboxRemote) {
        if (operation == kHostOperationNavigate)
            return always || requesterType == hostType;
        const int row = hostRequesterIndex(requesterType);
        const int column = hostPageIndex(hostType);
        if (row < 0 || column < 0)
            return false;
        // Each row holds three columns of two entries, the second entry being for mode 1. A remote
        // requester (row 2) on a local trusted host (column 1) in mode 1 reads entry 1 + 12 + 2 =
        // 15; in the default mode it reads 14.
        const char entry = kSandboxDecisionTable[(always ? 1 : 0) + 6 * row + 2 * column];
        if (entry == 'Y')
            return true;
        // Only 'Y' allows. 'D' and 'd' both refuse and report, with the two URLs in different
        // argument places; any other letter refuses silently.
        if (entry == 'D')
            reportSandboxViolation(context, requesterUrl, hostType != kSandboxRemote ? hostUrl : host->rootUrl().url());
        else if (entry == 'd')
            reportSandboxViolation(context, hostUrl, requesterUrl);
        return false;
    }
    if (always)
        return true;
    if (!hostUrlIsNetwork(requesterUrl) || !hostUrlIsNetwork(hostUrl))
        return false;
    // Both sides are remote and the mode is same domain: a host page on https may not be reached
    // by a requester that did not come over https itself, even when the site is the same.
    if (matchPrefixNoCase(hostUrl, "https:") && !matchPrefixNoCase(requesterUrl, "https:"))
        return false;
    return sameSite(requesterUrl, hostUrl, true);
}

// ---- Origins and domains of the sandbox's policy code

bool CoreSecurityAnswers::originMatches(const char* urlText, const UrlResolution& url, bool exact)
{
    // Two addresses match only when both use a network scheme, so two file URLs never count as one
    // origin here.
    if (!urlText || !isNetworkUrl(urlText) || !isNetworkUrl(url.url()))
        return false;
    return sameSite(urlText, url.url(), exact);
}

void CoreSecurityAnswers::reduceToDomainText(ZinthString& urlText, bool exactMatch)
{
    urlToSite(urlText, exactMatch);
}

bool CoreSecurityAnswers::isSameDomainUrl(const char* urlText, const UrlResolution& url, int flag)
{
    (void)flag;
    return sameSite(urlText, url.url(), true);
}

void CoreSecurityAnswers::urlToDomain(ZinthString& text, bool keepFullHost)
{
    // The text is replaced only when a host is found; null text and URLs without a host leave it
    // as it was.
    if (!text.buffer())
        return;
    UrlResolution parsed;
    parsed.set(text.buffer(), nullptr, false);
    const char* host = parsed.effectiveHost();
    if (!host || !*host)
        return;
    ZinthString site(host);
    if (!keepFullHost) {
        ZinthString url;
        // urlToSite works on a whole URL, so the bare host is wrapped in one first. The scheme is
        // fixed, which keeps the result independent of the scheme the text came with.
        url.format("http://%s/", host);
        urlToSite(url, false);
        site = url;
    }
    text = site;
}

SecurityContext* CoreSecurityAnswers::stageOwnerContext()
{
    return getRootSecurityContext();
}

SecurityContext* CoreSecurityAnswers::securityContextOfScriptObject(const void* scriptObject)
{
    return scriptObject ? static_cast<const ScriptObject*>(scriptObject)->securityContext() : nullptr;
}

uint8_t CoreSecurityAnswers::violationReportFlag()
{
    return m_violationReportFlag;
}

void CoreSecurityAnswers::setViolationReportFlag(uint8_t value)
{
    m_violationReportFlag = value;
}

uint8_t CoreSecurityAnswers::localSecurityDialogFlag()
{
    return m_localSecurityDialogFlag;
}

void CoreSecurityAnswers::setLocalSecurityDialogFlag(uint8_t value)
{
    m_localSecurityDialogFlag = value;
}

void CoreSecurityAnswers::filterURL(const char* first, const char* second)
{
    (void)first;
    (void)second;
    ++m_filteredUrls;
}

// ---- Data loads

namespace {

constexpr int kSecuritySyncRefused = 0;
constexpr int kSecuritySyncAllowed = 1;
constexpr int kSecuritySyncPending = 3;
constexpr int32_t kSecurityWaitRefused = 4;

// "xmlsocket://", a valid host, ":" and decimal digits only.
bool securityIsSocketUrl(const char* url)
{
    ZinthString host;
    int32_t port = 0;
    return parseSocketPolicyUrl(url, host, port);
}

// A file URL or a native path. The URL parser also files schemes it does
// not know under the file code; those are no files here.
bool securityIsFileKind(const char* url)
{
    if (matchPrefixNoCase(url, "file:"))
        return true;
    if (std::isalpha(static_cast<unsigned char>(url[0])) && (url[1] == ':' || url[1] == '|'))
        return true;
    return url[0] == '\\' && url[1] == '\\';
}

}  // namespace

void CoreSecurityPart::onSecurityDecision(SecurityCallbackData* decision, int32_t result)
{
    // Only a record marked as not waiting and carrying a result word is written to. A refusal is
    // stored as 4, not 0; checkURLSecuritySync folds it back into 0.
    if (!decision->noWait() || !decision->resultWord())
        return;
    *decision->resultWord() = result == SecurityCallbackData::kDecisionAllowed ? kSecuritySyncAllowed
                                                                              : kSecurityWaitRefused;
}

// Each branch that completes the record returns right after it, so a request gets one answer here
// and the record is not touched again. Keep that order when adding a rule.
void CoreSecurityPart::checkURLSecurity(SecurityCallbackData* decision)
{
    if (!decision)
        return;
    if (m_shuttingDown || quitRequested()) {
        // Decisions made while the player goes are dropped unanswered.
        delete decision;
        return;
    }
    SecurityContext* context = decision->requestingContext();
    if (securityContextDomainFlag(context)) {
        decision->complete(SecurityCallbackData::kDecisionAllowed);
        return;
    }
    if (SecurityDecisionCallout* callout = context ? context->decisionCallout() : nullptr) {
        // The callout may overrule the sandbox: 1 allows, 0 leaves the decision to the rules
        // below, and any other answer refuses.
        const int32_t answer = callout->decideUrlLoad();
        if (answer == 1) {
            decision->complete(SecurityCallbackData::kDecisionAllowed);
            return;
        }
        if (answer != 0) {
            decision->complete(SecurityCallbackData::kDecisionDenied);
            return;
        }
    }
    // A request without a context is judged as remote content, the type that gets no local
    // shortcut below.
    const int32_t type = context ? context->sandboxType() : kSandboxRemote;
    if (type == kSandboxLocalWithFile || type == kSandboxLocalTrusted) {
        decision->complete(SecurityCallbackData::kDecisionAllowed);
        return;
    }
    std::string url = decision->targetUrl().buffer() ? decision->targetUrl().buffer() : "";
    if (url.find(':') == std::string::npos) {
        // A relative URL is resolved for the requester first: through the
        // platform's hook for content of SWF 8 on and for local content
        // with network access.
        UrlResolution resolved;
        if (context && (context->contentVersion() > 7 || type == kSandboxLocalWithNetwork))
            resolveURLForContext(resolved, url.c_str(), context, false);
        else
            resolveURL(resolved, url.c_str(), context);
        url = resolved.url();
        decision->setTargetUrl(url.c_str());
        if (url.find(':') == std::string::npos) {
            decision->complete(SecurityCallbackData::kDecisionAllowed);
            return;
        }
    }
    const bool network = isNetworkUrl(url.c_str());
    const bool socket = !network && securityIsSocketUrl(url.c_str());
    const bool fileKind = securityIsFileKind(url.c_str());
    if (!network && !socket && !(type == kSandboxLocalWithNetwork && fileKind)) {
        decision->complete(SecurityCallbackData::kDecisionDenied);
        return;
    }
    if (type == kSandboxLocalWithNetwork && fileKind && !socket) {
        decision->complete(SecurityCallbackData::kDecisionAllowed);
        return;
    }
    const char* requester = decision->requesterUrl().buffer() ? decision->requesterUrl().buffer() : "";
    // The same-site shortcut is closed to local-with-network content and to sockets, which need a
    // policy file. Kind 0 compares loosely and ignores the scheme; any other kind wants an exact
    // match and an https requester for an https target.
    if (type != kSandboxLocalWithNetwork && !socket &&
        (decision->kind() == 0 || !matchPrefixNoCase(url.c_str(), "https:") || matchPrefixNoCase(requester, "https:")) &&
        sameSite(requester, url.c_str(), decision->kind() != 0)) {
        decision->complete(SecurityCallbackData::kDecisionAllowed);
        return;
    }
    if (!m_policyFileManager) {
        decision->complete(SecurityCallbackData::kDecisionDenied);
        return;
    }
    m_policyFileManager->checkRequest(decision);
}

int CoreSecurityPart::checkURLSecuritySync(SecurityContext* context, const char* url)
{
    // The word lives in this frame and starts as pending, so a value of 3 after the check means
    // that the callback has not run.
    int32_t result = kSecuritySyncPending;
    auto* decision = new SecurityCallbackData(this, context, &CorePlayer::onSecurityDecision,
                                              context ? context->urlText() : "", url, url, url, 0, true, false);
    decision->setNoWait(true, &result);
    checkURLSecurity(decision);
    if (result == kSecuritySyncPending) {
        // Still undecided: no policy file answers it now and nothing holds
        // the record.
        delete decision;
        return kSecuritySyncPending;
    }
    return result == kSecuritySyncAllowed ? kSecuritySyncAllowed : kSecuritySyncRefused;
}

int CoreSecurityAnswers::policyUrlDecision(SecurityContext* requester, const char* targetUrl)
{
    // The three synchronous answers are translated, not passed through: 1 becomes allowed, 3
    // undecided, and what remains refused.
    const int answer = checkURLSecuritySync(requester, targetUrl);
    if (answer == kSecuritySyncAllowed)
        return kAccessAllowed;
    return answer == kSecuritySyncPending ? SecurityCallbackData::kUndecided : kAccessRefused;
}

bool CoreSecurityPart::policyDecision(SecurityCallbackData* decision)
{
    if (m_shuttingDown || quitRequested()) {
        delete decision;
        return false;
    }
    // No cross-domain setting or policy state of the requester's domain
    // grants a request no policy file granted: refused.
    decision->complete(SecurityCallbackData::kDecisionDenied);
    return false;
}

int CoreSecurityAnswers::settleUngrantedRequest(SecurityCallbackData* request)
{
    // policyDecision returns false on both of its paths, so the answer is 0 whether the request
    // was refused or dropped.
    return policyDecision(request) ? 1 : 0;
}
