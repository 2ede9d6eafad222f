#include "player/swf/SwfPlayer.h"

#include "player/classic/model/ScriptObject.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"

#include <algorithm>

SwfPlayer::SwfPlayer(Krgc::GC* gc, SwfPlayerServices* services) : ClassicPlayer(gc), m_services(services) {}

SwfPlayer::~SwfPlayer() {
    // Timelines the collector finalises later find no player.
    for (ScriptThread* timeline : m_timelines) {
        timeline->m_player = nullptr;
    }
}

void SwfPlayer::registerTimeline(ScriptThread* timeline) {
    m_timelines.push_back(timeline);
}

void SwfPlayer::unregisterTimeline(ScriptThread* timeline) {
    // Newest first: a timeline usually goes before the older ones.
    auto found = std::find(m_timelines.rbegin(), m_timelines.rend(), timeline);
    if (found != m_timelines.rend()) {
        m_timelines.erase(std::next(found).base());
    }
}

void SwfPlayer::forgetMovie(ScriptPlayer* movie) {
    if (m_activeMovie == movie) {
        m_activeMovie = m_rootMovie;
    }
    if (m_executingMovie == movie) {
        m_executingMovie = m_rootMovie;
    }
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

void SwfPlayer::timelineScriptObjectGone(ScriptThread* timeline, ScriptObject* obj) {
    // A timeline finalised in the same sweep is left alone.
    if (timeline && ScriptThread::isUsableFromDestructor(timeline) && timeline->m_scriptObject == obj) {
        timeline->m_scriptObject = nullptr;
    }
}
