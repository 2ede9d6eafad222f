// The System.security operations as operations over texts, on the player's
// active context. The classic natives that call them by method number are
// bound above this layer.
#pragma once

#include <vector>

class SecurityPlayerServices;

class SystemSecurityOperations {
public:
    // Each text (null entries do not convert to text and are passed over):
    // "*" appends a wildcard entry to the context's list; any other text
    // (with "http://" put in front when it has no ':') is appended to the
    // context's list from SWF 8 on, else to the lists of the context's
    // domains. True when any text was taken.
    static bool allowDomain(SecurityPlayerServices& player, const std::vector<const char*>& texts);
    static bool allowInsecureDomain(SecurityPlayerServices& player, const std::vector<const char*>& texts);
    // Hands the URL (with "http://" put in front when it has no ':') and the
    // active context to the policy-file manager.
    static void loadPolicyFile(SecurityPlayerServices& player, const char* url);
    // The active context's sandbox type name (null without a context).
    static const char* sandboxType(SecurityPlayerServices& player);

private:
    static bool addAllowEntries(SecurityPlayerServices& player, const std::vector<const char*>& texts,
                                bool insecureCall);
};
