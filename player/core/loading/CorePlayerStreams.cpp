// The player's side of its URL streams: the hooks of a stream's load (its
// start, response, data, completion and failure) and what the stream's
// transfer reads of the player (the API version, the native paths of "app:"
// URLs, the embedded movie, the file manager, the multipart decoder).
//
// And what the header stage and the end of a load ask about the stream
// client that delivers a movie: the movie's m_streamClientId names it while
// it is live (not yet closed); its owner carries the request's security
// context, the Loader whose node gives older content its parent hint, and
// the fail operation that ends the load.
#include "player/core/CorePlayer.h"

#include "platform/files/CTFileManager.h"
#include "player/core/globals/AdminSettings.h"
#include "player/core/loading/LoaderNotifications.h"
#include "player/classic/natives/MovieClipLoader.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"
#include "player/foundation/platform/HttpHeaders.h"
#include "player/swf/ScriptPlayer.h"

#include <algorithm>
#include <cstdint>

namespace {

tolvane::URLStreamBase* liveStreamClient(ScriptPlayer* movie)
{
    if (!movie || movie->m_streamClientId == 0)
        return nullptr;
    tolvane::URLStreamBase* stream = tolvane::URLStreamBase::findByClientId(movie->m_streamClientId);
    return stream && !stream->closed() ? stream : nullptr;
}

// The core player's own streams; the others answer to their own hooks.
coreplayer::PlayerURLStream* playerStreamOf(URLStream* stream)
{
    return dynamic_cast<coreplayer::PlayerURLStream*>(stream);
}

}  // namespace

// ---- The hooks of a stream's load

bool CorePlatformAnswers::beginStreamLoad(URLStream* stream)
{
    if (!stream || isQuitting())
        return false;
    stream->resolveTarget();
    coreplayer::PlayerURLStream* own = playerStreamOf(stream);
    // A stream made without a movie (its answer goes nowhere) goes on; one
    // whose movie has gone ends here.
    if (stream->targetPlayer() || (own && !own->feedsMovie()))
        return true;
    stream->setClosed(true);
    stream->shutdown();
    return false;
}

void CorePlatformAnswers::streamResponse(URLStream* stream, int32_t expectedLength)
{
    ScriptPlayer* movie = stream ? stream->targetPlayer() : nullptr;
    if (!movie)
        return;
    if (coreplayer::PlayerURLStream* own = playerStreamOf(stream)) {
        // A receiver fed as the bytes arrive hears of a failing answer only
        // at its end, as every other receiver.
        const bool heldToTheEnd = own->passOnArrival && !own->isStatusOK();
        if (!heldToTheEnd && expectedLength > 0) {
            movie->setBytesTotal(expectedLength);
            own->lengthTold = true;
        } else if (!heldToTheEnd && own->passOnArrival) {
            // The receiver opens its load here even when the length is
            // unknown: the bytes follow as they arrive.
            movie->setBytesTotal(0);
        }
    }
    if (stream->m_responseHeaders && stream->m_responseHeaders->hasText() && !movie->m_responseHeaders)
        movie->setResponseHeaders(stream->m_responseHeaders->text());
}

void CorePlatformAnswers::streamData(URLStream* stream, const uint8_t* bytes, int32_t length)
{
    if (isQuitting() || !bytes || length <= 0)
        return;
    // A movie takes the whole body when the transfer ends, as every
    // transport hands it over, unless it takes the bytes as they arrive.
    coreplayer::PlayerURLStream* own = playerStreamOf(stream);
    if (!own)
        return;
    if (static_cast<size_t>(length) > own->maxReceivedBytes - std::min(own->receivedBytes, own->maxReceivedBytes)) {
        own->failLoad();
        return;
    }
    own->receivedBytes += static_cast<size_t>(length);
    if (!own->passOnArrival || !own->isStatusOK()) {
        own->received.insert(own->received.end(), bytes, bytes + length);
        return;
    }
    // A movie that waits for a security decision is given its bytes with
    // the decision.
    if (ScriptPlayer* movie = own->receiver(); movie && !keepHeldBytes(movie, bytes, length))
        movie->pushData(bytes, length);
}

void CorePlatformAnswers::streamComplete(URLStream* stream)
{
    coreplayer::PlayerURLStream* own = playerStreamOf(stream);
    if (!own)
        return;
    // The transfer is over: the close that follows has nothing to stop.
    own->startedBy(nullptr);
    ScriptPlayer* movie = own->receiver();
    if (movie && !own->lengthTold && own->receivedBytes > 0)
        movie->setBytesTotal(static_cast<int32_t>(std::min<size_t>(own->receivedBytes, INT32_MAX)));
    own->success = true;
    reportHTTPStatus(own);
}

void CorePlatformAnswers::streamFailed(URLStream* stream)
{
    if (!stream || stream->m_finished)
        return;
    if (coreplayer::PlayerURLStream* own = playerStreamOf(stream)) {
        own->fail(own->m_requesterVersion > 0 ? own->m_requesterVersion : currentVersion());
    }
}

