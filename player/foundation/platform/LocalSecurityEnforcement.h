// Whether the local-file security rules are enforced: a value set once from
// the configuration ({enforce, set, locked}, all false at start). It lives
// with the platform globals; the security subsystem reads it from here
// without reaching the core player.
#pragma once

struct LocalSecurityEnforcement {
    bool m_enforce = false;
    // A value was configured.
    bool m_set = false;
    // No later configuration may change it.
    bool m_locked = false;
};
