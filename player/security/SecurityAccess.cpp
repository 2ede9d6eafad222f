// The access checks between contexts and between domains, and the refusal
// paths around them.
#include "player/security/SecurityAccess.h"

#include "player/foundation/platform/CorePlayerServices.h"
#include "player/foundation/platform/WallClock.h"
#include "player/foundation/text/CStringMatch.h"
#include "player/security/OSXFileManager.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/SecurityDecisionCallout.h"
#include "player/security/SecurityDomain.h"
#include "player/security/SecurityPlayerServices.h"

#include <cstring>

namespace {

// Content up to SWF 5 may reach other content up to SWF 5 freely.
constexpr int32_t kLastOpenVersion = 5;
// Targets up to SWF 7 also count their domain's allow list.
constexpr int32_t kLastDomainListVersion = 7;
// ActionScript 3 rules hold from SWF 9.
constexpr int32_t kFirstCheckedVersion = 9;
// The local-security dialog's version rule.
constexpr int32_t kFirstOwnTrustVersion = 8;

bool isHttps(const char* url)
{
    return matchPrefixNoCase(url, "https:") != nullptr;
}

void report(SecurityContextTable* table, bool wanted, int code, const char* accessor, const char* target)
{
    if (wanted)
        reportSecurityViolation(table, code, accessor, target);
}

}  // namespace

// Runs through the rules in order, and the first that applies decides, so moving one changes
// results. Rules that need only the two contexts come first, then the sandbox pairs, and what is
// left goes to canAccessDomain().
bool SecurityContext::canAccess(SecurityContext* target, bool reportRefusal)
{
    if (target == this)
        return true;
    if (!target)
        return false;
    // A decision forced on the target overrides every rule below, the sandbox rules included.
    if (target->m_forcedDecision != kForceNone)
        return target->m_forcedDecision == kForceAllow;

    // One strict side makes both sides strict. Both domains must be fetched under the same kind,
    // or the pointer comparison below would compare unlike things.
    const int kind = usesStrictDomains() || target->usesStrictDomains() ? kDomainStrict : kDomainLoose;
    SecurityDomain* self = securityDomain(kind);
    SecurityDomain* other = target->securityDomain(kind);
    if (!self || !other)
        return false;

    // Sharing a domain is enough, except for a provisional local-with-file accessor without a
    // scope grant.
    if (self == other) {
        if (self->sandboxType() == kSandboxLocalWithFile && m_provisional && !m_scopeGrant)
            return refuseLocal(target, reportRefusal);
        return true;
    }
    // The accessor needs a version of at least 1: 5 reaching 4 passes here, while 0 or 6 reaching
    // 4 goes on to the later rules.
    if (m_version >= 1 && m_version <= kLastOpenVersion && target->m_version <= kLastOpenVersion)
        return true;
    if (isPlayerInterface())
        return true;
    if (target->isPlayerInterface()) {
        report(m_table, reportRefusal, kViolationPlayerInterface, urlText(), target->urlText());
        return false;
    }
    if (target->m_openAccess)
        return true;

    const int32_t selfType = self->sandboxType();
    const int32_t targetType = other->sandboxType();
    // A version 7 target offers its own list and its domain's; a version 8 target offers only its
    // own.
    const AllowList* lists[2] = {&target->m_allowList, nullptr};
    int listCount = 1;
    if (target->m_version <= kLastDomainListVersion)
        lists[listCount++] = &other->allowList();

    // Locally trusted content reaches every sandbox but the application's, for which both the
    // player setting and this context's bridge flag must be on.
    if (selfType == kSandboxLocalTrusted) {
        if (targetType != kSandboxApplication)
            return true;
        if (m_table->services().applicationBridgeSetting() && m_applicationBridge)
            return true;
        report(m_table, reportRefusal, kViolationSandbox, urlText(), target->urlText());
        return false;
    }
    if (selfType == kSandboxLocalWithFile && targetType == kSandboxRemote)
        return refuseLocal(target, reportRefusal);
    if (selfType == kSandboxRemote && targetType == kSandboxLocalWithFile) {
        // Remote content never reaches local-with-file content, even when
        // the local content allowed it.
        if (!self->canAccessDomain(other, lists, listCount, reportRefusal))
            return false;
        // Both outcomes refuse. A domain refusal has already been reported by canAccessDomain();
        // here the domains would have agreed, so the report and the dialog name the local content
        // as the accessor and the remote content as its target.
        report(m_table, reportRefusal, kViolationSandbox, target->urlText(), urlText());
        notifyLocalAccessDenied(m_table, target, this);
        return false;
    }
    // These two local sandboxes are closed to each other both ways, and no allow list is
    // consulted.
    if ((selfType == kSandboxLocalWithNetwork && targetType == kSandboxLocalWithFile)
        || (selfType == kSandboxLocalWithFile && targetType == kSandboxLocalWithNetwork)) {
        report(m_table, reportRefusal, kViolationSandbox, urlText(), target->urlText());
        return false;
    }
    return self->canAccessDomain(other, lists, listCount, reportRefusal);
}

