/*
 * Creates security contexts and domains, keeps them in two linked lists and finds them again by
 * URL. A context request first tests for the player-interface URL, then searches the context list,
 * and on a miss decides a sandbox type, finds or creates the matching domains and appends a new
 * context. Domains are shared between contexts whose URL, type and, where asked, owner agree.
 * Proxy, dynamic and import contexts bypass the sandbox decision and borrow the domains of an
 * existing context. List elements belong to the table, while the objects they point to belong to
 * the collector, so each side clears its link to the other when it goes.
 */
#include "player/security/SecurityContextTable.h"

#include "player/foundation/platform/CorePlayerServices.h"
#include "player/foundation/platform/NetworkAddress.h"
#include "player/foundation/text/CStringMatch.h"
#include "player/security/LocalEnforcement.h"
#include "player/security/SecurityCallbackData.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityDecisionCallout.h"
#include "player/security/SecurityDomain.h"
#include "player/security/SecurityPlayerServices.h"
#include "vm/values/regexp/PcreAdapter.h"

#include <cassert>
#include <cstring>

namespace {

// Content up to SWF 6 gets a loose domain beside its strict one.
constexpr int32_t kLastLooseDomainVersion = 6;
// The version of the player-interface context.
constexpr int32_t kPlayerInterfaceVersion = 7;
// From SWF 8 on, local content is local-with-file by default.
constexpr int32_t kLastLocalDefaultVersion = 7;
// Content above SWF 8 in the local-trusted sandbox is decided again on
// upgrade.
constexpr int32_t kRedecideTrustedAbove = 8;

// Only these two protocols count as local. Application URLs (kProtocolApp) do not, although
// decideSandboxType gives them a sandbox of their own.
bool isLocalUrl(const UrlResolution& url)
{
    return url.m_protocol == UrlResolution::kProtocolFile || url.m_protocol == UrlResolution::kProtocolAppStorage;
}

}  // namespace

SecurityContextTable::SecurityContextTable(SecurityPlayerServices& services)
    : m_corePlayer(services)
{
}

SecurityContextTable::~SecurityContextTable()
{
    // The objects outlive the table on the collector: they forget their
    // elements so that their destructors leave the freed lists alone.
    while (SecurityContextListElement* element = m_pFirstContext) {
        m_pFirstContext = element->next;
        if (element->context)
            element->context->setListElement(nullptr);
        delete element;
    }
    while (SecurityDomainListElement* element = m_pFirstDomain) {
        m_pFirstDomain = element->next;
        if (element->domain)
            element->domain->setListElement(nullptr);
        delete element;
    }
    m_pLastContext = nullptr;
    m_pLastDomain = nullptr;
    // The root covers a member of this table, so it must go before the table's memory does.
    delete m_uiRoot;
}

Krgc::GC* SecurityContextTable::gc() const
{
    return m_corePlayer.foundation().gc();
}

bool SecurityContextTable::isPlayerInterfaceUrl(const char* url) const
{
    const char* interfaceUrl = m_corePlayer.playerInterfaceUrl();
    // The test for an empty interface URL is needed: strncmp over zero characters returns 0, and
    // every URL would then count as the player interface.
    return url && interfaceUrl && *interfaceUrl && std::strncmp(url, interfaceUrl, std::strlen(interfaceUrl)) == 0;
}

// ---- Lists

namespace {

// The doubly linked lists of elements {object, previous, next}.
template <class Element>
void linkAtTail(Element*& first, Element*& last, Element* element)
{
    // The element's next link is not written here, so it must already be null. On an empty list
    // the conditional below assigns the list's first pointer instead of a neighbour's link.
    element->previous = last;
    (last ? last->next : first) = element;
    last = element;
}

// At either end of the list the missing neighbour is replaced by the list's own first or last
// pointer, so removing the only element leaves both null. The element keeps its old links, and the
// callers delete it at once.
template <class Element>
void unlink(Element*& first, Element*& last, Element* element)
{
    (element->previous ? element->previous->next : first) = element->next;
    (element->next ? element->next->previous : last) = element->previous;
}

}  // namespace

