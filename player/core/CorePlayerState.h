// The core player's state: every field of the player object, in the order
// the player builds them and (backwards) releases them, over the state bases
// of the lower layers (ClassicPlayer -> SwfPlayer -> DisplayPlayer, and
// RasterPlayer) and the services classes whose lines the player answers.
//
// The player's parts (CorePlayer.h lists them, one header per topic folder
// and one per lower layer it answers) derive from this class one above the
// other and add no fields: the player stays one object, built and torn down
// in one order, and a part reads and writes the state directly. A part calls
// the lines of the parts below it directly; a line of a part above it is
// reached through self(), the whole player (a static cast, no indirection).
#pragma once


#include "player/core/CoreCameras.h"
#include "player/core/loading/CorePlayerUrlQueue.h"
#include "player/core/script/StrictModeManager.h"
#include "player/core/loading/URLStreamBase.h"
#include "player/core/tick/IntervalMgr.h"
#include "player/core/tick/MediaTiming.h"
#include "player/core/script/DoActionsManager.h"
#include "player/core/script/PlayerDebugger.h"
#include "player/core/script/PlayerScopeGuard.h"
#include "player/foundation/platform/TMutex.h"
#include "player/display/DisplayListServices.h"
#include "player/display/DisplayPlayer.h"
#include "player/display/DisplayPlayerServices.h"
#include "player/display/list/PointerArray.h"
#include "api/events/EventDispatcherObject.h"
#include "player/foundation/geometry/SPOINT.h"
#include "platform/background/PlatformPlayerServices.h"
#include "platform/localconnection/LocalConnectionPlayerServices.h"
#include "platform/sockets/XmlSocketPlayerServices.h"
#include "platform/url/URLStreamPlayerServices.h"
#include "render/gpu/GpuPlayerServices.h"
#include "player/security/SecurityPlayerServices.h"
#include "player/security/UrlResolution.h"
#include "render/software/BitmapCacheItem.h"
#include "render/software/RasterPlayer.h"
#include "render/software/RasterPlayerServices.h"
#include "text/glyphs/GlyphPlayerServices.h"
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
#include "player/core/render/ShaderJobService.h"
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
class DeviceFontCache;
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

class CorePlayer;

