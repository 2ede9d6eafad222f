// Meta-policies and the policy-file access decision: how site-control
// elements and response headers set a host's meta-policy, how a fetched
// HTTP policy file is accepted under it, and how one access request finds
// the policy files that govern it, waits for them and is allowed or denied.
#include "player/foundation/text/CStringMatch.h"
#include "player/security/PolicyFile.h"
#include "player/security/PolicyFileManager.h"
#include "player/security/PolicyFileMessages.h"
#include "player/security/SecurityCallbackData.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/SecurityDomain.h"
#include "player/security/SecurityPlayerServices.h"
#include "player/security/UrlText.h"

#include <cstring>
#include <string>

namespace {

// Requests and policy files meet in the manager's list and in each domain's MetaPolicy records.
// Site-control values and response headers write a record, and finishPolicyFile fills a still
// unknown HTTP one, keeps or rejects the loaded file by it, and then rechecks the requests that
// waited. checkRequest walks the list from m_pFirstPolicy and either completes the request, parks
// it on a pending file, creates a file for it to wait on, or hands it to settle. One request can
// pass through checkRequest several times, so its state has to hold up under repetition.
constexpr int32_t kFirstUnprivilegedPort = 1024;

// Used twice in finishPolicyFile: to choose the implied meta-policy and to accept files under
// by-content-type. A file whose type implies by-content-type therefore passes the acceptance test
// that follows.
bool isPolicyContentType(const ZinthString& type)
{
    return policyTextEquals(type, "text/x-cross-domain-policy") || policyTextEquals(type, "text/cross-domain-policy");
}

}  // namespace

// ---- Meta-policies

void PolicyFile::applySiteControl(const char* value)
{
    // Only a master file may speak for its host; from another file the element is logged and
    // changes nothing.
    if (!m_isMaster) {
        log(kPolicyLogWarning, IDS_CONSOLE_POLICY_FILE_SITE_NONMASTER, {m_finalUrl.buffer()});
        return;
    }
    if (!value)
        return;
    const int kind = protocolKind();
    int32_t meta = kMetaPolicyUnknown;
    // Values are compared case-sensitively here, while applyMetaPolicyHeader ignores case.
    if (std::strcmp(value, "all") == 0) {
        meta = kMetaPolicyAll;
    } else if (std::strcmp(value, "by-content-type") == 0) {
        // A content type comes with an HTTP response, so other protocols cannot use this value;
        // the stored record stays as it was.
        if (kind != kPolicyKindHttp && kind != kPolicyKindHttps) {
            log(kPolicyLogError, IDS_CONSOLE_META_POLICY_BAD_BY_TYPE, {m_finalUrl.buffer()});
            return;
        }
        meta = kMetaPolicyByContentType;
    } else if (std::strcmp(value, "by-ftp-filename") == 0) {
        if (kind != kPolicyKindFtp) {
            log(kPolicyLogError, IDS_CONSOLE_META_POLICY_BAD_BY_FTP, {m_finalUrl.buffer()});
            return;
        }
        meta = kMetaPolicyByFtpFilename;
    } else if (std::strcmp(value, "master-only") == 0) {
        meta = kMetaPolicyMasterOnly;
    } else if (std::strcmp(value, "none") == 0) {
        meta = kMetaPolicyNone;
    } else if (std::strcmp(value, "none-this-response") == 0) {
        // This value is meaningful only in a response header, where it concerns a single response;
        // in a file it is an error.
        log(kPolicyLogError, IDS_CONSOLE_META_POLICY_BAD_THIS_RESPONSE, {m_finalUrl.buffer()});
        return;
    } else {
        log(kPolicyLogError, IDS_CONSOLE_META_POLICY_FILE_UNKNOWN, {m_finalUrl.buffer(), value});
        return;
    }
    if (!m_domain)
        return;
    // Socket and HTTP policies of one domain keep separate records, so a socket master never
    // changes what HTTP files may do.
    MetaPolicy& stored = m_isSocket ? m_domain->socketMetaPolicy() : m_domain->httpMetaPolicy();
    // The first known value wins. If a header stored master-only and the file says "all",
    // master-only stays and the clash is logged; a differing value from a source other than a
    // header also stays, without a message.
    if (stored.source == META_SOURCE_UNKNOWN) {
        stored = {meta, META_SOURCE_MASTER};
    } else if (stored.source == META_SOURCE_HEADER && stored.value != meta) {
        log(kPolicyLogError, IDS_CONSOLE_META_POLICY_FILE_PREV,
            {value, m_finalUrl.buffer(), metaPolicyName(stored.value)});
    }
}