void SecurityContextTable::appendContext(SecurityContext* context)
{
    auto* element = new SecurityContextListElement(gc());
    element->context = context;
    linkAtTail(m_pFirstContext, m_pLastContext, element);
    context->setListElement(element);
}

// Used for proxies, which share the URL of their original. Searches by URL skip proxies, so their
// place at the front does not hide the original.
void SecurityContextTable::prependContext(SecurityContext* context)
{
    auto* element = new SecurityContextListElement(gc());
    element->context = context;
    element->next = m_pFirstContext;
    (m_pFirstContext ? m_pFirstContext->previous : m_pLastContext) = element;
    m_pFirstContext = element;
    context->setListElement(element);
}

void SecurityContextTable::appendDomain(SecurityDomain* domain)
{
    auto* element = new SecurityDomainListElement(gc());
    element->domain = domain;
    linkAtTail(m_pFirstDomain, m_pLastDomain, element);
    domain->setListElement(element);
}

void SecurityContextTable::unlinkContext(SecurityContextListElement* element)
{
    unlink(m_pFirstContext, m_pLastContext, element);
    // The context forgets the element before it is deleted; otherwise its destructor would unlink
    // the same element a second time.
    if (element->context)
        element->context->setListElement(nullptr);
    delete element;
}

void SecurityContextTable::unlinkDomain(SecurityDomainListElement* element)
{
    unlink(m_pFirstDomain, m_pLastDomain, element);
    if (element->domain)
        element->domain->setListElement(nullptr);
    delete element;
}

// ---- Sandbox types

int32_t SecurityContextTable::decideSandboxType(const UrlResolution& url, int32_t version, int32_t requestedType)
{
    // The protocol is looked at first. Only file and app-storage URLs can leave the switch
    // undecided, and only file URLs are looked up among the trusted paths.
    LocalSecurityEnforcement& enforcement = m_corePlayer.localSecurityEnforcement();
    switch (url.m_protocol) {
    case UrlResolution::kProtocolFile:
        if (!readLocalSecurityEnforcement(enforcement))
            return kSandboxLocalTrusted;
        if (m_corePlayer.trustedPathLookup(url.url()) == SecurityPlayerServices::kTrustedPath)
            return kSandboxLocalTrusted;
        break;
    case UrlResolution::kProtocolAppStorage:
        if (!readLocalSecurityEnforcement(enforcement))
            return kSandboxLocalTrusted;
        break;
    default:
        // The return value is not used here: for these protocols the type depends on the protocol
        // alone.
        readLocalSecurityEnforcement(enforcement);
        return url.m_protocol == UrlResolution::kProtocolApp ? kSandboxApplication : kSandboxRemote;
    }
    // Local-with-network is the only requested type that is honoured; any other value falls
    // through to the version rule. For an untrusted file URL requested as local-with-file, version
    // 9 gives local-with-file, while version 6 gives local-trusted if that is the player's local
    // default.
    if (requestedType == kSandboxLocalWithNetwork)
        return kSandboxLocalWithNetwork;
    if (version > kLastLocalDefaultVersion)
        return kSandboxLocalWithFile;
    return m_corePlayer.localDefaultSandbox() == kSandboxLocalTrusted ? kSandboxLocalTrusted : kSandboxLocalWithFile;
}

// ---- Domains

const void* SecurityContextTable::ownerOf(SecurityDomain* domain) const
{
    if (domain->owner())
        return domain->owner();
    // A domain without an owner of its own takes that of the first listed context that selects it
    // by version, has an owner, and is neither open-access nor ActionScript 3. If there is none,
    // the result is null.
    for (SecurityContextListElement* e = m_pFirstContext; e; e = e->next) {
        SecurityContext* context = e->context;
        if (context->securityDomain(SecurityContext::kDomainByVersion) == domain && !context->isOpenAccess()
            && !context->isAS3() && context->owner())
            return context->owner();
    }
    return nullptr;
}

