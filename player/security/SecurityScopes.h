// Scope objects that switch the player's security state while player code
// acts for some content, and put it back when they end.
#pragma once

#include <cstdint>

class SecurityContext;
class SecurityPlayerServices;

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

// Sets the player's violation-report flag for the scope.
class PlayerByteFlagScope {
public:
    PlayerByteFlagScope(SecurityPlayerServices& player, uint8_t value);
    ~PlayerByteFlagScope();
    PlayerByteFlagScope(const PlayerByteFlagScope&) = delete;
    PlayerByteFlagScope& operator=(const PlayerByteFlagScope&) = delete;

private:
    uint8_t m_saved;
    SecurityPlayerServices& m_player;
};

// Sets the player's local-security-dialog flag for the scope.
class PlayerByteFlagScope2 {
public:
    PlayerByteFlagScope2(SecurityPlayerServices& player, uint8_t value);
    ~PlayerByteFlagScope2();
    PlayerByteFlagScope2(const PlayerByteFlagScope2&) = delete;
    PlayerByteFlagScope2& operator=(const PlayerByteFlagScope2&) = delete;

private:
    uint8_t m_saved;
    SecurityPlayerServices& m_player;
};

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