// ---- The security checks of a stream with a security record

bool CorePlatformAnswers::streamLocalFileReadDisabled(SecurityContext* context)
{
    return m_glob && AdminSettings::isLocalFileReadDisabled(*m_glob, context);
}

bool CorePlatformAnswers::reportSecurityError(ScriptPlayer* movie, int32_t errorId, const char* first,
                                                    const char* second)
{
    tolvane::LoaderObject* loader = movie ? movie->m_loader : nullptr;
    // A classic data owner hears the refusal once, from its own load's
    // failure that follows ("onData" with undefined).
    if (!loader)
        return movie && movie->m_loadTarget.atom().isObject();
    const LoaderNotifications* answers = LoaderNotifications::installed();
    if (answers && answers->reportError)
        answers->reportError(loader, errorId, first, second);
    return true;
}

void CorePlatformAnswers::callClassicMethod(ScriptObject* object, const char* name, const ScriptAtom* args,
                                            int32_t count)
{
    if (!object || !name)
        return;
    for (int32_t i = count - 1; i >= 0; --i)
        pushArgument(args[i]);
    if (callMethodByName(object, name, count))
        doActions(1);
    popResult();
}

// ---- The classic notifications of a stream's load

ScriptPlayer* CorePlatformAnswers::timelineForContext(SecurityContext* context)
{
    if (!context)
        return nullptr;
    ScriptPlayer* own = context->scriptPlayer();
    return own ? own : rootMovie();
}

ScriptThread* CorePlatformAnswers::findClipByPath(SecurityContext* context, const char* path)
{
    // The main timeline of the context's content, else the root movie's.
    ScriptThread* start = context ? timelineForContext(context) : rootMovie();
    return start && path ? findTimelineByPath(start, path, context) : nullptr;
}

void CorePlatformAnswers::clipByteCounts(ScriptThread* clip, int32_t* loaded, int32_t* total)
{
    // A clip's bytes are those of the movie it belongs to.
    ScriptPlayer* movie = clip ? clip->m_movie.value() : nullptr;
    *loaded = movie ? movie->m_bytesPushed : -1;
    *total = movie ? movie->m_bytesTotal : -1;
}

bool CorePlatformAnswers::movieReportsFailedLoad(ScriptPlayer* movie)
{
    // Bytes that made no movie (no header by the end of the data, a bad
    // first tag) end the movie's load as failed.
    return movie && movie->m_loadState < 0;
}

void CorePlatformAnswers::passLoaderRecordToMovie(ScriptPlayer* movie, ScriptThread*, MovieClipLoader* record)
{
    // The movie's earlier record goes (a second load into the same clip:
    // only the newer loader hears "onLoadInit"); the movie waits on the
    // list for its first frame.
    if (!movie) {
        delete record;
        return;
    }
    setLoaderRecord(movie, record);
    if (!m_loadedMovies.contains(movie))
        m_loadedMovies.add(movie);
}

// ---- What a stream's transfer reads of the player

int32_t CorePlatformAnswers::streamApiVersion()
{
    tolvane::PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
    return core ? core->configuredApiVersion() : 0;
}

bool CorePlatformAnswers::resolveNativePathUrl(const UrlResolution& url, UrlResolution& out)
{
    if (url.m_protocol != UrlResolution::kProtocolApp && url.m_protocol != UrlResolution::kProtocolAppStorage)
        return false;
    tolvane::PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
    return core && core->mapUrl(url, out);
}

OSXFileManager* CorePlatformAnswers::streamFileManager()
{
    return getApiFileManager();
}

int32_t CorePlatformAnswers::decodeMultipartVariables(void* context, const char* contentType, const uint8_t* body,
                                                      int32_t length)
{
    return decodeMultipartParts(contentType, body, length, static_cast<coreplayer::MultipartVariables*>(context));
}

SecurityContext* CoreSwfAnswers::streamRequestContext(ScriptPlayer* movie)
{
    tolvane::URLStreamBase* stream = liveStreamClient(movie);
    return stream ? stream->requestContext() : nullptr;
}

const void* CoreSwfAnswers::streamParentHint(ScriptPlayer* movie)
{
    tolvane::URLStreamBase* stream = liveStreamClient(movie);
    tolvane::LoaderObject* owner = stream ? stream->ownerLoader() : nullptr;
    return owner ? loaderDisplayList(owner) : nullptr;
}

void CoreSwfAnswers::failStream(ScriptPlayer* movie)
{
    if (tolvane::URLStreamBase* stream = liveStreamClient(movie))
        stream->failLoad(0, 0);
}

coreplayer::View* CoreSwfAnswers::streamClientView(ScriptPlayer* movie)
{
    // The view of the movie whose context made the request.
    tolvane::URLStreamBase* stream = liveStreamClient(movie);
    SecurityContext* context = stream ? stream->requestContext() : nullptr;
    ScriptPlayer* requester = context ? context->scriptPlayer() : nullptr;
    return requester ? requester->m_view : nullptr;
}
