// The classic model's and the timelines' state lines on the core player: the
// level root of the content that runs (and the stop node upward walks
// respect), the root movie's started flag, the counter of script root names,
// the start-up variable text, the converted-from-code-page flag, a
// timeline's behaviour list, display list and queued property object, the
// default scope object, renaming a clip, and the release of a font
// character's text-services record.
#include "player/core/CorePlayer.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/security/SecurityContext.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "text/classic/CTEFontSets.h"

#include <climits>
#include <cstring>
#include <vector>

namespace {

// The security context a level movie's content runs in: that of its main
// timeline's script object.
SecurityContext* levelMovieContext(CorePlayer* player, ScriptPlayer* movie)
{
    ScriptObject* object = movie ? player->timelineScriptObject(movie) : nullptr;
    return object ? object->securityContext() : nullptr;
}

// Two contexts stand for the same content when they are one, or one is a
// proxy of the other.
bool sameContent(SecurityContext* a, SecurityContext* b)
{
    if (!a || !b)
        return false;
    if (a == b)
        return true;
    SecurityContext* pa = a->principal() ? a->principal() : a;
    SecurityContext* pb = b->principal() ? b->principal() : b;
    return pa == pb;
}

}  // namespace

// ---- Level roots

SObject* CoreClassicPart::currentLevelRoot(bool fallback, SecurityContext* context)
{
    if (!context)
        context = executingSecurityContext();
    if (!context) {
        ScriptPlayer* movie = activeMovie();
        context = movie ? levelMovieContext(&self(), movie) : nullptr;
    }
    // A context's level is the level whose movie runs in it: the levels
    // are asked in their order (level 0 first). The record is read from the
    // live level list each time, so a level that went leaves nothing behind.
    if (context) {
        for (ScriptPlayer* level = rootMovie(); level; level = level->m_nextLevelMovie.value()) {
            SObject* node = level->rootNode();
            if (node && sameContent(levelMovieContext(&self(), level), context))
                return node;
        }
    }
    if (fallback) {
        ScriptPlayer* root = rootMovie();
        return root ? root->rootNode() : nullptr;
    }
    return nullptr;
}

void CoreClassicPart::getCurrentRoot(DisplayList* list, SObject** rootOut, SObject** stopOut, SecurityContext* context,
                                bool fallback)
{
    SObject* root = currentLevelRoot(fallback, context);
    if (rootOut)
        *rootOut = root;
    if (!stopOut)
        return;
    SObject* stop = root ? root->parent.value() : nullptr;
    if (!stop)
        stop = list ? list->getRootNode() : nullptr;
    *stopOut = stop;
}

// The classic model's form: the level root of the content the timeline
// belongs to (the hint's own script object names it), and the node above it
// at which upward walks stop.
void CoreClassicAnswers::getCurrentRoot(ScriptThread* hint, SObject** root, SObject** levelRoot)
{
    ScriptObject* object = hint ? timelineScriptObject(hint) : nullptr;
    SecurityContext* context = object ? object->securityContext() : nullptr;
    getCurrentRoot(mainDisplayList(), root, levelRoot, context, false);
}

ScriptThread* CoreClassicPart::lockedRootTimelineOf(ScriptThread* timeline)
{
    if (!timeline || !timeline->rootNode())
        return nullptr;
    SObject* stop = nullptr;
    getCurrentRoot(timeline, nullptr, &stop);
    if (!stop)
        return nullptr;
    ScriptAtom found = ScriptAtom::undefined();
    findRootObject(timeline, stop, lockRootOverride(), &found);
    ScriptObject* object = found.toScriptObject();
    return object ? object->getTimeline() : nullptr;
}

// ---- Root-movie state

bool CoreSwfAnswers::rootMovieStarted()
{
    return m_rootMovieStarted;
}

// The root movie's first frame can be shown: from now on the player has a
// movie to play, and its ticks run frames. The view's client hears of it.
void CoreSwfAnswers::setRootMovieStarted()
{
    const bool first = !m_rootMovieStarted;
    m_rootMovieStarted = true;
    m_started = true;
    DisplayList* list = mainDisplayList();
    if (first && list)
        self().loadContent(list->asView(), rootMovie(), rootMovie());
}

