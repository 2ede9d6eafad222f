// The core player's side of a stream's security checks: a movie that waits
// for the security manager's decision on the URL its load answered from
// keeps its body and the end of its load (StreamSecurityHolds) until the
// decision hands them over or drops them, and a movie whose final URL
// passed the local rules records it with the content that asked for it.
#include "player/core/CorePlayer.h"

#include "player/core/loading/CorePlayerUrlQueue.h"
#include "player/core/loading/CoreRemotingRequests.h"
#include "player/core/loading/CoreStreamSecurityHolds.h"
#include "player/security/SecurityContext.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptPlayerHandle.h"

#include <utility>

void CorePlatformAnswers::holdForSecurity(ScriptPlayer* movie, int32_t kind)
{
    m_securityHolds.hold(movie, kind);
}

void CorePlatformAnswers::releaseSecurityHold(ScriptPlayer* movie, bool allowed)
{
    coreplayer::MovieLoadEnd kept;
    bool ended = false;
    if (!m_securityHolds.take(movie, kept, ended))
        return;
    if (!allowed) {
        // The body goes unread; a load that ended meanwhile ends as failed
        // (one still running is failed by its stream).
        kept.bytes.clear();
        if (ended) {
            kept.success = false;
            endMovieLoad(movie, kept);
        }
        return;
    }
    if (ended) {
        endMovieLoad(movie, kept);
        return;
    }
    if (!kept.bytes.empty())
        movie->pushData(kept.bytes.data(), static_cast<int32_t>(kept.bytes.size()));
}

bool CorePlatformAnswers::deferMovieLoadEnd(ScriptPlayer* movie, coreplayer::MovieLoadEnd& end)
{
    if (!m_securityHolds.isHeld(movie))
        return false;
    if (!end.success) {
        coreplayer::MovieLoadEnd dropped;
        bool ended = false;
        m_securityHolds.take(movie, dropped, ended);
        return false;
    }
    return m_securityHolds.noteEnd(movie, std::move(end));
}

bool CorePlatformAnswers::keepHeldBytes(ScriptPlayer* movie, const uint8_t* bytes, int32_t length)
{
    if (!m_securityHolds.isHeld(movie))
        return false;
    if (bytes && length > 0)
        m_securityHolds.keepBytes(movie, bytes, static_cast<size_t>(length));
    return true;
}

void CorePlatformAnswers::failSecurityHolds()
{
    for (ScriptPlayer* movie : m_securityHolds.movies())
        releaseSecurityHold(movie, false);
}

bool CorePlatformAnswers::reportRemotingRefusal(ScriptObject* request)
{
    return coreplayer::CoreRemotingRequests::reportRefusal(request);
}

void CorePlatformAnswers::noteMovieFinalUrl(ScriptPlayer* movie, SecurityContext* requester, bool differs)
{
    if (!movie)
        return;
    ScriptPlayer* origin = timelineForContext(requester);
    if (!movie->m_originTimeline && origin && origin != movie) {
        movie->m_originTimeline = origin->getHandle();
        movie->m_originTimeline->addRef();
    }
    movie->m_finalUrlKnown = 1;
    movie->m_finalUrlDiffers = differs ? 1 : 0;
}
