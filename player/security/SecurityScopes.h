// Scope objects that switch the player's security state while player code
// acts for some content, and put it back when they end.
#pragma once

#include "player/security/SecurityPlayerServices.h"

#include <cstdint>

class SecurityContext;

// Makes a context the player's active and executing context.
class SecurityContextScope {
public:
    explicit SecurityContextScope(SecurityPlayerServices& player);
    // Enters the context recorded in a classic script object.
    SecurityContextScope(SecurityPlayerServices& player, const void* scriptObject);
    ~SecurityContextScope();
    SecurityContextScope(const SecurityContextScope&) = delete;
    SecurityContextScope& operator=(const SecurityContextScope&) = delete;

    void enter(SecurityContext* context);
    // The scope grant of the contexts active at the end is cleared then.
    void setGrantCleanup(bool value) { m_grantCleanup = value; }
    bool entered() const { return m_entered; }

private:
    SecurityPlayerServices& m_player;
    SecurityContext* m_savedActive = nullptr;
    SecurityContext* m_savedExecuting = nullptr;
    bool m_entered = false;
    bool m_grantCleanup = false;
};

// Clears the active context for the scope.
class ActiveSecurityContextClearScope {
public:
    explicit ActiveSecurityContextClearScope(SecurityPlayerServices& player);
    ~ActiveSecurityContextClearScope();
    ActiveSecurityContextClearScope(const ActiveSecurityContextClearScope&) = delete;
    ActiveSecurityContextClearScope& operator=(const ActiveSecurityContextClearScope&) = delete;

private:
    SecurityPlayerServices& m_player;
    SecurityContext* m_saved;
};

// Sets one of the player's byte flags for the scope and puts the saved
// value back at its end.
template <uint8_t (SecurityPlayerServices::*Get)(), void (SecurityPlayerServices::*Set)(uint8_t)>
class PlayerFlagScope {
public:
    PlayerFlagScope(SecurityPlayerServices& player, uint8_t value)
        : m_saved((player.*Get)())
        , m_player(player)
    {
        (m_player.*Set)(value);
    }
    ~PlayerFlagScope() { (m_player.*Set)(m_saved); }
    PlayerFlagScope(const PlayerFlagScope&) = delete;
    PlayerFlagScope& operator=(const PlayerFlagScope&) = delete;

private:
    uint8_t m_saved;
    SecurityPlayerServices& m_player;
};

// The flag that enables violation reports.
using PlayerByteFlagScope =
    PlayerFlagScope<&SecurityPlayerServices::violationReportFlag, &SecurityPlayerServices::setViolationReportFlag>;
// The flag that allows the local-security dialog.
using PlayerByteFlagScope2 = PlayerFlagScope<&SecurityPlayerServices::localSecurityDialogFlag,
                                             &SecurityPlayerServices::setLocalSecurityDialogFlag>;

// Enters the player-interface context and pushes a new action context; the
// end pops the action context, then restores the security contexts.
class PlayerInterfaceActionScope {
public:
    explicit PlayerInterfaceActionScope(SecurityPlayerServices& player);
    ~PlayerInterfaceActionScope();
    PlayerInterfaceActionScope(const PlayerInterfaceActionScope&) = delete;
    PlayerInterfaceActionScope& operator=(const PlayerInterfaceActionScope&) = delete;

private:
    SecurityContextScope m_scope;
    SecurityPlayerServices& m_player;
};