// Returns false in every case so that callers can return its result directly. The dialog is
// offered even when reportRefusal is false, since that flag governs only the debugger report.
bool SecurityContext::refuseLocal(SecurityContext* target, bool reportRefusal)
{
    if (!m_table)
        return false;
    report(m_table, reportRefusal, kViolationSandbox, urlText(), target->urlText());
    notifyLocalAccessDenied(m_table, this, target);
    return false;
}

// Applies canAccess() only when either side is ActionScript 3 or at least version 9: 8 reaching 8
// passes unchecked, 8 reaching 9 is checked. With a null target, a version 9 accessor is refused
// and a version 8 one without ActionScript 3 passes.
bool SecurityContext::canAccessFromVersion9(SecurityContext* target)
{
    const bool checked = m_as3 || m_version >= kFirstCheckedVersion
                         || (target && (target->m_as3 || target->m_version >= kFirstCheckedVersion));
    return checked ? canAccess(target, true) : true;
}

bool SecurityContext::canAccessStageOwner()
{
    // An ActionScript 3 owner turns away other content before the general check, which could
    // otherwise let it in.
    SecurityContext* owner = m_table->services().stageOwnerContext();
    if (owner && owner->m_as3 && !m_as3)
        return false;
    return canAccessFromVersion9(owner);
}

bool SecurityContext::canAccessPlayerContext()
{
    return canAccessFromVersion9(m_table->services().stageOwnerContext());
}

int32_t SecurityContext::accessDecision(SecurityContext* target)
{
    if (!target)
        return kAccessRefused;
    // The forced value is returned unchanged, so the kForce values must stay usable as access
    // codes.
    if (target->m_forcedDecision != kForceNone)
        return target->m_forcedDecision;
    // An open target, which canAccess() could admit outright, is instead settled below by the
    // sandbox pair or by the policy for its URL.
    if (!target->m_openAccess)
        return canAccess(target, true) ? kAccessAllowed : kAccessRefused;
    if (sandboxType() == kSandboxLocalWithNetwork && target->sandboxType() != kSandboxRemote)
        return kAccessLocalWithNetworkFacingLocal;
    return m_table->services().policyUrlDecision(this, target->urlText());
}

// Decides between two domains: identity, player interface, callouts, URL match, then the allow
// lists. A list pointer may be null and counts as empty.
bool SecurityDomain::canAccessDomain(SecurityDomain* target, const AllowList* const* lists, int count,
                                     bool reportRefusal)
{
    if (target == this)
        return true;
    if (!target) {
        report(m_table, reportRefusal, kViolationNoTargetDomain, urlText(), "");
        return false;
    }
    if (m_playerInterface)
        return true;
    if (target->m_playerInterface) {
        report(m_table, reportRefusal, kViolationPlayerInterface, urlText(), target->urlText());
        return false;
    }

    // Both callouts are asked before either answer counts. An answer above 1 refuses and beats a 1
    // from the other side: 1 and 2 together refuse. Without a 1 or more, the URL rules decide.
    SecurityDecisionCallout* targetCallout = target->decisionCallout();
    SecurityDecisionCallout* selfCallout = decisionCallout();
    const int32_t targetAnswer = targetCallout ? targetCallout->canBeAccessedBy(this, target) : 0;
    const int32_t selfAnswer = selfCallout ? selfCallout->canAccess(this, target) : 0;
    if (targetAnswer > 1 || selfAnswer > 1) {
        report(m_table, reportRefusal, kViolationSandbox, urlText(), target->urlText());
        return false;
    }
    if (selfAnswer == 1 || targetAnswer == 1)
        return true;

    // Taken together, the next two tests turn down a matching URL in just one case: this domain is
    // exact and not https while the target is https.
    const bool selfSecure = isHttps(urlText());
    const bool targetSecure = isHttps(target->urlText());
    if (m_exact && selfSecure && matchesUrl(target->urlText(), m_exact))
        return true;
    if (matchesUrl(target->urlText(), true) && (!m_exact || selfSecure == targetSecure))
        return true;

    // In that same case, only entries marked insecure may grant access.
    const bool insecureOnly = m_exact && targetSecure && !selfSecure;
    for (int i = 0; i < count; ++i) {
        for (const AllowListEntry* entry = lists[i] ? lists[i]->head() : nullptr; entry; entry = entry->next) {
            if (insecureOnly && !entry->insecure)
                continue;
            if (entry->wildcard)
                return true;
            // A URL entry helps only remote accessors; those of other sandboxes need a wildcard
            // entry.
            if (m_type == kSandboxRemote && matchesUrl(entry->url.url(), m_exact))
                return true;
        }
    }
    report(m_table, reportRefusal, kViolationSandbox, urlText(), target->urlText());
    return false;
}