class CorePlayerState : public Krgc::GCRoot,
                        public Krgc::OOMCallback,
                        public DisplayPlayer,
                        public RasterPlayer,
                        public DisplayListServices,
                        public DisplayPlayerServices,
                        public RasterPlayerServices,
                        public SecurityPlayerServices,
                        public PlatformPlayerServices,
                        public LocalConnectionPlayerServices,
                        public XmlSocketPlayerServices,
                        public URLStreamPlayerServices,
                        public GpuPlayerServices,
                        public GlyphPlayerServices {
public:
    CorePlayerState(const CorePlayerState&) = delete;
    CorePlayerState& operator=(const CorePlayerState&) = delete;

    // The whole player this state belongs to (defined in CorePlayer.h).
    CorePlayer& self();
    const CorePlayer& self() const;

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
    // The process-wide globals this player was made under.
    CoreGlobals* coreGlobals() const { return m_glob; }
    // The player's collector.
    Krgc::GC* playerGC() const { return m_gc; }
    // Whether the player quits (its own flag or the classic base's request).
    bool isQuitting() const { return m_quitting || quitRequested(); }
    bool isQuitRequested() const override { return isQuitting(); }
    // The GPU's shader constants as the player writes numbers: the text a
    // Number's toString gives, 15 significant digits.
    int32_t formatNumberText(double value, char16_t* out, int32_t capacity) const override;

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
    // Security.disableAVM1Loading's byte as script stored it; the
    // configuration key, when present, still decides what is reported
    // (avm1LoadingDisabled).
    bool disableAVM1LoadingByte() const { return m_disableAVM1Loading; }
    void setDisableAVM1LoadingByte(bool on) { m_disableAVM1Loading = on; }
    void popActionContext() override { DisplayPlayer::popActionContext(); }
    // The nesting limit of script calls and of event dispatches on one object
    // (256 unless the movie's script limits set another).
    uint16_t recursionLimit() const { return m_recursionLimit; }

    // ======== The fields, in the order the player builds them (it releases
    // them in the reverse order), each group with the records it needs.

    // ---- Sound: the services the player's channels name (defined with the
    // sound part, held in m_soundAnswers).
    class SoundAnswers;
    struct SoundAnswersDeleter {
        void operator()(SoundAnswers* answers) const;
    };
    std::string m_serverString;

    // ---- Loaded movies awaiting "onLoadInit" (each movie holds its
    // loader's record)
    ScriptThreadList m_loadedMovies;
    BackgroundWorkQueue* m_loaderDecodeQueue = nullptr;
    bool m_loaderDecodeQueueReplaced = false;
    // Owned by the message manager, which destroys it once it has stopped.
    BackgroundWorkManager* backgroundWorkManager = nullptr;
    // A script stack the reap hooks walk besides the argument stack (the
    // classic interpreter's, once it exists).
    ActionScriptStack* m_secondScriptStack = nullptr;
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
    std::unique_ptr<std::vector<std::string>> m_supportedGestures;
    int32_t m_maxSwfVersion = 255;
    int64_t m_maxMovieBytes = INT32_MAX;
    int32_t m_rootFrameRate = 0;

    std::string m_volumesFolder = "/Volumes/";
    // The platform globals' policy-file logging switch, and whether the log
    // also goes to its file.
    bool m_policyFileLogging = false;
    bool m_policyLogToFile = false;
    // Local-file refusals noted in the security context table.
    int32_t m_localRequestRefusals = 0;
    int32_t m_displayContextDrops = 0;
    uint8_t m_displayState = 0;
    uint8_t m_platformFlag = 0;
    // The player's trust bytes and the platform's.
    uint8_t m_trustA = 0;
    // The user-action flag: set while key events and user-initiated menu
    // selections are dispatched; read by the user-gesture checks.
    uint8_t m_userActionFlag = 0;
    // The paste flag: set while a "paste" edit event is dispatched; the
    // general clipboard may be read meanwhile.
    uint8_t m_pasteFlag = 0;
    uint8_t m_trustC = 0;
    uint8_t m_platformTrust = 0;
    int32_t m_renderSuspendCount = 0;
    // The content URL.
    UrlResolution m_urlResolution;
    // Violation reports of the host-access checks (requester, host).
    int32_t m_sandboxViolations = 0;
    std::string m_lastViolationHost;
    // The byte flags of violation reports and the local-security dialog.
    uint8_t m_violationReportFlag = 1;
    uint8_t m_localSecurityDialogFlag = 1;
    // Set: a security-context scope enters a proxy context fully even while
    // another context is active (proxyScopeFlag). Clear at creation.
    bool m_proxyScopeFlag = false;
    // Refused requests the URL filter was told of.
    int32_t m_filteredUrls = 0;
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
    std::unique_ptr<OSXFileManager> m_fileManager;
    std::unique_ptr<CTFileManager> m_apiFileManager;
    std::unique_ptr<class SettingsManager> m_settingsManager;
    std::unique_ptr<class Profiler> m_profiler;
    std::unique_ptr<class CrossDomainCache> m_crossDomainCache;
    // The live shared objects and the store's answers (CoreSharedObjects).
    std::unique_ptr<class CoreSharedObjects> m_sharedObjects;
    // The player's microphone instances (made on first use, CoreSoundPart).
    std::unique_ptr<class CoreMicrophoneManager> m_microphones;
    // The player's cameras (made on first use by the capture side's maker).
    std::unique_ptr<PlayerCameras> m_cameras;
    std::unique_ptr<struct CapabilitiesQueryText> m_capabilitiesQuery;
    int32_t m_statsStart = 0;
    int32_t m_statsFrames = 0;
    uint32_t m_statsHeapMax = 0;
    int32_t m_statsHeapSampleTime = 0;
    int32_t m_statsReportTime = 0;
    int32_t m_statsRenderTime = 0;
    int32_t m_statsScriptTime = 0;
    int32_t m_statsRequests = 0;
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
    // Set while content has hidden the pointer.
    bool m_pointerHidden = false;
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
    // The videos whose playback gates count as playing, and the frame rate
    // the player holds to while any plays (0: none; see setVideoActive).
    int32_t m_activeVideos = 0;
    int32_t m_videoFrameRateLimit = 0;
    // Not 0: the playback gate of an inactive video that already decoded its
    // frame still lets key frames through.
    uint32_t m_keyFrameResume = 0;
    int32_t m_frameInterval = 1;
    int32_t m_framesPlayedThisTick = 0;
    int16_t m_statsWindow = 8;
    int32_t m_statsCounter = 0;
    int32_t m_statsReferenceTime = 0;
    int32_t m_statsNextTime = 0;
    bool m_networkDeadlineSet = false;
    // The earliest time a dynamic sound runs out of supplied samples (-1:
    // none), and the last time a dynamic sound asked for samples.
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
    // The restriction byte of the tab collection, and the level number that
    // marks movies of the player's own.
    uint8_t m_tabRestriction = 0;
protected:
    // The heap references of the input and focus paths (defined with the
    // input part), held by the player's root.
    struct InputState;
    InputState* m_inputState = nullptr;
    Krgc::GCRoot m_inputRoot{m_gc, &m_inputState, sizeof(InputState*)};
public:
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
        // The node under the pointer when the context menu opened.
        Krgc::GCWeakRef* m_contextMenuNodeRef = nullptr;
    };
    PointerRefs m_pointerRefs;
    Krgc::GCRoot m_pointerRoot{m_gc, &m_pointerRefs, sizeof(m_pointerRefs)};
    // Time of the last left click in timed mode (elapsed ms; 0: none).
    int32_t m_lastClickTime = 0;
    // The over node's roll chain, kept when the display list removed the
    // node or an ancestor; emptied by the next over update.
    std::unique_ptr<tolvane::PropagationPath> m_savedRollChain;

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
    // The drag anchor (device pixels) and the constraint (twips in the
    // parent's coordinates; xmin kUnconstrainedDrag: none).
    SPOINT m_dragLast{0, 0};
    SRECT m_dragBounds{kUnconstrainedDrag, kUnconstrainedDrag, kUnconstrainedDrag, kUnconstrainedDrag};
