// A core player for tests, without a window, views or a script core:
// the frame hooks the tick calls record their calls as lines of a trace
// ("timers", "enterFrame", "actions 0", "executeQueued", "screen",
// "relayout 2", "wake", "frameEnd", "loadResults", "mouse 2"), and the sound
// synchronisation answers what a test puts into soundSync (else the
// player's mixer, when the globals have one).
//
// The headless driver installs a built movie as the root movie on the main
// display list and ticks the player on a manual clock: each step advances
// the clock by the movie's frame period, then calls tick once (no timing
// thread). Delete the player before its collector.
#pragma once

#include "player/core/CorePlayer.h"
#include "tests/support/foundation/ScopedTestClock.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace swftest {
struct PlaceObject2;
}

class CoreGlobals;

namespace coreplayer_test {

class HeadlessCorePlayer : public CorePlayer {
public:
    HeadlessCorePlayer(CoreGlobals* globals, Krgc::GC* gc) : CorePlayer(globals, gc) {}
    // A running media thread calls the driver's hooks: it is stopped (the
    // player shut down) before the driver's part of the player goes, as the
    // platform's shutdown runs before its destruction.
    ~HeadlessCorePlayer() override
    {
        if (mediaTiming())
            shutdown();
    }

    std::vector<std::string> trace;
    // The lines of the trace that equal line.
    int count(const std::string& line) const;

    // Recorded, then the test's drawing of the views (none by default).
    void updateViewsScreen() override
    {
        trace.push_back("screen");
        if (onScreen)
            onScreen();
    }
    std::function<void()> onScreen;
    // The test's platform web view for a client (none by default).
    // The multitouch answers (none by default); with gesture support the
    // gesture names are the player's list, made on first demand.
    int multitouchSupport = 0;
    int touchPoints = 0;
    std::vector<std::string> gestureNames;
    int supportedInputModes() override { return multitouchSupport; }
    int maxTouchPoints() override { return touchPoints; }
    void ensureSupportedGestures() override
    {
        if (!m_supportedGestures && !gestureNames.empty())
            m_supportedGestures = std::make_unique<std::vector<std::string>>(gestureNames);
    }
    // The smallest sensor interval the platform allows (0: none; the
    // device player answers 15).
    int32_t minimumAccelerometerInterval = 0;
    int32_t getMinimumAccelerometerInterval() override { return minimumAccelerometerInterval; }
    std::function<CoreWebView*(CoreWebViewClient*)> webViewMaker;
    CoreWebView* createWebView(CoreWebViewClient* client) override
    {
        return webViewMaker ? webViewMaker(client) : nullptr;
    }
    void relayoutViews(int reason) override { trace.push_back("relayout " + std::to_string(reason)); }
    void updateWakeTime() override { trace.push_back("wake"); }
    void signalFrameEnd() override
    {
        CorePlayer::signalFrameEnd();
        trace.push_back("frameEnd");
    }
    using CorePlayer::broadcastEnterFrame;
    // Recorded, then the player's own work.
    void broadcastEnterFrame() override
    {
        trace.push_back("enterFrame");
        CorePlayer::broadcastEnterFrame();
    }
    void executeQueued() override
    {
        trace.push_back("executeQueued");
        CorePlayer::executeQueued();
    }
    void runTimers(bool betweenFrames) override
    {
        trace.push_back("timers");
        CorePlayer::runTimers(betweenFrames);
    }
    void updateViewScreen(DisplayList*) override { ++viewRedraws; }
    void processLoadResults() override
    {
        trace.push_back("loadResults");
        if (pumpLoadResults)
            CorePlayer::processLoadResults();
    }
    void processMouseEvent(int kind, int32_t, int32_t) override { trace.push_back("mouse " + std::to_string(kind)); }
    void doActions(int flag) override
    {
        trace.push_back("actions " + std::to_string(flag));
        if (onActions)
            onActions();
    }
    // A sound synchronisation the test put in answers; without one the
    // player's own mixer servicing answers.
    bool serviceSoundMix() override { return soundSync.has_value() || CorePlayer::serviceSoundMix(); }
    bool findSoundSync(SoundSync* out) override
    {
        if (!soundSync)
            return CorePlayer::findSoundSync(out);
        if (!soundSync->timeline)
            return false;
        *out = *soundSync;
        return true;
    }

