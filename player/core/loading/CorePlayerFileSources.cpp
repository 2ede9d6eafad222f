// What a stream on a connection made to null asks of its player when it
// plays a file: the content version, URL resolution against the root
// movie's security context, the request check, the download of a network
// URL (whose bytes come back through pushNetStreamFileData), the context of
// a local file, and the player's file manager for a download's temporary
// file.
#include "media/streams/FileStream.h"
#include "media/streams/NetStream.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/core/CorePlayer.h"
#include "player/security/OSXFileManager.h"
#include "player/security/SecurityContextTable.h"
#include "player/swf/ScriptPlayer.h"

int32_t CorePlayer::fileSourceVersion()
{
    return currentVersion();
}

bool CorePlayer::mapStreamUrl(const UrlResolution&, UrlResolution*)
{
    // The player keeps no stream URL map: no URL is mapped.
    return false;
}

void CorePlayer::resolveStreamURL(const char* name, UrlResolution* out)
{
    resolveURLRecord(*out, name, getRootSecurityContext());
}

bool CorePlayer::checkStreamRequest(const UrlResolution& url)
{
    return checkUrlRequest(url.url(), getRootSecurityContext(), kUrlRequestData, false) == kUrlAllowed;
}

void CorePlayer::addStreamURLRequest(const char* url, ScriptObject* target, uint32_t flags, bool)
{
    addURLRequest(url, target, flags, getRootSecurityContext());
}

SecurityContext* CorePlayer::localStreamContext(const UrlResolution& url)
{
    return securityContextTable().contextForUrl(url.url(), currentVersion());
}

CoreFileManager* CorePlayer::fileSourceFileManager()
{
    return streamFileManager();
}

void CoreSwfAnswers::pushNetStreamFileData(ScriptPlayer* loader, const uint8_t* data, int32_t length, int64_t total)
{
    // The download's target is the stream's classic object, which carries
    // its native stream.
    if (!loader)
        return;
    ScriptAtom target = loader->m_loadTarget.atom();
    ScriptObject* object = target.isObject() ? target.objectValue() : nullptr;
    if (!object || object->kind() != NetStream::kKindNetStream || !object->info())
        return;
    auto* stream = reinterpret_cast<NetStream*>(object->info()->nativeData);
    if (stream)
        stream->pushFileSourceData(data, data ? static_cast<uint32_t>(length < 0 ? 0 : length) : 0, total);
}
