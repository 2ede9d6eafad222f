// Small rows of player state: the full-screen source rectangle's clamp, the
// device-font flag for content, and the classic _root walk.
#include "player/core/CorePlayer.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/classic/model/ScriptAtom.h"
#include "player/display/node/SObject.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"

namespace {

constexpr int64_t kFullScreenSourceLimit = 2880;

// A timeline's movie version: the movie's own field, else its answer.
int32_t rootWalkMovieVersion(ScriptThread* timeline)
{
    ScriptPlayer* movie = timeline ? timeline->m_movie.value() : nullptr;
    if (!movie)
        return 0;
    return movie->m_version ? movie->m_version : movie->getVersion();
}

}  // namespace

void CoreClassicPart::clampFullScreenSourceRect()
{
    SRECT& r = m_fullScreenSourceRect;
    // In 64 bits: an empty or inverted rectangle has no width to cut, and
    // xmin + 2880 cannot overflow when xmax is that far above it.
    if (int64_t{r.xmax} - r.xmin >= kFullScreenSourceLimit)
        r.xmax = r.xmin + static_cast<int32_t>(kFullScreenSourceLimit);
    if (int64_t{r.ymax} - r.ymin >= kFullScreenSourceLimit)
        r.ymax = r.ymin + static_cast<int32_t>(kFullScreenSourceLimit);
}

bool CoreClassicPart::settingsFlagForContent(SecurityContext* context) const
{
    return m_glob && m_glob->settingsFlagForContent(context);
}

void CoreClassicPart::findRootObject(ScriptThread* timeline, SObject* stop, bool ignoreLock, ScriptAtom* out)
{
    if (!out)
        return;
    SObject* n = timeline ? timeline->rootNode() : nullptr;
    if (!n) {
        *out = ScriptAtom::undefined();
        return;
    }
    ScriptThread* t = n->thread.value();
    // Iterative: the walk is as long as the display tree is deep.
    while (SObject* parent = n->parent.value()) {
        if (parent == stop)
            break;
        ScriptThread* parentTimeline = parent->thread.value();
        const bool lockHonoured =
            t ? rootWalkMovieVersion(t) > 6 : (parentTimeline && rootWalkMovieVersion(parentTimeline) > 6);
        if (lockHonoured && (n->flags & SObject::IsolatedRoot) && !ignoreLock)
            break;
        n = parent;
        t = parentTimeline;
    }
    if (t)
        out->setObjectHandle(t);
    else
        *out = ScriptAtom::undefined();
}
