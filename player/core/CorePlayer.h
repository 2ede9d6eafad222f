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
//
// ---- The player's parts, bottom-up (README.md walks through them)
// The object's own state, every field of the player in the order it is built
// and released, is CorePlayerState (CorePlayerState.h). Each part in the
// table derives from the one on the line above it (the first from the
// state) and adds operations only; above the tick part come the answers
// headers in the order of the second table, and CorePlayer derives from the
// last of them. A part calls the parts below it directly and a part above
// it through self().
//
//   Part (header)                          Folder     What it does
//   CoreHostPart (CoreHostPart.h)          .          the player's own virtual table (window, host
//                                                     commands, platform hooks), names, sockets
//   CoreInputPart (input/InputPart.h)      input/     mouse, touch, gestures, drags, keys, focus,
//                                                     tab order, text-field input, coordinates
//   CoreSecurityPart (security/...)        security/  URL checks and decisions, sites, trust,
//                                                     sandbox permissions
//   CoreLoadingPart (loading/...)          loading/   URL request queue, streams, movie loaders,
//                                                     navigation, background work, preloads
//   CoreGlobalsPart (globals/...)          globals/   file manager, settings, profiler, asset
//                                                     cache, capabilities, statistics
//   CoreClassicPart (classic/...)          classic/   classic calls, members, paths, level roots,
//                                                     small classic services, named objects
//   CoreScriptPart (script/...)            script/    frame broadcasts, queued frame scripts, the
//                                                     script core, debugger, trace, pumps
//   CoreRenderPart (render/...)            render/    stage layout and quality, gradient ramps,
//                                                     node drawing, surfaces, render requests
//   CoreSoundPart (sound/...)              sound/     the player's side of the mixer
//   CoreTextPart (text/...)                text/      classic text fields, their drawing and fonts
//   CoreTickPart (tick/TickPart.h)         tick/      the tick, frame timing, the media thread,
//                                                     memory, unloading and shutdown
//
// ---- Which folder answers which lower layer
// One header per lower layer declares the lines the player answers for it
// (answers/); each group of lines names the folder that defines them.
//
//   Lower layer's services                 Answers header              Folders defining them
//   CorePlayerServices (foundation)        answers/FoundationAnswers.h globals/, script/, tick/
//   ClassicPlayer lines (classic model)    answers/ClassicAnswers.h    classic/ and every other folder
//   SwfPlayerServices (movies)             answers/SwfAnswers.h        loading/, script/, sound/ and
//                                                                      every other folder
//   DisplayPlayerServices and
//   DisplayListServices (display list)     answers/DisplayAnswers.h    input/, render/, script/, text/,
//                                                                      classic/
//   RasterPlayerServices (rasteriser)      answers/RasterAnswers.h     render/, text/, security/, tick/
//   SecurityPlayerServices (sandbox)       answers/SecurityAnswers.h   security/, loading/, globals/,
//                                                                      script/
//   PlatformPlayerServices (platform)      answers/PlatformAnswers.h   loading/ (background work)
//   GlyphPlayerServices (glyph renderer)   answers/GlyphAnswers.h      text/
//   SoundPlayerServices (sound mixer)      held: CorePlayerState::SoundAnswers, sound/
//   RichEditServices, RichEditPlayerHooks,
//   RichEditStageHooks (classic text)      held: RichEditAnswers and the field hooks, text/, input/
//   ClassicTextServices (text natives)     held: ClassicTextAnswers, text/
//   OOMCallback, GCCallback (collector)    CoreTickPart, tick/
//   VideoPlayerServices (video decoders)   CorePlayer itself, render/
//   RtmpPlayerServices (RTMP connections)  CorePlayer itself (idle lines:   tick/
//                                          answers/RtmpAnswers.h)
//   StreamPlayerServices (network streams) CorePlayer itself               tick/
// Lines whose owners are built later are answered as an idle player
// (CorePlayerIdle.cpp); each answers header lists them last.
#pragma once