protected:
    DragRecord m_drag;
    // The mouse position the current event carries (device pixels).
    SPOINT m_eventPos{0, 0};
public:

    // ---- Frame broadcasts and queued scripts (the script part's)
    // Where event dispatchers register for the broadcast events.
    class FrameBroadcastRegistrar final : public tolvane::BroadcastRegistrar {
    public:
        explicit FrameBroadcastRegistrar(CorePlayerState* player) : m_player(player) {}
        void addBroadcastListener(Kind kind, DisplayList* frameTarget, tolvane::ScriptObject* object,
                                  SecurityContext* context) override;
        void removeBroadcastListener(Kind kind, DisplayList* frameTarget, tolvane::ScriptObject* object,
                                     SecurityContext* context) override;
        DisplayList* playerDisplayList() override;

    private:
        CorePlayerState* m_player;
    };
    // The definition data of the character script shapes share (65528): all
    // zero, read as a shape without styles and edges, so that such a node
    // shows only what its Graphics draws.
    static constexpr int32_t kEmptyShapeDataLength = 16;
    // While halted by the debugger (with detailed errors) the queues wait.
    bool m_debuggerHalted = false;

    // ---- Debugger, action hook and host-command hold (CorePlayerDebugger.cpp)
    // Called with the timeline and the player before a DoAction block is
    // queued (null: none).
    using ActionHook = void (*)(ScriptThread* timeline, CorePlayer* player);
    // Undecided until the first debug tag decides it for its movie's kind.
    static constexpr int kDebuggerUndecided = 2;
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
    DoActionsManagerHolder m_actionsManager{new OsXDoActionsManager};
    int m_debuggerState = kDebuggerUndecided;
    ActionHook m_actionHook = nullptr;
    bool m_mouseHidden = false;
    coreplayer::PlayerStreamTransport* m_streamTransport = nullptr;
    std::unique_ptr<coreplayer::URLStreamQueue> m_urlStreamQueue;
    // Deletes the requests still queued when the player goes.
    struct UrlRequestReaper {
        CorePlayerState* player;
        ~UrlRequestReaper();
    } m_urlRequestReaper{this};
    // The player's script-call flag, which the scheme check of a script's
    // navigation takes: remote content may navigate only while it is set
    // (while the handlers of the user's input run).
    bool m_scriptCallFlag = false;
    std::vector<std::unique_ptr<tolvane::URLStreamBase>> m_pendingStreams;
    StrictModeManager m_strictModeManager;
    std::string m_contentURLRaw;
    std::string m_contentURLText;
    int m_contentURLEncodingMode = 0;
