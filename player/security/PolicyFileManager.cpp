#include "player/security/PolicyFileManager.h"

#include "player/foundation/platform/CorePlayerServices.h"
#include "player/foundation/text/CStringMatch.h"
#include "player/security/PolicyFile.h"
#include "player/security/PolicyFileMessages.h"
#include "player/security/PolicyFileSocket.h"
#include "player/security/SecurityCallbackData.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/SecurityDomain.h"
#include "player/security/SecurityPlayerServices.h"
#include "player/security/UrlText.h"
#include "vm/core/ElapsedClock.h"

#include <cstring>
#include <vector>

namespace {

// The flags of the player's URL request for a policy file.
constexpr int kPolicyRequestFlags = 1;

}  // namespace

PolicyFileManager::PolicyFileManager(SecurityPlayerServices& player)
    : m_pCorePlayer(player)
{
}

PolicyFileManager::~PolicyFileManager()
{
    while (PolicyFile* file = m_pFirstPolicy) {
        m_pFirstPolicy = file->next();
        delete file;
    }
    while (SocketPolicyRequest* request = m_pFirstSocketRequest) {
        m_pFirstSocketRequest = request->next;
        delete request;
    }
}

bool PolicyFileManager::playerStopped() const
{
    CorePlayerServices& foundation = m_pCorePlayer.foundation();
    return foundation.isShuttingDown() || foundation.isQuitRequested();
}

void PolicyFileManager::log(int level, int id, std::initializer_list<const char*> args)
{
    std::vector<const char*> texts;
    texts.reserve(args.size());
    for (const char* text : args)
        texts.push_back(text ? text : "");
    m_pCorePlayer.logPolicyFileMessage(level, id, m_pCorePlayer.policyLogToFile(), texts.data(),
                                       static_cast<int>(texts.size()));
}

// ---- Requests from content

void PolicyFileManager::loadPolicyFile(const char* url, SecurityContext* context)
{
    ZinthString host;
    int32_t port = 0;
    if (parseSocketPolicyUrl(url, host, port))
        addSocketPolicyRequest(host.buffer(), port);
    else
        requestHttpPolicyFile(url, context);
}

void PolicyFileManager::requestHttpPolicyFile(const char* text, SecurityContext* context)
{
    ZinthString url;
    stripDefaultPort(text, url);
    for (PolicyFile* file = m_pFirstPolicy; file; file = file->next()) {
        if (policyTextEquals(file->url(), url.buffer()) || policyTextEquals(file->finalUrl(), url.buffer()))
            return;
    }
    const char* u = url.buffer();
    if (!matchPrefixNoCase(u, "http://") && !matchPrefixNoCase(u, "https://") && !matchPrefixNoCase(u, "ftp://")
        && !matchPrefixNoCase(u, "rtmp://"))
        return;
    if (m_pCorePlayer.checkUrlRequest(u, context) != SecurityPlayerServices::kUrlRequestAllowed)
        return;
    SecurityDomain* domain = m_pCorePlayer.securityContextTable().domainForUrl(u);
    if (!domain)
        return;
    addPolicyFile(new PolicyFile(this, domain, u, true));
}

void PolicyFileManager::addSocketPolicyRequest(const char* host, int32_t port)
{
    for (SocketPolicyRequest* request = m_pFirstSocketRequest; request; request = request->next) {
        if (policyTextEquals(request->host, host))
            return;  // one request per host
    }
    auto* request = new SocketPolicyRequest;
    request->url = kSocketPolicyScheme;
    request->url.append(host);
    request->url.appendChar(':');
    request->url.appendInt(port, 10);
    request->host = host;
    request->port = port;
    request->next = m_pFirstSocketRequest;
    m_pFirstSocketRequest = request;
}

// ---- Files

void PolicyFileManager::addPolicyFile(PolicyFile* file)
{
    file->setNext(m_pFirstPolicy);
    m_pFirstPolicy = file;
}

bool PolicyFileManager::isListed(const PolicyFile* file) const
{
    for (PolicyFile* f = m_pFirstPolicy; f; f = f->next()) {
        if (f == file)
            return true;
    }
    return false;
}

