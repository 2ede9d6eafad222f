// zinth.system QXCommand: host commands as queued player requests.
#include "api/system/QXCommandClass.h"

#include "api/system/StaticClassRefusal.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "player/core/loading/CorePlayerUrlQueue.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"
#include "vm/core/AvmCore.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <cstring>
#include <string>

namespace tolvane {

namespace {

// The operation kind of scripting in the player's sandbox permission check.
constexpr int kScriptingOperation = 0;

}  // namespace

Atom QXCommandClass::construct(int32_t, Atom*)
{
    refuseConstructionQualified(this);
}

bool QXCommandClass::isFreeCommand(const char* command)
{
    for (const char* free : {"allowscale", "exec", "quit", "fullscreen", "trapAllKeys"}) {
        if (std::strcmp(command, free) == 0)
            return true;
    }
    return false;
}

void QXCommandClass::_qxcommand(String* command, String* args)
{
    if (!command)
        toplevel()->throwNullParameterError("command");
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    PlayerAvmCore* core = top->playerCore();
    CorePlayer* player = core ? core->corePlayer() : nullptr;
    // Without running code this raises SecurityError 2000.
    SecurityContext* context = top->getActiveSecurityContext();
    if (!player)
        ErrorClass::throwError(toplevel()->securityErrorClass(), kNoActiveSecurityContext);
    StringUtf8Buffer commandText(command);
    if (!isFreeCommand(commandText.c_str()) && !player->checkSandboxPermission(context, kScriptingOperation)) {
        // No embedding page is known here, so the host side is "<unknown>".
        AvmCore* vm = ClassClosure::core();
        const char* url = context ? context->urlText() : nullptr;
        ErrorClass::throwError(toplevel()->securityErrorClass(), kHostCommandRefused,
                               vm->newStringFromUtf8CString(url ? url : ""), vm->newStringFromUtf8CString("<unknown>"),
                               vm->newStringFromUtf8CString(player->getAllowScriptAccessName()));
    }
    auto* request = new coreplayer::URLRequest(player);
    request->setUrl((std::string(kUrlPrefix) + commandText.c_str()).c_str());
    if (args) {
        StringUtf8Buffer target(args);
        request->setTarget(target.c_str());
    }
    request->securityContext = context;
    request->trustedAccess = player->hasTrustedAccess(context);
    // The queue drops requests whose URL is too long, and the player's
    // request processing discards every "QXCommand:" request.
    player->addURLRequest(request);
}

}  // namespace tolvane