void reportSecurityViolation(SecurityContextTable* table, int code, const char* accessorUrl, const char* targetUrl)
{
    constexpr int kSecurityCategory = 3;
    constexpr int kViolationHeader = 2;
    SecurityPlayerServices& player = table->services();
    if (!player.violationReportFlag() || !player.debuggerConnected())
        return;
    player.debuggerTrace(kSecurityCategory, kViolationHeader, nullptr, nullptr);
    player.debuggerTrace(kSecurityCategory, code, accessorUrl, targetUrl);
}

// The target is shown by its path unless it is remote, when its host is shown; a missing text
// becomes empty because the dialog code compares it as a string.
void notifyLocalAccessDenied(SecurityContextTable* table, SecurityContext* accessor, SecurityContext* target)
{
    const UrlResolution& identity = target->identityUrl();
    const bool local = target->sandboxType() != kSandboxRemote;
    const char* text = local ? identity.m_path.buffer() : identity.effectiveHost();
    showLocalSecurityDialog(table, accessor->identityUrl().url(), text ? text : "", local,
                            accessor->contentVersion(), target->contentVersion());
}

void showLocalSecurityDialog(SecurityContextTable* table, const char* accessorUrl, const char* target,
                             bool targetIsLocal, int32_t accessorVersion, int32_t targetVersion)
{
    SecurityPlayerServices& player = table->services();
    if (table->localFileFailState() != SecurityContextTable::kLocalFileDialogNotShown
        || !player.localSecurityDialogFlag())
        return;
    // Two versions below 8, such as 7 and 7, depend on the default sandbox; a pair such as 7 and 8
    // depends on the accessor's trusted-path lookup.
    if (accessorVersion < kFirstOwnTrustVersion && targetVersion < kFirstOwnTrustVersion) {
        if (player.localDefaultSandbox() == kSandboxLocalWithNetwork) {
            table->setLocalFileFailState(SecurityContextTable::kLocalFileDialogDone);
            return;
        }
    } else if (player.trustedPathLookup(accessorUrl) == 0) {
        // The state stays as it was, so a later refusal can still bring up the dialog.
        return;
    }

    ZinthString accessorPath(accessorUrl);
    ZinthString targetText(target);
    OSXFileManager* files = player.fileManager();
    if (player.scriptCoreReady() && files) {
        files->urlToPath(accessorUrl, accessorPath, false, false);
        if (std::strcmp(target, kUnknownTarget) != 0) {
            if (targetIsLocal) {
                files->urlToPath(target, targetText, false, true);
            } else {
                ZinthString escaped("");
                escaped.appendEscaped(target, player.foundation().currentVersion(), false, false);
                targetText = escaped;
            }
        }
    }

    // Set before the dialog opens, so that a further refusal while it is up returns at the first
    // test.
    table->setLocalFileFailState(SecurityContextTable::kLocalFileDialogShowing);
    player.flushHostCommands();
    const int answer = player.securityDialog(accessorPath.buffer(), targetText.buffer(), targetIsLocal);
    player.resumeHostCommands();
    if (answer == SecurityPlayerServices::kDialogOpenSettings)
        openLocalSecuritySettings(table, accessorPath.buffer());
    table->setLocalFileFailState(SecurityContextTable::kLocalFileDialogDone);
}

void openLocalSecuritySettings(SecurityContextTable* table, const char* localPath)
{
    SecurityPlayerServices& player = table->services();
    // Path and time are stored even when there is no settings page to open.
    player.storeSettingString("localSecPath", localPath);
    player.storeSettingTime("localSecPathTime", getEpochMilliseconds());
    const char* base = player.settingsPageBaseAddress();
    if (!base || !*base)
        return;  // no settings pages on this platform
    // With the language code "en" and a path not found trusted, the page is
    // "local_security_en_user.html".
    ZinthString url(base);
    url.append(kLocalSecuritySettingsPage);
    url.append(player.languageCode());
    url.append(player.trustedPathLookup(localPath) == SecurityPlayerServices::kTrustedPath ? "_author" : "_user");
    url.append(".html");
    player.navigate(url.buffer(), "_blank");
}