int32_t CoreSwfAnswers::nextRootNumber()
{
    // Saturates: a name is never made from a wrapped, negative number.
    if (m_rootNumber < INT32_MAX)
        ++m_rootNumber;
    return m_rootNumber;
}

void CoreSwfAnswers::setConvertedFromCodePage()
{
    m_convertedFromCodePage = true;
}

void CoreClassicPart::setStartupVariables(const char* text)
{
    m_startupVariables.reset();
    if (!text)
        return;
    const size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(Krgc::systemAlloc(length + 1));
    if (!copy)
        return;
    std::memcpy(copy, text, length + 1);
    m_startupVariables.reset(copy);
}

const char* CoreSwfAnswers::startupVariables()
{
    return m_startupVariables.get();
}

void CoreSwfAnswers::releaseStartupVariables()
{
    m_startupVariables.reset();
}

void CorePlayerState::StartupTextFree::operator()(char* text) const
{
    Krgc::systemFree(text);
}

// ---- Timeline lines of the classic model

bool CoreClassicAnswers::timelineHasBehaviors(ScriptThread* timeline)
{
    const auto* words = timeline ? static_cast<const uintptr_t*>(timeline->getBehaviorList()) : nullptr;
    return words && words[BehaviorListScriptThread::kBehaviorDataWord] &&
           words[BehaviorListScriptThread::kBehaviorLengthWord] > 0;
}

// The timeline's level record is the display list that shows it (a sprite
// gets it when it is placed, a level movie when its list takes it).
bool CoreClassicAnswers::timelineHasLevelRecord(ScriptThread* timeline)
{
    return timeline && timeline->m_view;
}

ScriptObject* CoreClassicAnswers::timelineQueuedProperties(ScriptThread* timeline)
{
    return timeline ? timeline->m_queuedProperties.value() : nullptr;
}

void CoreClassicAnswers::clearTimelineQueuedProperties(ScriptThread* timeline)
{
    if (timeline)
        timeline->m_queuedProperties = nullptr;
}

// The object that stands in a scope list for a scope whose object has gone:
// a plain, empty object kept for the player's life, never assigned to.
ScriptObject* CoreClassicAnswers::defaultScopeObject()
{
    if (!m_defaultScope.value())
        m_defaultScope = newScriptObject(0);
    return m_defaultScope.value();
}

void CoreClassicPart::releaseDefaultScopeObject()
{
    m_defaultScope = nullptr;
}

// "_name": the clip's node takes the name (no longer a generated one), and
// the target paths cached for the clip and every timeline below it, which
// spell the old name, are dropped.
void CoreClassicAnswers::setNameProperty(ScriptThread* timeline, ScriptAtom name)
{
    SObject* node = timeline ? timeline->rootNode() : nullptr;
    if (!node)
        return;
    if (node->name.atom() != name)
        writeBarrierScriptAtom(m_gc, node, &node->name, name);
    node->flags &= ~SObject::GeneratedName;
    dropCachedTargetPathsBelow(node);
}

void CoreClassicPart::dropCachedTargetPathsBelow(SObject* node)
{
    if (!node || m_targetPaths.empty())
        return;
    // Iterative: the subtree is as deep as the content makes it.
    std::vector<SObject*> pending{node};
    while (!pending.empty()) {
        SObject* n = pending.back();
        pending.pop_back();
        if (ScriptThread* t = n->thread.value())
            dropCachedTargetPaths(t);
        for (SObject* child = n->firstChild.value(); child; child = child->nextSibling.value())
            pending.push_back(child);
    }
}

// ---- Font characters

// A font character's platform handle is the text-services font record the
// text engine made for it; the engine's release frees that record.
void CoreSwfAnswers::releaseFontData(SCharacter* font)
{
    if (!font || font->m_type != SCharacter::kFont)
        return;
    void* record = font->u.font.platformHandle;
    font->u.font.platformHandle = nullptr;
    ::releaseFontData(record);
}