void PolicyFileManager::removePolicyFile(PolicyFile* file)
{
    PolicyFile* previous = nullptr;
    for (PolicyFile* f = m_pFirstPolicy; f; previous = f, f = f->next()) {
        if (f != file)
            continue;
        if (previous)
            previous->setNext(f->next());
        else
            m_pFirstPolicy = f->next();
        f->setNext(nullptr);
        return;
    }
}

PolicyFile* PolicyFileManager::findOrCreateMasterSocketPolicy(const char* host, const PlatformSocketAddress& address)
{
    for (PolicyFile* file = m_pFirstPolicy; file; file = file->next()) {
        if (!file->isSocket() || !file->host().equalsCString(host) || file->port() != m_masterSocketPort
            || file->state() == POLICY_DUPLICATE)
            continue;
        if (!file->address().isValid() || PlatformSocketAddress::sameHostAddress(file->address(), address))
            return file;
    }
    SecurityDomain* domain = m_pCorePlayer.securityContextTable().domainForUrl(host);
    if (!domain)
        return nullptr;
    bool explicitRequest = false;
    for (SocketPolicyRequest* request = m_pFirstSocketRequest; request; request = request->next) {
        if (request->host.equalsCString(host) && request->port == m_masterSocketPort)
            explicitRequest = true;
    }
    ZinthString url(kSocketPolicyScheme);
    url.append(host);
    url.appendChar(':');
    url.appendInt(m_masterSocketPort, 10);
    const PlatformSocketAddress fileAddress = PlatformSocketAddress::withPort(address, m_masterSocketPort);
    auto* master = new PolicyFile(this, domain, url.buffer(), host, fileAddress, m_masterSocketPort, explicitRequest);
    addPolicyFile(master);
    return master;
}

void PolicyFileManager::createRequestedSocketPolicies(const char* host, const PlatformSocketAddress& address,
                                                      PolicyFile* master)
{
    for (SocketPolicyRequest* request = m_pFirstSocketRequest; request; request = request->next) {
        if (!request->host.equalsCString(host))
            continue;
        bool served = false;
        for (PolicyFile* file = m_pFirstPolicy; file && !served; file = file->next()) {
            served = file->isSocket() && file->host().equalsCString(host) && file->port() == request->port
                     && PlatformSocketAddress::sameHostAddress(file->address(), address);
        }
        if (served)
            continue;
        SecurityDomain* domain = m_pCorePlayer.securityContextTable().domainForUrl(host);
        if (!domain)
            continue;
        const PlatformSocketAddress fileAddress = PlatformSocketAddress::withPort(address, request->port);
        auto* file = new PolicyFile(this, domain, request->url.buffer(), host, fileAddress, request->port, true);
        SecurityDomain* masterDomain = master ? master->domain() : domain;
        if (masterDomain->socketMetaPolicy().value != kMetaPolicyAll) {
            file->setState(POLICY_REJECTED);
            log(kPolicyLogError, IDS_CONSOLE_META_POLICY_REJECT,
                {request->url.buffer(), metaPolicyName(masterDomain->socketMetaPolicy().value)});
        }
        addPolicyFile(file);
    }
}

// ---- Loading

void PolicyFileManager::service()
{
    if (playerStopped())
        return;
    // Re-checks may add files (at the head) or purge failed ones: walk a
    // snapshot and skip files that left the list meanwhile.
    std::vector<PolicyFile*> files;
    for (PolicyFile* file = m_pFirstPolicy; file; file = file->next())
        files.push_back(file);
    for (PolicyFile* file : files) {
        if (!isListed(file))
            continue;
        switch (file->state()) {
        case POLICY_NEW:
            file->setState(POLICY_LOADING);
            if (file->isSocket()) {
                startSocketFetch(file);
            } else {
                m_pCorePlayer.submitURLRequest(file->url().buffer(),
                                               m_pCorePlayer.securityContextTable().playerUIContext(),
                                               SecurityPlayerServices::kRequestKindPolicyFile, kPolicyRequestFlags);
            }
            break;
        case POLICY_LOADING:
            if (file->isSocket() && file->isTimed() && file->socket()
                && elapsedTimeoutExpired(file->connectStart(), getElapsedMilliseconds(), file->timeoutMs())) {
                file->setTimedOut(true);
                log(kPolicyLogWarning, IDS_CONSOLE_POLICY_FILE_SOCK_TIMEOUT, {file->finalUrl().buffer()});
                file->socket()->onData(true, nullptr, 0);
            }
            break;
        case POLICY_LOADED:
            file->setState(POLICY_ACTIVE);
            recheckWaiting(file);
            break;
        default:
            break;
        }
    }
}