    // The headless driver paces frames itself: no media thread; the
    // platform frame timer's starts and stops are recorded.
    bool useMediaThread() override { return false; }
    bool startFrameTimer(int32_t intervalMs, int32_t) override
    {
        timerStarts.push_back(intervalMs);
        return !refuseFrameTimer;
    }
    void stopFrameTimer() override { ++timerStops; }
    void formatMessage(int category, const std::string& line) override { messages.push_back({category, line}); }
    // The test's localized texts by id; the player's own for the rest.
    std::map<int, std::string> localizedStrings;
    const char* getLocalizedString(int id) override
    {
        const auto found = localizedStrings.find(id);
        return found != localizedStrings.end() ? found->second.c_str() : CorePlayer::getLocalizedString(id);
    }
    // The security log's lines, in order.
    std::vector<std::string> securityLog;
    void traceLine(const char* line) override { securityLog.emplace_back(line ? line : ""); }
    int handleHostCommand(const char* command, const char* args, bool flag) override
    {
        hostCommands.emplace_back(command ? command : "");
        hostCommandArgs.emplace_back(args ? args : "<none>");
        hostCommandFlags.push_back(flag);
        return 1;
    }
    // vmCore stands for a script core where a test needs none built.
    bool hasVmCore() override { return vmCore || CorePlayer::hasVmCore(); }
    void pauseScriptClock(bool paused) override
    {
        scriptClockPauses += paused ? 1 : -1;
        CorePlayer::pauseScriptClock(paused);
    }

    // Styled text hover: the engines that carry a style sheet, and the
    // points handed to their hover updates. The engines named here are
    // stand-ins (tags on nodes of other kinds, not fields): they draw
    // nothing, and their nodes draw as their characters. With realTextHover
    // the player's own answers reach real field engines instead.
    bool editTextHasStyleSheet(RichEdit* engine) override
    {
        return realTextHover ? CorePlayer::editTextHasStyleSheet(engine) : styled.count(engine) != 0;
    }
    bool drawRichEdit(RichEdit* engine, SObject* node, const DrawTransform* transform) override
    {
        return styled.count(engine) ? false : CorePlayer::drawRichEdit(engine, node, transform);
    }
    void editTextHover(RichEdit* engine, const SPOINT& local) override
    {
        if (realTextHover)
            CorePlayer::editTextHover(engine, local);
        else
            hovers.push_back({engine, local});
    }
    std::set<RichEdit*> styled;
    std::vector<std::pair<RichEdit*, SPOINT>> hovers;
    bool realTextHover = false;

    std::vector<int32_t> timerStarts;
    int timerStops = 0;
    bool refuseFrameTimer = false;
    std::vector<std::pair<int, std::string>> messages;
    std::vector<std::string> hostCommands;
    std::vector<std::string> hostCommandArgs;
    std::vector<bool> hostCommandFlags;
    bool vmCore = false;
    int scriptClockPauses = 0;
    // Views redrawn after an event (updateAfterEvent).
    int viewRedraws = 0;
    // The frame's request pump runs the core player's own when set (it only
    // records otherwise).
    bool pumpLoadResults = false;

    // Runs inside the frame's action step (a test throws from it).
    std::function<void()> onActions;
    // Fills the classic capabilities object as a platform shell does (the
    // player alone fills none of the platform's members).
    std::function<void(ScriptObject* capabilities, int version)> onFillCapabilities;
    void fillCapabilities(ScriptObject* capabilities, int version) override
    {
        if (onFillCapabilities)
            onFillCapabilities(capabilities, version);
    }
    std::optional<SoundSync> soundSync;
};

// Makes the player's root movie, shown on the main display list and listed
// for the frame work, and hands it the whole SWF file through the movie
// intake (ScriptPlayer::pushData); the player is started and its frame
// timing begins now. With a URL the movie comes from there (its security
// context is that site's).
ScriptPlayer* loadRootMovie(CorePlayer* player, std::span<const uint8_t> file, const char* url = nullptr);
// A version 8 movie of two frames whose first places an empty one-frame
// sprite at depth 1 under the name.
std::vector<uint8_t> movieWithNamedClip(const char* name);
// The same movie with the empty sprite placed as the placement says (its
// character is the sprite's).
std::vector<uint8_t> movieWithPlacedClip(const swftest::PlaceObject2& placement);

// Advances the clock by the frame period (rounded up to whole milliseconds)
// and ticks once.
void tickOneFrame(CorePlayer* player, ScopedManualClock& clock);

}  // namespace coreplayer_test
