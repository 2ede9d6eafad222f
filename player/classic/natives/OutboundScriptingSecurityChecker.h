// OutboundScriptingSecurityChecker: whether content of a security context
// may script its host. The classic checker asks the player's sandbox
// permission of kind 0; the ActionScript 3 checker adds its own reporting.
#pragma once

class ClassicPlayer;
class SecurityContext;

class OutboundScriptingSecurityChecker {
public:
    virtual ~OutboundScriptingSecurityChecker() = default;
    virtual bool allowsOutbound(ClassicPlayer* player, SecurityContext* context) = 0;
};

class OutboundScriptingSecurityCheckerAS2 final : public OutboundScriptingSecurityChecker {
public:
    // The permission to script the host.
    static constexpr int kScriptAccessToHost = 0;

    bool allowsOutbound(ClassicPlayer* player, SecurityContext* context) override;
};