void PolicyFileManager::startSocketFetch(PolicyFile* file)
{
    if (m_netConnectionsOutstanding >= kMaxSocketConnections) {
        file->setState(POLICY_NEW);  // tried again on a later pass
        return;
    }
    auto* socket = new PolicyFileSocket(&m_pCorePlayer, this, file);
    file->setSocket(socket);
    ++m_netConnectionsOutstanding;
    if (file->isTimed())
        file->setConnectStart(getElapsedMilliseconds());
    bool started;
    if (file->address().isValid())
        started = socket->connectToAddress(file->address(), file->host().buffer(), file->port());
    else
        started = socket->connect(file->host().buffer(), file->port());
    if (!started)
        socket->onConnect(NetSocket::kConnectFailed, false);
}

void PolicyFileManager::policyFileLoaded(const char* requested, const char* final, bool success, const char* text,
                                         const PolicyResponseHeaders* headers)
{
    if (playerStopped())
        return;
    ZinthString requestedUrl;
    ZinthString finalUrl;
    stripDefaultPort(requested, requestedUrl);
    stripDefaultPort(final ? final : requested, finalUrl);
    PolicyFile* file = m_pFirstPolicy;
    while (file && !policyTextEquals(file->url(), requestedUrl.buffer()))
        file = file->next();
    if (!file)
        return;

    if (!success) {
        if (file->hasWaiting())
            log(file->isExplicit() ? kPolicyLogError : kPolicyLogWarning, IDS_CONSOLE_NO_POLICY_FILE,
                {requestedUrl.buffer()});
        file->setState(POLICY_FAILED);
        finishPolicyFile(file);
        return;
    }

    const bool wasMaster = file->isMaster();
    const ZinthString oldDirectory = file->directory();
    file->setFinalUrl(finalUrl.buffer());
    file->setLocation(finalUrl.buffer());

    const bool nonAscii = hasNonAsciiBeforeQuery(finalUrl.buffer());
    const bool sameDirectory = policyTextEquals(oldDirectory, file->directory().buffer());
    UrlResolution requestedRecord;
    requestedRecord.set(requestedUrl.buffer(), nullptr, false);
    const bool sameDomain = m_pCorePlayer.isSameDomainUrl(finalUrl.buffer(), requestedRecord, 1);
    bool duplicate = false;
    for (PolicyFile* other = m_pFirstPolicy; other && !duplicate; other = other->next()) {
        if (other == file || other->state() == POLICY_DUPLICATE)
            continue;
        for (const char* url : {requestedUrl.buffer(), finalUrl.buffer()})
            duplicate = duplicate || policyTextEquals(other->url(), url) || policyTextEquals(other->finalUrl(), url);
    }

    const int kind = file->protocolKind();
    const bool web = kind == kPolicyKindHttp || kind == kPolicyKindHttps;
    bool acceptableType = true;
    bool noneThisResponse = false;
    if (web && headers) {
        ZinthString type;
        acceptableType = false;
        if (headers->findHeaderValue("Content-Type", type)) {
            const char* t = type.buffer() ? type.buffer() : "";
            type.truncate(static_cast<int>(std::strcspn(t, ";")));
            file->setContentType(type.buffer());
            const char* cut = file->contentType().buffer() ? file->contentType().buffer() : "";
            acceptableType = matchPrefixNoCase(cut, "text/") || equalsNoCase(cut, "application/xml")
                             || equalsNoCase(cut, "application/xhtml+xml");
        }
        ZinthString metaPolicy;
        if (headers->findHeaderValue("X-Permitted-Cross-Domain-Policies", metaPolicy)
            || headers->findHeaderValue("Permitted-Cross-Domain-Policies", metaPolicy))
            file->applyMetaPolicyHeader(metaPolicy.buffer(), noneThisResponse);
    }
    if (web && !headers) {
        if (!m_bHeaderAbsenceLogged) {
            m_bHeaderAbsenceLogged = true;
            log(kPolicyLogWarning, IDS_CONSOLE_POLICY_FILE_NO_HEADERS, {});
        }
        if (SecurityDomain* domain = file->domain())
            domain->httpMetaPolicy() = {kMetaPolicyAll, META_SOURCE_NO_HEADERS};
    }
    if (sameDomain && !sameDirectory)
        log(kPolicyLogWarning, IDS_CONSOLE_POLICY_FILE_REDIRECT, {requestedUrl.buffer(), finalUrl.buffer()});

    if (nonAscii) {
        log(kPolicyLogError, kPolicyMessageNonAsciiPolicyUrl, {finalUrl.buffer()});
        file->setState(POLICY_REJECTED);
    } else if (!sameDomain) {
        log(kPolicyLogError, IDS_CONSOLE_POLICY_FILE_CROSS_DOMAIN, {requestedUrl.buffer(), finalUrl.buffer()});
        file->setState(POLICY_REJECTED);
    } else if (duplicate) {
        file->setState(POLICY_DUPLICATE);
    } else if (noneThisResponse) {
        log(kPolicyLogError, IDS_CONSOLE_POLICY_FILE_NONE_THIS_RSP, {finalUrl.buffer()});
        file->setState(POLICY_REJECTED);
    } else if (!acceptableType) {
        if (file->contentType().length() == 0)
            log(kPolicyLogError, IDS_CONSOLE_NO_POLICY_FILE_TYPE, {finalUrl.buffer()});
        else
            log(kPolicyLogError, IDS_CONSOLE_BAD_POLICY_FILE_TYPE, {finalUrl.buffer(), file->contentType().buffer()});
        file->setState(POLICY_REJECTED);
    } else if (text && std::strlen(text) > kMaxHttpPolicyBytes) {
        log(kPolicyLogError, IDS_CONSOLE_POLICY_FILE_TOO_BIG, {finalUrl.buffer()});
        file->setState(POLICY_REJECTED);
    } else if (!file->parse(text)) {
        log(kPolicyLogError, IDS_CONSOLE_BAD_POLICY_FILE, {file->finalUrl().buffer()});
        file->setState(POLICY_REJECTED);
    } else {
        file->setState(POLICY_ACTIVE);
    }

    SecurityDomain* domain = file->domain();
    if (file->state() == POLICY_ACTIVE && !file->isMaster() && !wasMaster && domain
        && domain->httpMetaPolicy().source == META_SOURCE_UNKNOWN) {
        // A file below the master waits until the master has set the
        // host's meta-policy.
        PolicyFile* master = domain->masterPolicyFile();
        if (!master) {
            const ZinthString location = policyFileLocation(finalUrl.buffer(), 0);
            SecurityDomain* masterDomain = m_pCorePlayer.securityContextTable().domainForUrl(location.buffer());
            if (masterDomain) {
                master = new PolicyFile(this, masterDomain, location.buffer(), false);
                addPolicyFile(master);
            }
        }
        if (master && master->isPending()) {
            file->setState(POLICY_LOADING);
            master->addDeferred(file);
            return;
        }
    }
    finishPolicyFile(file);
}