SecurityDomain* SecurityContextTable::findOrCreateDomain(const UrlResolution& url, int32_t type, bool exact,
                                                         const SecurityMovie& movie, bool matchOwner,
                                                         const void* owner)
{
    // The search is skipped when the movie wants a separate domain, or when owners must match but
    // none was given. Such a request gets a new domain each time, since a null owner would
    // otherwise match every domain without an owner.
    if (!movie.separateDomain && !(matchOwner && !owner)) {
        const bool https = matchPrefixNoCase(url.url(), "https:") != nullptr;
        for (SecurityDomainListElement* e = m_pFirstDomain; e; e = e->next) {
            SecurityDomain* domain = e->domain;
            if (domain->sandboxType() != type || domain->isExact() != exact)
                continue;
            // Exact domains keep https apart from other schemes: one made for an https URL is not
            // reused for an http URL of the same host, nor the reverse. Loose domains skip this
            // test.
            if (exact && (matchPrefixNoCase(domain->urlText(), "https:") != nullptr) != https)
                continue;
            if (!domain->matchesUrl(url.url(), exact))
                continue;
            if (matchOwner && ownerOf(domain) != owner)
                continue;
            return domain;
        }
    }
    auto* domain = new (gc()) SecurityDomain(this, type, url, exact);
    if (matchOwner && owner)
        domain->setOwner(owner);
    // Remote domains get no callout, so decisionCallout() on their contexts may be null. The types
    // without a case of their own share the local-file callout.
    switch (type) {
    case kSandboxRemote:
        break;
    case kSandboxRuntime:
        domain->setDecisionCallout(new (gc(), 0) MerkanRuntimeSecurityDecisionCallout(&m_corePlayer));
        break;
    case kSandboxApplication:
        domain->setDecisionCallout(new (gc(), 0) ApplicationFileSecurityDecisionCallout(&m_corePlayer));
        break;
    default:
        domain->setDecisionCallout(new (gc(), 0) LocalFileSecurityDecisionCallout());
        break;
    }
    appendDomain(domain);
    return domain;
}

SecurityDomain* SecurityContextTable::domainForUrl(const char* text)
{
    if (!text)
        return nullptr;
    ZinthString url;
    if (std::strstr(text, "://")) {
        url = text;
    } else {
        url = "http://";
        NetworkAddress address;
        ZinthString canonical;
        if (parseNetworkAddress(text, &address) && writeCanonicalAddress(address, canonical))
            url.append(canonical.buffer());
        else
            url.append(text);
    }
    UrlResolution record;
    record.set(url.buffer(), nullptr, false);
    if (record.m_protocol != UrlResolution::kProtocolWeb && record.m_protocol != UrlResolution::kProtocolFtp)
        return nullptr;
    return findOrCreateDomain(record, kSandboxRemote, true, SecurityMovie{}, false, nullptr);
}

// ---- Contexts

SecurityContext* SecurityContextTable::playerUIContext()
{
    // Created on first use and then reused. Unlike the other contexts made here it is not put in
    // the context list, so the URL searches cannot find it; callers reach it through the
    // isPlayerInterfaceUrl test.
    if (m_playerUIContext)
        return m_playerUIContext;
    UrlResolution url;
    url.set(m_corePlayer.playerInterfaceUrl(), nullptr, false);
    auto* domain = new (gc()) SecurityDomain(this, kSandboxRemote, url, true);
    domain->setPlayerInterface(true);
    appendDomain(domain);
    // Version 7 is the lowest that setContentVersion stores for player-interface content. With 6
    // or less the context would stay at version 0.
    m_playerUIContext
        = new (gc()) SecurityContext(this, nullptr, url, kPlayerInterfaceVersion, false, false, domain, nullptr);
    // Being in no list, the context needs this root on the member to stay alive on the collector.
    if (!m_uiRoot)
        m_uiRoot = new Krgc::GCRoot(gc(), &m_playerUIContext, sizeof(m_playerUIContext));
    return m_playerUIContext;
}

// Compares the URL text exactly, including case, and returns the oldest match that is not a proxy.
// The URL must not be null, because it goes straight to strcmp.
SecurityContext* SecurityContextTable::lookupContext(const char* url) const
{
    for (SecurityContextListElement* e = m_pFirstContext; e; e = e->next) {
        if (!e->context->isProxy() && std::strcmp(e->context->urlText(), url) == 0)
            return e->context;
    }
    return nullptr;
}

