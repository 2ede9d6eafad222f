// What the header stage and the end of a load ask about the stream client
// that delivers a movie: the movie's m_streamClientId names it while it is
// live (not yet closed); its owner carries the request's security context,
// the Loader whose node gives older content its parent hint, and the fail
// operation that ends the load.
#include "player/core/CorePlayer.h"

#include "player/security/SecurityContext.h"
#include "player/swf/ScriptPlayer.h"

namespace {

tolvane::URLStreamBase* liveStreamClient(ScriptPlayer* movie)
{
    if (!movie || movie->m_streamClientId == 0)
        return nullptr;
    tolvane::URLStreamBase* stream = tolvane::URLStreamBase::findByClientId(movie->m_streamClientId);
    return stream && !stream->closed() ? stream : nullptr;
}

}  // namespace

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
