// CorePlayer: the player object, one per window. It is the one implementer
// of the seams the lower layers declare (the classic model's, the SWF
// layer's, the display list's, the rasteriser's, the sandbox's and the
// foundation's services) over the state bases chained below it
// (ClassicPlayer -> SwfPlayer -> DisplayPlayer, and RasterPlayer), and the
// only place through which time advances: tick().
//
// State a base already holds stays on the base (the quit byte and the name
// atoms on ClassicPlayer, the movies on SwfPlayer, the display list, the
// action lists and the timeline lists on DisplayPlayer, the bitmap cache on
// RasterPlayer). Lines whose owner is built later answer as an idle player
// (CorePlayerIdle.cpp lists them); the operations of the player's own virtual
// table answer as the base player does.
//
// Build a player with create(): a player made while the heap has aborted is
// destroyed before it enters the runtime. Delete it before its collector.
#pragma once

#include "player/core/CorePlayerUrlQueue.h"
#include "player/core/StrictModeManager.h"
#include "player/core/URLStreamBase.h"
#include "player/core/IntervalMgr.h"
#include "player/core/MediaTiming.h"
#include "player/core/PlayerDebugger.h"
#include "player/core/PlayerScopeGuard.h"
#include "player/foundation/platform/TMutex.h"
#include "player/display/DisplayListServices.h"
#include "player/display/DisplayPlayer.h"
#include "player/display/DisplayPlayerServices.h"
#include "player/display/list/PointerArray.h"
#include "api/events/EventDispatcherObject.h"
#include "player/foundation/geometry/SPOINT.h"
#include "platform/background/PlatformPlayerServices.h"
#include "player/security/SecurityPlayerServices.h"
#include "player/security/UrlResolution.h"
#include "render/software/BitmapCacheItem.h"
#include "render/software/RasterPlayer.h"
#include "render/software/RasterPlayerServices.h"
#include "vm/core/CallStackEntry.h"
#include "vm/gc/GCCallback.h"
#include "vm/gc/PlatformCriticalSection.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/GCFinalizedObject.h"
#include "vm/gc/OOMCallback.h"
#include "vm/gc/SpinLock.h"

#include <algorithm>
#include <array>
#include <atomic>
#include "player/core/ShaderJobService.h"
#include "media/sound/decoders/SoundXform.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CSoundChannel;
class PlatformSoundMix;
class SoundPlayerServices;
class BackgroundWorkQueue;
class BackgroundWorkManager;
class CTFileManager;
class CoreGlobals;
struct CapabilitiesRecord;
class DoLaterNode;
class SecurityDomain;
class ZinthString;
class MediaTiming;
class RasterGlobals;
// The classic text field's stage-rectangle hooks (text/classic/RichEdit.h).
class RichEditStageHooks;
class GradRampHashTable;
namespace Krgc {
class FixedAlloc;
}
class LocalSecurityEnforcement;
class PolicyFileManager;
class ScriptNameHashTable;
class SecurityContextTable;
class SocketRecord;
class TSafeThread;
class TextScratchBufferBitmapCacheItem;
// The classic text natives' services.
class ECharFormat;
namespace host {
class UrlOpener;
}
// Text-field input (CorePlayerFieldInput.cpp, CorePlayerKeys.cpp).
namespace host {
class Clipboard;
}
class RichEditPlayerHooks;
struct TextEditingState;
struct ZinthKey;
namespace coreplayer {
class Window;
class StageViewClient;
}
// The kept object vector (CorePlayerObjectVector.cpp).
namespace tolvane {
class ObjectVectorObject;
}

