/*
 * Switches the player's active and executing security contexts for the life of a scope object and
 * puts the saved values back in the destructor. A context scope that found nothing to switch stays
 * unentered, and its end then leaves the player alone. Each object restores what it saw at its own
 * start, so nested scopes must end in reverse order, or an older value overwrites a newer one.
 */
#include "player/security/SecurityScopes.h"

#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/SecurityPlayerServices.h"

namespace {

// Content up to SWF 6 behind a proxy runs as the active content.
constexpr int32_t kLastProxyExecutingVersion = 6;

}  // namespace

SecurityContextScope::SecurityContextScope(SecurityPlayerServices& player)
    : m_player(player)
{
}

SecurityContextScope::SecurityContextScope(SecurityPlayerServices& player, const void* scriptObject)
    : m_player(player)
{
    enter(player.securityContextOfScriptObject(scriptObject));
}

void SecurityContextScope::enter(SecurityContext* context)
{
    if (!context)
        return;
    SecurityContext* active = m_player.activeSecurityContext();
    // An open-access context is entered only when no context is active.
    if (context->isOpenAccess() && active)
        return;
    if (context == active)
        return;
    SecurityContext* executing = context;
    if (context->isProxy() && !m_player.proxyScopeFlag() && active
        && active->securityDomain(SecurityContext::kDomainByVersion)
               == context->securityDomain(SecurityContext::kDomainByVersion)) {
        // A proxy of the active content's own domain: old content keeps
        // running as itself, later content is not switched at all.
        if (active->contentVersion() > kLastProxyExecutingVersion)
            return;
        // With active content of version 6 the proxy becomes the active context and the content
        // stays the executing one; version 7 has already returned unswitched.
        executing = active;
    }
    m_savedActive = active;
    m_savedExecuting = m_player.executingSecurityContext();
    m_player.setActiveSecurityContext(context);
    m_player.setExecutingSecurityContext(executing);
    m_entered = true;
}

SecurityContextScope::~SecurityContextScope()
{
    if (!m_entered)
        return;
    // This must precede the restore: the grant is cleared on the contexts current now, not on the
    // saved pair.
    if (m_grantCleanup) {
        if (SecurityContext* active = m_player.activeSecurityContext())
            active->setScopeGrant(false);
        if (SecurityContext* executing = m_player.executingSecurityContext())
            executing->setScopeGrant(false);
    }
    m_player.setActiveSecurityContext(m_savedActive);
    m_player.setExecutingSecurityContext(m_savedExecuting);
}

ActiveSecurityContextClearScope::ActiveSecurityContextClearScope(SecurityPlayerServices& player)
    : m_player(player)
    , m_saved(player.activeSecurityContext())
{
    m_player.setActiveSecurityContext(nullptr);
}

ActiveSecurityContextClearScope::~ActiveSecurityContextClearScope()
{
    m_player.setActiveSecurityContext(m_saved);
}

PlayerInterfaceActionScope::PlayerInterfaceActionScope(SecurityPlayerServices& player)
    : m_scope(player)
    , m_player(player)
{
    m_scope.enter(player.securityContextTable().playerUIContext());
    m_player.pushPlayerInterfaceActionContext();
}

PlayerInterfaceActionScope::~PlayerInterfaceActionScope()
{
    // Members are destroyed after this body, so m_scope restores the contexts only once the action
    // context is popped.
    m_player.popActionContext();
}