void PolicyFileManager::onSocketPolicyResult(PolicyFile* file, bool hasText, const char* text)
{
    if (playerStopped())
        return;
    SecurityDomain* domain = file->domain();
    if (file->state() == POLICY_DUPLICATE) {
        recheckWaiting(file);
        --m_netConnectionsOutstanding;
        return;
    }
    if (!hasText) {
        if (file->timedOut()) {
            file->setState(POLICY_FAILED);
        } else {
            switch (file->failReason()) {
            case PolicyFile::kFailTooBig:
                log(kPolicyLogError, IDS_CONSOLE_POLICY_FILE_TOO_BIG, {file->url().buffer()});
                file->setState(POLICY_REJECTED);
                break;
            case PolicyFile::kFailNotPolicyFile:
                log(file->isExplicit() ? kPolicyLogError : kPolicyLogWarning, IDS_CONSOLE_BAD_POLICY_FILE,
                    {file->url().buffer()});
                file->setState(POLICY_REJECTED);
                break;
            default:
                if (file->isExplicit())
                    log(kPolicyLogError, IDS_CONSOLE_NO_POLICY_FILE, {file->url().buffer()});
                file->setState(POLICY_FAILED);
                break;
            }
        }
    } else {
        const bool parsed = file->parse(text);
        if (domain && domain->socketMetaPolicy().source == META_SOURCE_UNKNOWN)
            domain->socketMetaPolicy() = {kMetaPolicyAll, META_SOURCE_DEFAULT};
        if (file->isMaster() && domain && domain->socketMetaPolicy().value == kMetaPolicyNone) {
            file->setState(POLICY_REJECTED);
            if (file->hasAccessGrants())
                log(kPolicyLogError, IDS_CONSOLE_MASTER_SELF_INVALIDATED, {file->finalUrl().buffer()});
        } else if (!parsed) {
            file->setState(POLICY_REJECTED);
            log(file->isExplicit() ? kPolicyLogError : kPolicyLogWarning, IDS_CONSOLE_BAD_POLICY_FILE,
                {file->finalUrl().buffer()});
        } else {
            file->setState(POLICY_ACTIVE);
            log(kPolicyLogOk, IDS_CONSOLE_GOOD_POLICY_FILE, {file->finalUrl().buffer()});
        }
    }
    if (domain && domain->socketMetaPolicy().source == META_SOURCE_UNKNOWN)
        domain->socketMetaPolicy() = {kMetaPolicyAll, META_SOURCE_DEFAULT};
    --m_netConnectionsOutstanding;
    if (file->state() == POLICY_ACTIVE)
        file->setState(POLICY_LOADED);  // its requests are re-checked at the next pass
    else
        recheckWaiting(file);
}

