/*
 * Keeps the player's timeline list and its three movie pointers consistent as timelines and movies
 * come and go. Each registered timeline stores its own index in the list, so removal needs no
 * search. The timeline lookups accept null and answer it with null or 0.
 */
#include "player/swf/SwfPlayer.h"

#include "player/classic/model/ScriptObject.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"

SwfPlayer::SwfPlayer(Krgc::GC* gc, SwfPlayerServices* services) : ClassicPlayer(gc), m_services(services) {}

SwfPlayer::~SwfPlayer() {
    // Timelines the collector finalises later find no player.
    for (ScriptThread* timeline : m_timelines) {
        timeline->m_player = nullptr;
    }
}

void SwfPlayer::registerTimeline(ScriptThread* timeline) {
    timeline->m_registrySlot = static_cast<int32_t>(m_timelines.size());
    m_timelines.push_back(timeline);
}

void SwfPlayer::unregisterTimeline(ScriptThread* timeline) {
    // The last timeline takes the slot: a player of very many timelines
    // loses each in constant time.
    const auto slot = static_cast<size_t>(timeline->m_registrySlot);
    // A slot of -1 fails here, so removing a timeline twice leaves the list alone. With A, B and C
    // listed, removing A moves C to slot 0 and leaves two entries.
    if (timeline->m_registrySlot >= 0 && slot < m_timelines.size() && m_timelines[slot] == timeline) {
        ScriptThread* last = m_timelines.back();
        m_timelines[slot] = last;
        last->m_registrySlot = static_cast<int32_t>(slot);
        m_timelines.pop_back();
    }
    // Must follow the swap: when the timeline is itself the last entry, the swap has just written
    // its old slot back.
    timeline->m_registrySlot = -1;
    if (timeline->m_firstFrameSlot >= 0)
        m_firstFrames.forget(timeline);
}

void SwfPlayer::forgetMovie(ScriptPlayer* movie) {
    if (m_activeMovie == movie) {
        m_activeMovie = m_rootMovie;
    }
    if (m_executingMovie == movie) {
        m_executingMovie = m_rootMovie;
    }
    // When the root itself goes, the fallbacks above may have stored it again, so both pointers
    // are checked once more.
    if (m_rootMovie == movie) {
        m_rootMovie = nullptr;
        if (m_activeMovie == movie) {
            m_activeMovie = nullptr;
        }
        if (m_executingMovie == movie) {
            m_executingMovie = nullptr;
        }
    }
}

ScriptObject* SwfPlayer::timelineScriptObject(ScriptThread* timeline) {
    return timeline ? static_cast<ScriptObject*>(timeline->m_scriptObject) : nullptr;
}

int SwfPlayer::timelineMovieVersion(ScriptThread* timeline) {
    ScriptPlayer* movie = timeline ? static_cast<ScriptPlayer*>(timeline->m_movie) : nullptr;
    return movie ? movie->getVersion() : 0;
}

ScriptObject* SwfPlayer::ensureTimelineScriptObject(ScriptThread* timeline) {
    return timeline ? timeline->ensureScriptObject() : nullptr;
}

// Clears the link only while it still names obj, so a different script object on the timeline is
// kept.
void SwfPlayer::timelineScriptObjectGone(ScriptThread* timeline, ScriptObject* obj) {
    // A timeline finalised in the same sweep is left alone.
    if (timeline && ScriptThread::isUsableFromDestructor(timeline) && timeline->m_scriptObject == obj) {
        timeline->m_scriptObject = nullptr;
    }
}