#include "player/core/CoreHostPart.h"
#include "player/core/render/StageViewClient.h"
#include "player/core/render/ViewWindowLink.h"
#include "player/core/input/InputPart.h"
#include "player/core/security/SecurityPart.h"
#include "player/core/loading/LoadingPart.h"
#include "player/core/loading/CoreRemotingRequests.h"
#include "player/core/globals/GlobalsPart.h"
#include "player/core/classic/ClassicPart.h"
#include "player/core/script/ScriptPart.h"
#include "player/core/render/RenderPart.h"
#include "player/core/sound/SoundPart.h"
#include "player/core/text/TextPart.h"
#include "player/core/tick/TickPart.h"
#include "player/core/answers/FoundationAnswers.h"
#include "player/core/answers/ClassicAnswers.h"
#include "player/core/answers/SwfAnswers.h"
#include "player/core/answers/DisplayAnswers.h"
#include "player/core/answers/RasterAnswers.h"
#include "player/core/answers/SecurityAnswers.h"
#include "player/core/answers/PlatformAnswers.h"
#include "player/core/answers/GlyphAnswers.h"
#include "player/core/answers/RtmpAnswers.h"
#include "media/streams/StreamPlayerServices.h"
#include "media/streams/FileStreamServices.h"
#include "render/software/VideoDecompressor.h"

struct TextBuffer;