// Reduces a comma-separated header to one winning value, then merges it into the domain's HTTP
// record. noneThisResponse is reported to the caller separately and is reset even when there is no
// header.
void PolicyFile::applyMetaPolicyHeader(const char* text, bool& noneThisResponse)
{
    noneThisResponse = false;
    if (!text)
        return;
    int32_t winner = kMetaPolicyUnknown;
    bool conflict = false;
    bool ftpLogged = false;
    bool unknownLogged = false;
    const char* p = text;
    for (;;) {
        // Skipping runs of commas and spaces drops empty elements, so ", ,all" yields just "all".
        // It also steps over the comma at which the previous round left p.
        while (*p == ',' || *p == ' ')
            ++p;
        if (*p == '\0')
            break;
        const char* end = std::strchr(p, ',');
        const std::string value(p, end ? static_cast<size_t>(end - p) : std::strlen(p));
        p = end ? end : p + value.size();
        int32_t candidate = kMetaPolicyUnknown;
        // Does not compete with the other values: "none-this-response,all" sets the flag and still
        // leaves "all" as the winner for the domain.
        if (equalsNoCase(value.c_str(), "none-this-response")) {
            noneThisResponse = true;
            continue;
        }
        if (equalsNoCase(value.c_str(), "all"))
            candidate = kMetaPolicyAll;
        else if (equalsNoCase(value.c_str(), "by-content-type"))
            candidate = kMetaPolicyByContentType;
        else if (equalsNoCase(value.c_str(), "master-only"))
            candidate = kMetaPolicyMasterOnly;
        else if (equalsNoCase(value.c_str(), "none"))
            candidate = kMetaPolicyNone;
        if (candidate == kMetaPolicyUnknown) {
            const bool ftp = equalsNoCase(value.c_str(), "by-ftp-filename");
            // Each of the two messages has its own flag, so a header repeating a bad value logs it
            // once per call.
            bool& logged = ftp ? ftpLogged : unknownLogged;
            if (!logged)
                log(kPolicyLogError, ftp ? IDS_CONSOLE_META_POLICY_HDR_FTP : IDS_CONSOLE_META_POLICY_HDR_UNKNOWN,
                    {m_finalUrl.buffer()});
            logged = true;
            continue;
        }
        // Repeating the same value is no conflict; "all,all" passes quietly, while "all,none" is
        // logged below.
        if (winner != kMetaPolicyUnknown && winner != candidate)
            conflict = true;
        // Relies on the numeric order of the constants: unknown lies below the usable values, and
        // a larger value counts as stricter.
        if (candidate > winner)
            winner = candidate;
    }
    if (conflict)
        log(kPolicyLogError, IDS_CONSOLE_META_POLICY_HDR_CONFLICT, {m_finalUrl.buffer()});
    if (winner == kMetaPolicyUnknown || !m_domain)
        return;
    MetaPolicy& stored = m_domain->httpMetaPolicy();
    // An equal value is stored again to raise its source to the header, so that a later, different
    // site-control value is logged as a clash.
    if (stored.source == META_SOURCE_UNKNOWN || stored.value == winner) {
        stored = {winner, META_SOURCE_HEADER};
        return;
    }
    log(kPolicyLogError, IDS_CONSOLE_META_POLICY_HDR_PREV, {text, m_finalUrl.buffer(), metaPolicyName(stored.value)});
    if (stored.source == META_SOURCE_HEADER && winner < stored.value)
        return;  // the stricter header value stays
    // Reached when the old value came from somewhere other than a header, which a header overrides
    // even with a looser value, or when the new header is stricter.
    stored = {winner, META_SOURCE_HEADER};
}

// ---- Accepting an HTTP policy file

