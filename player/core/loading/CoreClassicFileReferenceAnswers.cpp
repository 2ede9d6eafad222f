// The core player's answers to the classic file reference natives, and the
// table handlers that register them (see the header).
#include "player/core/loading/CoreClassicFileReferenceAnswers.h"

#include "player/core/CorePlayer.h"
#include "player/core/globals/AdminSettings.h"
#include "player/security/SecurityContext.h"

namespace {

// Never returns null: a null context or a URL without a host gives "", so the domain list checks
// below always receive a string.
const char* hostOf(SecurityContext* context)
{
    const char* host = context ? context->url().effectiveHost() : nullptr;
    return host ? host : "";
}

}  // namespace

CoreClassicFileReferenceAnswers::CoreClassicFileReferenceAnswers(CorePlayer& player)
    : m_player(player)
{
    // The player's address is the key under which the natives find this object.
    setClassicFileReferenceServices(&m_player, this);
}

CoreClassicFileReferenceAnswers::~CoreClassicFileReferenceAnswers()
{
    // Withdraws only its own entry; if other answers have since been registered for this player,
    // they stay in place.
    if (classicFileReferenceServices(&m_player) == this)
        setClassicFileReferenceServices(&m_player, nullptr);
}

FileReferenceManager* CoreClassicFileReferenceAnswers::fileReferenceManager()
{
    return m_player.fileReferenceManager();
}

bool CoreClassicFileReferenceAnswers::localFileReadDisabled(SecurityContext* context)
{
    const CoreGlobals* globals = m_player.coreGlobals();
    // Without globals the answer is false, so reading counts as not disabled; the test also guards
    // the dereference.
    return globals && AdminSettings::isLocalFileReadDisabled(*globals, context);
}

bool CoreClassicFileReferenceAnswers::downloadsBlocked(SecurityContext* context)
{
    const CoreGlobals* globals = m_player.coreGlobals();
    // A listed host overrides the administrator's switch: with downloads disabled and the host
    // listed, true && !true gives false, so the download goes ahead. An unlisted host gives true
    // and is blocked.
    return globals && AdminSettings::isFileDownloadDisabled(*globals, context)
           && !AdminSettings::isDownloadDomainListed(*globals, hostOf(context));
}

bool CoreClassicFileReferenceAnswers::uploadsBlocked(SecurityContext* context)
{
    const CoreGlobals* globals = m_player.coreGlobals();
    // Combines switch and list as downloadsBlocked does, but asks isDomainListed instead of
    // isDownloadDomainListed, so the two exemptions are looked up separately.
    return globals && AdminSettings::isFileUploadDisabled(*globals, context)
           && !AdminSettings::isDomainListed(*globals, hostOf(context));
}

int32_t CoreClassicFileReferenceAnswers::allowNetworking(SecurityContext*)
{
    // The permission is the player's (its embedding's "allowNetworking").
    return m_player.getAllowNetworking();
}

bool CoreClassicFileReferenceAnswers::hasTrustedAccess(SecurityContext* context)
{
    return m_player.hasTrustedAccess(context);
}

int32_t CoreClassicFileReferenceAnswers::checkUrlRequest(const char* url, SecurityContext* context, int32_t kind)
{
    const int answer = m_player.checkUrlRequest(url, context, kind, m_player.hasTrustedAccess(context));
    // Only the allowed result is translated into the natives' own constant; every other code
    // passes through unchanged, so callers must expect the player's values there.
    return answer == CorePlayer::kUrlAllowed ? kRequestAllowed : answer;
}

void CoreClassicFileReferenceAnswers::callOwner(ScriptObject* owner, const char* method, const char* extra)
{
    if (!owner || !method)
        return;
    // The owner is both the object called and the first argument, as broadcast handlers expect.
    ScriptAtom args[2] = {ScriptAtom::object(owner), ScriptAtom::undefined()};
    if (extra)
        args[1].setCString(&m_player, extra, m_player.currentVersion());
    // The count follows extra: "onSelect" with a null extra passes 1 argument, while a non-null
    // extra, even an empty string, passes 2.
    m_player.callMethodByNameWithArgs(owner, method, args, extra ? 2 : 1, false);
}

void CoreClassicFileReferenceAnswers::callOwnerProgress(ScriptObject* owner, double done, double total)
{
    if (!owner)
        return;
    ScriptAtom args[3] = {ScriptAtom::object(owner), ScriptAtom::undefined(), ScriptAtom::undefined()};
    args[1].setDouble(done, &m_player);
    args[2].setDouble(total, &m_player);
    // Always three arguments: with done 50 and total 200 the handler receives the owner, 50 and
    // 200.
    m_player.callMethodByNameWithArgs(owner, "onProgress", args, 3, false);
}

namespace {

void ensureAnswers(NativeCallInfo* call)
{
    // Called for its side effect of registering the answers; the result is ignored. The cast
    // requires the calling player to be a CorePlayer.
    if (call && call->player)
        static_cast<CorePlayer*>(call->player)->classicFileReferenceAnswers();
}

}  // namespace

void coreClassicFileReferenceNative(NativeCallInfo* call)
{
    // Must come before the native runs, because the native looks its answers up by player.
    ensureAnswers(call);
    classicFileReferenceNative(call);
}

void coreClassicFileReferenceListNative(NativeCallInfo* call)
{
    ensureAnswers(call);
    classicFileReferenceListNative(call);
}
