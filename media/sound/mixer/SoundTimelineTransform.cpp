#include "media/sound/mixer/SoundTimelineTransform.h"

#include "media/sound/decoders/SoundXform.h"
#include "media/sound/mixer/SoundTransforms.h"
#include "player/display/node/SObject.h"
#include "player/swf/ScriptThread.h"
#include "player/swf/SoundStreamState.h"

namespace {

// Character types whose nodes carry a timeline with a sound transform: a
// sprite and the two kinds of movie root.
constexpr int32_t kSpriteType = 6;
constexpr int32_t kMovieRootType = 97;
constexpr int32_t kLoadedMovieRootType = 98;

// The transform of a timeline's clip (its streaming-sound state holds it;
// a timeline that never had one is unchanged). Read on the audio thread, so
// the state is not made here.
const SoundXform* timelineTransform(ScriptThread* timeline)
{
    return timeline && timeline->m_soundStream ? &timeline->m_soundStream->m_xform : nullptr;
}

void combineWith(SoundXform* result, const SoundXform* transform)
{
    if (transform)
        combineSoundXform(result, *result, *transform);
}

}  // namespace

// The one place that walks display nodes for sound.
void combineTimelineTransforms(ScriptThread* timeline, SoundXform* result)
{
    SObject* node = timeline->rootNode();
    if (!node) {
        combineWith(result, timelineTransform(timeline));
        return;
    }
    // The display list's root node (the one without a parent) is not part
    // of any clip.
    for (; node && node->parent; node = node->parent) {
        const int32_t type = node->kind;
        if (type == kSpriteType || type == kMovieRootType || type == kLoadedMovieRootType)
            combineWith(result, timelineTransform(node->thread));
    }
}