void PolicyFileManager::finishPolicyFile(PolicyFile* file)
{
    SecurityDomain* domain = file->domain();
    // A file that did not load, or has no domain, skips the judgement but still wakes its waiting
    // requests below.
    if (file->state() == POLICY_ACTIVE && domain) {
        MetaPolicy& meta = domain->httpMetaPolicy();
        const char* host = domain->url().effectiveHost();
        // With nothing declared, the first file to arrive fixes the record for those after it. A
        // master served as text/xml makes the domain master-only and is itself accepted; a
        // non-master served so is rejected. A later header can still replace this default, a
        // site-control value cannot.
        if (meta.source == META_SOURCE_UNKNOWN) {
            if (!isPolicyContentType(file->contentType())) {
                log(kPolicyLogWarning, IDS_CONSOLE_META_POLICY_DEFAULT, {host});
                meta = {kMetaPolicyMasterOnly, META_SOURCE_DEFAULT};
            } else {
                log(kPolicyLogWarning, IDS_CONSOLE_META_POLICY_IMPLICIT, {host});
                meta = {kMetaPolicyByContentType, META_SOURCE_IMPLIED};
            }
        }
        bool accepted = false;
        switch (meta.value) {
        case kMetaPolicyAll:
            accepted = true;
            break;
        case kMetaPolicyByContentType:
            accepted = isPolicyContentType(file->contentType());
            break;
        case kMetaPolicyByFtpFilename: {
            // The slash is part of the comparison, so the whole last segment must match. An absent
            // URL has no slash and is refused.
            const char* slash = std::strrchr(file->finalUrl().buffer() ? file->finalUrl().buffer() : "", '/');
            accepted = slash && equalsNoCase(slash, kMasterPolicyPath);
            break;
        }
        case kMetaPolicyMasterOnly:
            accepted = file->isMaster();
            break;
        // Covers "none" and an unknown value: accepted stays false.
        default:
            break;
        }
        if (accepted) {
            log(kPolicyLogOk, IDS_CONSOLE_GOOD_POLICY_FILE, {file->finalUrl().buffer()});
        } else {
            // Must precede recheckWaiting, since checkRequest takes grants from any file that is
            // still active.
            file->setState(POLICY_REJECTED);
            // A master that declared "none" rejects itself by its own words, which is worth a
            // message only if it also held grants that are now void.
            if (file->isMaster() && meta.value == kMetaPolicyNone && meta.source == META_SOURCE_MASTER) {
                if (file->hasGrants())
                    log(kPolicyLogError, IDS_CONSOLE_MASTER_SELF_INVALIDATED, {file->finalUrl().buffer()});
            } else {
                log(kPolicyLogError, IDS_CONSOLE_META_POLICY_REJECT,
                    {file->finalUrl().buffer(), metaPolicyName(meta.value)});
            }
        }
    }
    recheckWaiting(file);
    // Deferred files are judged only now, after this file has had its chance to settle the
    // domain's record, and go through the same steps, including their own deferred files.
    for (PolicyFile* deferred : file->takeDeferred()) {
        deferred->setState(POLICY_ACTIVE);
        finishPolicyFile(deferred);
    }
}

// ---- The access decision

void PolicyFileManager::deny(SecurityCallbackData* request, bool logDenial)
{
    // Callers pass false when they have already logged a more specific reason. The message comes
    // before complete, which may delete the request.
    if (logDenial)
        log(kPolicyLogError, IDS_CONSOLE_REQUEST_DENIED_NO_POLICY,
            {request->targetUrl().buffer(), request->requesterUrl().buffer()});
    request->complete(SecurityCallbackData::kDecisionDenied);
}

// Last step for a request no file granted. A refusal by an active covering file is final;
// otherwise the player services decide, and an answer of 0 is logged as a denial.
void PolicyFileManager::settle(SecurityCallbackData* request, bool refusedByActive)
{
    if (refusedByActive) {
        deny(request, true);
        return;
    }
    // The settling step may complete (and delete) the request.
    const std::string target(request->targetUrl().buffer() ? request->targetUrl().buffer() : "");
    const std::string requester(request->requesterUrl().buffer() ? request->requesterUrl().buffer() : "");
    if (m_pCorePlayer.settleUngrantedRequest(request) == 0)
        log(kPolicyLogError, IDS_CONSOLE_REQUEST_DENIED_NO_POLICY, {target.c_str(), requester.c_str()});
}

