// SwfPlayer: the state the movies and timelines keep on their player. It
// derives from the classic model's player base and holds the player's list
// of timelines and its root, active and executing movies; the core player
// derives from it (and from SwfPlayerServices, reached through services()).
//
// It answers the classic seam's questions about a timeline that this layer
// can: the timeline's script object and its movie's version.
#pragma once

#include "player/classic/model/ClassicPlayer.h"
#include "player/swf/FirstFrameStack.h"

#include <cstdint>
#include <vector>

class ScriptPlayer;
class ScriptThread;
class SwfPlayerServices;

class SwfPlayer : public ClassicPlayer {
public:
    // services is the object that serves this player (usually the derived
    // player itself); it is only stored here.
    SwfPlayer(Krgc::GC* gc, SwfPlayerServices* services);
    ~SwfPlayer() override;

    SwfPlayerServices* services() const { return m_services; }

    // ---- Timelines
    // Every constructed timeline registers itself; its destructor leaves.
    void registerTimeline(ScriptThread* timeline);
    void unregisterTimeline(ScriptThread* timeline);
    // In no particular order.
    const std::vector<ScriptThread*>& timelines() const { return m_timelines; }
    // The first frames of placed timelines waiting to be shown.
    FirstFrameStack& firstFrames() { return m_firstFrames; }

    // ---- Movies
    ScriptPlayer* rootMovie() const { return m_rootMovie; }
    void setRootMovie(ScriptPlayer* movie) { m_rootMovie = movie; }
    // The movies that running scripts use: the active one and the one whose
    // code is executing.
    ScriptPlayer* activeMovie() const { return m_activeMovie; }
    void setActiveMovie(ScriptPlayer* movie) { m_activeMovie = movie; }
    ScriptPlayer* executingMovie() const { return m_executingMovie; }
    void setExecutingMovie(ScriptPlayer* movie) { m_executingMovie = movie; }
    // A movie is going away: the active and executing pointers that name it
    // fall back to the root movie.
    void forgetMovie(ScriptPlayer* movie);

    // ---- The classic seam's timeline lines
    ScriptObject* timelineScriptObject(ScriptThread* timeline) override;
    int timelineMovieVersion(ScriptThread* timeline) override;
    // The timeline's script object, made (a ThreadScriptObject carrying the
    // security context of its movie's script object) when it has none.
    ScriptObject* ensureTimelineScriptObject(ScriptThread* timeline) override;
    void timelineScriptObjectGone(ScriptThread* timeline, ScriptObject* obj) override;

private:
    SwfPlayerServices* m_services;
    std::vector<ScriptThread*> m_timelines;
    FirstFrameStack m_firstFrames;
    ScriptPlayer* m_rootMovie = nullptr;
    ScriptPlayer* m_activeMovie = nullptr;
    ScriptPlayer* m_executingMovie = nullptr;
};
