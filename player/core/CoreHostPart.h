// The host part of the core player, the lowest of its parts: the player's
// own virtual table, which the platform player (the shell's window player)
// overrides and whose base answers stand for a player without a host (the
// window and view, host commands, input modes, localized strings, gestures
// and the platform's hooks), with the small records the player keeps for
// its host: the socket records of classic script objects, the property
// names and the text scratch surface. Defined in CorePlayer.cpp and
// CorePlayerRecord.cpp.
#pragma once

#include "player/core/CorePlayerState.h"

class CoreWebView;
class MovieClipLoader;
class FileReferenceManager;
class FileReferencePlayerServices;
class CoreWebViewClient;

class CoreHostPart : public CorePlayerState {
public:
    using CorePlayerState::CorePlayerState;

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

    // ---- Loaded movies awaiting "onLoadInit"
    // The loader record of a loaded movie (null: loaded without a loader);
    // the movie's earlier record goes.
    void setLoaderRecord(ScriptPlayer* movie, MovieClipLoader* record);

    // ---- The text scratch surface
    // Lends the scratch buffer of bytes (made, or grown, on demand); null
    // when it is lent already. returnTextScratchBuffer gives it back.
    uint8_t* acquireTextScratchBuffer(uint64_t bytes);
    void returnTextScratchBuffer();
    bool textScratchBufferInUse() const { return m_textScratchBufferInUse; }
    uint8_t* textScratchBuffer() const { return m_textScratchBuffer; }
    void purgeTextScratchBuffer();

    // ---- Virtual operations of the player, in slot order
    // A new file reference manager answering through the services (the
    // device's manager; a platform player may make its own).
    virtual FileReferenceManager* createFileReferenceManager(FileReferencePlayerServices* services);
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
    // The platform's web view for the client (null: none can be made).
    virtual CoreWebView* createWebView(CoreWebViewClient* client)
    {
        (void)client;
        return nullptr;
    }
    virtual void setIdleMode(int mode) { (void)mode; }
    virtual int supportedInputModes() { return 0; }
    virtual uint8_t getInputMode() { return m_inputMode; }
    virtual bool setInputMode(uint8_t mode);
    virtual int maxTouchPoints() { return 0; }
    // The multitouch hooks under their own names, over the landed ones
    // (which the platform players still override): the support word (bit 0
    // touch, bit 1 gesture events), the touch-point count, the building of
    // the supported-gesture list, and a new copy of that list per read
    // (null without gesture support or with an empty list).
    int getMultitouchSupport() { return supportedInputModes(); }
    int getMaxTouchPoints() { return maxTouchPoints(); }
    void createSupportedGestures() { ensureSupportedGestures(); }
    std::unique_ptr<std::vector<std::string>> getSupportedGestures() { return supportedGestures(); }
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

    // ---- Record lines
    // The supported gesture names: a new list holding them (made first
    // through ensureSupportedGestures when gesture events are supported);
    // null when there are none. A null or empty list given to
    // setSupportedGestures empties them; otherwise they become its entries.
    virtual std::unique_ptr<std::vector<std::string>> supportedGestures();
    virtual void setSupportedGestures(const std::vector<std::string>* gestures);

    // ---- Platform hooks with their base answers (the platform player
    // overrides them)
    virtual int allowsDisplayState() { return 0; }
    virtual int platformValue() { return 0; }
    // Whether the mouse class reports cursor support (0: none).
    virtual int platformAnswerA() { return 0; }
    // The kind of touch screen the capabilities report (1 finger, 2 stylus,
    // anything else none).
    virtual int platformAnswerB() { return 0; }
    // The platform's last word on shared objects of other sites, asked after
    // the user's setting refused them.
    virtual int platformAnswerC() { return 1; }
    // Once per frame, after the enter-frame broadcast and before the
    // interval timers and the sound-completion events.
    virtual void idleHook() {}
    // The application's own movie for the URL (an "app:" URL that names the
    // initial window's content): its bytes, with their count in size; none
    // without a platform.
    virtual const uint8_t* embeddedMovieForUrl(const char* url, uint32_t* size)
    {
        (void)url, (void)size;
        return nullptr;
    }

