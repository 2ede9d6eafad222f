// ExternalInterface: the entry points through which both script generations
// talk to the player's host: calls out, evaluations, the one-time helper
// source, callback registration, and the classic natives of table 14.
//
// Every outbound text passes the caller's checker first; a refusal, an empty
// text or a host without an answer gives null. Texts returned are new
// (Krgc::systemAlloc) and freed by the caller.
#pragma once

#include "player/classic/model/NativeCallInfo.h"

class ClassicPlayer;
class ExternalCallback;
class OutboundScriptingSecurityChecker;
class SecurityContext;

namespace tolvane {
class Toplevel;
}

class ExternalInterface {
public:
    // The SecurityError of a refused replacement: "Security sandbox
    // violation: %1 cannot overwrite an ExternalInterface callback added by
    // %2."
    static constexpr int32_t kErrorCallbackOverwrite = 2059;

    // The natives of table 14, by index.
    enum Method : uintptr_t {
        kSendHelperScript = 0,
        kObjectID = 1,
        kAddCallback = 2,
        kEvaluate = 3,
        kCallOut = 4,
        kEscapeXML = 5,
        kUnescapeXML = 6,
        kJavaScriptQuote = 7,
        kAvailable = 100,
    };

    static bool isAvailable(ClassicPlayer* player);
    static char* objectID(ClassicPlayer* player);
    static char* callOut(ClassicPlayer* player, SecurityContext* context, const char* request,
                         OutboundScriptingSecurityChecker* checker);
    static char* evaluate(ClassicPlayer* player, SecurityContext* context, const char* script,
                          OutboundScriptingSecurityChecker* checker);
    // Offers the helper source once per player, whatever the check says.
    static void sendHelperScript(ClassicPlayer* player, SecurityContext* context,
                                 OutboundScriptingSecurityChecker* checker);
    // Registers cb (taking it over). A name registered before is replaced
    // when cb's context may access the earlier one's; otherwise cb is
    // destroyed and the answer is false, or with a toplevel SecurityError
    // #2059 is raised.
    static bool addCallback(ClassicPlayer* player, ExternalCallback* cb, tolvane::Toplevel* toplevel);
    static void nativeMethods(NativeCallInfo* call);
};