SecurityContext* SecurityContextTable::contextForUrl(const char* url, int32_t version)
{
    if (isPlayerInterfaceUrl(url))
        return playerUIContext();
    // An existing context is returned as it is: neither its version nor its open-access flag is
    // touched. Only a context that comes from the call below is marked open-access.
    if (SecurityContext* existing = lookupContext(url ? url : ""))
        return existing;
    SecurityContext* context = findOrCreateContext(url, version ? version : kDefaultContentVersion, false, false,
                                                   kSandboxLocalWithFile, SecurityMovie{}, false, nullptr, false);
    if (context)
        context->setOpenAccess(true);
    return context;
}

SecurityContext* SecurityContextTable::contextForUrlWithOptions(const char* url, int32_t version, bool as3,
                                                                int32_t requestedType, const SecurityMovie& movie,
                                                                bool matchOwner, const void* owner, bool forceNew)
{
    if (isPlayerInterfaceUrl(url))
        return playerUIContext();
    return findOrCreateContext(url, version, as3, false, requestedType, movie, matchOwner, owner, forceNew);
}

SecurityContext* SecurityContextTable::createContextForUrl(const char* url)
{
    if (isPlayerInterfaceUrl(url))
        return playerUIContext();
    // The final true skips the search, so a URL can have several contexts. New ones go to the
    // tail, so later searches still meet the older one first.
    return findOrCreateContext(url, kDefaultContentVersion, false, false, kSandboxLocalWithFile, SecurityMovie{},
                               false, nullptr, true);
}

SecurityContext* SecurityContextTable::contextForUrlDefault(const char* url)
{
    if (isPlayerInterfaceUrl(url))
        return playerUIContext();
    return findOrCreateContext(url, kDefaultContentVersion, false, false, kSandboxLocalWithFile, SecurityMovie{},
                               false, nullptr, false);
}

SecurityContext* SecurityContextTable::provisionalContextForUrl(const char* url)
{
    if (isPlayerInterfaceUrl(url))
        return playerUIContext();
    // The context is marked provisional, to be upgraded in place by the first full request for the
    // same URL. If a context that is not provisional already exists, that one is returned instead.
    return findOrCreateContext(url, kDefaultContentVersion, false, true, kSandboxLocalWithFile, SecurityMovie{},
                               false, nullptr, false);
}