    // ---- The device's hooks, in the order of the platform player's table
    // (the rows the parts above do not hold under a name of their own).
    // Each base answer stands for a player without a device; a hook that
    // nothing asks keeps its place and its answer for the platform.
    // The shortest accelerometer update interval in ms (0: no limit).
    virtual int32_t getMinimumAccelerometerInterval() { return 0; }
    // The smallest update interval a sensor object may request, in ms.
    virtual int32_t minimumSensorUpdateInterval() { return getMinimumAccelerometerInterval(); }
    // Whether the text engine applies a text block's non-linear font
    // scaling (it makes lines without it otherwise).
    virtual bool allowsNonLinearFontScaling() { return false; }
    // What the classic selection's focus setter answers after it moved the
    // keyboard focus.
    virtual bool confirmsFocusChange() { return false; }
    // A text the platform hands in with the root movie (URL-encoded
    // variables), and its release once read.
    virtual const char* contentText() const { return nullptr; }
    virtual void clearContentText() {}
    // Whether the variable decoder looks for "useCodepage" only in texts
    // with "%" escapes, for the content text and for a loader's query.
    virtual bool limitsCodepageSearchInContentText() { return false; }
    virtual int queryPlatformContentFlag() { return 0; }
    virtual void notifyPlatformContentEvent() {}
    virtual bool queryPlatformTimingFlag() { return false; }
    virtual void notifyPlatformTimingEvent() {}
    virtual void notifyPlatformTimingChange() {}
    // The platform's own player object (none without a platform).
    virtual CorePlayer* platformPlayer() { return nullptr; }
    virtual bool queryPlatformTimerFlag() { return true; }
    virtual int queryPlatformNavigationFlag() { return 0; }
    virtual int queryPlatformViewFlag() { return 0; }
    virtual int queryPlatformCommandFlag() { return 0; }
    virtual int queryPlatformCursorFlag() { return 0; }
    // Whether a URL request goes back to the queue while actions run.
    virtual bool defersURLRequestsWhileActionsRun() { return false; }
    // The text editor's soft keyboard: 4 shown while a field is edited, 0
    // hidden.
    virtual void softKeyboardStateChanged(int32_t state) { (void)state; }
    virtual int queryPlatformTextInputFlag() { return 0; }
    virtual void notifyPlatformLayoutEvent() {}
    // The stage's content size in pixels.
    virtual void setContentSize(int32_t width, int32_t height) { (void)width, (void)height; }
    // The stage's stageWidth and stageHeight setters: the new size in
    // pixels; flag set when the stage is not in full screen.
    virtual void resizeStageWindow(coreplayer::Window* window, int32_t width, int32_t height, bool flag)
    {
        (void)window, (void)width, (void)height, (void)flag;
    }
    virtual bool limitsCodepageSearchInQuery() { return false; }
    // File browsing: whether dialogs run on a worker thread (otherwise
    // synchronously, with frame timing suspended around them).
    virtual bool runsFileDialogsOnThread() { return false; }
    // A security request's dialog: the first word of the result record is
    // the request's result (the base shows none and leaves it). The default
    // dialog is asked instead for code 0.
    virtual void showSecurityDialog(int32_t code, int32_t kind, int32_t first, int32_t second, const char* message,
                                    int32_t* result)
    {
        (void)code, (void)kind, (void)first, (void)second, (void)message, (void)result;
    }
    virtual void showDefaultSecurityDialog(int32_t code, int32_t kind, int32_t first, int32_t second,
                                           const char* message, int32_t* result)
    {
        (void)code, (void)kind, (void)first, (void)second, (void)message, (void)result;
    }
    // The open dialog of a browse request: prepared (0: ready), run (true:
    // the request counts as finished) and its result stored into the
    // request's value.
    virtual int prepareOpenFileDialog(int32_t kind, bool multiple, intptr_t first, intptr_t second, const char* text,
                                      intptr_t further)
    {
        (void)kind, (void)multiple, (void)first, (void)second, (void)text, (void)further;
        return 0;
    }
    virtual int queryPlatformFileDialogFlag() { return 0; }
    virtual bool runOpenFileDialog() { return false; }
    virtual void getOpenFileDialogResult(int32_t kind, uintptr_t* result, intptr_t value, int32_t flag)
    {
        (void)kind, (void)result, (void)value, (void)flag;
    }
    // The save dialog of a save or download request: false from the run
    // ends the request failed; no file from the result counts as cancelled.
    virtual int prepareSaveFileDialog(intptr_t first, intptr_t second, const char* text, intptr_t further)
    {
        (void)first, (void)second, (void)text, (void)further;
        return 0;
    }
    virtual bool runSaveFileDialog() { return false; }
    virtual tolvane::ScriptObject* getSaveFileDialogResult() { return nullptr; }
    // Whether a key leaves full screen: the special key Escape.
    virtual bool isFullScreenExitKey(const ZinthKey& key);
    virtual int queryPlatformKeyFlag() { return 1; }
    virtual int queryPlatformDecoderFlag() { return 0; }
};

// The bitmap-cache item of the text scratch surface: purgeable unless lent.
class TextScratchBufferBitmapCacheItem final : public BitmapCacheItem {
public:
    static constexpr int32_t kKind = 3;
    TextScratchBufferBitmapCacheItem(BitmapCache* cache, CoreHostPart* player)
        : BitmapCacheItem(cache, kKind), m_player(player)
    {
    }
    uint64_t byteSize() override { return bytes; }
    bool canPurge() override { return !m_player->textScratchBufferInUse(); }
    void purge() override { m_player->purgeTextScratchBuffer(); }
    void restore() override {}

    uint64_t bytes = 0;

private:
    CoreHostPart* m_player;
};
