// The classic notifications a URL stream drives itself: "onHTTPStatus" on
// the classic XML owner of a data load, and the events of a classic
// MovieClipLoader ("onLoadStart", "onLoadProgress", "onLoadComplete",
// "onLoadError") for the load's target clip.
#include "platform/url/URLStream.h"

#include "player/classic/natives/MovieClipLoader.h"
#include "platform/url/URLStreamPlayerServices.h"
#include "platform/url/UrlStreamSecurity.h"
#include "player/classic/model/ScriptObject.h"
#include "player/foundation/platform/CorePlayerServices.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/SwfPlayer.h"
#include "vm/gc/SystemAlloc.h"

#include <memory>

namespace {

// The content versions that hear "onHTTPStatus".
constexpr int32_t kFirstHttpStatusVersion = 8;
// The request flag of a classic data load.
constexpr uint32_t kFlagDataLoad = URLStream::kFlagHttpStatusTarget;
// The content kinds whose movie keeps its own byte counts.
constexpr int32_t kKindsWithOwnCounts[] = {2, 16, 32};

struct FreeText {
    void operator()(char* text) const { Krgc::systemFreeIfSet(text); }
};

bool isClassicXmlOwner(const ScriptObject* object)
{
    return object &&
           (object->kind() == ScriptObject::kKindXMLDocument || object->kind() == ScriptObject::kKindLoadsAsXML);
}

int32_t countOrZero(int32_t count)
{
    return count == -1 ? 0 : count;
}

}  // namespace

bool URLStream::playerTakesNotifications()
{
    if (!m_player || m_player->streamPlayerQuitting())
        return false;
    CorePlayerServices* messages = m_player->urlStreamMessagePlayer();
    return !messages || !messages->isShuttingDown();
}

void URLStream::sendHTTPStatus()
{
    if (!playerTakesNotifications() || m_player->streamContentVersion() < kFirstHttpStatusVersion)
        return;
    if (m_movieClipLoader || !(m_requestFlags & kFlagDataLoad) ||
        m_currentUrl.m_protocol == UrlResolution::kProtocolFile)
        return;
    ScriptPlayer* movie = targetPlayer();
    if (!movie) {
        resolveTarget();
        movie = targetPlayer();
    }
    if (!movie)
        return;
    const ScriptAtom owner = movie->m_loadTarget.atom();
    ScriptObject* object = owner.isObject() ? owner.objectValue() : nullptr;
    if (!isClassicXmlOwner(object))
        return;
    const ScriptAtom status = ScriptAtom::integer(static_cast<int32_t>(m_httpStatus));
    m_player->callClassicMethod(object, "onHTTPStatus", &status, 1);
}

bool URLStream::loaderEventTarget(ScriptPlayer* movie, ScriptThread*& clip, ScriptObject*& listener)
{
    ScriptAtom target;
    targetValue(target);
    const int type = target.typeCode();
    if (type == ScriptAtom::kTypeInteger || type == ScriptAtom::kTypeNumber) {
        clip = movie;
        listener = m_movieClipLoader->loaderObjectForLevel(levelNumberOf(target));
        return true;
    }
    if (!target.isStringType())
        return false;
    const std::unique_ptr<char, FreeText> path(target.toNewCString());
    clip = m_player->findClipByPath(m_security ? m_security->m_context : nullptr, path.get());
    listener = m_movieClipLoader->loaderObjectForPath(path.get());
    return true;
}

void URLStream::sendLoaderEvent(int32_t event)
{
    ScriptPlayer* movie = targetPlayer();
    if (!movie || !m_movieClipLoader || !playerTakesNotifications())
        return;
    ScriptThread* clip = nullptr;
    ScriptObject* listener = nullptr;
    if (!loaderEventTarget(movie, clip, listener) || !listener)
        return;
    // A target that no longer resolves is passed as undefined: the
    // notification is still sent.
    ScriptObject* clipObject = clip ? clip->ensureScriptObject() : nullptr;
    const ScriptAtom clipValue = clipObject ? ScriptAtom::object(clipObject) : ScriptAtom::undefined();
    const ScriptAtom status = ScriptAtom::integer(static_cast<int32_t>(m_httpStatus));
    switch (event) {
    case kLoaderStart:
        m_player->callClassicMethod(listener, "onLoadStart", &clipValue, 1);
        m_movieClipLoader->startReported = true;
        break;
    case kLoaderProgress: {
        int32_t loaded = -1;
        int32_t total = -1;
        bool ownCounts = false;
        for (int32_t kind : kKindsWithOwnCounts)
            ownCounts = ownCounts || movie->m_dataKind == kind;
        if (ownCounts) {
            loaded = movie->m_bytesPushed;
            total = movie->m_bytesTotal;
        } else {
            m_player->clipByteCounts(clip, &loaded, &total);
        }
        const ScriptAtom args[] = {clipValue, ScriptAtom::integer(countOrZero(loaded)),
                                   ScriptAtom::integer(countOrZero(total))};
        m_player->callClassicMethod(listener, "onLoadProgress", args, 3);
        break;
    }
    case kLoaderComplete: {
        // The record passes to the movie before the listener hears of the
        // completion: the listener may start the next load.
        // The listener is held for the call: the movie may drop the record.
        MovieClipLoader* record = m_movieClipLoader;
        m_movieClipLoader = nullptr;
        record->completeReported = true;
        listener->incrementRef();
        m_player->passLoaderRecordToMovie(movie, clip, record);
        const ScriptAtom args[] = {clipValue, status};
        m_player->callClassicMethod(listener, "onLoadComplete", args, 2);
        listener->decrementRef();
        break;
    }
    case kLoaderError: {
        if (!m_movieClipLoader->completeReported) {
            const char* text = m_movieClipLoader->startReported ? "LoadNeverCompleted" : "URLNotFound";
            const ScriptAtom args[] = {clipValue, movie->player()->internCString(text, movie->getVersion()), status};
            m_player->callClassicMethod(listener, "onLoadError", args, 3);
        }
        delete m_movieClipLoader;
        m_movieClipLoader = nullptr;
        break;
    }
    default:
        break;
    }
}