SecurityContext* SecurityContextTable::findOrCreateContext(const char* text, int32_t version, bool as3,
                                                           bool provisional, int32_t requestedType,
                                                           const SecurityMovie& movie, bool matchOwner,
                                                           const void* owner, bool forceNew)
{
    if (!text)
        text = "";
    // A zero version or a zero requested type turns the call into a pure lookup: it can return an
    // existing context but neither creates nor upgrades one.
    const bool createMode = version != 0 && requestedType != 0;
    UrlResolution url;
    url.set(text, nullptr, false);

    for (SecurityContextListElement* e = forceNew ? nullptr : m_pFirstContext; e; e = e->next) {
        SecurityContext* context = e->context;
        if (context->isProxy() || std::strcmp(context->urlText(), text) != 0)
            continue;
        if (provisional && !context->isProvisional())
            return context;
        // The upgrade keeps the object, so pointers handed out while it was provisional stay
        // valid. Unlike the raise further down, it takes the new version even when it is lower.
        if (createMode && !provisional && context->isProvisional()) {
            // The first real request for the URL upgrades the provisional context.
            context->setContentVersion(version);
            context->setProvisional(false);
            context->setAS3(as3);
            if (movie.movie)
                context->setScriptPlayer(movie.movie);
            // The provisional request asked for local-with-file. If the real one asks for
            // local-with-network, the context must move to other domains, because the sandbox type
            // belongs to the domain and not to the context.
            if (context->sandboxType() == kSandboxLocalWithFile && requestedType == kSandboxLocalWithNetwork) {
                SecurityDomain* strict
                    = findOrCreateDomain(url, kSandboxLocalWithNetwork, true, movie, matchOwner, owner);
                SecurityDomain* loose = version <= kLastLooseDomainVersion
                                            ? findOrCreateDomain(url, kSandboxLocalWithNetwork, false, movie,
                                                                 matchOwner, owner)
                                            : nullptr;
                context->setDomains(strict, loose);
            }
            // Below version 8 a local file can be trusted merely through the player's local
            // default. That default does not apply at version 9, so the type is decided again; a
            // file that is trusted by its path or for lack of enforcement keeps its domains. No
            // loose domain is needed above version 6.
            if (context->sandboxType() == kSandboxLocalTrusted && version > kRedecideTrustedAbove) {
                const int32_t type = decideSandboxType(url, version, requestedType);
                if (type != kSandboxLocalTrusted)
                    context->setDomains(findOrCreateDomain(url, type, true, movie, matchOwner, owner), nullptr);
            }
            return context;
        }
        // A known context's version only goes up. A request for 9 that finds a context at 7 raises
        // it to 9, while a request for 6 that finds 9 gets the context unchanged.
        if (version != 0 && version != context->contentVersion()) {
            if (version > context->contentVersion())
                context->setContentVersion(version);
            return context;
        }
        // A script-type mismatch ends the search with null instead of creating a second context
        // for the URL, so callers must be ready for null. The local sandbox conflict below is
        // treated the same way.
        if (createMode && as3 != context->isAS3())
            return nullptr;
        if (isLocalUrl(url) && requestedType != 0) {
            const int32_t type = context->sandboxType();
            if ((type == kSandboxLocalWithNetwork && requestedType == kSandboxLocalWithFile)
                || (type == kSandboxLocalWithFile && requestedType == kSandboxLocalWithNetwork))
                return nullptr;
        }
        // A different owner is not a conflict: the search goes on, and if no later entry fits, a
        // new context is made for this owner.
        if (matchOwner && context->owner() != owner)
            continue;
        return context;
    }
    if (!createMode)
        return nullptr;
    return makeContext(url, version, as3, provisional, decideSandboxType(url, version, requestedType), movie,
                       matchOwner, owner);
}

SecurityContext* SecurityContextTable::makeContext(const UrlResolution& url, int32_t version, bool as3,
                                                   bool provisional, int32_t type, const SecurityMovie& movie,
                                                   bool matchOwner, const void* owner)
{
    // Version 6 gets two domains of the same type, an exact and a loose one; version 9 gets only
    // the exact one. They must exist before the context, whose constructor reads them.
    SecurityDomain* strict = findOrCreateDomain(url, type, true, movie, matchOwner, owner);
    SecurityDomain* loose
        = version <= kLastLooseDomainVersion ? findOrCreateDomain(url, type, false, movie, matchOwner, owner) : nullptr;
    auto* context = new (gc()) SecurityContext(this, movie.movie, url, version, as3, provisional, strict, loose);
    if (matchOwner && owner)
        context->setOwner(owner);
    appendContext(context);
    return context;
}

SecurityContext* SecurityContextTable::createProxyContext(SecurityContext* original)
{
    // The proxy has the original's URL, version and domains, so it gets the same sandbox, but no
    // movie. Its principal leads back to the original.
    auto* proxy = new (gc())
        SecurityContext(this, nullptr, original->url(), original->contentVersion(), original->isAS3(),
                        original->isProvisional(), original->strictDomain(), original->looseDomain());
    proxy->setProxy(true);
    proxy->setPrincipal(original);
    prependContext(proxy);
    return proxy;
}

SecurityContext* SecurityContextTable::createDynamicContext(SecurityContext* parent, bool openAccess, bool as3,
                                                            ScriptPlayer* movie)
{
    ZinthString text(parent->urlText());
    text.append(kDynamicMarker);
    // The running number makes each URL text distinct, so contexts made from one parent are not
    // mistaken for each other in a search by URL.
    text.appendInt(m_nextDynamicId++, 10);
    UrlResolution url;
    url.set(text.buffer(), nullptr, false);
    auto* context = new (gc())
        SecurityContext(this, movie, url, parent->contentVersion(), as3, false, parent->strictDomain(), nullptr);
    context->setOpenAccess(openAccess);
    // With the identity inherited, rootUrl and identityUrl walk past the made-up URL to the
    // parent, and further up if the parent inherits too.
    context->setParent(parent, true);
    appendContext(context);
    return context;
}