void PolicyFileManager::checkRequest(SecurityCallbackData* request)
{
    // Read once and cleared at once, so the reason messages and the retry of failed socket fetches
    // do not repeat on later checks.
    const bool firstCheck = request->firstCheck();
    request->setFirstCheck(false);
    // Both pointers borrow the request's own text and must not be used once the request has been
    // completed.
    const char* target = request->targetUrl().buffer() ? request->targetUrl().buffer() : "";
    const char* requester = request->requesterUrl().buffer() ? request->requesterUrl().buffer() : "";

    if (hasNonAsciiBeforeQuery(target)) {
        log(kPolicyLogError, kPolicyMessageNonAsciiTargetUrl, {target});
        deny(request, false);
        return;
    }
    if (request->wantsData() && firstCheck && !request->quiet())
        log(kPolicyLogOk, IDS_CONSOLE_POLICY_REASON_DATA, {target, requester});
    if (request->wantsHeaders()) {
        const std::vector<ZinthString>& names = request->headerNames();
        // Asking for header permission without naming a header leaves nothing to match, so it is
        // denied outright.
        if (names.empty() || names.front().length() == 0) {
            deny(request, true);
            return;
        }
        if (firstCheck && !request->quiet())
            log(kPolicyLogOk, IDS_CONSOLE_POLICY_REASON_HEADERS, {target, requester});
    }
    purgeFailed();

    ZinthString requesterDomain;
    SecurityContext* context = request->requestingContext();
    if (context && context->sandboxType() == kSandboxLocalWithNetwork) {
        requesterDomain = "*";
    } else {
        requesterDomain = requester;
        m_pCorePlayer.urlToDomain(requesterDomain, true);
    }
    const bool insecure = !matchPrefixNoCase(requester, "https:");

    ZinthString host;
    int32_t port = 0;
    const bool socketTarget = parseSocketPolicyUrl(target, host, port);
    SecurityContextTable& table = m_pCorePlayer.securityContextTable();
    SecurityDomain* domain = table.domainForUrl(socketTarget ? host.buffer() : target);
    if (!domain) {
        deny(request, true);
        return;
    }

    ZinthString governing;
    if (!socketTarget) {
        governing = policyFileLocation(target, 0);
    } else {
        request->setTargetPort(port);
        // Borrows the address already resolved for the domain, with this request's port, but only
        // if the request has none and no resolution state. The new state keeps it distinct from an
        // address the caller resolved.
        if (!request->targetAddress().isValid() && request->addressState() == SecurityCallbackData::kAddressNone
            && domain->resolvedAddress().isValid()) {
            request->targetAddress() = PlatformSocketAddress::withPort(domain->resolvedAddress(), port);
            request->setAddressState(SecurityCallbackData::kAddressFromDomain);
        }
        if (firstCheck && request->addressState() == SecurityCallbackData::kAddressResolvedByCaller) {
            // Failed fetches by name are tried again for the resolved address.
            PolicyFile* file = m_pFirstPolicy;
            while (file) {
                // The successor is read first because the file may be unlinked and deleted in this
                // round.
                PolicyFile* next = file->next();
                if (file->isSocket() && file->host().equals(host) && !file->address().isValid()
                    && file->state() == POLICY_FAILED) {
                    removePolicyFile(file);
                    delete file;
                }
                file = next;
            }
        }
        PolicyFile* master = findOrCreateMasterSocketPolicy(host.buffer(), request->targetAddress());
        if (!master) {
            deny(request, true);
            return;
        }
        // Nothing can be decided for a socket before its host's master is known, so the request
        // waits and later starts again from the top.
        if (master->isPending()) {
            master->addWaitingRequest(request);
            return;
        }
        governing = target;
        createRequestedSocketPolicies(host.buffer(), request->targetAddress(), master);
    }

    bool sawGoverning = false;
    bool refusedByActive = false;
    bool dataGranted = !request->wantsData();
    bool headersGranted = !request->wantsHeaders();
    PolicyFile* pending = nullptr;
    for (PolicyFile* file = m_pFirstPolicy; file; file = file->next()) {
        if (socketTarget && file->isSocket() && file->address().isValid()
            && !PlatformSocketAddress::sameHostAddress(file->address(), request->targetAddress()))
            continue;
        // Noted before the coverage and state tests, so a governing file that was rejected or
        // failed still counts. Without that, a recheck would create the same file again. Either
        // the requested or the final URL may match.
        if (policyTextEquals(file->url(), governing.buffer()) || policyTextEquals(file->finalUrl(), governing.buffer()))
            sawGoverning = true;
        if (!file->covers(target))
            continue;
        if (file->state() == POLICY_ACTIVE) {
            if (socketTarget && file->isSocket()) {
                dataGranted = file->grants(kGrantAccess, requesterDomain.buffer(), insecure, nullptr, port);
            } else {
                // HTTP grants add up across files: if one file grants data and a later one grants
                // headers, the request is allowed at the second. The port is passed as 0, since it
                // matters only for sockets.
                if (!dataGranted)
                    dataGranted = file->grants(kGrantAccess, requesterDomain.buffer(), insecure, nullptr, 0);
                if (!headersGranted)
                    headersGranted = file->grants(kGrantHeaders, requesterDomain.buffer(), insecure,
                                                  &request->headerNames(), 0);
            }
            if (dataGranted && headersGranted) {
                if (!request->quiet())
                    log(kPolicyLogOk, IDS_CONSOLE_REQUEST_ALLOWED_BY_POLICY,
                        {target, requester, file->finalUrl().buffer()});
                request->complete(SecurityCallbackData::kDecisionAllowed);
                return;
            }
            // Holds even after a partial grant; it has no effect if a later file completes the
            // permission.
            refusedByActive = true;
        } else if (file->isPending()) {
            // One pending file is enough to wait on, because the recheck walks the whole list
            // again.
            pending = file;
        }
    }

    if (request->noWait()) {
        // Without waiting, a denial is certain only when the governing file has been seen and
        // nothing is pending. Otherwise the result word, if given, says undecided, and the request
        // is neither completed nor parked.
        if (!pending && sawGoverning) {
            deny(request, true);
            return;
        }
        if (int32_t* result = request->resultWord())
            *result = SecurityCallbackData::kUndecided;
        return;
    }
    if (pending) {
        pending->addWaitingRequest(request);
        return;
    }

    bool socketDenial = false;
    if (sawGoverning) {
        socketDenial = socketTarget;
    } else if (!socketTarget) {
        // Under "none" no file could be accepted, so none is created and the request goes to
        // settle.
        if (domain->httpMetaPolicy().value != kMetaPolicyNone) {
            auto* file = new PolicyFile(this, domain, governing.buffer(), false);
            // The request is attached before the file joins the list, so it is already waiting
            // whatever addPolicyFile sets going.
            file->addWaitingRequest(request);
            addPolicyFile(file);
            // Beyond the master, only a socket meta-policy of "all" lets the target port itself be
            // asked for a policy.
            return;
        }
    } else if (domain->socketMetaPolicy().value == kMetaPolicyAll) {
        const PlatformSocketAddress address = PlatformSocketAddress::withPort(request->targetAddress(), port);
        auto* file = new PolicyFile(this, domain, target, host.buffer(), address, port, false);
        file->addWaitingRequest(request);
        addPolicyFile(file);
        return;
    } else {
        socketDenial = true;
    }

    // Marks a socket target with no policy left to try. The two cases below have messages of their
    // own; the rest go on to settle.
    if (socketDenial) {
        if (!request->targetAddress().isValid()) {
            log(kPolicyLogError, IDS_CONSOLE_SOCKET_UNAVAILABLE, {target, requester});
            deny(request, false);
            return;
        }
        // For example, port 8080 on the requester's own host gets this message, while port 80
        // there falls through to settle.
        if (port >= kFirstUnprivilegedPort && requesterDomain.equals(host)) {
            log(kPolicyLogError, kPolicyMessageSocketOwnHost, {request->targetUrlAsGiven().buffer()});
            deny(request, false);
            return;
        }
    }
    settle(request, refusedByActive);
}
