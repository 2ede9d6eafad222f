// The script form of an ExternalInterface callback and the script form of
// the outbound check.
//
// ExternalCallbackAS3 runs the wrapper that ExternalInterface.addCallback
// registered: the container's request text and its argument array (none for
// a request in the XML form) go to the wrapper with a null receiver, and its
// answer comes back as text. An error the wrapper lets out is reported as
// uncaught and the container hears nothing.
//
// OutboundScriptingSecurityCheckerAS3 raises SecurityError 2060 where the
// classic checker only refuses.
#pragma once

#include "player/classic/natives/ExternalCallback.h"
#include "player/classic/natives/OutboundScriptingSecurityChecker.h"
#include "vm/core/Atom.h"

namespace tolvane {

class ScriptObject;
class Toplevel;

class ExternalCallbackAS3 final : public ExternalCallback {
public:
    ExternalCallbackAS3(ClassicPlayer* player, const char* name, SecurityContext* context, ScriptObject* function);

    // The request (UTF-8) and the host's argument array (an Array Atom, or
    // null for an XML request); the answer as a new text (Krgc::systemAlloc)
    // the caller frees, or null for a null request or a null answer.
    char* invoke(const char* request, Atom args);
    char* call(const char* request) override { return invoke(request, kNullObjectAtom); }
    bool isAS3() const override { return true; }
    bool isAS3Callback() const { return isAS3(); }
};

class OutboundScriptingSecurityCheckerAS3 final : public OutboundScriptingSecurityChecker {
public:
    static constexpr int32_t kCallerCannotAccess = 2060;

    explicit OutboundScriptingSecurityCheckerAS3(Toplevel* toplevel) : m_toplevel(toplevel) {}

    // The sandbox permission to script the host; refused, SecurityError 2060
    // naming the content's URL and the page's ("<unknown>" when the page
    // URL or its context cannot be had).
    bool allowsOutbound(ClassicPlayer* player, SecurityContext* context) override;
    bool check(ClassicPlayer* player, SecurityContext* context) { return allowsOutbound(player, context); }

private:
    Toplevel* m_toplevel;
};

}  // namespace tolvane
