#include "api/ui/ExternalCallbackAS3.h"

#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/foundation/text/CStringCopy.h"
#include "player/security/SecurityContext.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/xml/XMLObject.h"

#include <string>

namespace tolvane {

namespace {

// The page's name for the refusal: the URL of the page's security context.
std::string pageName(CorePlayer* player)
{
    int kind = -1;
    SecurityContext* page = player ? player->securityContextForURL(&kind, false) : nullptr;
    if (kind != 0 || !page || !page->urlText())
        return "<unknown>";
    return page->urlText();
}

}  // namespace

ExternalCallbackAS3::ExternalCallbackAS3(ClassicPlayer* player, const char* name, SecurityContext* context,
                                         ScriptObject* function)
    : ExternalCallback(player, name, context, function)
{
}

char* ExternalCallbackAS3::invoke(const char* request, Atom args)
{
    if (!request)
        return nullptr;
    // The function may register its name again, which destroys this record:
    // nothing of it is read once the function runs.
    auto* target = static_cast<ScriptObject*>(function);
    if (!target)
        return nullptr;
    PlayerAvmCore* core = PlayerAvmCore::of(target->core());
    Atom result = kNullObjectAtom;
    ExceptionFrame frame;
    frame.run(
        core,
        [&] {
            frame.catchAction = ExceptionFrame::kCatch;
            Atom argv[] = {kNullObjectAtom, core->newStringFromUtf8CString(request)->toAtom(), args};
            result = target->call(2, argv);
        },
        [&](Exception* thrown) { core->reportUncaughtError(thrown, target->toplevel()); });
    if (XMLObject* xml = asXMLObject(result))
        return newCStringFromString(xml->toXMLString());
    if (!isStringAtom(result) || result == kNullStringAtom)
        return nullptr;
    return newCStringFromString(static_cast<String*>(atomPointer(result)));
}

bool OutboundScriptingSecurityCheckerAS3::allowsOutbound(ClassicPlayer* classic, SecurityContext* context)
{
    if (classic->checkSandboxPermission(context, OutboundScriptingSecurityCheckerAS2::kScriptAccessToHost))
        return true;
    auto* player = static_cast<CorePlayer*>(classic);
    AvmCore* core = m_toplevel->core();
    const char* own = context ? context->urlText() : nullptr;
    ErrorClass::throwError(m_toplevel->securityErrorClass(), kCallerCannotAccess,
                           core->newStringFromUtf8CString(own ? own : ""),
                           core->newStringFromUtf8CString(pageName(player).c_str()));
}

}  // namespace tolvane