protected:
    uint8_t m_emptyShapeData[kEmptyShapeDataLength] = {};
    // Heap references of the broadcasts and queues (defined with the
    // script part), made on first use and held by the player's root.
    struct FrameState;
    FrameState* m_frameState = nullptr;
    Krgc::GCRoot m_frameRoot{m_gc, &m_frameState, sizeof(FrameState*)};
    // Moves on every edit of this player's weak broadcast lists (an entry
    // added, removed or pruned as dead): a frame broadcast that finds it,
    // the listener tables and the collector's sweeps where its last walk
    // left them has the same receivers, in the same order, as that walk.
    // The player's own: edits of another player's lists, on another thread,
    // neither touch nor invalidate it.
    uint64_t m_weakBroadcastListEdits = 0;
    FrameBroadcastRegistrar m_broadcastRegistrar{this};
    bool m_renderBroadcastActive = false;
    int32_t m_frameScriptDepth = 0;

    SocketRecord* m_socketRecords = nullptr;
    // The two local connection managers (global, per user), made on first
    // use and destroyed with the player, the time of the last local
    // connection activity, and the local-with-file access notices their
    // deliveries filed (the latest kLocalConnectionNoticeLimit).
    LocalConnectionManager* m_localConnectionManagers[2] = {nullptr, nullptr};
    double m_lastLocalConnectionTime = 0;
    struct LocalConnectionAccessNotice {
        std::string localPath;
        std::string remotePath;
        int32_t receiverType;
        int32_t localVersion;
        int32_t remoteVersion;
    };
    static constexpr size_t kLocalConnectionNoticeLimit = 16;
    std::vector<LocalConnectionAccessNotice> m_localConnectionNotices;
    // ---- classic calls, members and paths
    std::vector<DoLaterNode*> m_deferredCalls;
    int m_getterNesting = 0;
    std::vector<std::pair<std::string, std::string>> m_nameTokens;
    // The cached slash and dot paths of timelines (Krgc::systemAlloc texts).
    std::unordered_map<const ScriptThread*, std::array<char*, 2>> m_targetPaths;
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
    // Stream movies (their own handles) and the owner handles they hold.
    std::vector<std::pair<ScriptPlayerHandle*, ScriptPlayerHandle*>> m_streamOwnerHandles;
    bool m_enteredRuntime = false;
    bool m_shutDown = false;
    std::shared_ptr<MediaTiming> m_media;
    std::unique_ptr<TSafeThread> m_mediaThread;
    std::atomic<bool> m_tickRequested{false};
    // The hand-over list of sound channels, linked through a side table
    // (channels are the mixer's records), under its critical section.
    PlatformCriticalSection m_soundChannelLock;
    // The distance-field renderer (made on first use, deleted at shutdown)
    // and the player lock that guards it and its caches.
    pellior::Pellior* m_pellior = nullptr;
    PlatformCriticalSection m_playerLock;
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
    // The live position counters of the classic Sounds whose channels play
    // (samples at 44.1 kHz), by the handle the channels carry. Changed
    // and read under the mixer's lock only: the audio thread never reaches
    // a Sound object itself.
    std::unordered_map<const ScriptObjectHandle*, std::atomic<int32_t>*> m_classicSoundPositions;
    std::atomic<int32_t> m_lastSoundEventTime{0};
    std::atomic<bool> m_soundPaused{false};
    // The tick-blocking flag a speaker holds while it closes its device: no
    // frame runs meanwhile.
    std::atomic<bool> m_soundTickBlocking{false};
    bool m_useCodePage = false;
    bool m_disableAVM1Loading = false;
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
    // The JPEG tables decoders readJpegTables made and no movie has freed
    // yet: a movie collected after the player finds no player to free them
    // through, so the player frees the rest when it goes.
    std::unordered_set<JpegReader*> m_jpegTableReaders;
    // The movies' CSM tables made and not yet deleted: a movie collected
    // after the player finds no player to delete them through, so the
    // player deletes the rest when it goes.
    std::unordered_set<pellior::CSMTables*> m_movieCSMTables;
    // The rasteriser's sampler entries (CorePlayerRenderLines.cpp): each
    // pushSamplerEntry that pushed one adds it, popSamplerEntry pops the
    // innermost.
    std::vector<std::unique_ptr<tolvane::CallStackEntry>> m_samplerEntries;
    // The collector hooks (defined with the tick's memory work).
    class GCInterface;
    GCInterface* m_gcInterface = nullptr;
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
    // ---- Classic text fields: the services a node's RichEdit reaches the
    // player through (defined with the text part) and the player's field
    // input state (defined with the input part), each made on first use.
    class RichEditAnswers;
    struct FieldInputState;
    friend class CoreFieldEditing;
    friend class CoreFieldHooks;
    bool m_rootMovieStarted = false;
    bool m_convertedFromCodePage = false;
    int32_t m_rootNumber = 0;
    struct StartupTextFree {
        void operator()(char* text) const;
    };
    std::unique_ptr<char, StartupTextFree> m_startupVariables;
    Krgc::RCPtr<ScriptObject*> m_defaultScope;
    Krgc::GCRoot m_defaultScopeRoot{m_gc, &m_defaultScope, sizeof(m_defaultScope)};
