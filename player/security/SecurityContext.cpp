/*
 * Answers questions about the identity and sandbox of one piece of content by combining its own
 * state with that of its two domains. Sandbox type, decision callout and global object are read
 * from the domain that the content version selects, so a version change can change those answers.
 * Exact settings live in the context from version 8 on and in the shared domain below that. The
 * root and identity URLs may come from an ancestor, reached through parent links.
 */
#include "player/security/SecurityContext.h"

#include "player/security/SecurityContextTable.h"
#include "player/security/SecurityDecisionCallout.h"
#include "player/security/SecurityDomain.h"

namespace {

// Content of SWF 8 and later keeps its own exact settings.
constexpr int32_t kOwnExactSettingsVersion = 8;
// Content above SWF 6 uses strict domains; player-interface content
// ignores versions up to 6.
constexpr int32_t kLastLooseVersion = 6;
// Exact settings are on by default above SWF 7.
constexpr int32_t kLastInexactVersion = 7;

}  // namespace

SecurityContext::SecurityContext(SecurityContextTable* table, ScriptPlayer* movie, const UrlResolution& url,
                                 int32_t version, bool as3, bool provisional, SecurityDomain* strict,
                                 SecurityDomain* loose)
    : m_url(url)
    , m_provisional(provisional)
    , m_as3(as3)
    , m_table(table)
    , m_movie(movie)
{
    // A context is its own principal until setPrincipal names another, as the table does for
    // proxies.
    m_principal = this;
    m_strict = strict;
    m_loose = loose;
    // Must follow the domain assignments: it asks the strict domain whether this is
    // player-interface content, and below version 8 it writes the exact-settings default into the
    // selected domain.
    setContentVersion(version);
}

SecurityContext::~SecurityContext()
{
    // unlinkContext deletes the element. A table destroyed first has already nulled m_element
    // here, so the stale table pointer is not followed.
    if (m_element && m_table)
        m_table->unlinkContext(m_element);
    m_allowList.clear();
    // The movie and the domains are collector objects: nothing to release.
}

const UrlResolution& SecurityContext::rootUrl() const
{
    const SecurityContext* context = this;
    while (context->m_inheritsIdentity && context->m_parent)
        context = context->m_parent;
    // The alternate URL is taken from the context where the walk ended, not from the one that was
    // asked.
    return context->m_useAlternateUrl ? context->m_alternateUrl : context->m_url;
}

const UrlResolution& SecurityContext::identityUrl() const
{
    const SecurityContext* context = this;
    while (context->m_inheritsIdentity && context->m_parent)
        context = context->m_parent;
    return context->m_url;
}

void SecurityContext::setAlternateUrl(const UrlResolution& url)
{
    m_alternateUrl = url;
    m_useAlternateUrl = true;
}

void SecurityContext::setParent(SecurityContext* parent, bool inheritsIdentity)
{
    m_parent = parent;
    m_inheritsIdentity = inheritsIdentity;
}

bool SecurityContext::domainFlag() const
{
    const SecurityDomain* domain = securityDomain(kDomainStrict);
    return domain && domain->privilegedFlag();
}

SecurityDomain* SecurityContext::securityDomain(int kind) const
{
    switch (kind) {
    case kDomainStrict:
        return m_strict;
    case kDomainLoose:
        return m_loose;
    default:
        // Version 6 selects the loose domain and version 7 the strict one. Player-interface
        // content gets the strict one at any version. The result may be null, so the callers below
        // test it.
        return usesStrictDomains() ? m_strict : m_loose;
    }
}

void SecurityContext::setDomains(SecurityDomain* strict, SecurityDomain* loose)
{
    m_strict = strict;
    m_loose = loose;
}

bool SecurityContext::usesStrictDomains() const
{
    return isPlayerInterface() || m_version > kLastLooseVersion;
}

bool SecurityContext::isPlayerInterface() const
{
    SecurityDomain* strict = m_strict;
    return strict && strict->isPlayerInterface();
}

int32_t SecurityContext::sandboxType() const
{
    SecurityDomain* domain = securityDomain(kDomainByVersion);
    return domain ? domain->sandboxType() : -1;
}

const char* SecurityContext::sandboxTypeName() const
{
    return ::sandboxTypeName(sandboxType());
}

SecurityDecisionCallout* SecurityContext::decisionCallout() const
{
    SecurityDomain* domain = securityDomain(kDomainByVersion);
    return domain ? domain->decisionCallout() : nullptr;
}

void* SecurityContext::globalObject() const
{
    SecurityDomain* domain = securityDomain(kDomainByVersion);
    return domain ? domain->globalObject() : nullptr;
}

bool SecurityContext::setContentVersion(int32_t version)
{
    const bool playerInterface = isPlayerInterface();
    if (!playerInterface || version > kLastLooseVersion) {
        // The version is stored before the setting because setExactSettings uses it to choose
        // where to write. Going from 7 to 9, the new value true lands in the context's own field;
        // at 7, false goes to the domain.
        m_version = version;
        setExactSettings(version > kLastInexactVersion);
    }
    return playerInterface;
}

bool SecurityContext::exactSettings() const
{
    if (m_version >= kOwnExactSettingsVersion)
        return m_exactSettings;
    SecurityDomain* domain = securityDomain(kDomainByVersion);
    return domain ? domain->exactSettings() : m_exactSettings;
}

void SecurityContext::setExactSettings(bool value)
{
    if (m_version >= kOwnExactSettingsVersion) {
        if (!m_exactSettingsLocked)
            m_exactSettings = value;
        return;
    }
    // Below version 8 the setting is shared: a change here is seen by the other contexts below
    // version 8 that select the same domain.
    if (SecurityDomain* domain = securityDomain(kDomainByVersion))
        domain->setExactSettings(value);
}

bool SecurityContext::isExactSettingsLocked() const
{
    if (m_version >= kOwnExactSettingsVersion)
        return m_exactSettingsLocked;
    SecurityDomain* domain = securityDomain(kDomainByVersion);
    return domain ? domain->isExactSettingsLocked() : m_exactSettingsLocked;
}

void SecurityContext::lockExactSettings()
{
    if (m_version >= kOwnExactSettingsVersion) {
        m_exactSettingsLocked = true;
        return;
    }
    if (SecurityDomain* domain = securityDomain(kDomainByVersion))
        domain->lockExactSettings();
}
