// Whether content may reach its host page: script URLs and host calls
// (operation 0) and navigation of the standard host windows (operation 1).
#include "player/core/CorePlayer.h"
#include "player/foundation/text/CStringMatch.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityAccess.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"

#include <cstring>

namespace {

constexpr int kHostOperationScript = 0;
constexpr int kHostOperationNavigate = 1;

// The decision table's row of a requester (local with file, local with
// network, remote) and column of a host (local with file, local trusted,
// remote); -1 for a type outside the table.
int hostRequesterIndex(int32_t type)
{
    // Trusted local content needs no row, because checkSandboxPermission lets it through before
    // the table is consulted.
    switch (type) {
    case kSandboxLocalWithFile:
        return 0;
    case kSandboxLocalWithNetwork:
        return 1;
    case kSandboxRemote:
        return 2;
    default:
        return -1;
    }
}

int hostPageIndex(int32_t type)
{
    // A local-with-network host has no column, so a script request that gets as far as the table
    // is refused for it.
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

void CorePlayer::reportSandboxViolation(SecurityContext* requester, const char* requesterUrl, const char* hostUrl)
{
    // The count and the last host are recorded even when there is no context table to report to.
    ++m_sandboxViolations;
    m_lastViolationHost = hostUrl ? hostUrl : "";
    (void)requester;
    if (m_securityContexts)
        reportSecurityViolation(m_securityContexts.get(), 0, requesterUrl, hostUrl);
}

bool CorePlayer::checkSandboxPermission(SecurityContext* context, int operation)
{
    if (!context)
        return false;
    // This flag is tested first, so such a context passes even where networking or script access
    // is restricted.
    if (securityContextDomainFlag(context))
        return true;
    if (m_allowNetworking != kNetworkingAll)
        return false;
    if (m_scriptAccessMode == 2)
        return false;
    // Mode 0 is the default: same domain.
    const bool always = m_scriptAccessMode == 1;
    const int32_t requesterType = context->sandboxType();
    // Trusted local content still has to pass the two settings above.
    if (requesterType == kSandboxLocalTrusted)
        return true;

    int kind = 1;
    SecurityContext* host = securityContextForURL(&kind, false);
    if (kind == 1) {
        // With the host page unknown, only a script request from local-with-file content is
        // refused.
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
    // The same URL is not enough for scripts when the requester is local with file or with
    // network.
    if (!std::strcmp(requesterUrl, hostUrl)) {
        if (operation != kHostOperationScript)
            return true;
        return requesterType != kSandboxLocalWithFile && requesterType != kSandboxLocalWithNetwork;
    }
    if (requesterType != kSandboxRemote || hostType != kSandboxRemote) {
        // Navigation skips the table: equal sandbox types suffice, or the always mode.
        if (operation == kHostOperationNavigate)
            return always || requesterType == hostType;
        const int row = hostRequesterIndex(requesterType);
        const int column = hostPageIndex(hostType);
        if (row < 0 || column < 0)
            return false;
        // Each row holds six entries, a default and an always entry for each of the three columns.
        // A remote requester, a trusted host and the always mode give 1 + 12 + 2 = 15.
        const char entry = kSandboxDecisionTable[(always ? 1 : 0) + 6 * row + 2 * column];
        if (entry == 'Y')
            return true;
        // Both letters refuse with a report; the lower-case one swaps the two URLs. Any other
        // letter refuses silently.
        if (entry == 'D')
            reportSandboxViolation(context, requesterUrl, hostType != kSandboxRemote ? hostUrl : host->rootUrl().url());
        else if (entry == 'd')
            reportSandboxViolation(context, hostUrl, requesterUrl);
        return false;
    }
    // From here on both sides are remote.
    if (always)
        return true;
    if (!hostUrlIsNetwork(requesterUrl) || !hostUrlIsNetwork(hostUrl))
        return false;
    // A host page on https is closed to a requester that is not on https, even from the same site.
    if (matchPrefixNoCase(hostUrl, "https:") && !matchPrefixNoCase(requesterUrl, "https:"))
        return false;
    return sameSite(requesterUrl, hostUrl, true);
}