class CorePlayer : public Krgc::GCRoot,
                   public Krgc::OOMCallback,
                   public DisplayPlayer,
                   public RasterPlayer,
                   public DisplayListServices,
                   public DisplayPlayerServices,
                   public RasterPlayerServices,
                   public SecurityPlayerServices,
                   public PlatformPlayerServices {
public:
    // ---- Sizes and constants
    static constexpr int kBooleanNameCount = 2;
    // The classic property names, numbered from 1 ("_x") to 22 ("_ymouse").
    static constexpr int kPropertyNameCount = 22;
    static constexpr const char* kPropertyNames[kPropertyNameCount] = {
        "_x",        "_y",          "_xscale",     "_yscale",       "_currentframe", "_totalframes",
        "_alpha",    "_visible",    "_width",      "_height",       "_rotation",     "_target",
        "_framesloaded", "_name",   "_droptarget", "_url",          "_highquality",  "_focusrect",
        "_soundbuftime", "_quality", "_xmouse",    "_ymouse",
    };
    static constexpr int32_t kStartVersionWord = 659;
    static constexpr int32_t kRunningVersionWord = 673;
    static constexpr int kLatencySamples = 5;
    static constexpr int kRunningAverageSamples = 8;
    // One frame of a 60 Hz display, the snap of frame times.
    static constexpr double kSnapPeriodMs = 1000.0 / 60.0;
    // The buffered sample count the play step holds the mixer to.
    static constexpr int32_t kMaxBufferedSamples = 441000;
    // The mouse record is forgotten this long after it was taken.
    static constexpr int32_t kMouseRecordMs = 500;
    // Quality levels the automatic governor switches between.
    static constexpr int32_t kQualityLow = 0;
    static constexpr int32_t kQualityMedium = 1;
    static constexpr int32_t kQualityHigh = 2;
    // The kind isKindSupported accepts, and the bitmap limits by version.
    static constexpr int32_t kSupportedKind = 19;
    static constexpr int32_t kClassicBitmapLimit = 2880;
    static constexpr int32_t kBitmapLimit = 8192;
    // Input-mode bits: touch events, gesture events.
    static constexpr uint8_t kInputTouch = 1;
    static constexpr uint8_t kInputGesture = 2;
    // Memory statuses memoryStatusChange acts on.
    static constexpr int kStatusNormal = 0;
    static constexpr int kStatusAborted = 3;
    // Sampler labels of the tick.
    static constexpr const char* kEnterFrameLabel = "[enter-frame]";
    // No deadline of the media thread.
    static constexpr double kNoDeadline = MediaTiming::kNoDeadline;
    // The frame interval while fast frames are requested.
    static constexpr int32_t kFastFrameCapMs = 20;
    // How long shutdown waits for the media thread.
    static constexpr int kMediaThreadStopMs = 2000;
    // Level numbers above this are refused unless the caller creates them.
    static constexpr int32_t kHighestOpenLevel = 0x7EFFFFFC;
    // The host command content's quit sends.
    static constexpr const char* kQuitCommand = "QXCommand:quit";

    // The player, built; null when the heap had aborted (the player is then
    // destroyed before it enters the runtime).
    static CorePlayer* create(CoreGlobals* globals, Krgc::GC* gc);
    CorePlayer(CoreGlobals* globals, Krgc::GC* gc);
    // The process-wide globals this player was made under.
    CoreGlobals* coreGlobals() const { return m_glob; }
    ~CorePlayer() override;
    CorePlayer(const CorePlayer&) = delete;
    CorePlayer& operator=(const CorePlayer&) = delete;

    static void* operator new(size_t size);
    static void operator delete(void* memory);

    // Whether construction stopped before the runtime entry (the heap had
    // aborted): such a player is destroyed at once by create().
    bool enteredRuntime() const { return m_enteredRuntime; }

    // ---- Socket records of classic script objects waiting for connections
    // Puts a record at the head of the list (the player owns it from then on).
    void addSocketRecord(SocketRecord* record);
    // Unlinks and destroys the first record whose handle resolves to the
    // script object. True when a record was removed whose weak reference
    // still yields its object; false when none matched (the list is then
    // unchanged).
    bool removeSocketRecord(const void* scriptObject);
    SocketRecord* socketRecords() const { return m_socketRecords; }
    // Drops the records whose script object was collected.
    void serviceSockets();

    // ---- Names
    // The atom of "false" or "true" indexed by a boolean.
    ScriptAtom booleanName(bool value) const { return m_rooted.booleanNames[value ? 1 : 0]; }
    // The classic property number of a name (1 "_x" ... 22 "_ymouse"), 0 for
    // none; propertyIndexByName answers this number - 1.
    int propertyNumber(ScriptAtom name);

    // ---- The tick and its entry checks
    // The one operation through which time advances (main thread).
    static void tick(CorePlayer* player, bool render);
    // The pre-check: pumps the message hub, decides whether the play step
    // may run.
    bool canRunFrame();
    bool doPlay(bool render);
    bool runFrames();
    void doPeriodicWork();
    void updateViews();
    void advanceFrameClock();
    void updateFrameRateGovernor();
    void processSoundComplete();
    void processDeferredObjects();
    void releaseCaches();
    // The quit check of the play step: true when the player is quitting;
    // the first time it sees the request it sends the quit command and
    // unloads everything (CorePlayerShutdown.cpp).
    bool checkQuit();

    // ---- Levels, unloading, shutdown (CorePlayerShutdown.cpp)
    // Unloads every level and timeline; the player stays usable.
    void unloadAll(bool quitting);
    // The movie of a level (made when create is set); null for a refused or
    // missing level.
    ScriptPlayer* openLevel(DisplayList* list, int32_t level, bool keep, bool create);
    void unloadLevel(ScriptPlayer* movie);
    void unloadTimeline(SObject* node, int flags);
    void freeDeadScripts();
    // Releases the display's render canvas (the views' owner's, once it
    // exists).
    virtual void releaseDisplayCanvas() {}
    // Releases what the player owns: its media thread first, then its
    // owners and tables. Runs once; the destructor runs it when nothing did.
    virtual void shutdown();
    bool hasShutDown() const { return m_shutDown; }
    // The shutdown steps whose owner the player does not have (each owner
    // is released only when present).
    std::vector<const char*> absentShutdownOwners() const;
    // The frame period of the root movie in ms (1000 / 12 before a header).
    double framePeriodMs() const;

    // ---- Frame timing
    // Clears both frame times and sets them to now (the next frame time
    // snapped down to 1/60 s with the snap flag), with the timing thread on
    // or off. No clock is started.
    void resetFrameClock(bool timingThread);
    // Frame holds: the first stops frame timing, the last release restarts
    // it (CorePlayerTiming.cpp).
    void holdFrames();
    void releaseFrames();
    // Pause, resume and the frame clock (CorePlayerTiming.cpp).
    void pause();
    void resume();
    void stopFrameTiming();
    // Starts the frame clock with the root movie's interval (at least 1 ms);
    // false while playing is not enabled or when the clock did not start.
    bool startFrameTiming();
    void suspendFrames();
    void resumeFrames();
    void setFastFrameRequest(bool raise);
    void signalMediaThread();
    // The text after the last '/' of the root movie's URL, or "Unknown".
    std::string getContentFileName() const;
    CorePlayer* startPlaying();
    void stopPlaying();
    bool startFrameClockNow(int32_t intervalMs);
    // The media thread's next deadline (updateWakeTime is this routine).
    void scheduleNextWake();
    double throttleIdleWait(double now, double wait);
    void pushSoundChannel(CSoundChannel* channel);
    CSoundChannel* popSoundChannel();
    // ---- Sound (CorePlayerSound.cpp): the player's side of the process's
    // mixer. Its channels name the player's sound services; the timelines'
    // sound lines make and feed them; the tick services the mixer, follows
    // streaming sounds and delivers completions.
    class SoundAnswers;
    struct SoundAnswersDeleter {
        void operator()(SoundAnswers* answers) const;
    };
    SoundPlayerServices* soundServices();
    bool hasSoundServices() const { return m_soundAnswers != nullptr; }
    // The globals' mixer when it exists (none is made).
    PlatformSoundMix* existingSoundMix() const;
    // The mixer stops every channel of this player (streaming timelines
    // release theirs and leave the streaming list); completions already
    // queued are released undelivered.
    void stopSoundMix();
    // Whether a streaming-sound timeline waits for its sound instead of
    // advancing this frame (the frame step's rule).
    bool timelineWaitsForSound(ScriptThread* timeline) const;
    // The global transform of every sound of the player.
    SoundXform& soundTransform() { return m_soundTransform; }
    int32_t lastSoundEventTime() const { return m_lastSoundEventTime.load(std::memory_order_relaxed); }
    const ScriptThreadList& streamingTimelines() const { return m_streamThreads; }
    bool tickBlocked() const { return m_soundTickBlocking.load(); }
    // The media thread's shared state (null for a player that never made
    // one); the thread itself runs mediaThreadMain.
    MediaTiming* mediaTiming() const { return m_media.get(); }
    std::shared_ptr<MediaTiming> sharedMediaTiming() const { return m_media; }
    bool mediaThreadJoined() const { return m_mediaThreadJoined; }
    static void mediaThreadMain(void* sharedState);
    // A tick the media thread asked for, run by the main thread (the
    // shell's loop calls it when woken); false when none was pending.
    bool runRequestedTick();
    bool tickRequested() const { return m_tickRequested.load(std::memory_order_acquire); }

    // ---- Platform hooks of the frame clock (the platform player overrides)
    // Whether frames are paced by the media thread (yes on this platform).
    virtual bool useMediaThread() { return true; }
    // Whether the media thread honours deadlines (yes on this platform).
    virtual bool allowsWakeDeadlines() { return true; }
    // Asks the main thread for one tick; called on the media thread with
    // the player's media lock held: it must not wait for the main thread.
    virtual void runTickOnMainThread();
    virtual void onMediaThreadStart() {}
    virtual void onMediaThreadWait(double waitMs) { (void)waitMs; }
    virtual void onMediaThreadExit() {}
    // The platform frame timer (the fallback when there is no media thread).
    virtual bool startFrameTimer(int32_t intervalMs, int32_t tolerance) { (void)intervalMs, (void)tolerance; return true; }
    virtual void stopFrameTimer() {}
    // A line of the player's log (category 2: player state).
    virtual void formatMessage(int category, const std::string& line) { (void)category, (void)line; }
    // The platform's quit: the shell ends the player's window (1: after an
    // out-of-memory abort).
    virtual void requestPlatformQuit(int reason) { m_platformQuitRequests += reason ? 1 : 0; ++m_platformQuits; }
    // The sound mix's pause and resume of this player, once sound output
    // exists.
    virtual void pauseSoundOutput(bool paused);
    // The script core's script clock: paused time does not count against
    // a running script's time limit.
    virtual void pauseScriptClock(bool paused);
    // The network side's earliest deadline (none until net connections).
    virtual double networkDeadline() { return kNoDeadline; }
    virtual bool networkWorkPending() { return false; }
    // The interval manager's next due time (none while no interval lives).
    virtual double intervalDeadline();
    // Whether the sound mixer plays sound of this player.
    virtual bool soundPlaying();

    // ---- Frame hooks the tick calls. The idle answers do nothing; their
    // owners (views and the screen, the script core, the sound mixer, the
    // loaders) replace them.
    // Redraws each view of the display-list manager (the render event first).
    virtual void updateViewsScreen() {}
    // Re-lays out each view (reason 2: quality changed).
    virtual void relayoutViews(int reason);
    // The timing thread's next wake-up time (scheduleNextWake).
    virtual void updateWakeTime();
    // Signals the frame-end event the timing thread waits on.
    virtual void signalFrameEnd();
    // The queued frame scripts of the script core, and its enter-frame
    // broadcast.
    virtual void broadcastEnterFrame();
    // The interval timers (between frames from the play step, else per
    // frame).
    virtual void runTimers(bool betweenFrames);
    // Finished loads and URL requests.
    // The pointer re-test after the frames: processMouseEvent on the main
    // display list with no click count.
    virtual void processMouseEvent(int kind, int32_t x, int32_t y);
    // The classic target-path lookup and calls the frame work makes.
    ScriptThread* findTimelineByPath(ScriptThread* start, const char* path, SecurityContext* context) override;

    // ---- classic calls, members and paths
    // The deferred-call list holds at most this many nodes.
    static constexpr size_t kMaxDeferredCalls = 2048;
    // Getters nest at most this deep before their raw value is read.
    static constexpr int kMaxGetterNesting = 64;
    // normalizeTargetPath: longer names are cut, more segments dropped.
    static constexpr int kMaxPathNameLength = 126;
    static constexpr int kMaxPathSegments = 256;
    // buildTargetPath collects at most this many nodes.
    static constexpr int kMaxPathNodes = 256;
    // The call with all its parts: arguments on top of the argument stack
    // (first topmost); exactly one value (the result or undefined) is left
    // there. True when the call was made now.
    bool callFunction(ScriptObject* thisObject, ScriptThread* timeline, ScriptAtom methodName, int argc,
                      uint8_t flag, ScriptObject* function, SecurityContext* context, uint8_t flag2);
    bool callFunctionFromTimeline(ScriptThread* timeline, ScriptObject* thisObject, ScriptAtom methodName,
                                  ScriptObject* function, int argc, bool construct) override;
    void runWithQuietAccessChecks(void (*body)(void*), void* arg) override;
    // Whether the timeline belongs to a movie.
    bool timelineHasMovieLink(ScriptThread* timeline) override;
    // The broadcast of an event to a classic broadcaster through its
    // "broadcastMessage": true when it answered the boolean true. With
    // checkDomain and deferral suppressed, only an all-access receiver.
    bool callMethodByNameWithArgs(ScriptObject* receiver, const char* eventName, const ScriptAtom* args, int argc,
                                  bool checkDomain);
    bool pushArgumentsAndCall(ScriptObject* receiver, ScriptAtom eventName, const ScriptAtom* args, int argc,
                              bool checkDomain);
    // Calls method on the object a dotted path reaches from each global
    // object (of the domain given, or every one).
    void callGlobalFunctionByPath(const char* path, const char* method, const ScriptAtom* args, int argc,
                                  SecurityDomain* domain);
    // The deferred list: appended in order, run (and emptied) by
    // runDeferredCalls; an interval's pending completions are cancelled.
    void appendDoLater(DoLaterNode* node);
    void runDeferredCalls();
    void cancelDoLaterFor(void* interval);
    size_t deferredCallCount() const { return m_deferredCalls.size(); }
    const std::vector<DoLaterNode*>& deferredCalls() const { return m_deferredCalls; }
    // Runs an interval's completion that waited (the interval timers).
    virtual void completeInterval(void* interval);
    // Member reads with the version rules, getters and special names.
    bool getMemberByCString(ScriptObject* obj, const char* name, ScriptAtom* out);
    bool getMemberWithPrototypes(ScriptObject* obj, ScriptAtom name, ScriptAtom* out, ScriptObject** holder);
    // Whether a variable with these flags is visible at a version (0: no
    // running context).
    static bool variableVisible(uint16_t flags, int version);
    // A display property by index: true when the timeline has a movie and a
    // node. The write is ignored for NaN or a timeline without a movie.
    bool getTimelineProperty(ScriptThread* timeline, int index, ScriptAtom* out);
    void setTimelineProperty(ScriptThread* timeline, int index, double value);
    // The scale (percent) and rotation (degrees) writes of a classic
    // context: the matrix column gets the new length at its old angle, or
    // both columns turn keeping their lengths and skew; false when the
    // change is within the matrix form's tolerance (nothing changed).
    bool setClassicScale(SObject* node, bool xAxis, double value);
    bool setClassicRotation(SObject* node, double value);
    // A node being hidden: the text-editing focus and the tab focus leave
    // it and its subtree.
    void clearFocusInside(SObject* node);
    // The double as a classic value (an integer atom when it fits 29 bits).
    void storeNumberAtom(ScriptAtom* out, double value);
    // The timeline's path into out (separator '/' or '.'); true when not
    // empty. Cached unless uncached is set.
    bool buildTargetPath(ZinthString& out, ScriptThread* timeline, char separator, bool uncached);
    // A path text rewritten in slash form relative to node (a new text the
    // caller frees with Krgc::systemFree).
    char* normalizeTargetPath(SObject* node, const char* text, bool allowRoot);
    ScriptThread* resolveTargetPath(ScriptThread* start, const char* path, SecurityContext* context);
    // The frame a reference names (0-based into *frame) and its timeline.
    ScriptThread* resolveFrame(ScriptThread* timeline, const char* text, int32_t* frame);
    // The player's user-interface capability values copied onto a classic
    // object, in order.
    void fillCapabilitiesObject(CapabilitiesRecord& record, ScriptObject* object);
    // The administrator switches and screen resolution the capabilities
    // refresh (the configuration and display own them).
    virtual bool avHardwareDisabled();
    virtual bool localFileReadDisabled();
    virtual double screenDpi();
    // A target, ':' and a rest: the timeline the target names (start, or the
    // root movie's timeline, for none) and the rest after the ':' (the
    // whole text without one).
    ScriptThread* splitTargetAndRest(const char* text, ScriptThread* start, const char** rest);
    // "target:variable" made absolute ("_level0/a/b:v"); other texts
    // rewritten by normalizeTargetPath. New texts (Krgc::systemFree).
    char* absoluteVariablePath(const char* text, ScriptThread* start);
    char* absoluteVariablePathOfAtom(ScriptAtom value, ScriptThread* start);
    // A classic variable read along the scope of a timeline; the value and
    // the object that holds it. False when no scope object has it.
    bool resolveVariablePath(ScriptThread* scope, ScriptAtom name, ScriptAtom* value, ScriptObject** holder);
    ScriptAtom getVariableByName(ScriptThread* timeline, ScriptAtom name);
    ScriptAtom getVariableByCString(ScriptThread* timeline, const char* name);
    // The fields bound to the member's absolute path are marked changed
    // (for a value that is no object, held by a timeline).
    void refreshBoundTextFields(ScriptObject* holder, ScriptAtom value, ScriptAtom name);
    // The root timeline of the level a display object's timeline is on.
    ScriptThread* rootTimelineOf(ScriptObject* object, bool lockRootOverride);
    // A name of node names from 16-bit text of a given length.
    void toClassicName(ScriptAtom* out, const uint16_t* text, int32_t length);
    // Sets the variable (a path is resolved by the classic setter) to text.
    void setBoundVariable(ScriptObject* timelineObject, const char* name, const char* text);
    // Drops the variables (values to undefined) and cached paths of every
    // timeline in the node's subtree, children before their parent.
    void releaseTimelineTree(SObject* node);
    // Queues and runs the DoAction blocks of a frame (0-based) of the
    // timeline; false for a negative frame or one past the last.
    bool runFrameActions(ScriptThread* timeline, int32_t frame);
    // A 14-character token per name (names compared without ASCII case).
    const std::string& getNameToken(const char* name);

    // ---- Movie objects and the player's own requests
    // A movie attached to this player whose classic owner (the object its
    // data is loaded for; undefined for none) is stored in it; null when
    // the allocation failed. The stream form makes a NetStream file loader
    // and, while that movie lives, holds the handle of the movie of the
    // owner's display object.
    ScriptPlayer* newMovie(ScriptAtom owner);
    ScriptPlayer* newLoadedMovie(ScriptAtom owner);
    ScriptPlayer* newMovieForStream(ScriptAtom owner);
    // Drops the owner handles of stream movies that are gone (all of them
    // with everything set).
    void releaseStreamOwnerHandles(bool everything);
    // A navigation of the player's own (not of content): a request with
    // copies of the texts, the player's user-interface context and its
    // trust, handed to navigateToURL.
    void navigateAsPlayer(const char* url, const char* window, const char* data, int method, const char* headers);
    // The owner form of URL resolution: an owner movie shown in a window of
    // its own or made by a Loader resolves against its own URL; otherwise
    // the text is parsed as it stands.
    virtual void resolveURLRecord(UrlResolution& out, ScriptPlayer* owner, const char* url, bool flag);
    // The classic arguments array of an action context: "callee" (the
    // function the context runs), "caller" (the function of the calling
    // context, or null) and the argument values in order.
    ScriptObject* buildArgumentsObject(ActionContext* context);
    // The native of the classic "arguments" accessor pair (native data 0:
    // get, 1: set) on the running action context's arguments value; the
    // player's constructor stores the pair (installArgumentsAccessor).
    static void argumentsAccessor(NativeCallRecord* call);
    void installArgumentsAccessor();
    std::string m_serverString;

    // The streaming sound that may set the frames due: the first timeline
    // of the stream list that plays a stream on a live, unfinished,
    // unstopped channel of a movie without bit 0x800 and with a non-zero
    // block length. Null until the mixer exists.
    struct SoundSync {
        ScriptThread* timeline = nullptr;
        int32_t blockNumber = 0;
        int32_t blockOffset = 0;
        int32_t blockLength = 0;
        int32_t rateCode = 3;
    };
    virtual bool findSoundSync(SoundSync* out);
    // Whether the mixer serves this player now (globals have a mixer, the
    // player is not paused, the output is open); services its channels.
    virtual bool serviceSoundMix();
    // The latency correction of a sound-synchronised step: writes the
    // sample, then adds the correction to framesDue when the mean of the
    // samples without the largest is between 11 and 999 ms, else clears the
    // ring when the largest is not zero.
    void correctForLatency(int32_t sample, const SoundSync& sync, int32_t* framesDue);

    // ---- Loaded movies awaiting "onLoadInit"
    struct LoaderRecord {
        const char* targetPath = nullptr;
        ScriptObject* listener = nullptr;
        bool initialised = false;
        bool deferred = false;
    };
    // The loader record of a loaded movie (null: loaded without a loader).
    void setLoaderRecord(ScriptThread* movie, LoaderRecord* record);
    ScriptThreadList m_loadedMovies;

    // Loader lines
    // The queue on which Loaders decode the images they load with the
    // "onLoad" policy: the player's own background work manager, unless
    // another queue (or none: such images are then shown at once) was
    // installed in its place, whose completions its installer delivers.
    BackgroundWorkQueue* loaderDecodeQueue();
    void setLoaderDecodeQueue(BackgroundWorkQueue* queue)
    {
        m_loaderDecodeQueue = queue;
        m_loaderDecodeQueueReplaced = true;
    }
    BackgroundWorkQueue* m_loaderDecodeQueue = nullptr;
    bool m_loaderDecodeQueueReplaced = false;

    // Background work lines
    // The player's background work manager, made with its worker on first
    // use (none once the player has shut down); its completions come with
    // the player's messages, and it stops with the player.
    BackgroundWorkManager* backgroundWork();
    // The manager when it exists (made by no call here).
    BackgroundWorkManager* existingBackgroundWork() const { return backgroundWorkManager; }
    CorePlayerServices* backgroundMessagePlayer() override { return this; }
    CorePlayer* backgroundCompletionPlayer() override { return this; }
    BackgroundWorkManager*& backgroundWorkManagerSlot() override { return backgroundWorkManager; }
    bool acceptsBackgroundWork() const override { return !m_shutDown; }
    // Owned by the message manager, which destroys it once it has stopped.
    BackgroundWorkManager* backgroundWorkManager = nullptr;

    // ---- The collector hooks and the string caches
    class GCInterface final : public Krgc::GCCallback {
    public:
        GCInterface(Krgc::GC* gc, CorePlayer* player) : GCCallback(gc), m_player(player) {}
        // afterMark: the unmarked strings leave the caches.
        void beforeSweep() override { m_player->purgeStringCaches(); }
        // countCollection.
        void afterSweep() override { ++m_player->m_collections; }
        // The script stacks' counted objects stay put while the zero-count
        // table is reaped.
        void beforeReap() override { m_player->pinScriptStackAtoms(); }
        void afterReap() override { m_player->unpinScriptStackAtoms(); }
        // objectReclaimed: nothing listens until shared objects exist.
        void beforeReapObject(void*) override {}

    private:
        CorePlayer* m_player;
    };
    // The unmarked strings of the intern table and of the cache of index
    // and number names leave them (one purge per collection: the classic
    // base's own sweep hook is not registered for a core player).
    void purgeStringCaches() { sweepInternTable(); }
    // Pins (or unpins) the counted objects of the script stacks while the
    // zero-count table is reaped (pinning also covers the script name
    // table's values); the count of pins is kept for balance.
    void pinScriptStackAtoms();
    void unpinScriptStackAtoms();
    // Sets (direction 1) or clears (-1) the pin bit of every counted object
    // an atom of the array holds, directly or through a bound word.
    static void pinAtomArray(const ScriptAtom* atoms, int32_t count, int direction);
    // A script stack the reap hooks walk besides the argument stack (the
    // classic interpreter's, once it exists).
    ActionScriptStack* m_secondScriptStack = nullptr;
    // Removes every node below the display list's root and resets its
    // focus, hit and button state (the list itself stays); the focus leaves
    // silently unless notifyFocus is set.
    void clearDisplayListNodes(DisplayList* list, bool notifyFocus);

    // ---- Memory, screen updates and the render allocators
    // (CorePlayerMemory.cpp)
    // Empties the display list's cached render data and the bitmap cache.
    void purgeCaches();
    // The allocators of a rasteriser thread slot, through the render
    // globals (made on first use).
    RasterThreadAllocators getRenderAllocators(int32_t slot);
    void initRenderAllocators();
    void freeRenderAllocators();
    RasterGlobals* renderGlobals() const;
    // The tick's screen step: draws unless the minimum update interval has
    // not passed, and keeps the render and script time averages.
    void updateScreens();
    // Re-evaluates the minimum update interval (once per played frame).
    void adaptUpdateInterval();
    // A running average of eight samples; index 8 means empty, and the
    // first sample fills every slot.
    struct SampleAverage {
        uint32_t sum = 0;
        int32_t index = kRunningAverageSamples;
        uint32_t samples[kRunningAverageSamples] = {};
        void add(uint32_t sample);
        uint32_t mean() const { return sum / kRunningAverageSamples; }
    };
    // The adaptation keys of the configuration.
    struct AdaptRate {
        bool enabled = false;
        int32_t minRenderMs = 0;
        int32_t triggerMs = 0;
        int32_t maxIntervalMs = 0;
    };
    AdaptRate m_adaptRate;
    SampleAverage m_frameIntervalAverage;
    SampleAverage m_scriptTimeAverage;
    SampleAverage m_renderTimeAverage;
    int32_t m_previousFrameTime = 0;
    int32_t m_lastScreenUpdate = 0;
    int16_t m_updateDivisor = 8;
    int32_t m_minUpdateInterval = 0;
    int32_t m_nextAdaptTime = 0;
    int32_t m_statsMark = 0;
    int32_t m_statsSkips = 0;
    int32_t m_platformQuits = 0;
    int32_t m_platformQuitRequests = 0;
    int32_t collections() const { return m_collections; }
    int32_t pinnedStacks() const { return m_pinnedStacks; }

    // ---- The text scratch surface
    // Lends the scratch buffer of bytes (made, or grown, on demand); null
    // when it is lent already. returnTextScratchBuffer gives it back.
    uint8_t* acquireTextScratchBuffer(uint64_t bytes);
    void returnTextScratchBuffer();
    bool textScratchBufferInUse() const { return m_textScratchBufferInUse; }
    uint8_t* textScratchBuffer() const { return m_textScratchBuffer; }
    void purgeTextScratchBuffer();

    // ---- Virtual operations of the player, in slot order
    void memoryStatusChange(int oldStatus, int newStatus) override;
    virtual void* createFileReferenceManager();
    virtual void setPlayerOption(int kind);
    // What the window shows, each null along a missing link: the script
    // object of the stage record's root (the stage), the stage record (the
    // display list of the window's view), and the window's view.
    virtual tolvane::ScriptObject* windowScriptObject();
    virtual DisplayList* windowStageRecord();
    virtual coreplayer::View* windowView();
    virtual coreplayer::Window* getWindow() { return m_window; }
    virtual void setWindow(coreplayer::Window* window) { m_window = window; }
    // The view client the stage natives ask (null: none installed).
    coreplayer::StageViewClient* stageViewClient() const { return m_stageViewClient; }
    void setStageViewClient(coreplayer::StageViewClient* client) { m_stageViewClient = client; }
    virtual void* createWebView() { return nullptr; }
    virtual void setIdleMode(int mode) { (void)mode; }
    virtual void setApplicationActive(uint8_t active);
    // Deletes the player (null-safe).
    static void deleteSelf(CorePlayer* player) { delete player; }
    virtual int supportedInputModes() { return 0; }
    virtual uint8_t getInputMode() { return m_inputMode; }
    virtual bool setInputMode(uint8_t mode);
    virtual int maxTouchPoints() { return 0; }
    virtual void setDefaultBaseURL() {}
    // A host command of content: kept (with copies of its texts) while
    // classic actions are being collected, for the play step to deliver
    // once they are done; otherwise delivered at once.
    virtual void queueHostCommand(const char* command, const char* args, bool flag);
    // The delivery of a queued host command: the base hands it to the
    // platform's handler and answers 1.
    virtual int deliverHostCommand(const char* command, const char* args, bool flag);
    // The platform's host-command handler; the player's own commands (the
    // quit command, the context-menu switch) go to it directly.
    virtual int handleHostCommand(const char* command, const char* args, bool flag);
    // Delivers the kept host commands, in the order they came, unless
    // actions are still being collected or a modal dialog holds them.
    void deliverPendingHostCommands();
    // Holds of the host-command queue by modal dialogs (flushHostCommands
    // raises it, resumeHostCommands lowers it).
    int32_t hostCommandHolds() const { return m_hostCommandHolds; }
    // A profiler sample of frame timing (tags of the Profiler).
    void recordFrameSample(uint8_t tag, bool checkContext);
    bool hostCommandPending() const { return !m_pendingHostCommands.empty(); }
    virtual bool viewClientQuery(int a, int b);
    virtual bool viewClientRequest(int a, int b);
    virtual void ensureSupportedGestures() {}
    virtual void forwardStreamEvent(void* stream, int a, int b);
    virtual void restartStream(void* stream, int a);
    virtual void hostPageURL(int* kind, const char** url);
    virtual void hostPageURLAlt(int* kind, const char** url);
    virtual void requestExit() { m_exitRequested = true; }
    virtual const char* getLocalizedString(int id);
    virtual bool isKindSupported(int kind) { return kind == kSupportedKind; }
    virtual void* createPlatformSoundDecompressor() { return nullptr; }

    // Record lines
    // The supported gesture names: a new list holding them (made first
    // through ensureSupportedGestures when gesture events are supported);
    // null when there are none. A null or empty list given to
    // setSupportedGestures empties them; otherwise they become its entries.
    virtual std::unique_ptr<std::vector<std::string>> supportedGestures();
    virtual void setSupportedGestures(const std::vector<std::string>* gestures);
    std::unique_ptr<std::vector<std::string>> m_supportedGestures;

    // ---- Player limits the movie intake reads
    // The API level is the version word (673 once the player runs); a root
    // movie lowers it, and the player keeps the minimum.
    int32_t apiLevel() override { return m_versionWord; }
    void lowerApiLevel(int32_t level) override { m_versionWord = std::min(m_versionWord, level); }
    // The platform's highest root-movie version and largest movie: no limit
    // of the player's own until the shell's application descriptor sets them.
    int32_t maxSwfVersion() override { return m_maxSwfVersion; }
    int64_t maxMovieBytes() override { return m_maxMovieBytes; }
    void setRootFrameRate(int32_t rateTimesTen) override { m_rootFrameRate = rateTimesTen; }
    int32_t m_maxSwfVersion = 255;
    int64_t m_maxMovieBytes = INT32_MAX;
    int32_t m_rootFrameRate = 0;

    // ---- One answer for lines declared twice
    int currentVersion() const final { return ClassicPlayer::currentVersion(); }
    bool isVersion8OrLater() const final { return ClassicPlayer::isVersion8OrLater(); }
    SObject* nodeFirstChild(SObject* node) final { return DisplayListServices::nodeFirstChild(node); }
    SObject* nodeNextSibling(SObject* node) final { return DisplayListServices::nodeNextSibling(node); }
    ScriptThread* nodeTimeline(SObject* node) final { return DisplayListServices::nodeTimeline(node); }
    void purgeActionsFor(ScriptThread* timeline) final { DisplayPlayer::purgeActionsFor(timeline); }
    void queueTimelineAction(ScriptThread* timeline, int32_t priority) final
    {
        DisplayPlayer::queueTimelineAction(timeline, priority);
    }
    // The quit-requested byte, kept by the classic base.
    void requestQuit() override { setQuitRequested(true); }
    // System.useCodePage for the classic model and the SWF layer alike.
    bool useCodePage() const override { return m_useCodePage; }
    bool useCodePage() override { return m_useCodePage; }
    void setUseCodePage(bool on) { m_useCodePage = on; }
    DisplayPlayer* displayPlayer() override { return this; }
    // The display list builds node edges through the rasteriser services the
    // player itself answers.
    RasterPlayerServices* rasterServices() override { return this; }
    BitmapCache* bitmapCache() override { return &m_bitmapCache; }
    bool isValidBitmapSize(int32_t width, int32_t height) const override;
    void popActionContext() override { DisplayPlayer::popActionContext(); }
    ASyncManager* asyncManager() override;
    Krgc::GC* deliveryCollector() override { return m_gc; }
    bool mustDestroyAfterAbort() override;
    void destroyAfterAbort() override;
    bool isShuttingDown() const override { return m_shuttingDown; }
    Krgc::SpinLock& renderSpinLock() override { return m_renderSpinLock; }
    int32_t processorCount() const override;
    SecurityContextTable& securityContextTable() override { return *m_securityContexts; }
    SecurityContextTable* securityContextTableOrNull() override { return m_securityContexts.get(); }
    PolicyFileManager& policyFileManager() override { return *m_policyFileManager; }
    LocalSecurityEnforcement& localSecurityEnforcement() override { return *m_localSecurityEnforcement; }
    CorePlayerServices& foundation() override { return *this; }
    int propertyIndexByName(ScriptAtom name) override;
    int rootMovieVersion() const override;
    bool mainMovieIsVersion8OrLater() const override;
    bool runningActionContextIsLegacy() const override;
    bool rootMovieMatchesNamesExactly() const override;
    SecurityContext* activeSecurityContext() override { return m_activeSecurityContext; }
    SecurityContext* executingSecurityContext() override { return m_executingSecurityContext; }
    void setActiveSecurityContext(SecurityContext* context) override { m_activeSecurityContext = context; }
    void setExecutingSecurityContext(SecurityContext* context) override { m_executingSecurityContext = context; }
    SecurityContext* currentSecurityContext() const override { return m_activeSecurityContext; }
    coreplayer::View* mainView() override;
    ScriptThread* rootTimeline() override;
    bool insideScriptExecution() override { return m_callDepth > 0 || actionContextDepth() > 0; }
    // The nesting limit of script calls and of event dispatches on one object
    // (256 unless the movie's script limits set another).
    uint16_t recursionLimit() const { return m_recursionLimit; }

    // ---- Lines answered as an idle player until their owners replace them
    // ---- player/foundation/platform/CorePlayerServices.h
    tolvane::AvmCore* deliveryCore() override;
    int modalSuspendCount() const override;
    int resetSuspendCount() const override;
    void notifyMainThread(NetworkASync* receiver) override;
    void readConfigurationFile(const char* path) override;
    bool configurationFolder(ZinthString& folder) override;
    VirtualGlobals* createVirtualGlobals() override;
    // ---- player/classic/model/ClassicPlayer.h
    int securityContextVersion(SecurityContext* context) const override;
    bool isSameSecurityDomain(SecurityContext* current, SecurityContext* own) const override;
    bool canAccessObject(ScriptObject* obj, int mode) override;
    void runInSecurityContextScope(SecurityContext* context, void (*body)(void*), void* arg) override;
    void runWithActiveSecurityContextCleared(void (*body)(void*), void* arg) override;
    SecurityContext* createHolderSecurityContext(ScriptThread* holder) override;
    ScriptObject* domainGlobalObject(SecurityContext* context) override;
    void setDomainGlobalObject(SecurityContext* context, ScriptObject* global) override;
    bool securityContextDomainFlag(SecurityContext* context) override;
    bool callFunction(ScriptObject* thisObject, ScriptAtom methodName, ScriptObject* function, int argc, bool construct) override;
    void callFunctionAndRunActions(ScriptObject* thisObject, ScriptAtom methodName, ScriptObject* function, int argc, bool construct) override;
    bool callMethodByName(ScriptObject* object, const char* name, int argc) override;
    void doActions(int flag) override;
    void scriptStuckNotice(int code) override;
    ScriptObject* defaultScopeObject() override;
    void setNumericProperty(ScriptThread* timeline, int index, double value) override;
    void setNameProperty(ScriptThread* timeline, ScriptAtom name) override;
    void setFocusRectProperty(ScriptThread* timeline, int state) override;
    void setQualityProperty(const char* text) override;
    void getCurrentRoot(ScriptThread* hint, SObject** root, SObject** levelRoot) override;
    int32_t parseLevelTarget(const char* text) override;
    SObject* levelRootNode(int32_t level) override;
    bool getMember(ScriptObject* obj, ScriptAtom name, ScriptAtom* out, bool exact) override;
    int32_t findPathSeparator(const char* name) override;
    ScriptObject* registeredClassFor(ScriptThread* timeline) override;
    void runConstructEvent(ScriptThread* timeline) override;
    bool timelineHasLevelRecord(ScriptThread* timeline) override;
    bool timelineHasBehaviors(ScriptThread* timeline) override;
    ScriptObject* timelineQueuedProperties(ScriptThread* timeline) override;
    void clearTimelineQueuedProperties(ScriptThread* timeline) override;
    void buildCapabilitiesQuery() override;
    NativeFunction netConnectionConstructor() override;
    NativeFunction sharedObjectConstructor() override;
    NativeFunction privateBytesAccessor() override;
    void newNativeFunction(int32_t table, int32_t index, bool constructor, RCScriptAtom* out) override;
    ScriptThread* createGlobalsHolder() override;
    void deleteGlobalsHolder(ScriptThread* holder) override;
    char* buildTargetPath(ScriptThread* timeline, char separator) override;
    char* buildVariablePath(ScriptThread* timeline, ScriptAtom name) override;
    void parseEditTextHtml(RichEdit* field, const char* text, int flag) override;
    void setEditTextScrollV(RichEdit* field, int32_t line) override;
    void markEditTextDirty(RichEdit* field) override;
    RichEdit* nextEditTextOfName(RichEdit* field) override;
    bool editTextNodeIsLive(RichEdit* field) override;
    void setEditTextPendingChange(RichEdit* field, uint8_t value) override;
    void refreshFocusedTextSelection() override;
    bool deleteSharedObjectProperty(ScriptObject* obj, ScriptAtom name) override;
    void releaseSharedObjectLink(ScriptObject* obj, void* link) override;
    void noteSharedObjectChanging(ScriptObject* obj) override;
    void noteSharedElementStored(ScriptObject* obj, ScriptAtom name) override;
    // ---- player/swf/SwfPlayerServices.h
    void* defaultCodeContext() override;
    int loaderVersion(tolvane::LoaderObject* loader) override;
    bool hasVmCore() override;
    void* createCompatibility(int level) override;
    void createVmCore() override;
    tolvane::Toplevel* toplevelForMovie(ScriptPlayer* movie) override;
    tolvane::ScriptObject* newPlainObject(tolvane::Toplevel* toplevel) override;
    bool isBeingDestroyed() override;
    bool isStopping() override;
    bool recycleMovieData(uint8_t* data, int32_t length) override;
    void removeExternalCallbacks(ScriptThread* timeline) override;
    void* createClassTable(tolvane::Toplevel* toplevel) override;
    void unbindCharacterClass(void* table, SCharacter* character) override;
    void removeMovieRegistration(void* list, ScriptPlayer* movie) override;
    void deleteUrlStream(URLStream* stream) override;
    void debuggerMovieCleared(ScriptPlayer* movie) override;
    void debuggerMovieGone(ScriptPlayer* movie) override;
    int debuggerState() override;
    void setDebuggerState(int state) override;
    void runActionHook(ScriptThread* timeline) override;
    ScriptPlayer* findMovieByLevel(int32_t level) override;
    int16_t actionsManagerBusy() override;
    int32_t nextRootNumber() override;
    int dispatchClassicClipEvent(ScriptObject* object, uint32_t kind, int32_t keyCode, bool passOn, ActionList* list) override;
    pellior::CSMTables* createCSMTables() override;
    void deleteCSMTables(pellior::CSMTables* tables) override;
    void beginMovieContext(coreplayer::View* view) override;
    void endMovieContext(coreplayer::View* view) override;
    SObject* viewFocusNode(coreplayer::View* view) override;
    void setVideoPlayState(SObject* node, int state) override;
    SurfaceFilterList* readFilterList(SParser& reader) override;
    void freeFilterList(SurfaceFilterList* filters) override;
    void copyNodeDrawing(SObject* from, SObject* to) override;
    void setNodeScalingGrid(SObject* node, const SRECT& grid) override;
    void setNodeBlendMode(SObject* node, uint16_t blend) override;
    void copyNodeCachedSettings(SObject* from, SObject* to) override;
    SurfaceFilterList* copyNodeFilters(SObject* node) override;
    bool hasCurrentFrameScript(tolvane::ScriptObject* object) override;
    void addNodeAwaitingConstruction(SObject* node) override;
    void addPendingFrameScript(SObject* node) override;
    void announceLoaderContent(tolvane::LoaderObject* loader, SObject* rootNode) override;
    bool soundEnabled() override;
    bool hasSoundMixer() override;
    void repointMixerChannels(ScriptThread* from, ScriptThread* to) override;
    void syncWithMixer() override;
    void enterMixerLock() override;
    void leaveMixerLock() override;
    void releaseAttachedObject(void* object, ScriptThread* timeline) override;
    void stopCharacterSound(SCharacter* character) override;
    CSoundChannel* createSoundChannel(SecurityContext* owner) override;
    void retainSoundChannel(CSoundChannel* channel) override;
    void releaseSoundChannel(CSoundChannel* channel) override;
    void removeChannelFromMixer(CSoundChannel* channel) override;
    void setChannelFormat(CSoundChannel* channel, int32_t* format) override;
    void setChannelSampleCount(CSoundChannel* channel, int32_t samples) override;
    void setChannelStream(CSoundChannel* channel, ScriptThread* timeline) override;
    int32_t addChannelToMixer(CSoundChannel* channel, int version) override;
    void setChannelSound(CSoundChannel* channel, SoundDataRecord* sound, ScriptThread* timeline) override;
    void setChannelTransform(CSoundChannel* channel, SoundXform* transform) override;
    void applySoundInfo(CSoundChannel* channel, const SoundInfo& info) override;
    void addStreamingSound(ScriptThread* timeline) override;
    void removeStreamingSound(ScriptThread* timeline) override;
    double soundBufferSeconds() override;
    void setChannelBlock(CSoundChannel* channel, int32_t sampleCount, int32_t seekSamples, bool mp3) override;
    bool channelHasTransform(CSoundChannel* channel) override;
    SoundXform* soundObjectTransform(ScriptObjectHandle* soundObject) override;
    bool setupChannelDecoder(CSoundChannel* channel, SoundDataRecord* record, bool started, bool internal) override;
    void resetChannelDecodePosition(CSoundChannel* channel) override;
    int32_t channelSkipSamples(CSoundChannel* channel) override;
    void setChannelSkipSamples(CSoundChannel* channel, int32_t samples) override;
    int32_t channelBlockSamples(CSoundChannel* channel) override;
    void skipChannelOutput(CSoundChannel* channel, int32_t samples) override;
    MicrophonePlayback* createMicrophonePlayback(MicrophoneInstance* microphone) override;
    void* startMicrophonePlayback(MicrophonePlayback* playback, void* soundObject, ScriptThread* timeline, void* captureSource) override;
    void* microphoneCaptureSource(MicrophoneInstance* microphone) override;
    void removeMicrophoneConsumer(MicrophoneInstance* microphone, MicrophonePlayback* playback, void* soundObject) override;
    void destroyMicrophonePlayback(MicrophonePlayback* playback) override;
    int32_t playTimelineAudio(ScriptThread* timeline, CoreSpeaker** speaker, WKMessage* message, const void* source) override;
    void deleteCachedDrawing(void* object) override;
    void releaseCharacterBitmap(SBitmapCore* bitmap) override;
    void destroyBitmapUserLink(void* link) override;
    SBitmapCore* createCharacterBitmap(SCharacter* character) override;
    void* readJpegTables(SParser& reader) override;
    void destroyJpegTables(void* tables) override;
    void* createBitmapUserLink(SCharacter* bitmap, coreplayer::View* view, SCharacter* source) override;
    void releaseFontData(SCharacter* font) override;
    void* getTextServices() override;
    void markDeviceText(coreplayer::View* view) override;
    SCharacter* findRegisteredFont(tolvane::Toplevel* toplevel, const char* key, bool cff) override;
    SCharacter* findSoundForClass(ScriptPlayer* movie, const char* className) override;
    SCharacter* findCharacterForClass(ScriptPlayer* movie, const char* className) override;
    void preloadSwfs() override;
    void logPolicyFileMessage(int32_t id, const char* key, int32_t level, const char* argument) override;
    void throwSecurityError(int32_t errorId) override;
    bool loaderAllowsCodeImport(tolvane::LoaderObject* loader) override;
    bool loaderIsLoadFromBytes(tolvane::LoaderObject* loader) override;
    void loaderStop(tolvane::LoaderObject* loader) override;
    void loaderMarkRefused(tolvane::LoaderObject* loader) override;
    void loaderReportError(tolvane::LoaderObject* loader, int32_t errorId, const char* first, const char* second) override;
    SecurityContext* loaderContext(tolvane::LoaderObject* loader) override;
    void loaderProgress(tolvane::LoaderObject* loader, int32_t length) override;
    tolvane::AvmCore* scriptCore() override;
    // Deletes the virtual-machine core (createVmCore made it); the player's
    // destructor calls it.
    void destroyVmCore();
    uint32_t vmNamespaceValue() override;
    void setToplevelNamespace(tolvane::Toplevel* toplevel, uint32_t value) override;
    bool domainHasToplevel(SecurityDomain* domain) override;
    tolvane::DomainEnv* createContentDomain(ScriptPlayer* movie, tolvane::LoaderObject* loader, SecurityContext* context, bool newDomain) override;
    void reportScriptError() override;
    double loaderJpegDeblocking(tolvane::LoaderObject* loader) override;
    int32_t maxBitmapWidth() override;
    int32_t maxBitmapHeight() override;
    void readSoundObjectId3(ScriptObjectHandle* soundObject, const uint8_t* data, int32_t length, int32_t mode) override;
    bool nodeHasStageLoaderInfo(SObject* node, tolvane::DomainEnv* env) override;
    void dispatchLoaderInfoProgress(SObject* node, tolvane::DomainEnv* env) override;
    void markVersion8Root() override;
    void contentSizeChanged(int32_t width, int32_t height) override;
    int32_t avm1Policy() override;
    bool avm1LoadingDisabled() override;
    void loaderSetContent(tolvane::LoaderObject* loader, ScriptPlayer* movie, SecurityContext* context) override;
    void decodeURLVariables(ScriptThread* target, const char* text, int32_t version, bool older) override;
    const char* startupVariables() override;
    void releaseStartupVariables() override;
    bool rootMovieStarted() override;
    void setRootMovieStarted() override;
    void startFrameClock(int32_t intervalMs) override;
    void updateLayout(coreplayer::View* view) override;
    void executeQueued() override;
    void recordApplicationContent(SObject* root) override;
    void loaderIoError(tolvane::LoaderObject* loader, int32_t errorId) override;
    void loaderComplete(tolvane::LoaderObject* loader) override;
    void rootLoadResult(const char* url, bool success, bool raiseError) override;
    void rootLoaderInfoIoError(SObject* root, tolvane::DomainEnv* env) override;
    void rootLoaderInfoComplete(SObject* root, tolvane::DomainEnv* env) override;
    void policyFileLoaded(const char* requestedUrl, const char* finalUrl, bool success, const char* text, const HttpHeaders* headers) override;
    void callOnData(ScriptObject* object, const char* text) override;
    SecurityContext* streamRequestContext(ScriptPlayer* movie) override;
    const void* streamParentHint(ScriptPlayer* movie) override;
    void failStream(ScriptPlayer* movie) override;
    const void* loaderDisplayList(tolvane::LoaderObject* loader) override;
    bool localFilesSandboxed() override;
    void mainViewContextChanged(SecurityContext* context) override;
    const void* mainViewOwner() override;
    bool profilerWantsMovies() override;
    void profileMovie(const char* url, const uint8_t* data, int32_t length) override;
    tolvane::ScriptObject* soundCounterpart(ScriptObject* sound) override;
    bool soundLoadCompleted(ScriptObject* sound) override;
    void raiseSoundComplete(tolvane::ScriptObject* counterpart) override;
    coreplayer::View* streamClientView(ScriptPlayer* movie) override;
    ScriptThread* viewRootTimeline(coreplayer::View* view) override;
    ScriptPlayer* createLevelMovie(int32_t level, coreplayer::View* view) override;
    void setConvertedFromCodePage() override;
    void handleAbcBlock(const uint8_t* bytes, int32_t length, ScriptPlayer* movie, bool execute) override;
    void registerSymbolClass(ScriptPlayer* movie, SCharacter* character, const char* className) override;
    void finishSymbolClasses(ScriptPlayer* movie) override;
    void setScriptLimits(int32_t maxRecursion, int32_t timeoutMs) override;
    int32_t scriptTimeLimit() const { return m_scriptTimeLimitMs; }
    int32_t scriptMaxRecursion() const { return m_scriptMaxRecursion; }
    bool debuggerMayEnable() override;
    void enableDebugger(const char* passwordDigest) override;
    void connectMovieDebugger(ScriptPlayer* movie) override;
    bool checkUrlRequest(const char* url, int32_t kind, SecurityContext* context) override;
    ScriptPlayer* findMovieByUrl(const char* url, SecurityContext* context) override;
    int32_t loadImportSource(const char* url, ScriptPlayer* as3Requester) override;
    void submitImportDecision(ScriptPlayerHandle* movie, ScriptPlayerHandle* source, SecurityContext* movieContext, SecurityContext* sourceContext, bool strict) override;
    void loaderInfoSecurityError(SObject* root, int32_t errorId, const char* first, const char* second) override;
    void loaderBytesTotal(tolvane::LoaderObject* loader, int32_t total) override;
    void debugInfoLoaded(ScriptPlayerHandle* target, const uint8_t* data, int32_t length) override;
    void pushNetStreamFileData(ScriptPlayer* loader, const uint8_t* data, int32_t length, int64_t total) override;
    void addURLRequest(const char* url, ScriptObject* target, uint32_t kind, SecurityContext* context) override;
    void processLoadResults() override;
    // The focused text field kept across a timeline rewind
    // (CorePlayerTextFocusKeep.cpp): the outermost rebuild saves its state
    // before the replay, a field placed again at its depth with its
    // variable name takes the state and the focus back once, and the state
    // goes when the rebuild ends.
    void beginRebuild(coreplayer::View* view, SObject* rootNode) override;
    void endRebuild(coreplayer::View* view, SObject* rootNode) override;
    void saveFocusedTextField(DisplayList* list);
    // ---- player/display/DisplayPlayerServices.h
    void setNodeProperty(SObject* node, int index, double value) override;
    // The interactive object whose context menu is being shown (read by the
    // context-menu code).
    tolvane::ScriptObject* contextMenuOwner() const { return m_contextMenuOwner; }
    void setContextMenuOwner(tolvane::ScriptObject* owner) { m_contextMenuOwner = owner; }
    void setFocus(SObject* node) override;
    void snapshotWeakList(PointerArray* list, PointerArray* out) override;
    void removeWeakRef(PointerArray* list, tolvane::ScriptObject* object) override;
    void appendWeakRef(PointerArray* list, tolvane::ScriptObject* object) override;
    void removeMovieListeners(PointerArray* list, ScriptPlayer* movie) override;
    bool viewVisibleRect(DisplayList* list, SRECT* out) override;
    void queueConstructionIfParentReady(SObject* node) override;
    void runClassicConstructor(ScriptThread* timeline) override;
    void markForConstruction(ScriptThread* timeline) override;
    void dispatchDisplayEvent(SObject* node, DisplayEvent event) override;
    void showButtonStateObject(SObject* node, int32_t state) override;
    bool frameBroadcastsEmpty() override;
    void removeFromFrameBroadcasts(SObject* node) override;
    void throwScriptError(int32_t errorId) override;
    void dropTimelineReference(tolvane::ScriptObject* object) override;
    void subtreeListenerCounts(SObject* node, int32_t* onStage, int32_t* inputListeners) override;
    void subtreeEnteredDisplayList(SObject* node) override;
    void rebindContent(tolvane::ScriptObject* object, void* displayList) override;
    void setNodeLink(tolvane::ScriptObject* object, SObject* node) override;
    void clearNodeLink(tolvane::ScriptObject* object) override;
    bool wantsLayout(tolvane::ScriptObject* object) override;
    void notifyLayout(tolvane::ScriptObject* object) override;
    bool isInstanceOfApiClass(tolvane::ScriptObject* object, int classIndex) override;
    uint32_t displayObjectFlags(tolvane::ScriptObject* object) override;
    tolvane::ScriptObject* constructBoundDisplayObject(tolvane::Toplevel* toplevel, int classIndex, SObject* node) override;
    void reportUncaughtError(tolvane::Toplevel* toplevel) override;
    void scriptObjectMemory(tolvane::ScriptObject* object, int64_t* countA, int64_t* countB) override;
    void detachMatrix3D(tolvane::ScriptObject* matrix3D, SObject* node) override;
    SObject* displayObjectNode(tolvane::ScriptObject* object) override;
    void redrawCachedMatrixBitmap(tolvane::ScriptObject* object, DisplayRenderState* state) override;
    tolvane::ScriptObject* spriteHitArea(tolvane::ScriptObject* sprite) override;
    tolvane::ScriptObject* buttonHitTestState(tolvane::ScriptObject* button) override;
    tolvane::ScriptObject* buttonStateObject(tolvane::ScriptObject* button, int32_t index) override;
    void storeInScriptArray(tolvane::ScriptObject* owner, tolvane::ScriptObject* array, int32_t index,
                            tolvane::ScriptObject* object) override;
    coreplayer::Surface* newSurface(SObject* node) override;
    uint32_t surfaceMode(coreplayer::Surface* surface) override;
    void setSurfaceMode(coreplayer::Surface* surface, uint32_t mode) override;
    void setSurfaceOpaqueColor(coreplayer::Surface* surface, uint32_t argb) override;
    bool surfaceHasFilters(coreplayer::Surface* surface) override;
    bool surfaceFiltersEqual(coreplayer::Surface* surface, SurfaceFilterList* filters) override;
    void copySurfaceFilters(coreplayer::Surface* surface, SurfaceFilterList* filters) override;
    bool hasTransform3D(SObject* node) override;
    void refreshCachedSurfaces(SObject* root, const MATRIX& stage) override;
    void setDefaultProjection(SObject* node) override;
    RichEdit* createRichEdit(SObject* node) override;
    void updateLayout(RichEdit* engine) override;
    void unbindRichEdit(RichEdit* engine) override;
    void invalidateRichEdit(RichEdit* engine) override;
    void richEditChanged(RichEdit* engine, uint32_t bits, uint8_t* outByte, bool skip) override;
    void* richEditEmbeddedEntry(RichEdit* engine, SObject* node) override;
    void clearEmbeddedEntries(SObject* node) override;
    void updateStageMatrix(RichEdit* engine) override;
    bool richEditAutoSizeBounds(RichEdit* engine, SRECT* out) override;
    // Text fields under the pointer (CorePlayerFieldInput.cpp).
    uint32_t richEditFlags(RichEdit* engine) override;
    bool richEditLinkAtPoint(RichEdit* engine, const SPOINT& local) override;
    // Classic text field drawing (CorePlayerTextDraw.cpp).
    bool drawRichEdit(RichEdit* engine, SObject* node, const DrawTransform* transform) override;
    void freeTextSelection(void* selection) override;
    void destroyCSMSettings(pellior::CSMSettings* settings) override;
    SBitmapCore* newVideoBitmap(SObject* node) override;
    void destroyBitmap(SBitmapCore* bitmap) override;
    void retainVideoDecompressor(VideoDecompressor* decompressor) override;
    void releaseVideoDecompressor(VideoDecompressor* decompressor) override;
    void attachVideoStream(SObject* node) override;
    bool takeBitmapChangedRect(SObject* node, SRECT* pixels) override;
    void destroyBlendShader(void* shader) override;
    // ---- render/software/RasterPlayerServices.h
    RasterThreadAllocators rasterThreadAllocators(int32_t slot) override;
    const GradientRamp* acquireGradientRamp(const GradientDefinition& definition, uint8_t mode) override;
    void releaseGradientRamp(const GradientRamp* ramp) override;
    bool pushSamplerEntry(const char* label) override;
    void popSamplerEntry() override;
    void takePendingSamples() override;
    JpegReader* movieJpegTables(ScriptPlayer* movie) override;
    REdge* allocateEdge() override;
    void freeEdge(REdge* edge) override;
    RawTrianglesShape* findCachedGPUShape(SCharacter* font, uint16_t glyph) override;
    bool cacheGPUShape(SCharacter* font, IGPURenderInterface* renderInterface, uint16_t glyph, RawTrianglesShape* shape) override;
    void fontGlyphPathPrepare(SCharacter* font, uint16_t glyph, const MATRIX* outline) override;
    int32_t fontGlyphPathNext(SCharacter* font, const MATRIX* matrix, GlyphPathElement* out) override;
    // ---- player/security/SecurityPlayerServices.h
    const char* playerInterfaceUrl() override;
    int localDefaultSandbox() override;
    int trustedPathLookup(const char* urlText) override;
    bool applicationBridgeSetting() override;
    const char* settingsPageBaseAddress() override;
    const char* languageCode() override;
    bool policyLogToFile() override;
    bool isLocalDeviceAddress(const PlatformSocketAddress& address) override;
    bool originMatches(const char* urlText, const UrlResolution& url, bool exact) override;
    void reduceToDomainText(ZinthString& urlText, bool exactMatch) override;
    bool isSameDomainUrl(const char* urlText, const UrlResolution& url, int flag) override;
    void urlToDomain(ZinthString& text, bool keepFullHost) override;
    SecurityContext* stageOwnerContext() override;
    SecurityContext* securityContextOfScriptObject(const void* scriptObject) override;
    bool proxyScopeFlag() override;
    uint8_t violationReportFlag() override;
    void setViolationReportFlag(uint8_t value) override;
    uint8_t localSecurityDialogFlag() override;
    void setLocalSecurityDialogFlag(uint8_t value) override;
    void pushPlayerInterfaceActionContext() override;
    int checkUrlRequest(const char* url, SecurityContext* context) override;
    int policyUrlDecision(SecurityContext* requester, const char* targetUrl) override;
    void filterURL(const char* first, const char* second) override;
    int settleUngrantedRequest(SecurityCallbackData* request) override;
    void submitURLRequest(const char* url, SecurityContext* context, int kind, int flags) override;
    void logPolicyFileMessage(int level, int messageId, bool toFile, const char* const* args, int argCount) override;
    const char* applicationObjectString(int index) override;
    const char* applicationIdentity(int index) override;
    bool debuggerConnected() override;
    void debuggerTrace(int category, int code, const char* first, const char* second) override;
    bool scriptCoreReady() override;
    OSXFileManager* fileManager() override;
    void flushHostCommands() override;
    void resumeHostCommands() override;
    int securityDialog(const char* accessorPath, const char* target, bool targetIsLocal) override;
    void storeSettingString(const char* key, const char* value) override;
    void storeSettingTime(const char* key, double time) override;
    void navigate(const char* url, const char* window) override;

    // Multipart request bodies (CorePlayerMultipart.cpp). The body comes from
    // content and is read only within its length; it need not end in a NUL.
    // Matching errors are negative and end in a refusal at the top.
    // checkMultipartBody: 0 when the body may be sent, 1 when refused.
    static int32_t checkMultipartBody(const char* contentType, const uint8_t* body, int32_t length);
    // 1 and the boundary when the content type names a valid one, else 0.
    static int32_t extractMultipartBoundary(const char* contentType, std::string& boundary);
    // 1 when every CR is followed by LF and every LF follows a CR, else 0.
    static int32_t checkLineEnds(const char* text, int32_t length);
    static int32_t checkMultipartDelimiters(const char* body, int32_t length, const char* escapedBoundary,
                                            const char* boundary);
    static int32_t checkMultipartPart(const char* part, int32_t length);
    // Whether a body posted under contentType is a multipart upload that must
    // be refused without trusted access.
    static bool isRestrictedMultipartUpload(const char* contentType, const uint8_t* body, int32_t length);

    // ---- URL request checks and level targets (CorePlayerUrlChecks.cpp)
    // Request kinds: data, stream and connection requests; content loads;
    // sounds; navigation of a browser window.
    static constexpr int kUrlRequestData = 1;
    static constexpr int kUrlRequestContent = 2;
    static constexpr int kUrlRequestSound = 3;
    static constexpr int kUrlRequestNavigation = 5;
    // checkUrlRequest's answers: 1 allows, every other value refuses (the
    // caller raises the matching SecurityError for 2 to 11).
    static constexpr int kUrlNone = 0;
    static constexpr int kUrlAllowed = 1;
    static constexpr int kUrlFileRefused = 5;
    static constexpr int kUrlLocalOnly = 6;
    static constexpr int kUrlBadScheme = 7;
    static constexpr int kUrlNetworkingNone = 8;
    static constexpr int kUrlForbiddenPort = 9;
    static constexpr int kUrlScriptScheme = 10;
    static constexpr int kUrlTrustRequired = 11;
    // Networking permissions of the content.
    static constexpr int32_t kNetworkingAll = 0;
    static constexpr int32_t kNetworkingInternal = 1;
    static constexpr int32_t kNetworkingNone = 2;
    // resolveLevelTarget's answers.
    static constexpr int kLevelRefused = 0;
    static constexpr int kLevelFound = 1;
    static constexpr int kLevelNotAName = 2;
    // The level number that names the globals.
    static constexpr int32_t kGlobalLevel = 15999;
    // The localized prefixes of the policy-file log (OK, warning, error) and
    // its file.
    static constexpr int kPolicyLogOkString = 57;
    static constexpr int kPolicyLogWarningString = 58;
    static constexpr int kPolicyLogErrorString = 59;
    static constexpr const char* kPolicyLogFile = "policyfiles.txt";
    int checkUrlRequest(const char* url, SecurityContext* context, int kind, bool trusted);
    // The rules of checkUrlRequest without the refusal report.
    int decideUrlRequest(const char* url, SecurityContext* context, int kind, bool trusted);
    // The debugger's hook for refused requests (nothing on this platform).
    virtual void reportSecurityRefusal(int code, const char* url) { (void)code, (void)url; }
    static bool isScriptUrl(const char* url);
    static bool isNetworkUrl(const char* url);
    bool isNavigationSchemeAllowed(const char* url, SecurityContext* context, bool userEvent);
    static bool isStandardWindowTarget(const char* name);
    static bool isPrintCommand(const char* command);
    // Forbidden ports for web (0) and ftp (1) URLs; other kinds pass.
    static bool isPortAllowed(int32_t port, int32_t protocolKind);
    // A level number, or -1 (strict unless lenient). Numbers saturate at
    // 2^31 - 1, which no level accepts.
    int32_t parseLevelTarget(const char* text, bool lenient);
    int32_t parseLevelTarget16(const uint16_t* text, int32_t length, bool lenient);
    int32_t parseLevelTargetAtom(ScriptAtom name, bool lenient);
    int resolveLevelTarget(ScriptAtom name, ScriptAtom* out);
    virtual bool isLevelAccessClosed(SecurityContext* context);
    static void levelName(ZinthString& out, int32_t level);
    int32_t findPathSeparator16(const uint16_t* text, int32_t length);
    // The localized text of an id with each "%s" replaced by the next
    // argument.
    std::string formatLocalizedMessage(int messageId, const char* const* args, int argCount);
    // A line of the trace output (the platform's console).
    virtual void traceLine(const char* line);
    // Whether a URL begins with the name of a mounted volume (an entry of
    // m_volumesFolder).
    bool isMountedVolumeName(const char* url);
    std::string m_volumesFolder = "/Volumes/";
    // The platform globals' policy-file logging switch, and whether the log
    // also goes to its file.
    bool m_policyFileLogging = false;
    bool m_policyLogToFile = false;
    // Local-file refusals noted in the security context table.
    int32_t m_localRequestRefusals = 0;
    void noteLocalRequestRefusal(SecurityContext* context, const char* url, bool targetIsLocal);

    // ---- Player state and trust (CorePlayerHooks.cpp)
    bool hasTrustedAccess(SecurityContext* context);
    // Whether the active content may keep shared objects for other sites'
    // content: trusted or local content always, else the administrator's
    // ThirdPartyStorage, else the user's setting.
    bool allowThirdPartyLSOAccess();
    // canAccessObject's mode that always passes.
    static constexpr int kAccessAlways = 2;
    int32_t getAllowNetworking() const { return m_allowNetworking; }
    const char* getAllowNetworkingName() const;
    const char* getAllowScriptAccessName() const;
    const char* getQualityName() const;
    void resolveURLFlagged(UrlResolution& out, const char* url, SecurityContext* context, bool flag);
    void resolveURLRecord(UrlResolution& out, const char* url, SecurityContext* context);
    // Platform hook: resolves a relative URL for content of SWF 8 and later
    // or local with network in the URL security check. The base player
    // resolves it as resolveURL does.
    virtual void resolveURLForContext(UrlResolution& out, const char* url, SecurityContext* context, bool flag);
    static bool isValidBitmapSizeFor(int32_t width, int32_t height, int version);
    void changeRenderSuspendCount(bool lower);
    int32_t renderSuspendCount() const { return m_renderSuspendCount; }
    SecurityContext* getRootSecurityContext();
    // Platform hooks with their base answers (the platform player
    // overrides them).
    virtual int allowsDisplayState() { return 0; }
    // State 0 is stored at once; another state only when it shares a bit
    // with allowsDisplayState. 1 stored, 0 refused.
    int setDisplayState(uint8_t state);
    uint8_t displayState() const { return m_displayState; }
    virtual int platformValue() { return 0; }
    virtual int platformAnswerA() { return 0; }
    virtual int platformAnswerB() { return 0; }
    virtual int platformAnswerC() { return 1; }
    virtual void urlResolutionPrimary(int* first, int* second);
    virtual void urlResolutionSecondary(int* first, int* second);
    virtual void idleHook() {}
    void setPlatformFlag(uint8_t value) { m_platformFlag = value; }
    uint8_t platformFlag() const { return m_platformFlag; }
    int32_t getRenderingEngineType() const { return m_renderingEngine; }
    // A new type makes the main view start from a new display context.
    void setRenderingEngineType(int32_t type);
    int32_t m_displayContextDrops = 0;
    uint8_t m_displayState = 0;
    uint8_t m_platformFlag = 0;
    // The player's trust bytes and the platform's.
    uint8_t m_trustA = 0;
    uint8_t m_trustB = 0;
    uint8_t m_trustC = 0;
    uint8_t m_platformTrust = 0;
    int32_t m_renderSuspendCount = 0;

    // ---- URL resolution and sites (CorePlayerUrls.cpp)
    virtual void resolveURL(UrlResolution& out, const char* url, SecurityContext* context);
    void resolveAgainst(UrlResolution& out, const char* url, const UrlResolution& base, bool flag);
    ScriptPlayer* findMovieByURL(const char* url, SecurityContext* context);
    SecurityContext* securityContextForURL(int* kind, bool alternate);
    static void urlToSite(ZinthString& text, bool exact);
    static bool sameSite(const char* first, const char* second, bool exact);
    static bool sameSiteIfNetworkURL(const char* url, const char* other, bool exact);
    void decodeURLVariables(ScriptObject* classicObject, const char* text, bool useCodepage, int version,
                            bool checkPercent, bool multiByte, ScriptObject* scriptObject);
    // The content URL.
    UrlResolution m_urlResolution;

    // ---- Small core services (CorePlayerCoreServices.cpp)
    // The index (0 to 25) of an event-handler name, case ignored, or -1.
    int handlerNameIndex(ScriptAtom name);
    // The classic property index of a name beginning with '_', else -1.
    int propertyIndexOfName(ScriptAtom name);
    ScriptPlayer* findLevelMovie(int32_t level) { return findMovieByLevel(level); }
    // The smaller non-negative of the two deadlines (a negative is none).
    static void keepSmallerDeadline(double* deadline, double candidate);
    // The later of now and the stored time.
    static void keepLaterTime(double* stored, double now);
    // Stores the classic call depth; at the recursion limit the script is
    // aborted instead.
    void setCallDepth(int32_t depth);
    void abortScript();
    // The active security context's domain, or null.
    SecurityDomain* getActiveSecurityDomain();

    // ---- Small core services (CorePlayerSmallServices.cpp)
    // The largest count of the atom arrays; more takes the too-large abort.
    static constexpr uint32_t kMaxAtomArrayCount = 0x3FFFFFFF;
    // n undefined atoms on the player's collector (null for 0).
    ScriptAtom* newUndefinedArray(uint32_t n);
    // n counted atoms on the player's collector, each undefined; given back
    // with freeCountedAtomArray (which drops their references).
    RCScriptAtom* newCountedAtomArray(uint32_t n);
    void freeCountedAtomArray(RCScriptAtom* atoms, uint32_t n);
    // A new classic function object calling fn with data, stored in owner
    // under name with flags; null without an owner.
    ScriptObject* newNativeFunctionObject(ScriptObject* owner, ScriptAtom name, NativeFunction fn, uintptr_t data,
                                          uint16_t flags);
    // "$version" of the movie's root object, set with no active context.
    void setVersionVariable(ScriptThread* movie);
    // The classic connection object's starting state.
    static constexpr uint8_t kConnectionObjectKind = 15;
    static constexpr uint16_t kConnectionFlagBits = 7;
    void initConnectionObject(ScriptObject* object);
    // Runs the queued actions for content above version 5.
    void doActionsIfVersion6();
    // The 16 words of a classic transform object (kind 37) held by value.
    static constexpr uint8_t kTransformObjectKind = 37;
    static constexpr int kTransformRecordWords = 16;
    bool readTransformRecord(ScriptAtom value, uint32_t out[kTransformRecordWords]);
    // The level or loaded movie whose Loader is owner, or null.
    ScriptPlayer* findMovieByOwner(const void* owner);
    // The player's (weak object, data) listeners. From version 10 an entry
    // counts its additions and goes at its last removal; before, one
    // removal takes it.
    static constexpr int kCountedListenerVersion = 10;
    void addListener(ScriptObject* object, void* data);
    void removeListener(ScriptObject* object, void* data);
    // The entry's index, or -1.
    int32_t findListener(ScriptObject* object, void* data);
    int32_t listenerCount() const;
    int32_t listenerAdditions(int32_t index) const;
    // Script data (system memory) freed by freeDeadScripts; freed at once
    // when the list cannot take it.
    void pushCleanup(void* data);
    size_t pendingCleanupCount() const { return m_deadScriptCount; }
    // The sound activity counter (never below 0).
    void changeSoundCounter(int32_t delta);
    int32_t soundActivityCount() const { return m_soundActivity; }
    // Turning the redraw-region outlines off redraws every display list in
    // full.
    void setRedrawRegionsMode(bool on);
    // Every display list outlines its redraw regions in color, made opaque.
    void setShowRedrawRegions(uint32_t color);

    // ---- The gradient ramp cache (CorePlayerRamps.cpp)
    // The number of distinct ramps held.
    int32_t gradientRampCount() const;
    // Edges handed out by allocateEdge and not given back.
    size_t liveEdgeCount() const;
    // Bitmaps made for bitmap characters whose character's use is still held.
    size_t characterBitmapCount() const { return m_characterBitmaps.size(); }
    // JPEG tables decoders made by readJpegTables and not freed yet.
    size_t liveJpegTablesCount() const { return m_jpegTableReaders.size(); }

    // ---- Player state rows (CorePlayerStateRows.cpp)
    // Limits the full-screen source rectangle to 2880 pixels each way.
    void clampFullScreenSourceRect();
    // The globals' device-font flag for content of the context.
    bool settingsFlagForContent(SecurityContext* context) const;
    // The classic _root of a timeline: the walk up from its root node stops
    // below stop, and (in content of version 7 and later) at a node locked
    // as its own root unless ignoreLock; undefined without a root node.
    static void findRootObject(ScriptThread* timeline, SObject* stop, bool ignoreLock, ScriptAtom* out);

    // ---- Host-access and URL security (CorePlayerSecurity.cpp)
    static constexpr const char* kSandboxDecisionTable = "DDNYDDNNNYNYNdNYXX";
    bool checkSandboxPermission(SecurityContext* context, int operation);
    // Violation reports of the host-access checks (requester, host).
    int32_t m_sandboxViolations = 0;
    std::string m_lastViolationHost;
    void reportSandboxViolation(SecurityContext* requester, const char* requesterUrl, const char* hostUrl);
    // May content load data from the decision's URL: completes the decision
    // now or hands it to the policy-file manager.
    void checkURLSecurity(SecurityCallbackData* decision);
    // 1 allowed, 0 refused, 3 pending (a decision the policy files cannot
    // answer yet).
    int checkURLSecuritySync(SecurityContext* context, const char* url);
    // The player's step for a decision no policy file granted: false when it
    // was refused (or dropped during shutdown).
    bool policyDecision(SecurityCallbackData* decision);
    // The completion of a decision a caller waits for: its result word
    // becomes 1 (allowed) or 4 (refused by the domain's decision).
    static void onSecurityDecision(SecurityCallbackData* decision, int32_t result);
    // The byte flags of violation reports and the local-security dialog.
    uint8_t m_violationReportFlag = 1;
    uint8_t m_localSecurityDialogFlag = 1;
    // Set: a security-context scope enters a proxy context fully even while
    // another context is active (proxyScopeFlag). Clear at creation.
    bool m_proxyScopeFlag = false;
    // The classic "privateBytes" accessor of System: its getter (native
    // data 0) answers the process's private pages times the page size.
    static void totalMemoryNative(NativeCallRecord* call);
    // The toplevel of the innermost running ActionScript 3 code, or null.
    tolvane::Toplevel* runningScriptToplevel();
    // Refused requests the URL filter was told of.
    int32_t m_filteredUrls = 0;

    // ---- globals, settings and statistics (CorePlayerGlobals.cpp)
    // The player's file manager: POSIX files below the globals' resource
    // folder.
    OSXFileManager* platformFileManager() { return m_fileManager.get(); }
    // The file manager of the file-system natives (File, FileStream,
    // FileReference): the device's, made on first use, with its own last
    // error.
    CTFileManager* getApiFileManager();
    class SettingsManager* settingsManager() { return m_settingsManager.get(); }
    class Profiler* profiler() { return m_profiler.get(); }
    // The shared-library asset cache (made on first use).
    class CrossDomainCache* crossDomainCache();
    // The capabilities query string and the statistics line.
    const char* capabilitiesQuery() const;
    void capabilitiesNative(int32_t methodIndex, bool thisIsObject, CapabilitiesRecord* record, double* number);
    void resetStatistics();
    void sampleStatistics();
    virtual void requestStatistics(int request);
    std::string writeStatisticsLine();
    // The platform part of the query string ("&M=..."); the platform
    // overrides it.
    virtual std::string capabilitiesPlatformPart(int version);
    // Movies loaded before the content starts (paths of local files).
    std::vector<std::string> m_preloadList;
    bool m_loadingPreloads = false;
    // The preloaded movies' display lists (each rooted on the collector)
    // and the trace lines of refused and missing paths.
    struct PreloadedMovie {
        DisplayList* list = nullptr;
        ScriptPlayer* movie = nullptr;
    };
    std::vector<std::unique_ptr<Krgc::GCRoot>> m_preloadedRoots;
    std::vector<std::unique_ptr<PreloadedMovie>> m_preloadedMovies;
    std::vector<std::string> m_preloadMessages;
    void preloadTrace(const char* format, const char* path);
    void releasePreloadedLists();
    std::unique_ptr<OSXFileManager> m_fileManager;
    std::unique_ptr<CTFileManager> m_apiFileManager;
    std::unique_ptr<class SettingsManager> m_settingsManager;
    std::unique_ptr<class Profiler> m_profiler;
    std::unique_ptr<class CrossDomainCache> m_crossDomainCache;
    std::unique_ptr<struct CapabilitiesQueryText> m_capabilitiesQuery;
    int32_t m_statsStart = 0;
    int32_t m_statsFrames = 0;
    uint32_t m_statsHeapMax = 0;
    int32_t m_statsHeapSampleTime = 0;
    int32_t m_statsReportTime = 0;
    int32_t m_statsRenderTime = 0;
    int32_t m_statsScriptTime = 0;
    int32_t m_statsRequests = 0;
    // The collector's heap size the statistics sample (bytes); tests replace it.
    virtual uint64_t statisticsHeapBytes();
    void buildGlobalsServices();
    void releaseGlobalsServices();

    // ---- Timers and event raising
    // The player's interval timers (script Timers, classic intervals).
    IntervalMgr* intervalManager() const { return m_intervalMgr.get(); }
    // A listener asked for a redraw right after its event (updateAfterEvent).
    void requestUpdateAfterEvent() { m_updateAfterEvent = true; }
    bool updateAfterEventRequested() const { return m_updateAfterEvent; }
    // After an input or timer event: when a redraw was asked for, the view
    // of the display list (the main one when null) is redrawn at once; the
    // request is cleared in every case.
    void redrawAfterEvent(DisplayList* list);
    // Redraws one view now (headless players count it).
    virtual void updateViewScreen(DisplayList* list);
    // The platform keyboard state: whether the key of the code is down (no
    // hardware keyboard here: none is).
    virtual bool isKeyDown(int32_t keyCode) { (void)keyCode; return false; }
    // The one sound transform of every button (percent; the
    // SimpleButton natives read and write it).
    SoundXform& buttonSoundTransform() { return m_buttonSoundTransform; }
    bool anyMouseButtonDown() const { return m_mouseButtonDown[0] || m_mouseButtonDown[1] || m_mouseButtonDown[2]; }
    // Whether createVmCore makes its core with debugging support (a debugger
    // attached: error texts carry their English messages).
    bool m_vmCoreDebugSupport = false;
    // Guards the interval table, which the media thread reads (recursive).
    TMutex m_mediaLock;
    std::unique_ptr<IntervalMgr> m_intervalMgr;
    // The background shader jobs: made on the first ShaderJob.start, polled
    // by the play step, shut down with the player.
    std::unique_ptr<ShaderJobService> m_shaderJobManager;
    // The update-after-event request of the last listener.
    bool m_updateAfterEvent = false;
    // Left, middle and right button down.
    bool m_mouseButtonDown[3] = {false, false, false};
    SoundXform m_buttonSoundTransform;
    // The application's last user input (seconds since 1970), written by
    // the input event helpers; 0 before any input. 64 bits: the seconds
    // leave the int range in 2038.
    int64_t m_lastUserInputSeconds = 0;

    // ---- Fields (in the record's order; defaults as the player starts)
    CoreGlobals* m_glob;
    Krgc::GC* m_gc;
    void* m_avmCore = nullptr;
    tolvane::ScriptObject* m_contextMenuOwner = nullptr;
    bool m_resolveAgainstContent = false;
    int32_t m_nextLevelNumber = 0;
    int32_t m_quality = kQualityMedium;
    // The full-screen source rectangle in pixels (empty: xmin is
    // kRectEmptyCoordinate).
    SRECT m_fullScreenSourceRect{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate,
                                 kRectEmptyCoordinate};
    // The embedding's full-screen-allowed setting (off unless the host
    // turns it on).
    bool m_fullScreenAllowed = false;
    int32_t m_qualityTicks = 1000;
    bool m_autoQuality = false;
    bool m_bestQuality = false;
    int32_t m_framesRun = 0;
    int32_t m_framesSkipped = 0;
    int32_t m_soundBufferTime = 5;
    int32_t m_latencyRing[kLatencySamples] = {};
    int32_t m_latencyIndex = 0;
    int32_t m_slowTicks = 0;
    int32_t m_fastTicks = 0;
    int32_t m_measuredTicks = 0;
    bool m_scriptsAborted = false;
    int32_t m_holdCount = 0;
    coreplayer::Window* m_window = nullptr;
    coreplayer::StageViewClient* m_stageViewClient = nullptr;
    uint16_t m_callDepth = 0;
    // When the outermost script call of the current run began (elapsed
    // milliseconds): an event listener called while no script runs starts
    // a run.
    int32_t m_scriptStartTime = 0;
    double m_frameStartTime = 0;
    double m_nextFrameTime = 0;
    int32_t m_tickTime = 0;
    int32_t m_framesDue = 0;
    struct RunningAverage {
        int32_t sum = 0;
        int16_t qt = kRunningAverageSamples;
        int32_t q[kRunningAverageSamples] = {};
        int32_t next = 0;
        int32_t count = 0;
        void add(int32_t sample);
        int32_t average() const { return count ? sum / count : 0; }
    };
    RunningAverage m_runningAverages[3];
    int32_t m_lastFrameTime = 0;
    // When the governor last chose, and how many frames it draws.
    int32_t m_governorTime = 0;
    int32_t m_framesToDraw = 1;
    ScriptThread* m_soundSyncThread = nullptr;
    bool m_started = false;
    int32_t m_mouseState = -1;
    // The last pointer position (device pixels of the view).
    SPOINT m_mousePos{0, 0};
    int32_t m_mouseRecordTime = 0;
    Krgc::GCWeakRef* m_mouseRecordTarget = nullptr;
    double m_startTime = 0;
    uint8_t m_inputMode = 0;
    SecurityContext* m_activeSecurityContext = nullptr;
    SecurityContext* m_executingSecurityContext = nullptr;
    double m_wakeTime = 0;
    double m_lastTickEndTime = 0;
    bool m_timingThreadActive = false;
    bool m_inTick = false;
    double m_videoContentTime = 0;
    bool m_paused = false;
    bool m_shuttingDown = false;
    char* m_baseURL = nullptr;
    bool m_refreshWatchers = false;
    uint16_t m_recursionLimit = 256;
    bool m_suppressResize = false;
    int32_t m_scriptAccessMode = 0;
    int32_t m_allowNetworking = 0;
    bool m_quitSent = false;
    bool m_exitRequested = false;
    // Host commands kept while actions were being collected.
    struct PendingHostCommand {
        std::string command;
        std::string args;
        bool hasArgs = false;
        bool flag = false;
    };
    std::vector<PendingHostCommand> m_pendingHostCommands;
    int32_t m_hostCommandHolds = 0;
    int32_t m_versionWord = kStartVersionWord;
    int32_t m_renderingEngine = 0;
    bool m_active = true;
    bool m_releaseMemoryPending = false;
    bool m_destroyingAfterAbort = false;
    bool m_snapFrameTimes = false;
    bool m_inIntervalRun = false;
    // The globals allow the bitmap cache to be flushed on a memory warning,
    // and the player releases its caches at its next tick.
    bool m_flushBitmapsOnWarning = true;
    bool m_releaseOnWarning = true;
    // The globals' action-hold flag and the deferred-action manager's
    // running state (the play step waits while both are set).
    bool m_actionHold = false;
    bool m_runningActions = false;
    // The profiler's frame profiling switch (the play step reads it).
    bool m_frameProfilingOn = false;
    // Frame-end signals given to the timing thread.
    int32_t m_frameEndSignals = 0;
    // The player option setPlayerOption writes.
    int32_t m_playerOption = 1;

    // ---- Playback and frame timing
    bool m_playing = false;
    // The loaded content may play: frame timing starts only when set.
    bool m_playEnabled = true;
    bool m_inStart = false;
    int32_t m_suspendCount = 0;
    // The movie's script limits (setScriptLimits): the time limit reaches
    // the core's watchdog, now or when the core is made.
    int32_t m_scriptTimeLimitMs = 15000;
    int32_t m_scriptMaxRecursion = 0;
    int32_t m_frameTimerCount = 0;
    int32_t m_fastFrameRequests = 0;
    int32_t m_frameIntervalCap = 0;
    int32_t m_frameInterval = 1;
    int32_t m_framesPlayedThisTick = 0;
    int16_t m_statsWindow = 8;
    int32_t m_statsCounter = 0;
    int32_t m_statsReferenceTime = 0;
    int32_t m_statsNextTime = 0;
    bool m_networkDeadlineSet = false;
    double m_oneShotDeadline = -1;
    double m_lastActivityA = 0;
    double m_lastActivityB = 0;
    // The globals' idle-throttle switch: set, idle waits are not throttled.
    bool m_idleThrottleOff = false;
    // The stop flag of the media thread (mirrors its shared state's).
    bool m_stopMediaThread = false;
    // Whether the last wait for the media thread ended in time.
    bool m_mediaThreadJoined = true;
    bool m_quitting = false;

public:
    // Touch, gesture, focus and stage
    // Input (touch drags)
    // ---- Touch drags (CorePlayerDrag.cpp): a sprite follows one touch
    // point as a mouse drag follows the pointer; a mouse drag and several
    // touch drags run at the same time. Each touch point's state holds its
    // drag: the dragged node (the timeline's root node; null: none), the drag
    // flag, the anchor (the touch position at the last update) and the
    // constraint (twips in the parent's coordinates; xmin kUnconstrainedDrag:
    // none).
    struct TouchDrag {
        WriteBarrier<SObject*> node;
        uint8_t flag = 0;
        SPOINT last{0, 0};
        SRECT bounds{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
    };
    // Starts the drag of the timeline's root node by the touch point of the
    // id; nothing when no touch of that id is down or the timeline has no
    // node. The bounds are pixels.
    void startTouchDrag(int32_t touchId, ScriptThread* timeline, bool lockCenter, bool bounded, int32_t left,
                        int32_t top, int32_t right, int32_t bottom);
    // Moves the touch point's dragged node for the touch's new position
    // (device pixels); the point may be moved to where the constraint keeps
    // the node. Nothing without a drag of that id.
    void updateTouchDrag(int32_t touchId, SPOINT* point);
    // The final drop-target update of the touch point's drag, then its drag
    // ends.
    void stopTouchDrag(int32_t touchId);
    // The node the touch point drags (null: none).
    SObject* touchDragNode(int32_t touchId);

    // ---- Touch input (CorePlayerTouch.cpp)
    // One touch's state from its begin to its end: the node it is over and
    // the node where it began (weak), and its last record.
    struct TouchPointState : public Krgc::GCFinalizedObject {
        WriteBarrier<Krgc::GCWeakRef*> overTarget;
        WriteBarrier<Krgc::GCWeakRef*> beginTarget;
        tolvane::TouchEventData touch;
        TouchDrag drag;
    };
    // Phase bits of a touch record.
    static constexpr uint8_t kTouchMove = 1;
    static constexpr uint8_t kTouchBegin = 2;
    static constexpr uint8_t kTouchEnd = 4;
    // The text-field flag under which touches over a field are ignored.
    static constexpr uint32_t kTextIgnoresTouch = 0x400;
    // One touch record of the stage view; true when it was processed.
    bool processTouchEvent(DisplayList* list, const tolvane::TouchEventData& touch, uint8_t* handledOut);
    // The kept state of a touch id (null: none), and how many are kept.
    TouchPointState* touchPoint(int32_t id);
    uint32_t touchPointCount() { return inputState().touchIds.size(); }

    // ---- Gesture input (CorePlayerGesture.cpp)
    // One recognised gesture with its event type; continuation: the record
    // continues the sequence whose receiver is chosen. True when dispatched.
    bool processGestureEvent(DisplayList* list, const char* type, const tolvane::GestureEventData& gesture,
                             bool continuation, bool* preventedOut);
    // The receiver of the current gesture sequence (null: none or collected).
    SObject* gestureTarget();

    // ---- Event delivery of the input paths: one event to a node's display
    // object. The base raises it through the event helpers and answers false
    // when the node has no display object; the platform (and the tests)
    // may observe it.
    enum class InputEventKind { kTouch, kGesture, kFocus, kClick };
    struct InputEvent {
        InputEventKind kind = InputEventKind::kTouch;
        SObject* node = nullptr;
        const char* type = nullptr;
        bool bubbles = true;
        bool cancelable = false;
        SObject* related = nullptr;
        const tolvane::TouchEventData* touch = nullptr;
        const tolvane::GestureEventData* gesture = nullptr;
        uint32_t keyCode = 0;
    };
    static InputEvent inputEvent(InputEventKind kind, SObject* node, const char* type, bool bubbles,
                                 SObject* related = nullptr)
    {
        InputEvent event;
        event.kind = kind;
        event.node = node;
        event.type = type;
        event.bubbles = bubbles;
        event.related = related;
        return event;
    }
    // Whether the node has a display object that can receive events.
    virtual bool nodeReceivesEvents(SObject* node);
    // Delivers the event; true when it was dispatched (for a cancelable
    // event: when script cancelled it; for a gesture: when the default was
    // prevented).
    virtual bool deliverInputEvent(const InputEvent& event);

    // ---- The text-field interface of the focus paths (the classic text
    // field answers them; the base player has no text fields).
    // Answered by the node's field (CorePlayerFieldInput.cpp); a node
    // without one answers as none.
    virtual uint32_t editTextFlags(SObject* node);
    virtual bool editTextSelectable(SObject* node);
    virtual bool editTextReadOnly(SObject* node);
    virtual void editTextSelectAll(SObject* node);
    virtual void editTextRestoreSelection(SObject* node);
    virtual void editTextSelectionDisplay(SObject* node, bool on);
    virtual bool editTextIsEmpty(SObject* node);
    // The view's editing notifications (soft keyboard, caret).
    virtual void viewEditingChanged(DisplayList* list, SObject* field, bool editing) { (void)list, (void)field, (void)editing; }
    // The view's cursor over a focused node.
    virtual void setPointerCursor() {}

    // ---- Focus (CorePlayerFocus.cpp, DisplayListFocus.cpp)
    // Classic focus notifications, made through the classic calls: the old
    // object's "onKillFocus" (argument: the new object), the new one's
    // "onSetFocus" (argument: the old object) and the global "Selection"
    // broadcaster's "onSetFocus" (old, new) in the old node's security
    // domain, and again in the new node's when that differs.
    virtual void classicKillFocus(SObject* oldNode, SObject* newNode);
    virtual void classicSetFocus(SObject* newNode, SObject* oldNode);
    virtual void classicSelectionBroadcast(SObject* oldNode, SObject* newNode);
    // The classic object of a node that takes part in the notifications
    // (null for ActionScript 3 nodes), and its security domain.
    virtual ScriptObject* classicFocusObject(SObject* node);
    virtual bool hasClassicFocusObject(SObject* node);
    // "Selection"."onSetFocus"(old, new) in one security domain.
    virtual void callSelectionOnSetFocus(SObject* oldNode, SObject* newNode, SecurityDomain* domain);
    virtual SecurityDomain* nodeSecurityDomain(SObject* node);
    // A cancelable mouseFocusChange (kind 1) or keyFocusChange (kind 2)
    // from the current focus; true when script cancelled it.
    bool dispatchFocusChange(DisplayList* list, SObject* newNode, int kind, uint32_t keyCode);
    void refreshFocusRect(DisplayList* list);
    void refreshFocusRectFor(SObject* changed);
    // The tab-focus state a display list keeps besides its focused node.
    struct FocusRecord : public Krgc::GCFinalizedObject {
        DisplayList* list = nullptr;
        WriteBarrier<SObject*> tabFocusNode;
        SRECT tabFocusRect{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
        WriteBarrier<Krgc::GCWeakRef*> textFocus;
        WriteBarrier<SObject*> savedFocusNode;
        SRECT savedFocusRect{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
        WriteBarrier<SObject*> lastFocused;
        WriteBarrier<SObject*> rectNode;
        bool showsRect = false;
        // Fields whose selection was set once (later entries restore it).
        PointerArray selectedFields;
    };
    FocusRecord* focusRecord(DisplayList* list);
    Krgc::GC* playerGC() const { return m_gc; }
    // The node last given focus (the focus hidden pointer).
    SObject* lastFocusNode() { return inputState().focusHidden.value(); }
    void clearLastFocusNode() { inputState().focusHidden = nullptr; }
    void setLastFocusNode(SObject* node) { inputState().focusHidden = node; }
    int32_t mouseState() const { return m_mouseState; }
    void setMouseState(int32_t state) { m_mouseState = state; }
    SPOINT pointerPosition() const { return m_mousePos; }
    void setPointerPosition(SPOINT point) { m_mousePos = point; }

    // ---- Tab order (CorePlayerTabOrder.cpp)
    struct TabOrderEntry {
        SObject* node = nullptr;
        SRECT bounds{0, 0, 0, 0};
        int32_t key = 0;
    };
    bool isTabEnabled(SObject* node, int32_t* tabIndexOut);
    // A node's bounds in its display list's root space (twips).
    virtual void nodeGlobalBounds(SObject* node, SRECT* out);
    // A boolean property of a node's object ("tabEnabled", "tabChildren"),
    // the default when it has none.
    virtual bool nodeBooleanProperty(SObject* node, const char* name, bool defaultValue);
    // Whether the node's display object is a line of the text engine.
    virtual bool nodeIsTextLine(SObject* node) { (void)node; return false; }
    // Appends the candidates of the parent's subtree; the list's count.
    uint32_t collectTabCandidates(SObject* parent, bool* hasExplicitIndex, bool restricted, NodeArray* list);
    // The ordered candidates of the display list (empty: none).
    std::vector<TabOrderEntry> buildTabOrder(DisplayList* list);
    bool findTabCandidateByBounds(DisplayList* list, const SRECT& rect, TabOrderEntry* out);
    // Directions: 0 up, 1 down, 2 right, 3 left.
    void findDirectionalFocus(DisplayList* list, SObject* current, const SRECT& currentRect, TabOrderEntry out[4]);
    // Directions 0 and 1 horizontal, 2 and 3 vertical moves.
    static SObject* pickFocusCandidate(const SRECT& current, int direction, SObject* first, const SRECT& firstRect,
                                       SObject* second, const SRECT& secondRect);
    static int32_t tabOrderKey(const SRECT& rect);
    static void sortByTabOrderKey(TabOrderEntry* entries, int32_t lastIndex);
    // The restriction byte of the tab collection, and the level number that
    // marks movies of the player's own.
    uint8_t m_tabRestriction = 0;
    static constexpr int32_t kOwnMovieLevel = 0x7efffffd;

    // ---- Stage size, layout, quality, activation, streams (CorePlayerStage.cpp)
    static constexpr int32_t kScaleModeNoScale = 3;
    static constexpr int32_t kLayoutApiKind = 668;
    void notifyStageResize(DisplayList* list);
    // The view's layout (reason 1 redraws now, 2 invalidates).
    void layoutView(DisplayList* list, int reason);
    // A name of the quality table (case ignored); false when unknown.
    bool setQualityByName(const char* name);
    void setFullScreenSourceRect(int64_t xmin, int64_t xmax, int64_t ymin, int64_t ymax);
    // The window's activation operation: the window's native object
    // receives "activate" or "deactivate".
    void activateWindow(coreplayer::Window* window, tolvane::ScriptObject* nativeWindow, bool active);
    virtual void windowActivationChanged(coreplayer::Window* window, bool active) { (void)window, (void)active; }
    // The full screen of the main view and its content size (the stage view
    // client's; none without one).
    bool viewIsFullScreen();
    void viewContentSize(int32_t* width, int32_t* height);
    // Stream hand-over: data of a finished or running URL stream.
    struct StreamHandOver {
        uint32_t flags = 0;
        bool loadsMovie = false;
        ScriptPlayer* movie = nullptr;
        const char* url = nullptr;
        bool done = false;
        int32_t dataEvents = 0;
        // Whether the stream's load succeeded.
        bool succeeded = true;
    };
    static constexpr uint32_t kStreamNetConnection = 0x200;
    static constexpr uint32_t kStreamClassicTarget = 0x80;
    void deliverStreamData(StreamHandOver* stream, const uint8_t* data, int32_t length);
    virtual bool onStreamFinished(StreamHandOver* stream);
    virtual void netConnectionData(StreamHandOver* stream, const uint8_t* data, int32_t length) { (void)stream, (void)data, (void)length; }
    virtual void classicStreamComplete(StreamHandOver* stream, int version) { (void)stream, (void)version; }
    bool isQuitting() const { return m_quitting || quitRequested(); }
    // The movie whose frame a display list shows (the root movie for the
    // main list).
    ScriptPlayer* stageMovieOf(DisplayList* list);
    // The stage's resize event and the classic "Stage"."onResize" call.
    virtual void raiseStageResize(DisplayList* list);
    // "activate" or "deactivate" to every listener (broadcastActivation).
    virtual void raiseActivation(bool active) { broadcastActivation(active); }
    // ---- Frame broadcasts: what a listener can change mid-walk
    // Whether script events stopped since the walk began (the player shuts
    // down or quits); read before each receiver instead of the whole
    // dispatch test, whose other conditions a listener cannot change.
    bool scriptEventsStopped() const { return m_shuttingDown || quitRequested(); }

private:
    // The heap references of the input and focus paths, held by the
    // player's root.
    struct InputState : public Krgc::GCFinalizedObject {
        ~InputState() override;
        std::vector<int32_t> touchIds;
        PointerArray touchStates;
        WriteBarrier<Krgc::GCWeakRef*> gestureTarget;
        WriteBarrier<SObject*> focusHidden;
        PointerArray focusRecords;
    };
    InputState& inputState();
    InputState* m_inputState = nullptr;
    Krgc::GCRoot m_inputRoot{m_gc, &m_inputState, sizeof(InputState*)};
    // The chain of a node and its display ancestors, nearest first.
    void ancestorChain(SObject* node, NodeArray* out);
    void touchRollOver(DisplayList* list, TouchPointState* state, SObject* hit, SObject* target);
    // One touch event; true when script cancelled it.
    bool sendTouchEvent(const tolvane::TouchEventData* touch, SObject* node, const char* type, bool bubbles,
                        SObject* related);
    // Deactivation of the application or a window: the main list's tab
    // focus is saved and, when clear is set, the focus cleared.
    void saveFocusOnDeactivation(bool clear);
    // A classic focus method of a node with the other node's object.
    void callClassicFocusMethod(SObject* receiverNode, SObject* argumentNode, const char* method);

public:
    // ---- Pointer input, coordinate mapping and dragging
    // (CorePlayerCoordinates.cpp, CorePlayerMouse.cpp, CorePlayerDrag.cpp)
    //
    // Classic display properties by index: 0, 1 x and y, 2, 3 the scales,
    // 6 alpha, 7 visible, 8, 9 width and height, 10 rotation (-180..180),
    // 20, 21 the pointer in the node; 22 to 25 read 0 and any other index 1.
    // With matrixMode the scales and rotation come from the node's matrix
    // (converted in place to the form the content's version asks for)
    // instead of the node's cached values. No action context carries a
    // matrix mode yet: the two-argument form reads the cached values.
    double getNodeProperty(SObject* node, int index);
    double getNodeProperty(SObject* node, int index, bool matrixMode);
    // A point (twips, in place) mapped from the node's coordinates to its
    // display list's root (to device pixels with includeStage), and back.
    // The way back leaves the point unchanged through a singular chain. A
    // node on the way that carries a 3D transform is a plane: the point is
    // projected through its 3D matrix and perspective, and taken back onto
    // it from the stage.
    void localToGlobalPoint(SObject* node, SPOINT* point, bool includeStage);
    void globalToLocalPoint(SObject* node, SPOINT* point, bool includeStage) override;
    // The node's bounds on the stage: twips of the root, or device pixels
    // (times 20 over the oversampling) with pixels set. Empty bounds leave
    // out untouched.
    void calcStageBounds(SObject* node, SRECT* out, bool pixels);
    // The matrix from the node's coordinates up to its display list's root
    // (and on to device pixels with includeStage): the node's own matrix
    // acts first, each parent's after it. Given plane3D, the walk ends at
    // the first node that carries a 3D transform, which is stored there
    // (null when none), and the device matrix is then left out.
    MATRIX nodeToStageMatrix(SObject* node, bool includeStage, SObject** plane3D = nullptr);
    // Whether the point mapping treats the node as a 3D plane: its surface
    // says so or its display object keeps a 3D record.
    bool carries3DTransform(SObject* node);
    // The display list whose tree holds the node, else the list of its
    // render record (null: none); its root ends the node's walks.
    DisplayList* displayListOfNode(SObject* node);
    // The version the matrix helpers build identities and inverses for.
    const IContentVersion* matrixVersion() const { return static_cast<const ClassicPlayer*>(this); }
    // Hands the point (mapped into each node) to every visible edit text
    // with a style sheet in the subtree, children before siblings.
    void updateStyledTextHover(SObject* root, const SPOINT& point);
    // The text-field side of the pointer, until the classic text field
    // exists: whether a field stands in for static text (it swallows the
    // pointer), whether it has a style sheet, and its hover update.
    virtual bool editTextWasStatic(RichEdit* engine);
    virtual bool editTextHasStyleSheet(RichEdit* engine);
    virtual void editTextHover(RichEdit* engine, const SPOINT& local);

    // Pointer event kinds of the platform view.
    enum MouseEventKind : int {
        kMouseMove = 1,
        kMouseRecheck = 2,
        kMouseDown = 3,
        kMouseUp = 4,
        kMouseLeave = 5,
        kRightMouseDown = 6,
        kRightMouseUp = 7,
        kMiddleMouseDown = 8,
        kMiddleMouseUp = 9,
    };
    // Two left clicks on one object closer than this are a double click
    // (timed mode, platform click count -1).
    static constexpr int32_t kDoubleClickMs = 500;
    // The platform click count that asks for timed double clicks.
    static constexpr int32_t kTimedClickCount = -1;
    // Turns one pointer event (device pixels of the view) into the mouse
    // events of the display list. True when some event reached a listener;
    // defaultPrevented (optional) receives the press event's result.
    bool processMouseEvent(DisplayList* list, int kind, int32_t x, int32_t y, int32_t clickCount,
                           bool* defaultPrevented);
    // Re-runs the over update at the last pointer position when the node
    // holds the node the pointer is over (the content under a still pointer
    // changed).
    void recheckMouseTarget(SObject* node);
    SObject* overNode() override;
    void saveRollChain() override;
    // The pointer state: weak references to nodes (a collected node drops
    // out), rooted by the player.
    struct PointerRefs {
        Krgc::GCWeakRef* m_mouseOverRef = nullptr;
        Krgc::GCWeakRef* m_mouseDownRef = nullptr;
        Krgc::GCWeakRef* m_lastClickRef = nullptr;
        Krgc::GCWeakRef* m_middleDownRef = nullptr;
        Krgc::GCWeakRef* m_lastMiddleClickRef = nullptr;
        Krgc::GCWeakRef* m_rightDownRef = nullptr;
        Krgc::GCWeakRef* m_lastRightClickRef = nullptr;
    };
    PointerRefs m_pointerRefs;
    Krgc::GCRoot m_pointerRoot{m_gc, &m_pointerRefs, sizeof(m_pointerRefs)};
    // Time of the last left click in timed mode (elapsed ms; 0: none).
    int32_t m_lastClickTime = 0;
    // The over node's roll chain, kept when the display list removed the
    // node or an ancestor; emptied by the next over update.
    std::unique_ptr<tolvane::PropagationPath> m_savedRollChain;
    uint32_t savedRollChainCount() const { return m_savedRollChain ? m_savedRollChain->count() : 0; }

    // Dragging. The drag record as the natives gave it: the dragged
    // timeline, its lock-centre switch and, when bounded, the bounds in
    // twips (each pixel value x 20, saturated to 32 bits).
    struct DragRecord {
        ScriptThread* timeline = nullptr;
        bool lockCenter = false;
        bool bounded = false;
        SRECT boundsTwips{0, 0, 0, 0};
    };
    // The xmin of an unconstrained drag.
    static constexpr int32_t kUnconstrainedDrag = kRectEmptyCoordinate;
    // Makes the timeline's root node the dragged node (a null timeline or
    // one without a node is ignored); the bounds are pixels.
    void startDrag(ScriptThread* timeline, bool lockCenter, bool bounded, int32_t left, int32_t top, int32_t right,
                   int32_t bottom);
    // The final drop-target update, then no drag.
    void stopDrag();
    // Moves the dragged node for a new pointer position (device pixels);
    // the point may be moved to where the constraint keeps the node.
    void updateDrag(SPOINT* point);
    // updateDrag for a moved node in a 3D plane (its own or an ancestor's):
    // the pointer and the anchor are taken onto the node's plane and the
    // node's 3D translation follows their offset.
    void updateDragIn3D(SObject* moved, SPOINT* point);
    // The dragged node's drop target at the last pointer position.
    void updateDropTarget();
    // The drag record while a drag runs (an empty one once it ended).
    const DragRecord& dragRecord();
    // The drag anchor (device pixels) and the constraint (twips in the
    // parent's coordinates; xmin kUnconstrainedDrag: none).
    SPOINT m_dragLast{0, 0};
    SRECT m_dragBounds{kUnconstrainedDrag, kUnconstrainedDrag, kUnconstrainedDrag, kUnconstrainedDrag};

private:
    DragRecord m_drag;
    // The over update of one pointer event (kinds 1, 2 and 5).
    void updateMouseOver(SObject* hit, SObject* target, bool move, bool* dispatched);
    void pressButton(int button, SObject* target, int32_t clickCount, bool* defaultPrevented, bool* dispatched);
    void releaseButton(int button, SObject* hit, SObject* target, int32_t clickCount, bool* dispatched);
    // One mouse event on the object (null: skipped), through the event
    // system; true when a listener heard it.
    bool sendMouseEvent(tolvane::ScriptObject* target, const char* type, bool bubbles, tolvane::ScriptObject* related,
                        int32_t clickCount, bool* prevented);
    // Sends a roll event to each entry's object, innermost first or last.
    void sendRollEvents(tolvane::PropagationPath* chain, const char* type, tolvane::ScriptObject* related,
                        bool innermostFirst, bool* dispatched);
    // The mouse position the current event carries (device pixels).
    SPOINT m_eventPos{0, 0};

public:

    // ---- Frame broadcasts and queued scripts (CorePlayerBroadcasts.cpp,
    // CorePlayerFrameScripts.cpp). Script runs through these at fixed
    // points of the frame: the enter-frame broadcast, then (executeQueued)
    // the construction of queued display objects, the frame-constructed
    // broadcast, the queued frame scripts and the exit-frame broadcast.
    // Every call into script is guarded: an error is reported as uncaught
    // and the work goes on with the next receiver, node or record.
    // Where event dispatchers register for the broadcast events.
    class FrameBroadcastRegistrar final : public tolvane::BroadcastRegistrar {
    public:
        explicit FrameBroadcastRegistrar(CorePlayer* player) : m_player(player) {}
        void addBroadcastListener(Kind kind, DisplayList* frameTarget, tolvane::ScriptObject* object,
                                  SecurityContext* context) override;
        void removeBroadcastListener(Kind kind, DisplayList* frameTarget, tolvane::ScriptObject* object,
                                     SecurityContext* context) override;
        DisplayList* playerDisplayList() override;

    private:
        CorePlayer* m_player;
    };
    tolvane::BroadcastRegistrar* broadcastRegistrar() { return &m_broadcastRegistrar; }
    // The player's "activate" and "deactivate" lists (weak references).
    PointerArray* activateListeners() { return &frameState().activateListeners; }
    PointerArray* deactivateListeners() { return &frameState().deactivateListeners; }
    // A list of the collector for the length of a scope (a broadcast's
    // receivers, a queue's ordering).
    class ScopedList {
    public:
        explicit ScopedList(Krgc::GC* gc);
        ~ScopedList();
        ScopedList(const ScopedList&) = delete;
        ScopedList& operator=(const ScopedList&) = delete;
        NodeArray& items() { return m_holder->items; }
        PointerArray& pointers() { return m_holder->items; }

    private:
        struct Holder : public Krgc::GCFinalizedObject {
            NodeArray items;
        };
        Holder* m_holder;
        Krgc::GCRoot m_root;
    };
    // Removes everything of an unloaded movie from the player's registries.
    void purgeMovie(ScriptPlayer* movie);
    // The display list whose stage (its root node's script object) this is.
    DisplayList* displayListOfStage(tolvane::ScriptObject* stage);
    // The player's display lists, in the player's order, and the stage
    // object of one (null before it is made).
    std::vector<DisplayList*> frameDisplayLists();
    static tolvane::ScriptObject* stageOf(DisplayList* list);

    // The broadcasts (the stage object names the display list).
    void broadcastEnterFrame(tolvane::ScriptObject* stage);
    void broadcastFrameConstructed(tolvane::ScriptObject* stage);
    void broadcastExitFrame(tolvane::ScriptObject* stage);
    // "render" to the listeners on the stage whose context and one of the
    // given contexts can access each other; nothing without contexts, and
    // nothing while a render broadcast runs.
    void broadcastRender(tolvane::ScriptObject* stage, SecurityContext* const* contexts, int32_t contextCount);
    // Before a display list draws: "render" for the contexts that asked for
    // it (Stage.invalidate) since the last drawing, then their requests are
    // cleared. Nothing without requests or a script core.
    void dispatchQueuedRender(DisplayList* list);
    void broadcastActivation(bool activate);
    void broadcastActivate(bool activate) { broadcastActivation(activate); }
    void dispatchActivation(tolvane::ScriptObject* target, bool activate);
    // A window that gained or lost activation.
    void dispatchWindowActivate(tolvane::ScriptObject* window, bool activate) { dispatchActivation(window, activate); }
    void broadcastAllComplete(tolvane::ScriptObject* target);
    // A FullScreenEvent "fullScreen" carrying the flag, on the stage.
    void broadcastFullScreen(tolvane::ScriptObject* stage, bool fullScreen);
    static constexpr int32_t kFullScreenEventClassId = 396;
    void dispatchStageEvent(tolvane::ScriptObject* stage, const char* type);
    void dispatchStageResize(tolvane::ScriptObject* stage);
    void dispatchMouseLeave(tolvane::ScriptObject* stage);
    tolvane::ScriptObject* broadcastRoot() { return frameState().m_broadcastRoot; }
    bool renderBroadcastActive() const { return m_renderBroadcastActive; }

    // The queues.
    void queueFrameScript(SObject* node);
    void queueConstruction(SObject* node);
    uint32_t constructionQueueCount() { return frameState().m_constructionQueue.count(); }
    uint32_t frameScriptQueueCount() { return frameState().m_frameScriptQueue.count(); }
    // The script object of a node a timeline placed: its character's class
    // (or the default class of its type), constructed with the node under
    // construction and bound to it. Null when none was made.
    tolvane::ScriptObject* createScriptObjectForNode(SObject* node, bool dispatchAdded);
    // Makes the node's object unless it has one; a movie root joins roots
    // and a named node's object is stored in its parent's property.
    void constructNodeObject(SObject* node, NodeArray* roots);
    // The LoaderInfo of each movie root made this frame (a root movie's,
    // its parent the Stage) is told "init", after the frame's scripts.
    void initialiseNewRootLoaderInfos(const NodeArray& roots);
    // The node of a display object made by script, placed under parent
    // (none: a node on its own, which a container adopts when script adds
    // the object): of the character, or of the active movie's placeholder
    // sprite (65530, made on first use) without one. Null without a
    // character and an active movie, or when the placement failed.
    SObject* createDisplayNode(tolvane::ScriptObject* container, SCharacter* character, SObject* parent,
                               tolvane::Toplevel* toplevel);
    static constexpr uint16_t kPlaceholderCharacterId = 0xFFFA;
    // The definition data of the character script shapes share (65528): all
    // zero, read as a shape without styles and edges, so that such a node
    // shows only what its Graphics draws.
    static constexpr int32_t kEmptyShapeDataLength = 16;
    const uint8_t* emptyShapeData() const { return m_emptyShapeData; }
    // Frame scripts of a timeline's node (frames from 0); a null function
    // removes the frame's script.
    void addFrameScript(SObject* node, int32_t frame, tolvane::ScriptObject* function);
    // Calls the object's script of the frame; false when it has none.
    bool callFrameScript(tolvane::ScriptObject* object, int32_t frame);
    // A script added for the frame the clip is on while that frame's
    // script ran: it runs now.
    void runPendingFrameScript(tolvane::ScriptObject* object);
    // A frame's blocks: loaded (entry scripts queued), bound to their
    // symbols, then the queued entry scripts run.
    void loadFrameAbc(const uint8_t* bytes, int32_t length, ScriptPlayer* movie, bool runEntry);
    void runPendingScriptInits();
    void bindSymbolClass(ScriptPlayer* movie, SCharacter* character, const char* className);
    // While halted by the debugger (with detailed errors) the queues wait.
    bool m_debuggerHalted = false;

    // URL request queue and loading (CorePlayerUrlQueue.cpp, CorePlayerTrace.cpp)
    // A header block of this many characters or more is refused.
    static constexpr size_t kMaxRequestHeaderText = 8192;
    // A URL loaded into a target has at most this many characters.
    static constexpr size_t kMaxTargetUrl = 4094;
    static constexpr int32_t kLocalFileUrlKind = 2;
    static constexpr const char* kUserAgent =
        "Mozilla/5.0 (Macintosh; U; ARM Mac OS X; en) AppleWebKit/531.9 (KHTML, like Gecko) TelvoOXU/2.6";
    // Queues a request (the player owns it from now on): false when it was
    // refused and deleted.
    bool addURLRequest(coreplayer::URLRequest* request);
    // The request pump: starts (or, with cancel, drops) every request queued
    // before it began; requests queued while it runs wait for the next call.
    void processLoadResults(bool cancel);
    void dispatchURLRequest(coreplayer::URLRequest* request, const coreplayer::UrlStreamSecurity& security);
    void startRequestLoad(coreplayer::URLRequest* request, bool policyChecked, SecurityContext* context);
    // Loads into the timeline, level or object the target names (target
    // undefined: the request's target name); the new stream or null.
    coreplayer::PlayerURLStream* loadIntoTarget(const char* url, ScriptAtom target, coreplayer::URLRequest* request,
                                                SecurityContext* context);
    coreplayer::PlayerURLStream* openURLStream(const char* url, ScriptAtom target, coreplayer::URLRequest* request,
                                               SecurityContext* context);
    // A movie named "_level" and m_nextLevelNumber (which grows), loaded
    // from the URL: its level number, -1 when nothing was opened.
    int32_t loadIntoNewLevel(const char* url, const char* data, SecurityContext* context);
    static void onURLSecurityDecision(SecurityCallbackData* decision, int32_t result);
    // Loads the root content into level 0; false when no stream opened.
    bool openContentURL(const char* url, int encodingMode, tolvane::LoaderObject* loader);
    void reportHTTPStatus(coreplayer::PlayerURLStream* stream);

    // ---- Movies and loaders (CorePlayerMovieLoaders.cpp)
    // New receiving movies attached to the player: a policy file's; a
    // stream's of a receiver kind; a level's, shown on the main display list
    // and listed with the loading movies until its load ends.
    ScriptPlayer* createPolicyFileLoader();
    ScriptPlayer* createStreamLoader(uint32_t kind);
    ScriptPlayer* createLevelLoader(int32_t level);
    // A new empty movie in a clip's place: its root is a placeholder of the
    // clip's bounds placed with the clip's matrix, colour transform, ratio,
    // name, clip depth, blend mode and filters at the clip's depth, and the
    // clip's queued actions move to it; the clip's old node and timeline
    // go. Null (and nothing changed) for a node without a parent.
    ScriptPlayer* cloneNodeAsMovie(SObject* node);
    // A finished stream: a movie loaded into a clip that is not in place yet
    // takes the clip's place; the stream's movie leaves the loading list.
    void onStreamLoadComplete(coreplayer::PlayerURLStream* stream);
    // Puts the stream's whole movie in the place of the clip its load path
    // names, with the stream's URL as its origin; false when there is no
    // such clip or the data is no movie.
    bool instantiateLoadedMovie(coreplayer::PlayerURLStream* stream);
    // Every level above the root goes, the root movie is cleared (an
    // ActionScript 3 root is replaced by a fresh empty one unless the player
    // closes or quits), and the loading movies go.
    void unloadAllMovies();
    // The level whose main timeline the timeline is, or -1.
    int32_t levelOfTimeline(ScriptThread* timeline);
    // The timeline a load target path names (by path from the root
    // timeline, else a level name), or null.
    ScriptThread* loadTargetTimeline(const char* path, SecurityContext* context);

    bool checkNavigationAllowed(const char* url, SecurityContext* context, bool scriptCalls);
    // The window name local-with-file content navigates instead of a named
    // window: the name tagged as the player's own.
    static std::string localWindowName(const char* name);
    // The host's navigation hook: the base player records the request and
    // hands it to the host's opener (none installed: nothing is opened).
    virtual void navigateToURL(coreplayer::URLRequest* request);
    const std::vector<coreplayer::RecordedNavigation>& recordedNavigations() const { return m_navigations; }
    // The host's opener of navigations (not owned; null: nothing is ever
    // opened, the navigation is only recorded).
    void setUrlOpener(host::UrlOpener* opener) { m_urlOpener = opener; }
    host::UrlOpener* urlOpener() const { return m_urlOpener; }
    // Hands a recorded navigation to the host's opener: the URL without its
    // leading blanks, "?" and the variables appended unless it ends with
    // them already, escaped for the host. False when nothing was opened.
    bool openNavigation(const coreplayer::RecordedNavigation& navigation);
    // The text the host opens for a URL and its variables (empty: none).
    static std::string navigationText(const char* url, const char* variables);

    // ---- Debugger, action hook and host-command hold (CorePlayerDebugger.cpp)
    // Called with the timeline and the player before a DoAction block is
    // queued (null: none).
    using ActionHook = void (*)(ScriptThread* timeline, CorePlayer* player);
    void setActionHook(ActionHook hook) { m_actionHook = hook; }
    PlayerDebugger& playerDebugger() { return m_debugger; }
    // Whether this player may be debugged (a debugger-capable player).
    bool debuggingAllowed() const;
    // Undecided until the first debug tag decides it for its movie's kind.
    static constexpr int kDebuggerUndecided = 2;
    // The debugger's persistent settings. Both read and write run as the
    // player's own trusted work with violation reports off; writing needs
    // the player's settings manager.
    struct DebuggerSettings {
        bool localhost = false;
        std::string machine;
        bool dontShow = false;
        bool listenForConnection = false;
        double port = 0;
    };
    void readDebuggerSettings(DebuggerSettings& out);
    void writeDebuggerSettings(const DebuggerSettings& settings);

    // ---- Input and text-input services (CorePlayerInputServices.cpp)
    // Shows or hides the pointer; the previous visibility.
    bool setMouseVisible(bool visible);
    bool mouseHidden() const { return m_mouseHidden; }
    // The platform's cursor (1 shown, 0 hidden); nothing on this platform.
    virtual void setCursor(int cursor) { (void)cursor; }
    // The text field the window's display list holds as its text-input
    // focus, null along any missing link.
    SObject* getFocusedTextObject();
    bool isFocusedTextMultiline();
    // Gives the platform the focused field's bounds in stage twips (empty
    // without a shown focused field).
    void reportTextInputBounds();
    virtual void setTextInputBounds(const SRECT& bounds) { (void)bounds; }
    // The player's open streams: a started stream joins the queue; a flush
    // cancels every queued stream unless keep is set (a kept stream goes on
    // in its queue: stream and node are one object here).
    void appendStreamToQueue(std::unique_ptr<coreplayer::PlayerURLStream> stream);
    void flushStreamQueue(bool keep);
    // The platform's transfers (not owned; null: no stream opens).
    void setStreamTransport(coreplayer::PlayerStreamTransport* transport) { m_streamTransport = transport; }
    coreplayer::PlayerStreamTransport* streamTransport() const { return m_streamTransport; }
    coreplayer::URLStreamQueue* urlStreamQueue() const { return m_urlStreamQueue.get(); }
    // The queued requests (tests read the queue without running it).
    coreplayer::URLRequest* urlRequestHead() const { return m_urlRequestHead; }
    // Calls a classic method by name with one string argument, or none when
    // argument is null, in the target's security scope.
    void runScriptCallURL(coreplayer::URLRequest* request, const char* text);
    // Whether the administrator's local-file rule refuses the URL for the
    // context (it resolves to a local file while local reading is off).
    bool localFileReadRefused(const char* url, SecurityContext* context);
    // An object that is no timeline (LoadVars, XML) hears "onData" with
    // undefined when its load is refused.
    void tellDataObjectOfFailure(ScriptObject* object);
    // Trace output, queued actions and load targets (CorePlayerTrace.cpp)
    void traceOutput(const char* text);
    // The debugger's trace channel (nothing on this platform).
    virtual void debuggerTraceLine(const char* text) { (void)text; }
    // A new text (Krgc::systemAlloc) or null; requestFlags may be null.
    char* normalizeLoadTarget(const char* target, ScriptThread* timeline, uint32_t* requestFlags);
    // The flags doActions reads.
    bool m_actionsBlocked = false;
    bool m_actionsDeferred = false;
    bool m_actionsEnabled = false;
    bool m_runActionsAfterLoad = false;
    // Set around an "asfunction:" call of trusted content.
    bool m_asfunctionCall = false;
    // The version field StrictModeManager::leave resets.
    int32_t m_scopeVersion = -1;
    coreplayer::URLRequest* m_urlRequestHead = nullptr;
    coreplayer::URLRequest* m_urlRequestTail = nullptr;
    coreplayer::URLRequest* m_urlRequestCurrent = nullptr;
    std::vector<coreplayer::RecordedNavigation> m_navigations;
    host::UrlOpener* m_urlOpener = nullptr;
    PlayerDebugger m_debugger;
    int m_debuggerState = kDebuggerUndecided;
    ActionHook m_actionHook = nullptr;
    class DebuggerSettingsScope;
    bool m_mouseHidden = false;
    coreplayer::PlayerStreamTransport* m_streamTransport = nullptr;
    std::unique_ptr<coreplayer::URLStreamQueue> m_urlStreamQueue;
    // Deletes the requests still queued when the player goes.
    struct UrlRequestReaper {
        CorePlayer* player;
        ~UrlRequestReaper();
    } m_urlRequestReaper{this};

    // URL requests (decisions, send stream)
    // Keeps a stream of the API whose security decision is still pending;
    // the player owns it until the decision takes it back (or the player
    // goes, and the stream with it).
    void holdPendingStream(std::unique_ptr<tolvane::URLStreamBase> stream);
    // Hands back the held stream of the client id (null when it is gone).
    std::unique_ptr<tolvane::URLStreamBase> takePendingStream(int32_t clientId);
    size_t pendingStreamCount() const { return m_pendingStreams.size(); }
    // Starts a transfer whose answer nobody reads and keeps it in the URL
    // stream queue until it ends: false when no transfer could start.
    bool queueSendStream(std::unique_ptr<coreplayer::PlayerURLStream> stream);
    // The movie scope the player enters when it is made and leaves when it
    // goes: script runs for no movie until a scope installs one.
    StrictModeManager& strictModeManager() { return m_strictModeManager; }
    // The root content's URL text as the script layer sees it: below
    // content version 6 with the mode asking for it, read from the system
    // code page (useCodePage); otherwise taken as UTF-8.
    void convertContentURL(int encodingMode, int32_t version);
    const std::string& contentURLText() const { return m_contentURLText; }
    // The encoding mode openContentURL was given (1: the system code page
    // for content below version 6).
    static constexpr int kContentURLCodePage = 1;
    // The player's script-call flag, which the scheme check of a script's
    // navigation takes: remote content may navigate only while it is set
    // (while the handlers of the user's input run).
    bool m_scriptCallFlag = false;
    std::vector<std::unique_ptr<tolvane::URLStreamBase>> m_pendingStreams;
    StrictModeManager m_strictModeManager;
    std::string m_contentURLRaw;
    std::string m_contentURLText;
    int m_contentURLEncodingMode = 0;

private:
    uint8_t m_emptyShapeData[kEmptyShapeDataLength] = {};
    struct FrameScript {
        Krgc::GCWeakRef* node;
        tolvane::ScriptObject* function;
        int32_t frame;
        int32_t pending;
    };
    // The node's script of the frame (null: none).
    FrameScript* findFrameScript(SObject* node, int32_t frame);
    SObject* nodeOfObject(tolvane::ScriptObject* object);
    // The node whose frame scripts the object runs (null: none).
    SObject* nodeOfFrameScripts(tolvane::ScriptObject* object);
    // The object as a display object that may keep frame scripts of its
    // own (null for anything else).
    tolvane::EventDispatcherObject* clipOfFrameScripts(tolvane::ScriptObject* object);
    enum class QueueMode { kConstruction, kFrameScript };
    // One event of the class (signature: type, bubbles, cancelable (never),
    // and flag when it has a fourth letter) on the object, along its node's
    // path for a display object; an error is reported.
    void dispatchEventOn(tolvane::ScriptObject* target, SObject* node, int32_t classId, const char* signature,
                         tolvane::String* type, bool bubbles, int32_t flag);
    // A plain Event, not cancelable.
    void dispatchBasicEvent(tolvane::ScriptObject* target, SObject* node, tolvane::String* type, bool bubbles);
    void processQueue(NodeArray* queue, QueueMode mode, NodeArray* roots);
    void drainConstructionQueue(NodeArray* roots);
    void broadcastFrameEvent(DisplayList* list, tolvane::ScriptObject* stage, PointerArray DisplayList::*which, int name,
                             const char* label);
    // Heap references of the broadcasts and queues: a heap object (the
    // lists' barriers want their container on the heap), made on first use
    // and held by the player's root.
    struct FrameState : public Krgc::GCFinalizedObject {
        ~FrameState() override;
        PointerArray activateListeners;
        PointerArray deactivateListeners;
        NodeArray m_constructionQueue;
        NodeArray m_frameScriptQueue;
        PointerArray frameScripts;
        tolvane::ScriptObject* m_broadcastRoot = nullptr;
        // What the last frame broadcast of each frame event learnt of its
        // receivers' listeners, by position in its snapshot; reused while
        // no listener table changed and no collection swept (the entries
        // point at objects without holding them: each is checked against
        // the receiver at its position before use).
        struct ResolvedReceivers {
            const PointerArray* list = nullptr;
            uint64_t changeCount = 0;
            uint32_t sweepCount = 0;
            bool valid = false;
            // Set while a broadcast walks with the entries: a broadcast of
            // the same event started by one of its listeners leaves them be.
            bool busy = false;
            std::vector<tolvane::EventDispatcherObject::ResolvedListener> entries;
            // The entries' dispatchers in the same order, side by side: a
            // reusing walk pins its receivers with one copy of these.
            std::vector<void*> dispatchers;
        };
        ResolvedReceivers resolvedReceivers[3];
    };
    FrameState& frameState();
    FrameState* m_frameState = nullptr;
    Krgc::GCRoot m_frameRoot{m_gc, &m_frameState, sizeof(FrameState*)};
    FrameBroadcastRegistrar m_broadcastRegistrar{this};
    bool m_renderBroadcastActive = false;
    int32_t m_frameScriptDepth = 0;

private:
    // Construction step 6, inside the runtime entry.
    void enterAndBuild();
    void internNameAtoms();
    void addPropertyNames();
    // Walks the stream timelines and the timelines of the frame.
    void advanceTimelines();
    void initialiseLoadedMovies();

    // Hands a finished tick to the media thread and recomputes its wake.
    void publishClock();
    void stopMediaThread();

    SocketRecord* m_socketRecords = nullptr;
    // ---- classic calls, members and paths
    std::vector<DoLaterNode*> m_deferredCalls;
    int m_getterNesting = 0;
    std::vector<std::pair<std::string, std::string>> m_nameTokens;
    // The cached slash and dot paths of timelines (Krgc::systemAlloc texts).
    std::unordered_map<const ScriptThread*, std::array<char*, 2>> m_targetPaths;
    void dropCachedTargetPaths(ScriptThread* timeline);
    // Frees the deferred nodes and cached paths (the destructor).
    void releaseClassicCallState();
    bool callNow(ScriptObject* thisObject, ScriptThread* timeline, ScriptAtom methodName, int argc,
                 ScriptObject* function, bool construct);
    void popArguments(int argc);
    // The native calls in progress, innermost last: the action context each
    // runs in, its function and its arguments (read by the arguments
    // accessor).
    struct CallFrame {
        ActionContext* context;
        ScriptObject* callee;
        const ScriptAtom* arguments;
        int32_t count;
    };
    std::vector<CallFrame> m_callFrames;
    const CallFrame* callFrameOf(const ActionContext* context) const;
    // Stream movies (their own handles) and the owner handles they hold.
    std::vector<std::pair<ScriptPlayerHandle*, ScriptPlayerHandle*>> m_streamOwnerHandles;
    ScriptPlayer* attachNewMovie(ScriptPlayer* movie, ScriptAtom owner);
    bool m_enteredRuntime = false;
    bool m_shutDown = false;
    std::shared_ptr<MediaTiming> m_media;
    std::unique_ptr<TSafeThread> m_mediaThread;
    std::atomic<bool> m_tickRequested{false};
    // The hand-over list of sound channels, linked through a side table
    // (channels are the mixer's records), under its critical section.
    PlatformCriticalSection m_soundChannelLock;
    // Guards the network side's deadline query.
    TMutex m_timingMutex;
    std::vector<CSoundChannel*> m_soundChannels;
    // Sound: the services the player's channels name, the timelines with a
    // streaming sound (in list order), the player's transform, the last
    // sound event (written by the audio thread) and the paused flag as the
    // audio thread reads it.
    std::unique_ptr<SoundAnswers, SoundAnswersDeleter> m_soundAnswers;
    ScriptThreadList m_streamThreads;
    SoundXform m_soundTransform;
    std::atomic<int32_t> m_lastSoundEventTime{0};
    std::atomic<bool> m_soundPaused{false};
    // The tick-blocking flag a speaker holds while it closes its device: no
    // frame runs meanwhile.
    std::atomic<bool> m_soundTickBlocking{false};
    bool m_useCodePage = false;
    int32_t m_collections = 0;
    int32_t m_pinnedStacks = 0;
    uint8_t* m_textScratchBuffer = nullptr;
    uint64_t m_textScratchBytes = 0;
    bool m_textScratchBufferInUse = false;
    TextScratchBufferBitmapCacheItem* m_textScratchItem = nullptr;
    Krgc::SpinLock m_renderSpinLock;
    std::unique_ptr<SecurityContextTable> m_securityContexts;
    std::unique_ptr<PolicyFileManager> m_policyFileManager;
    std::unique_ptr<LocalSecurityEnforcement> m_localSecurityEnforcement;
    std::unique_ptr<GradRampHashTable> m_gradRampTable;
    // The rasteriser's edges: one fixed-size class on the page heap; edges
    // still held when the player goes are freed with it.
    std::unique_ptr<Krgc::FixedAlloc> m_edgeAlloc;
    // The bitmaps of bitmap characters, each with the one use its character
    // holds. A character freed while the player lives gives its use back
    // through releaseCharacterBitmap; the uses of characters the collector
    // frees after the player is gone are given back when the player goes.
    std::unordered_set<SBitmapCore*> m_characterBitmaps;
    void releaseRemainingCharacterBitmaps();
    // The JPEG tables decoders readJpegTables made and no movie has freed
    // yet: a movie collected after the player finds no player to free them
    // through, so the player frees the rest when it goes.
    std::unordered_set<JpegReader*> m_jpegTableReaders;
    void releaseRemainingJpegTables();
    // The rasteriser's sampler entries (CorePlayerRenderLines.cpp): each
    // pushSamplerEntry that pushed one adds it, popSamplerEntry pops the
    // innermost.
    std::vector<std::unique_ptr<tolvane::CallStackEntry>> m_samplerEntries;
    // The records the nodes still listed own (a video node's bitmap, text
    // settings) are given back when the player goes: the collector frees
    // those nodes later, with no player to give them to.
    void releaseListedNodeRecords();
    GCInterface* m_gcInterface = nullptr;
    struct LoaderRecords {
        std::unordered_map<const ScriptThread*, LoaderRecord*> byMovie;
    };
    std::unique_ptr<LoaderRecords> m_loaderRecords;
    // The heap references the player keeps (the player's root covers this).
    // The listeners of addListener: weak references with their data and
    // addition counts, held by the player's root.
    struct ListenerState : public Krgc::GCFinalizedObject {
        ~ListenerState() override;
        PointerArray refs;
        std::vector<void*> data;
        std::vector<int32_t> additions;
    };
    ListenerState* m_listeners = nullptr;
    Krgc::GCRoot m_listenerRoot{m_gc, &m_listeners, sizeof(ListenerState*)};
    // Script data waiting for freeDeadScripts (system-memory nodes).
    struct DeadScriptNode {
        void* data;
        DeadScriptNode* next;
    };
    DeadScriptNode* m_deadScripts = nullptr;
    size_t m_deadScriptCount = 0;
    int32_t m_soundActivity = 0;

    struct Rooted {
        ScriptAtom booleanNames[kBooleanNameCount];
        ScriptNameHashTable* propertyNames = nullptr;
    } m_rooted;

public:
    // ---- classic text fields (CorePlayerRichEdit.cpp): the services a
    // node's RichEdit reaches the player through, the full path of a bound
    // variable ("_level0" before a path starting with "/", then ":" and the
    // name; new, Krgc::systemAlloc) and a field node's matrix to device
    // pixels.
    class RichEditAnswers;
    RichEditAnswers* richEditAnswers();
    char* fullVariablePath(ScriptThread* scope, const char* name);
    void fieldDeviceMatrix(SObject* node, bool embeddedFonts, MATRIX* out);
    // "scroll" (first visible line + 1) and "maxscroll" (largest scroll line
    // + 1) of an object whose bound name leads to a text field; false for
    // other names and objects.
    bool boundFieldScrollMember(ScriptObject* obj, ScriptAtom name, ScriptAtom* out);

    // ---- keys, pointer, clipboard and edit commands of the classic text
    // fields (CorePlayerFieldInput.cpp, CorePlayerKeys.cpp)
    // The player's editing state (insert mode, command map), made on first
    // use and kept for the player's life.
    TextEditingState& textEditingState();
    // The clipboard the fields copy to and paste from (not owned; null: the
    // process's clipboard).
    void setClipboard(host::Clipboard* clipboard);
    host::Clipboard& clipboard();
    // The hooks every field of the player reaches the player through.
    RichEditPlayerHooks* richEditHooks();
    // The field engine of the node with the text-editing focus of the list.
    RichEdit* activeTextField(DisplayList* list);
    // The view's key path: the key down raises "keyDown" on the focused
    // object (or the stage); the key's built-in handling follows (clipboard
    // events, focus moves, typing into the active field); the key up raises
    // "keyUp". A key-down listener that prevents the default skips the
    // built-in handling of that key unless force is set.
    bool handleKeyDown(const ZinthKey& key, bool* prevented);
    bool handleKeyUp(const ZinthKey& key);
    bool handleKey(const ZinthKey& key, bool force, int* handled);
    bool handleFocusKey(const ZinthKey& key, int* handled);
    // The script key code of a key (cached in the record's scanValue; -1
    // for an unknown special key).
    static int32_t computeKeyCode(ZinthKey& key);
    // A pointer event over an edit-text node (point in device pixels, as
    // the view hands it): the
    // field takes a press, a drag or a release by its button state.
    bool editTextPointer(SObject* node, SPOINT point, bool pressed, int32_t clickCount);
    // The pointer's way to the fields: a press over a field that can take
    // the caret focuses it and hands it the press; moves and the release
    // go to the field that took the press. True when a field took it.
    bool deliverFieldPointer(DisplayList* list, int kind, int32_t x, int32_t y, int32_t clickCount);
    // The object held weakly as the text-input client.
    tolvane::ScriptObject* getImeClient();
    void setImeClient(tolvane::ScriptObject* client);
    // An edit command (6 clear as the Delete key, 9 cut, 10 copy, 11 paste,
    // 12 select all) sent to a display list's view as a forced special key.
    bool sendEditCommand(DisplayList* list, int32_t command);
    // The key flag byte: the key-down bit while a key-down event is
    // delivered, the script-focus bit when script moved the focus during
    // that delivery (the key's own focus move is then skipped).
    static constexpr uint8_t kKeyDownFlag = 1;
    static constexpr uint8_t kScriptFocusFlag = 2;
    uint8_t keyFlags();
    // The focus set by script (reason 3, restoring a field's selection),
    // marked as set by script while a key-down event is delivered.
    void assignFocus(DisplayList* list, SObject* node);
    struct FieldInputState;
    friend class CoreFieldEditing;
    friend class CoreFieldHooks;
    // ---- Level roots, root-movie state and the classic timeline lines
    // (CorePlayerClassicState.cpp)
    // The root node of the level whose movie runs in the context (the given
    // one, else the executing context, else the active movie's); without
    // one the root movie's root node when fallback is set, else null.
    SObject* currentLevelRoot(bool fallback, SecurityContext* context);
    // rootOut: that level root; stopOut: the node above it, where upward
    // walks that stay in the level stop (the list's root node without one).
    void getCurrentRoot(DisplayList* list, SObject** rootOut, SObject** stopOut, SecurityContext* context,
                        bool fallback);
    // The timeline a path's "_root" names for timeline: its level's root,
    // or a clip locked as its own root (_lockroot) on the way up; null
    // without a root node.
    ScriptThread* lockedRootTimelineOf(ScriptThread* timeline);
    // The platform's start-up variable text for the root movie (copied).
    void setStartupVariables(const char* text);
    bool convertedFromCodePage() const { return m_convertedFromCodePage; }
    void releaseDefaultScopeObject();
    bool m_rootMovieStarted = false;
    bool m_convertedFromCodePage = false;
    int32_t m_rootNumber = 0;
    struct StartupTextFree {
        void operator()(char* text) const;
    };
    std::unique_ptr<char, StartupTextFree> m_startupVariables;
    Krgc::RCPtr<ScriptObject*> m_defaultScope;
    Krgc::GCRoot m_defaultScopeRoot{m_gc, &m_defaultScope, sizeof(m_defaultScope)};
    // ---- the classic text natives' services (CorePlayerClassicText.cpp):
    // the TextField, TextFormat and StyleSheet natives over the fields'
    // engines and nodes; a field without a node for measuring text in a
    // format (CorePlayerRichEdit.cpp; the caller deletes it).
    ClassicTextServices* textServices() override;
    RichEdit* newMeasuringRichEdit(const ECharFormat* format);

private:
    struct FieldInputStateDelete {
        void operator()(FieldInputState* state) const;
    };
    std::unique_ptr<FieldInputState, FieldInputStateDelete> m_fieldInput;
    FieldInputState& fieldInput();

    struct RichEditAnswersDelete {
        void operator()(RichEditAnswers* answers) const;
    };
    std::unique_ptr<RichEditAnswers, RichEditAnswersDelete> m_richEditAnswers;

public:
    // ---- classic text fields' drawing and their stage-rectangle report
    // (CorePlayerTextDraw.cpp): the fields' RichEditStageHooks answered by
    // this player (the API version word, the window's text focus with the
    // host's native text input shown, the node's stage bounds handed to the
    // host view through setTextInputBounds). The host view says whether its
    // native text input is shown.
    class RichEditStageAnswers;
    RichEditStageHooks* richEditStageAnswers();
    void setNativeTextInputShown(bool shown) { m_nativeTextInputShown = shown; }
    bool nativeTextInputShown() const { return m_nativeTextInputShown; }
    // ---- classic text fields' font lookup and bindings (CorePlayerTextLookups.cpp)
    // The embedded font of a name and style (bits 0 bold, 1 italic) for a
    // field, searched in the movie that defined the field (a script-made
    // field: its timeline's movie); null when none.
    SCharacter* lookupFontForText(RichEdit* field, const char* name, uint8_t style);
    // Every edit-text node of the subtree (top included) registers its
    // variable binding again, under the scope it has now.
    void refreshTextBindings(SObject* top);

private:
    struct RichEditStageAnswersDelete {
        void operator()(RichEditStageAnswers* answers) const;
    };
    std::unique_ptr<RichEditStageAnswers, RichEditStageAnswersDelete> m_richEditStageAnswers;
    bool m_nativeTextInputShown = false;
    class ClassicTextAnswers;
    struct ClassicTextAnswersDelete {
        void operator()(ClassicTextAnswers* answers) const;
    };
    std::unique_ptr<ClassicTextAnswers, ClassicTextAnswersDelete> m_classicTextAnswers;

    // ---- Main-thread pumps, registered classic classes and the running
    // application's identity (CorePlayerVmLines.cpp)
public:
    // The pump budget of the shell's timers: the root movie's frame period
    // divided by 0.33, truncated.
    static constexpr double kTimerPumpShare = 0.33;
    // Runs the message pumps notifyMainThread asked for (the shell's loop
    // calls it when woken, on the main thread): while the player plays, all
    // requests made since the last run are served by one pump with the
    // timers' budget; otherwise each request gets a pump of its own with
    // ASyncManager::kServicePumpBudgetMs. False when none was asked for.
    bool runRequestedPumps();
    int32_t requestedPumps() const { return m_requestedPumps.load(std::memory_order_acquire); }
    // Binds a library symbol's linkage name to a classic constructor (null
    // removes the binding); false for an empty name. The table holds one
    // count of each constructor.
    bool registerClass(const char* linkageName, ScriptObject* constructor);
    // The constructor registered for the name, or null.
    ScriptObject* registeredClass(const char* linkageName) const;
    size_t registeredClassCount() const { return m_registeredClasses.size(); }
    // The language code the player reports for a ';'-separated list of
    // preferred locale tags (its first entry decides): one of the supported
    // codes, "zh-TW" / "zh-CN" for the two Chinese scripts, else "xu".
    static std::string languageCodeFor(const char* preferredList);

private:
    std::atomic<int32_t> m_requestedPumps{0};
    struct RegisteredClassDelete {
        void operator()(RCScriptAtom* constructor) const;
    };
    std::unordered_map<std::string, std::unique_ptr<RCScriptAtom, RegisteredClassDelete>> m_registeredClasses;
    // The UTF-8 texts applicationIdentity answers (0 first, 1 second).
    std::array<std::string, 2> m_applicationIdentity;

    // ---- The registry of named classic objects (CorePlayerNamedObjects.cpp)
    // and the kept object vector (CorePlayerObjectVector.cpp)
public:
    // Gives the name's registry entry to object: the registry drops its
    // count of the object it held under the name (found exactly from SWF 7
    // root content, else without regard to case) and holds one of the new
    // object. A null object only drops the entry.
    void rebindNamedObject(ScriptAtom name, ScriptObject* object);
    // The object the registry holds under the name, or null.
    ScriptObject* namedObject(ScriptAtom name) const;
    size_t namedObjectCount() const;
    // A null or empty vector empties the kept vector and clears the
    // globals' kFlagObjectVectorKept; otherwise the kept vector (made on
    // first use) takes the vector's elements in order and the bit is set.
    virtual void setObjectVector(tolvane::ObjectVectorObject* vector);
    // A new vector with the kept vector's elements; the kept vector is made
    // first when missing and allowsDisplayState has bit 2. Null when there
    // is none or it is empty.
    virtual tolvane::ObjectVectorObject* copyObjectVector();
    // Makes the kept vector when missing: an empty Vector.<Object> of the
    // root movie's toplevel. Null without a root movie or script core.
    tolvane::ObjectVectorObject* createObjectVector();
    tolvane::ObjectVectorObject* keptObjectVector() const { return m_keptObjects.vector.value(); }
    static constexpr int kAllowsObjectVector = 1 << 2;

private:
    void releaseKeptObjectVector();
    struct KeptObjects {
        RCObjectScriptNameHashTable* nameTable = nullptr;
        RCPtr<tolvane::ObjectVectorObject*> vector;
    };
    KeptObjects m_keptObjects;
    Krgc::GCRoot m_keptObjectsRoot{m_gc, &m_keptObjects, sizeof(m_keptObjects)};
};

// The bitmap-cache item of the text scratch surface: purgeable unless lent.
class TextScratchBufferBitmapCacheItem final : public BitmapCacheItem {
public:
    static constexpr int32_t kKind = 3;
    TextScratchBufferBitmapCacheItem(BitmapCache* cache, CorePlayer* player)
        : BitmapCacheItem(cache, kKind), m_player(player)
    {
    }
    uint64_t byteSize() override { return bytes; }
    bool canPurge() override { return !m_player->textScratchBufferInUse(); }
    void purge() override { m_player->purgeTextScratchBuffer(); }
    void restore() override {}

    uint64_t bytes = 0;

private:
    CorePlayer* m_player;
};
