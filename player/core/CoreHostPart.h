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
    // The loader record of a loaded movie (null: loaded without a loader).
    void setLoaderRecord(ScriptThread* movie, LoaderRecord* record);

    // ---- The text scratch surface
    // Lends the scratch buffer of bytes (made, or grown, on demand); null
    // when it is lent already. returnTextScratchBuffer gives it back.
    uint8_t* acquireTextScratchBuffer(uint64_t bytes);
    void returnTextScratchBuffer();
    bool textScratchBufferInUse() const { return m_textScratchBufferInUse; }
    uint8_t* textScratchBuffer() const { return m_textScratchBuffer; }
    void purgeTextScratchBuffer();

    // ---- Virtual operations of the player, in slot order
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
    virtual int platformAnswerA() { return 0; }
    virtual int platformAnswerB() { return 0; }
    virtual int platformAnswerC() { return 1; }
    virtual void idleHook() {}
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