class CorePlayer : public CoreGlyphAnswers, public VideoPlayerServices, public CoreRtmpAnswers,
                   public StreamPlayerServices, public FileSourceServices {
public:
    // ---- What a stream that plays a file asks (loading/CorePlayerFileSources.cpp)
    int32_t fileSourceVersion() override;
    bool mapStreamUrl(const UrlResolution& url, UrlResolution* mapped) override;
    void resolveStreamURL(const char* name, UrlResolution* out) override;
    bool checkStreamRequest(const UrlResolution& url) override;
    void addStreamURLRequest(const char* url, ScriptObject* target, uint32_t flags, bool checkPolicyFile) override;
    SecurityContext* localStreamContext(const UrlResolution& url) override;
    CriticalSection& fileSourceLock() override { return m_fileSourceLock; }
    CoreFileManager* fileSourceFileManager() override;

    // The player, built; null when the heap had aborted (the player is then
    // destroyed before it enters the runtime).
    static CorePlayer* create(CoreGlobals* globals, Krgc::GC* gc);
    CorePlayer(CoreGlobals* globals, Krgc::GC* gc);
    ~CorePlayer() override;
    CorePlayer(const CorePlayer&) = delete;
    CorePlayer& operator=(const CorePlayer&) = delete;

    static void* operator new(size_t size);
    static void operator delete(void* memory);

    // The platform's player object behind this core player (the owner of the
    // core menus it makes); the platform player answers itself.
    virtual CorePlayer* getPlatformPlayer() { return this; }

    // Whether construction stopped before the runtime entry (the heap had
    // aborted): such a player is destroyed at once by create().
    bool enteredRuntime() const { return m_enteredRuntime; }
    // Deletes the player (null-safe).
    static void deleteSelf(CorePlayer* player) { delete player; }

    // ---- What the video decompressors ask of their player
    // (render/CorePlayerVideoNodes.cpp). A decompressor counts its video
    // active when it is made and while its playback gate plays; while any
    // video plays and the root movie's frame rate is 21 or more, the player
    // plays at most 20 frames a second (the frame timer follows at once).
    void setVideoActive(bool active) override;
    bool keyFrameResume() override { return m_keyFrameResume != 0; }
    void setKeyFrameResume(bool resume) { m_keyFrameResume = resume ? 1 : 0; }
    // The stage's pixel size as the main display list holds it (0 before
    // the stage is laid out).
    int32_t stageWidth() override;
    int32_t stageHeight() override;
    int32_t activeVideos() const { return m_activeVideos; }
    // The frame rate held to while videos play; 0 when there is none.
    int32_t videoFrameRateLimit() const { return m_videoFrameRateLimit; }

    // ---- The player's cameras (tick/CorePlayerCameras.cpp): made on first
    // use by the installed maker (none once the player shut down).
    PlayerCameras* cameras();
    PlayerCameras* existingCameras() const { return m_cameras.get(); }

    // ---- What the RTMP client's connections ask of their player
    // (tick/CorePlayerConnections.cpp): the connection list and the list of
    // closing transports, the sandbox's URL check, "$version" and the page
    // URL, the content scope of their callbacks, and the command coders
    // (the idle lines are CoreRtmpAnswers').
    ClassicPlayer& rtmpClassicPlayer() override { return *this; }
    Krgc::GC* rtmpCollector() override { return m_gc; }
    NetConnection*& netConnectionList() override { return m_netConnections; }
    NetConnectionIO*& closingTransports() override { return m_closingTransports; }
    SecurityContext* rtmpExecutingContext() override { return m_executingSecurityContext; }
    int rtmpCheckUrlRequest(const char* url, SecurityContext* context) override;
    int32_t rtmpApiVersion() override { return streamApiVersion(); }
    void rtmpPlayerVersion(ZinthString* out) override;
    bool rtmpPageUrl(ZinthString* out) override;
    void rtmpRequestQuit() override { requestQuit(); }
    void rtmpRunInContentScope(SecurityContext* context, void (*body)(void*), void* arg) override;
    std::unique_ptr<WKScriptVariableParser> newRtmpCommandWriter(tolvane::ScriptObject* owner) override;
    std::unique_ptr<WKScriptVariableParser> newRtmpCommandReader(tolvane::ScriptObject* owner, const uint8_t* data,
                                                                 uint32_t length) override;
    std::unique_ptr<WKScriptVariableParser> newRemotingWriter(tolvane::ScriptObject* owner) override;
    // Remoting packets' requests join the URL request queue.
    FAPRequestQueue* rtmpRemotingRequests() override { return &m_remotingRequests; }
    // ---- What the streams of the connections ask of their player
    // (tick/CorePlayerConnections.cpp).
    SoundPlayerServices* streamSoundServices() override;
    VideoPlayerServices* streamVideoServices() override { return this; }
    AudioConsumerStreamList* streamMicrophoneFor(ScriptAtom object) override;
    VideoConsumerStreamList* streamCameraFor(ScriptAtom object) override;
    void streamRequestQuit() override { requestQuit(); }
    void streamBufferFull() override;
    // A playing stream's decoding: its sound channel's mixer, the content
    // version, the video gate hold and the trace output.
    CoreSoundMix* streamSoundMix() override;
    int32_t streamContentVersion() override { return currentVersion(); }
    uint32_t streamVideoGateHold() override { return videoGateHold; }
    bool streamStatisticsTracing() override { return statisticsTracing != 0; }
    void streamTrace(const char* line) override { traceLine(line); }
    SecurityContext* streamSoundContext(const char* url) override;
    // While not 0 the streams leave their decompressors' playback gates as
    // they are.
    uint32_t videoGateHold = 0;
    // The statistics-tracing switch: while it is on the streams keep their
    // frame-rate sums and dropped-frame counts and write the frame-rate line
    // at close. Off unless a tool or test turns it on.
    uint8_t statisticsTracing = 0;
    // Each connection hears its replies, events and status codes (the play
    // step; the rest of the per-tick service comes with its issue).
    void serviceRtmpConnections();
    // Each frame, the calls of every remoting connection's newest packet go
    // out as one request (queued before the frame's load results).
    void sendRemotingPackets();
    // Player shutdown: every connection closed and destroyed once its
    // transport finished; finished transports are reaped.
    void closeRtmpConnections();

    // ---- Shared objects (CoreSharedObjects.cpp): every object with a local
    // copy is flushed (not forced) unless the heap aborts; the registry of
    // the player's live objects (null once the player is destroyed).
    void flushSharedObjects();
    class SharedObjectRegistry* sharedObjects();
    // The connection's side for remote shared objects, made at first use
    // and kept until the connection goes (null once the player is
    // destroyed).
    class SharedObjectConnection* sharedObjectConnection(NetConnection* connection);

    // ---- The view (a display list seen as coreplayer::View) and its
    // client: screen updates and the display context (CorePlayerView.cpp).
    // The installed stage-view client, else the neutral one.
    coreplayer::ViewClient* viewClient();
    // The link to the window over the installed stage-view client (null
    // when none is installed).
    ViewWindowLink* getWindowLink();
    // Draws the view's dirty regions (unless the client defers), presents,
    // and tells the client the update is over.
    void updateScreen(coreplayer::View* view);
    // Prepares the context and draws one rectangle (null: all of it);
    // finishFrame presents. Whether anything was drawn.
    bool drawRect(coreplayer::View* view, const SRECT* rect, bool finishFrame);
    // Makes sure a display context of the client's display size exists;
    // whether the view can render now (render: its dirty regions drawn).
    bool prepareDisplayContext(coreplayer::View* view, bool render);
    // The first context the client's factory makes for the rectangle.
    DisplayContext* createDisplayContext(coreplayer::View* view, const SRECT& rect);
    void setDisplayContext(coreplayer::View* view, DisplayContext* context);
    void releaseDisplayContext(coreplayer::View* view);
    // The dirty regions become the client's redraw requests.
    void invalidateClient(coreplayer::View* view);
    // An off-screen canvas through the display context, else (flag 0x100)
    // through the client, else none.
    Canvas* createCanvas(coreplayer::View* view, int32_t width, int32_t height, int32_t format, uint32_t flags);
    void markContextDirty(coreplayer::View* view);
    void getInvalidationClip(coreplayer::View* view, SRECT& clip);
    int32_t getOrientationKind(coreplayer::View* view);
    // The platform window that shows the view (null: none).
    using CoreHostPart::getWindow;
    coreplayer::Window* getWindow(coreplayer::View* view);
    // The script object of the view's focused node, and the field engine of
    // its text-editing focus (held weakly: null once collected); null when
    // there is none.
    tolvane::ScriptObject* getFocusedScriptObject(coreplayer::View* view);
    RichEdit* getFocusedTextField(coreplayer::View* view);
    // The editor of the text field that has the window's focus (the main
    // display list's), or null.
    RichEdit* getViewFocusObject();

    // ---- The view's forwarding operations: each asks the view's client the
    // same question with the same arguments and answers its answer.
    bool isCursorSupported(coreplayer::View* view);
    bool isIMEEnabled(coreplayer::View* view);
    int32_t setIMEEnabled(coreplayer::View* view, bool enabled);
    const char* getIMEConversionMode(coreplayer::View* view);
    int32_t setIMEConversionMode(coreplayer::View* view, const char* mode, int32_t value);
    int32_t setLegacyTextInput(coreplayer::View* view, bool legacy);
    bool isIMEComposing(coreplayer::View* view, const void* textClient);
    bool isIMECompositionPending(coreplayer::View* view);
    int32_t setCompositionString(coreplayer::View* view, const char* text);
    int32_t doConversion(coreplayer::View* view, int32_t mode, void* record);
    void focusEditText(coreplayer::View* view, bool gained);
    void editTextBoundsChanged(coreplayer::View* view, const SRECT& bounds);
    void editTextSelectionChanged(coreplayer::View* view, bool changed);
    // The client's showSoftKeyboard.
    bool requestSoftKeyboard(coreplayer::View* view, bool show);
    bool isFullScreen(coreplayer::View* view);
    void setFullScreen(coreplayer::View* view, bool fullScreen, bool interactive);
    bool isFullScreenInteractive(coreplayer::View* view);
    std::string getOrientation(coreplayer::View* view);
    void setOrientation(coreplayer::View* view, const std::string& orientation);
    void setAspectRatio(coreplayer::View* view, const std::string& aspectRatio);
    std::string getDeviceOrientation(coreplayer::View* view);
    bool getAutoOrients(coreplayer::View* view);
    void setAutoOrients(coreplayer::View* view, bool value);
    std::vector<std::string> getSupportedOrientations(coreplayer::View* view);
    void getScaledContentSize(coreplayer::View* view, SRECT* rect);
    void getContentSize(coreplayer::View* view, SRECT* rect);
    // The client's rootMovieLoaded: the root movie's first frame is there.
    int32_t loadContent(coreplayer::View* view, ScriptPlayer* movie, ScriptPlayer* root);

    // The player setting "safefullscreen" (no hardware display context).
    bool safeFullScreenSetting();
    // The render mode the display contexts are made for (the host's; 4 is
    // taken as 3).
    int32_t viewRenderMode() const { return m_viewRenderMode; }
    void setViewRenderMode(int32_t mode) { m_viewRenderMode = mode; }
    // Every frame view's screen update (the play step's screen step).
    void updateViewsScreen() override;

    // ---- The view's input and the platform's notifications
    // (CorePlayerViewInput.cpp), inside the caller's runtime entry.
    // The platform entered or left full screen: the stage's "fullScreen"
    // event, then the classic Stage listeners' "onFullScreen".
    void notifyFullScreen(coreplayer::View* view, bool fullScreen);
    // The interface is about to turn (cancelable "orientationChanging";
    // true when content prevented it) and has turned ("orientationChange").
    bool dispatchOrientationChanging(coreplayer::View* view, const char* before, const char* after);
    void dispatchOrientationChange(coreplayer::View* view, const char* before, const char* after);
    // The pointer as the view takes it (whole stage pixels; (0x7FFFFFF,
    // 0x7FFFFFF) is nowhere): a release pairs with a press, an unforced move
    // to the last position does nothing, a press on empty stage area with a
    // stage-drag rectangle drags the stage, and the client is told to
    // capture and release the pointer and when the soft keyboard shows.
    bool mouseDown(coreplayer::View* view, int32_t x, int32_t y, int32_t modifiers);
    bool mouseMove(coreplayer::View* view, int32_t x, int32_t y, bool force);
    bool mouseUp(coreplayer::View* view, int32_t x, int32_t y, int32_t modifiers);
    // The pointer left the stage area (left) or came back.
    void mouseLeave(coreplayer::View* view, bool left);
    // Touch-point and gesture records of the platform.
    bool handleTouch(coreplayer::View* view, const tolvane::TouchEventData& touch);
    bool handleGesture(coreplayer::View* view, const char* type, const tolvane::GestureEventData& gesture);
    // The frame label a clip acting as a button shows for a button
    // transition code (null: none).
    static const char* buttonFrameLabel(int32_t code, bool flag);
    // The visible part of the stage the pointer may drag (stage pixels;
    // empty: the stage does not drag), and whether a drag runs.
    void setStageDragRect(coreplayer::View* view, const SRECT& rect);
    SRECT stageDragRect(coreplayer::View* view);
    bool stageDragging(coreplayer::View* view);

    // ---- The cursor, the soft keyboard and the input-method composition
    // The cursor for what is under the pointer: 0 hidden, 1 arrow, 2 hand,
    // 3 stage drag, 4 I-beam; a cursor the script set wins. Given to the
    // player's cursor hook when the client shows a cursor.
    int32_t updateMouseCursor(coreplayer::View* view);
    // The cursor the script asked for (0: none, the automatic choice).
    // (Mouse.cursor's state: 0 auto, 1 arrow, 2 button, 3 hand, 4 ibeam.)
    void setScriptCursor(int32_t cursor);
    int32_t scriptCursor();
    int32_t viewCursor(coreplayer::View* view);
    // The soft keyboard appeared (kind 1, with its rectangle), is about to
    // (kind 2) or went away (kind 0); the answer is the dispatch's.
    bool notifySoftKeyboard(coreplayer::View* view, int32_t kind, int32_t x, int32_t y, int32_t width,
                            int32_t height);
    bool notifySoftKeyboard(coreplayer::View* view, int32_t kind);
    // The object that asked for the soft keyboard (weakly held; null: none).
    void setSoftKeyboardRequester(coreplayer::View* view, tolvane::ScriptObject* requester);
    tolvane::ScriptObject* softKeyboardRequester(coreplayer::View* view);
    SRECT softKeyboardRect(coreplayer::View* view);
    // The composition of the input method: its text and its clause
    // offsets, made on first use; a commit inserts the text into the active
    // field and empties both.
    TextBuffer* compositionText(coreplayer::View* view);
    std::vector<int32_t>* compositionClauses(coreplayer::View* view);
    void commitComposition(coreplayer::View* view, bool flag);
    // The display list's focus moved: the composition is committed unless
    // the platform keeps it.
    void onFocusChange(coreplayer::View* view, bool gained);

private:
    // The part of construction that allocates on the collector (the
    // out-of-memory hook, the collector interface, the gradient table, the
    // edge allocator, the interned names), run inside a heap entry frame so
    // that running out of memory unwinds there.
    void enterAndBuild();
    void internNameAtoms();
    void addPropertyNames();
    bool viewNotificationsRefused() const;
    struct ViewInputState;
    struct ViewInputDeleter {
        void operator()(ViewInputState* state) const;
    };
    ViewInputState& viewInput();
    bool viewInputRefused(DisplayList* list, bool move);
    // The soft keyboard after a release at the point (a view point).
    void softKeyboardDecision(DisplayList* list, SPOINT at);
    // The cursor chosen again when the client shows one.
    void refreshCursor(coreplayer::View* view);
    // Whether a view point lies inside the content rectangle the client gives.
    bool insideContent(int32_t x, int32_t y);
    bool nodeUsesHandCursor(SObject* node);
    bool dispatchOrientationEvent(coreplayer::View* view, const char* type, bool cancelable, const char* before,
                                  const char* after);

    coreplayer::ViewClientEmpty m_emptyViewClient;
    ViewWindowLink m_windowLink{nullptr};
    std::unique_ptr<ViewInputState, ViewInputDeleter> m_viewInput;
    int32_t m_viewRenderMode = 1;
    NetConnection* m_netConnections = nullptr;
    // ---- File sources: the lock over every stream's file source
    CriticalSection m_fileSourceLock;
    NetConnectionIO* m_closingTransports = nullptr;
    coreplayer::CoreRemotingRequests m_remotingRequests{this};
};

inline CorePlayer& CorePlayerState::self()
{
    return static_cast<CorePlayer&>(*this);
}

inline const CorePlayer& CorePlayerState::self() const
{
    return static_cast<const CorePlayer&>(*this);
}