SecurityContext* SecurityContextTable::createImportContext(SecurityContext* importer, const char* exporterUrl,
                                                           bool openAccess, ScriptPlayer* movie)
{
    // Scheme, slashes, host and the slash after it; group 1 is the scheme
    // with its slashes.
    constexpr int kMinimumMatchEnd = 4;
    if (!m_pImportRegex) {
        m_pImportRegex.reset(
            tolvane::PcrePattern::compile("^ ( [A-Za-z0-9]+ : /* ) [^/]+ /", tolvane::PcrePattern::kExtended));
        if (!m_pImportRegex)
            return nullptr;
    }
    if (!exporterUrl)
        return nullptr;
    const char* importerUrl = importer->urlText();
    std::vector<int> importerMatch;
    std::vector<int> exporterMatch;
    if (m_pImportRegex->exec(importerUrl, std::strlen(importerUrl), 0, importerMatch) != 2
        || importerMatch[1] <= kMinimumMatchEnd)
        return nullptr;
    if (m_pImportRegex->exec(exporterUrl, std::strlen(exporterUrl), 0, exporterMatch) != 2
        || exporterMatch[3] <= kMinimumMatchEnd)
        return nullptr;

    ZinthString identity;
    identity.assign(importerUrl, importerMatch[1]);
    identity.append(kImportMarker);
    identity.append(exporterUrl + exporterMatch[3]);
    if (SecurityContext* existing = lookupContext(identity.buffer()))
        return existing;
    UrlResolution url;
    url.set(identity.buffer(), nullptr, false);
    UrlResolution alternate;
    alternate.set(exporterUrl, nullptr, false);
    auto* context = new (gc())
        SecurityContext(this, movie, url, importer->contentVersion(), true, false, importer->strictDomain(), nullptr);
    // rootUrl now gives the exporter's real URL, while url and identityUrl keep the combined text.
    // The domain is the importer's, so the imported content runs in the importer's sandbox.
    context->setAlternateUrl(alternate);
    context->setOpenAccess(openAccess);
    appendContext(context);
    return context;
}

std::vector<void*> SecurityContextTable::collectGlobalObjects() const
{
    std::vector<void*> objects;
    for (SecurityDomainListElement* e = m_pFirstDomain; e; e = e->next) {
        if (void* object = e->domain->globalObject())
            objects.push_back(object);
    }
    return objects;
}

// ---- Shut-down operations

void SecurityContextTable::deleteNameTablesAndDropPending()
{
    for (SecurityDomainListElement* e = m_pFirstDomain; e; e = e->next) {
        e->domain->deleteNameTable();
        e->domain->dropPending();
    }
}

void SecurityContextTable::clearRootLinks()
{
    for (SecurityDomainListElement* e = m_pFirstDomain; e; e = e->next)
        e->domain->clearRootLinks();
}

void SecurityContextTable::clearGlobalObjects()
{
    for (SecurityDomainListElement* e = m_pFirstDomain; e; e = e->next) {
        // The player-interface domain keeps its global objects; only its second object slot is
        // cleared with the others.
        if (!e->domain->isPlayerInterface()) {
            e->domain->setGlobalObject(nullptr);
            e->domain->setClassicGlobalObject(nullptr);
        }
        e->domain->setSecondObjectSlot(nullptr);
    }
}

void SecurityContextTable::clearObjectReference(const void* departing)
{
    // Several contexts may refer to the same object, so the loop goes through the whole list
    // instead of stopping at the first match.
    for (SecurityContextListElement* e = m_pFirstContext; e; e = e->next) {
        if (e->context->objectReference() == departing)
            e->context->setObjectReference(nullptr);
    }
}