protected:
    struct FieldInputStateDelete {
        void operator()(FieldInputState* state) const;
    };
    std::unique_ptr<FieldInputState, FieldInputStateDelete> m_fieldInput;

    struct RichEditAnswersDelete {
        void operator()(RichEditAnswers* answers) const;
    };
    std::unique_ptr<RichEditAnswers, RichEditAnswersDelete> m_richEditAnswers;
public:
    // The fields' RichEditStageHooks answered by this player, and the
    // classic text natives' services (both defined with the text part).
    class RichEditStageAnswers;
protected:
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
    // The device-text hook through which static text in device fonts is
    // drawn (defined with the text part, made on first use).
    class DeviceTextAnswers;
    struct DeviceTextAnswersDelete {
        void operator()(DeviceTextAnswers* answers) const;
    };
    std::unique_ptr<DeviceTextAnswers, DeviceTextAnswersDelete> m_deviceTextAnswers;
    std::atomic<int32_t> m_requestedPumps{0};
    struct RegisteredClassDelete {
        void operator()(RCScriptAtom* constructor) const;
    };
    std::unordered_map<std::string, std::unique_ptr<RCScriptAtom, RegisteredClassDelete>> m_registeredClasses;
    // The UTF-8 texts applicationIdentity answers (0 first, 1 second).
    std::array<std::string, 2> m_applicationIdentity;
    // The UTF-8 texts applicationObjectString answers.
    std::array<std::string, 3> m_applicationObjectStrings;
    struct KeptObjects {
        RCObjectScriptNameHashTable* nameTable = nullptr;
        RCPtr<tolvane::ObjectVectorObject*> vector;
    };
    KeptObjects m_keptObjects;
    Krgc::GCRoot m_keptObjectsRoot{m_gc, &m_keptObjects, sizeof(m_keptObjects)};

protected:
    CorePlayerState(CoreGlobals* globals, Krgc::GC* gc);
    ~CorePlayerState() override;
};