void PolicyFileManager::noteSocketAddress(PolicyFile* file)
{
    PolicyFileSocket* socket = file->socket();
    SecurityDomain* domain = file->domain();
    if (!socket || !domain || file->state() != POLICY_LOADING || file->address().isValid())
        return;
    file->address() = *socket->address();
    for (SecurityCallbackData* request = file->takeWaiting(); request;) {
        SecurityCallbackData* next = request->nextWaiting();
        request->targetAddress() = PlatformSocketAddress::withPort(file->address(), request->targetPort());
        request->setAddressState(SecurityCallbackData::kAddressFromPolicyConnection);
        file->addWaitingRequest(request);
        request = next;
    }
    if (!PlatformSocketAddress::sameHostAddress(domain->resolvedAddress(), file->address())) {
        domain->resolvedAddress() = file->address();
        domain->socketMetaPolicy() = {kMetaPolicyUnknown, META_SOURCE_UNKNOWN};
    }
    for (PolicyFile* other = m_pFirstPolicy; other; other = other->next()) {
        if (other != file && other->isSocket() && other->host().equals(file->host()) && other->port() == file->port()
            && other->address().isValid() && other->address().equals(file->address())) {
            file->setState(POLICY_DUPLICATE);
            break;
        }
    }
}

void PolicyFileManager::socketGone(PolicyFile* file)
{
    if (file->state() == POLICY_LOADING)
        onSocketPolicyResult(file, false, nullptr);
    file->setSocket(nullptr);
}

void PolicyFileManager::recheckWaiting(PolicyFile* file)
{
    SecurityCallbackData* request = file->takeWaiting();
    while (request) {
        SecurityCallbackData* next = request->nextWaiting();
        request->setNextWaiting(nullptr);
        checkRequest(request);
        request = next;
    }
}

void PolicyFileManager::purgeFailed()
{
    const int now = getElapsedMilliseconds();
    PolicyFile* file = m_pFirstPolicy;
    while (file) {
        PolicyFile* next = file->next();
        if (file->state() == POLICY_FAILED && elapsedTimeoutExpired(file->stateTime(), now, kFailedRetentionMs)) {
            removePolicyFile(file);
            delete file;
        }
        file = next;
    }
}
