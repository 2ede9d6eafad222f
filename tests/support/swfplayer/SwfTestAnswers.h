// The answers of the SWF layer's test players that do not depend on their
// display list, shared by TestSwfPlayer (model display list) and the display
// layer's TestDisplayPlayer (real display list): the services of the core
// player, the sound mixer, the script core, loading and the classic seam's
// idle answers, every call recorded as a line of text with its arguments
// ("repoint <from> <to>"), in order. Pointers print as the names a test gives
// them (name()), else as hex. Answers come from public fields.
//
// PlayerBase is the player's state base (SwfPlayer or a base derived from it,
// constructed with the collector, the services and any further arguments),
// ServicesBase the services class it answers (SwfPlayerServices or one
// derived from it).
#pragma once

#include "player/foundation/platform/WKMessage.h"
#include "player/swf/ClipNodeState.h"
#include "player/swf/PlaceInfo.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "player/swf/SoundInfo.h"
#include "player/swf/SwfPlayer.h"
#include "player/swf/SwfPlayerServices.h"
#include "tests/support/classic/TestClassicPlayer.h"
#include "vm/core/AvmCore.h"
#include "vm/core/CallStackEntry.h"
#include "vm/gc/RCObject.h"
#include "vm/gc/SystemAlloc.h"

#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace tolvane {
// Only a pointer to it is kept here (SampledCall::label), so the forward declaration is enough.
class String;
}

namespace swftest_answers {

// Words of a block of four action lists (the block is opaque here).
constexpr size_t kActionListWords = 4;

// Copies the text with its terminating zero into a block from systemAlloc, so "_root" takes 6
// bytes. The receiver owns the block and must give it back with Krgc::systemFree, not with delete
// or free.
inline char* newCString(const std::string& text) {
    auto* out = static_cast<char*>(Krgc::systemAlloc(text.size() + 1, 0));
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

}  // namespace swftest_answers

// One object is both the player and the services that player calls: the constructor passes the
// object to PlayerBase as its services, so a call the player makes on them arrives at an override
// below. An override usually writes a line through record(), with pointers printed by nameOf(),
// and answers from a public field. A test sets the fields first, drives the player, then compares
// calls and the lists kept beside it. Many pointers handed out are made-up addresses that serve as
// identities only and must not be read through.
template <class PlayerBase, class ServicesBase>
class SwfTestAnswers : public PlayerBase, public ServicesBase {
public:
    // PlayerBase is constructed before ServicesBase and before the fields below, so its
    // constructor can keep the services pointer but must not call through it yet. The extra
    // arguments are taken by value and passed on after the collector and the services.
    template <class... Extra>
    explicit SwfTestAnswers(Krgc::GC* gc, Extra... extra)
        : PlayerBase(gc, static_cast<ServicesBase*>(this), extra...) {}

    using PlayerBase::gc;
    using PlayerBase::rootMovie;
    using PlayerBase::setQuitRequested;
    using PlayerBase::atomToNewCString;
    using PlayerBase::argumentStack;

    // ---- Helpers
    // A name for a pointer in the records.
    void name(const void* pointer, const std::string& text) { m_names[pointer] = text; }
    std::string nameOf(const void* pointer) const;
    // The records that start with prefix.
    std::vector<std::string> callsStartingWith(const std::string& prefix) const;
    // The one place that appends to calls, so the order of the lines is the order in which the
    // overrides reached their record() call.
    void record(const std::string& line) { calls.push_back(line); }
    // The classic text of a value.
    std::string text(ScriptAtom value);

    // ---- The answers
    bool vmCore = false;
    // A made-up address used as an identity. Without a name from the test it prints as "7700", in
    // hex with no prefix.
    tolvane::Toplevel* toplevel = reinterpret_cast<tolvane::Toplevel*>(0x7700);
    // Answer of defaultCodeContext, passed through as it is; the call leaves no line.
    void* codeContext = nullptr;
    int loaderVersionValue = 0;
    bool destroying = false;
    bool stopping = false;
    // recycleMovieData takes the bytes (and frees them) when set.
    bool recycles = false;
    // Separate from mixer: by default sound is enabled while hasSoundMixer answers false. A test
    // of the mixer path has to set mixer itself.
    bool sound = true;
    bool mixer = false;
    // When false, createActionLists still records its call but returns null and leaves
    // liveActionLists alone, which lets a test play a failed creation.
    bool actionListsPossible = true;
    // Answers both currentSecurityContext and createHolderSecurityContext. When not null it must
    // point to a FakeSecurityContext, because securityContextVersion and isSameSecurityDomain read
    // the fields of the contexts they are given.
    SecurityContext* current = nullptr;
    // Three answers follow from this one number: the version itself, exact name matching from 7 on
    // and version 8 behaviour from 8 on. A value of 7 gives true for names and false for version
    // 8; the default 10 gives true for both.
    int rootVersion = 10;
    void* textServices = reinterpret_cast<void*>(0x7E57);
    // Fonts registered by script by key ("cff " first for the CFF table).
    std::map<std::string, SCharacter*> registeredFonts;
    // Sound characters by class name, and the SOUNDINFO records applied.
    std::map<std::string, SCharacter*> soundClasses;
    std::vector<SoundInfo> soundInfos;
    // What createSoundChannel answers (none by default).
    CSoundChannel* channelToMake = nullptr;
    // Both the answer of debuggerState and the store of setDebuggerState, so a state the player
    // sets is the state it reads back. Neither call is recorded, so a test checks this field.
    int debuggerStateValue = 2;
    bool actionHook = false;
    // Movies by level number. The test can fill it, and createLevelMovie adds the movies it makes,
    // so findMovieByLevel finds both kinds.
    std::map<int32_t, ScriptPlayer*> levels;
    // The DoAction queue: the blocks in queue order.
    struct QueuedAction {
        // Borrowed: only the pointer is kept, so it can be read only while the data it points into
        // is alive. AbcBlock, in contrast, copies its bytes.
        const uint8_t* bytes;
        int32_t offset;
        ScriptThread* target;
        int32_t length;
    };
    std::vector<QueuedAction> queuedActions;
    // Characters bound to class names; display objects that report a frame
    // script; the script core's node lists.
    std::map<std::string, SCharacter*> classCharacters;
    // Objects are matched by address alone and never read through, so a made-up pointer will do as
    // an entry.
    std::vector<tolvane::ScriptObject*> withFrameScript;
    // The action manager's state and the root-name counter.
    int16_t actionsBusy = 0;
    // The last number given out. The next call of nextRootNumber raises it first, so a fresh
    // player answers 1, then 2.
    int32_t rootCounter = 0;
    // What the classic clip-event dispatch answers; the player's two lists.
    int classicEventResult = 0;
    // The two list pointers are fixed and different, so a record tells them apart: unnamed they
    // print as "da00" and "1a00". playerActionList picks initActionList when its argument is true.
    ActionList* const doActionList = reinterpret_cast<ActionList*>(0xDA00);
    ActionList* const initActionList = reinterpret_cast<ActionList*>(0x1A00);
    // What getMember finds: a value per object and member name.
    std::map<std::pair<ScriptObject*, std::string>, ScriptAtom> members;
    // Filter lists read and not yet freed.
    int liveFilterLists = 0;

    // A missing line does not prove that a call was not made. Some overrides only change a counter
    // or a field, such as newActionList, freeFilterList, destroyJpegTables and setScriptLimits,
    // and others answer silently.
    std::vector<std::string> calls;
    // Live blocks of action lists.
    int liveActionLists = 0;

    // ---- SwfPlayerServices
    void* defaultCodeContext() override { return codeContext; }
    int loaderVersion(tolvane::LoaderObject*) override { return loaderVersionValue; }
    bool hasVmCore() override { return vmCore; }
    void* createCompatibility(int level) override;
    void createVmCore() override;
    tolvane::Toplevel* toplevelForMovie(ScriptPlayer* movie) override;
    tolvane::ScriptObject* newPlainObject(tolvane::Toplevel* toplevel) override;
    void purgeActionsFor(ScriptThread* timeline) override { record("purge " + nameOf(timeline)); }
    bool isBeingDestroyed() override { return destroying; }
    bool isStopping() override { return stopping; }
    bool recycleMovieData(uint8_t* data, int32_t length) override;
    void removeExternalCallbacks(ScriptThread* timeline) override { record("callbacks " + nameOf(timeline)); }
    void* createClassTable(tolvane::Toplevel* toplevel) override;
    void unbindCharacterClass(void* table, SCharacter* character) override;
    void removeMovieRegistration(void* list, ScriptPlayer* movie) override {
        record("unregister " + nameOf(list) + " " + nameOf(movie));
    }
    void debuggerMovieCleared(ScriptPlayer* movie) override { record("debugger cleared " + nameOf(movie)); }
    void debuggerMovieGone(ScriptPlayer* movie) override { record("debugger gone " + nameOf(movie)); }
    pellior::CSMTables* createCSMTables() override;
    void deleteCSMTables(pellior::CSMTables* tables) override;
    void removeQueuedActions(ScriptThread* timeline) override { record("unqueue " + nameOf(timeline)); }
    ActionList* createActionLists() override;
    void destroyActionLists(ActionList* lists) override;
    bool soundEnabled() override { return sound; }
    bool hasSoundMixer() override { return mixer; }
    void repointMixerChannels(ScriptThread* from, ScriptThread* to) override;
    // Writes "mixer lock" but does not take mixerMutex; only enterMixerLock does that. The call
    // can therefore be made while the mutex is already held.
    void syncWithMixer() override { record("mixer lock"); }
    // A real lock, so that a test's reader thread can play the audio thread.
    void enterMixerLock() override
    {
        // The mutex is taken before the line is written, and leaveMixerLock writes its line before
        // it unlocks. With two threads, the enter line of one thus cannot fall between the enter
        // and leave lines of the other. std::mutex is not recursive, so one thread must not enter
        // twice without leaving.
        mixerMutex.lock();
        record("mixer enter");
    }
    void leaveMixerLock() override
    {
        // Written while the mutex is still held, for the same order of lines. The unlock must come
        // from the thread that entered.
        record("mixer leave");
        mixerMutex.unlock();
    }
    std::mutex mixerMutex;
    void releaseAttachedObject(void* object, ScriptThread* timeline) override;
    void stopCharacterSound(SCharacter* character) override { record("stop sound " + nameOf(character)); }
    CSoundChannel* createSoundChannel(SecurityContext* owner) override;
    void retainSoundChannel(CSoundChannel* channel) override { record("retain " + nameOf(channel)); }
    void releaseSoundChannel(CSoundChannel* channel) override { record("release " + nameOf(channel)); }
    void removeChannelFromMixer(CSoundChannel* channel) override { record("unmix " + nameOf(channel)); }
    // The int32_t pointer is neither read nor written, and the line holds no channel name, so the
    // record shows only that a format was set.
    void setChannelFormat(CSoundChannel*, int32_t*) override { record("format"); }
    void setChannelSampleCount(CSoundChannel*, int32_t samples) override;
    void setChannelStream(CSoundChannel*, ScriptThread* timeline) override { record("stream " + nameOf(timeline)); }
    int32_t addChannelToMixer(CSoundChannel*, int version) override;
    void addStreamingSound(ScriptThread* timeline) override { record("streaming " + nameOf(timeline)); }
    void removeStreamingSound(ScriptThread* timeline) override { record("not streaming " + nameOf(timeline)); }
    MicrophonePlayback* createMicrophonePlayback(MicrophoneInstance* microphone) override;
    void* startMicrophonePlayback(MicrophonePlayback* playback, void* soundObject, ScriptThread* timeline,
                                  void* captureSource) override;
    void* microphoneCaptureSource(MicrophoneInstance* microphone) override;
    void removeMicrophoneConsumer(MicrophoneInstance* microphone, MicrophonePlayback* playback,
                                  void* soundObject) override;
    void destroyMicrophonePlayback(MicrophonePlayback* playback) override;
    int32_t playTimelineAudio(ScriptThread* timeline, CoreSpeaker** speaker, WKMessage* message,
                              const void* source) override;
    void deleteCachedDrawing(void* object) override { record("delete drawing " + nameOf(object)); }
    void releaseCharacterBitmap(SBitmapCore* bitmap) override { record("release bitmap " + nameOf(bitmap)); }
    void destroyBitmapUserLink(void* link) override { record("destroy link " + nameOf(link)); }
    void releaseFontData(SCharacter* font) override { record("release font " + nameOf(font)); }
    void* getTextServices() override
    {
        record("text services");
        return textServices;
    }
    void markDeviceText(coreplayer::View* view) override { record("device text " + nameOf(view)); }
    void requestQuit() override
    {
        record("request quit");
        // The request is passed on to the player base as well as recorded, so the flag is really
        // set after this call.
        setQuitRequested(true);
    }
    int debuggerState() override { return debuggerStateValue; }
    void setDebuggerState(int state) override { debuggerStateValue = state; }
    void runActionHook(ScriptThread* timeline) override
    {
        // With actionHook off, as it is by default, the call leaves no trace, which keeps these
        // lines out of records that are compared as a whole.
        if (actionHook)
            record("action hook " + nameOf(timeline));
    }
    ScriptPlayer* findMovieByLevel(int32_t level) override
    {
        // A level without a movie answers null. The lookup is not recorded, unlike the lookups by
        // class name.
        const auto found = levels.find(level);
        return found == levels.end() ? nullptr : found->second;
    }
    // A FILTERLIST of blur filters only (a count, then per filter its id 1
    // and 9 bytes); any other filter id stops the read with m_outOfRange.
    SurfaceFilterList* readFilterList(SParser& reader) override;
    void freeFilterList(SurfaceFilterList* filters) override;
    bool hasCurrentFrameScript(tolvane::ScriptObject* object) override;
    void announceLoaderContent(tolvane::LoaderObject* loader, SObject* rootNode) override
    {
        // loaderSetContent starts its line with the same words. This one carries two names, the
        // loader and the root node; the other carries three, the loader, the movie and the
        // context.
        record("loader content " + nameOf(loader) + " " + nameOf(rootNode));
    }
    void* createBitmapUserLink(SCharacter* bitmap, coreplayer::View* view, SCharacter* source) override;
    // A fake bitmap word per character (named "bitmap of <character>").
    SBitmapCore* createCharacterBitmap(SCharacter* character) override;
    // JPEG tables: the body's first byte must be nonzero (the read takes
    // it); live tables are counted.
    void* readJpegTables(SParser& reader) override;
    void destroyJpegTables(void* tables) override;
    int liveJpegTables = 0;
    SCharacter* findCharacterForClass(ScriptPlayer*, const char* className) override
    {
        // Recorded before the search, so a class that is not found shows up too. className goes
        // into a std::string and must not be null.
        record(std::string("class ") + className);
        const auto found = classCharacters.find(className);
        return found == classCharacters.end() ? nullptr : found->second;
    }
    int16_t actionsManagerBusy() override { return actionsBusy; }
    int32_t nextRootNumber() override { return ++rootCounter; }
    ActionList* playerActionList(bool init) override { return init ? initActionList : doActionList; }
    void queueClipAction(ActionList* list, ScriptThread* target, int32_t handlerIndex, int32_t length) override
    {
        // The handler index and the length are written in decimal after the two names, for example
        // "clip da00 clip1 2 30" when the target is named "clip1".
        record("clip " + nameOf(list) + " " + nameOf(target) + " " + std::to_string(handlerIndex) + " " +
               std::to_string(length));
    }
    // Action lists made for single calls: fake words, counted while live.
    ActionList* newActionList() override
    {
        // Each call returns the same address, so the lists cannot be told apart and only their
        // number is tracked. The call itself leaves no line.
        ++liveCallLists;
        return reinterpret_cast<ActionList*>(uintptr_t{0xCA11});
    }
    void deleteActionList(ActionList* list) override
    {
        --liveCallLists;
        record("delete list " + nameOf(list));
    }
    void runActionListNow(ActionList* list) override
    {
        // Running a list uses it up, so it counts as gone here. A list that was run must not go to
        // deleteActionList as well, or the count drops twice.
        --liveCallLists;
        record("run list " + nameOf(list));
    }
    // Comes back to 0 when each list from newActionList was either run or deleted, once. A
    // negative value means that one list was ended twice.
    int liveCallLists = 0;
    int dispatchClassicClipEvent(ScriptObject*, uint32_t kind, int32_t keyCode, bool, ActionList*) override
    {
        // Only the kind and the key code are written. The object, the flag and the action list are
        // dropped, so a test cannot tell two targets apart from this line.
        record("classic event " + std::to_string(kind) + " " + std::to_string(keyCode));
        return classicEventResult;
    }
    void beginMovieContext(coreplayer::View* view) override { record("context " + nameOf(view)); }
    void endMovieContext(coreplayer::View* view) override { record("end context " + nameOf(view)); }
    // Records the queued block: its length, its offset, its target and its
    // bytes from the block's start.
    void queueDoAction(const uint8_t* bytes, int32_t offset, ScriptThread* target, int32_t length) override;
    void setChannelSound(CSoundChannel* channel, SoundDataRecord* sound, ScriptThread* timeline) override
    {
        record("channel sound " + nameOf(channel) + " " + nameOf(sound) + " " + nameOf(timeline));
    }
    void setChannelSoundObject(CSoundChannel* channel, ScriptObjectHandle*) override
    {
        record("channel sound object " + nameOf(channel));
    }
    void setChannelTransform(CSoundChannel* channel, SoundXform* transform) override
    {
        record("channel transform " + nameOf(channel) + " " + nameOf(transform));
    }
    void applySoundInfo(CSoundChannel* channel, const SoundInfo& info) override;
    SCharacter* findSoundForClass(ScriptPlayer*, const char* className) override
    {
        // Works like findCharacterForClass but on soundClasses, so a sound must be entered there;
        // an entry in classCharacters is not seen.
        record(std::string("sound class ") + className);
        const auto found = soundClasses.find(className);
        return found == soundClasses.end() ? nullptr : found->second;
    }
    SCharacter* findRegisteredFont(tolvane::Toplevel*, const char* key, bool cff) override
    {
        // Plain and CFF fonts are separate entries and neither falls back to the other: a font
        // stored under "Sans" is not found when cff is true, since that lookup asks for "cff
        // Sans". The line shows the same prefix.
        record(std::string("registered font ") + (cff ? "cff " : "") + key);
        const auto found = registeredFonts.find(std::string(cff ? "cff " : "") + key);
        return found == registeredFonts.end() ? nullptr : found->second;
    }

    // ---- The core player's platform members: an idle player
    ASyncManager* asyncManager() override { return nullptr; }
    Krgc::GC* deliveryCollector() override { return gc(); }
    tolvane::AvmCore* deliveryCore() override { return nullptr; }
    bool mustDestroyAfterAbort() override { return false; }
    void destroyAfterAbort() override {}
    bool isShuttingDown() const override { return false; }
    int modalSuspendCount() const override { return 0; }
    int resetSuspendCount() const override { return 0; }
    void notifyMainThread(NetworkASync*) override {}
    void readConfigurationFile(const char*) override {}
    bool configurationFolder(ZinthString&) override { return false; }
    // A new object for each call. Nothing here keeps the pointer, so it belongs to the caller.
    VirtualGlobals* createVirtualGlobals() override { return new VirtualGlobals(); }

    // ---- The classic seam: a player that runs no scripts
    bool hasRunningActionContext() const override { return false; }
    bool runningActionContextIsLegacy() const override { return false; }
    int runningActionContextVersion() const override { return 0; }
    int rootMovieVersion() const override { return rootVersion; }
    bool rootMovieMatchesNamesExactly() const override { return rootVersion >= 7; }
    bool mainMovieIsVersion8OrLater() const override { return rootVersion >= 8; }
    SecurityContext* currentSecurityContext() const override { return current; }
    int securityContextVersion(SecurityContext* context) const override;
    bool isSameSecurityDomain(SecurityContext* a, SecurityContext* b) const override;
    bool canAccessObject(ScriptObject*, int) override { return true; }
    // The body runs at once, before this call returns, and the context is not switched:
    // currentSecurityContext answers the same inside the body as outside. The scope below, which
    // clears the context in a real player, behaves the same way here.
    void runInSecurityContextScope(SecurityContext*, void (*body)(void*), void* arg) override { body(arg); }
    void runWithActiveSecurityContextCleared(void (*body)(void*), void* arg) override { body(arg); }
    SecurityContext* createHolderSecurityContext(ScriptThread*) override { return current; }
    ScriptObject* domainGlobalObject(SecurityContext*) override { return nullptr; }
    void setDomainGlobalObject(SecurityContext*, ScriptObject*) override {}
    bool securityContextDomainFlag(SecurityContext*) override { return false; }
    bool callFunction(ScriptObject*, ScriptAtom, ScriptObject*, int, bool) override { return false; }
    void callFunctionAndRunActions(ScriptObject*, ScriptAtom, ScriptObject*, int, bool) override {}
    // The classic methods called (name and the top argument's text), what
    // the call answers, and the runs of the queued actions after a call.
    bool methodCallMade = false;
    // Goes up by one for each doActions(1). Other flag values are ignored, and the call leaves no
    // line in calls.
    int32_t actionRunsAfterCalls = 0;
    bool callMethodByName(ScriptObject*, const char* name, int argc) override;
    void doActions(int flag) override
    {
        if (flag == 1)
            ++actionRunsAfterCalls;
    }
    void scriptStuckNotice(int) override {}
    ScopeChain* runningActionContextScopeChain() override { return nullptr; }
    ScriptObject* defaultScopeObject() override { return nullptr; }
    void clearTimelineFromActionContexts(ScriptThread*) override {}
    int propertyIndexByName(ScriptAtom) override { return -1; }
    void setNumericProperty(ScriptThread*, int, double) override {}
    void setNameProperty(ScriptThread*, ScriptAtom) override {}
    void setFocusRectProperty(ScriptThread*, int) override {}
    void setQualityProperty(const char*) override {}
    ScriptThread* rootTimeline() override;
    void getCurrentRoot(ScriptThread*, SObject** root, SObject** levelRoot) override;
    // Not an idle answer: the text goes to parseLevelName, so level names are really parsed in a
    // test.
    int32_t parseLevelTarget(const char* text) override { return parseLevelName(text); }
    SObject* levelRootNode(int32_t) override { return nullptr; }
    // The members a test gave an object (by name text); others are absent.
    bool getMember(ScriptObject* object, ScriptAtom name, ScriptAtom* out, bool) override {
        // The key is the object's address and the text of the name, so two atoms with the same
        // text find the same entry. On a miss the answer is false and *out keeps what it held.
        const auto found = members.find({object, text(name)});
        if (found == members.end())
            return false;
        *out = found->second;
        return true;
    }
    int32_t findPathSeparator(const char*) override { return -1; }
    ScriptObject* registeredClassFor(ScriptThread*) override { return nullptr; }
    void queueTimelineAction(ScriptThread*, int32_t) override {}
    void runConstructEvent(ScriptThread*) override {}
    bool timelineHasLevelRecord(ScriptThread*) override { return false; }
    bool timelineHasBehaviors(ScriptThread* timeline) override;
    ScriptObject* timelineQueuedProperties(ScriptThread* timeline) override;
    void clearTimelineQueuedProperties(ScriptThread* timeline) override;
    void buildCapabilitiesQuery() override {}
    ClassicNativeHandler netConnectionConstructor() override { return nullptr; }
    ClassicNativeHandler sharedObjectConstructor() override { return nullptr; }
    ClassicNativeHandler privateBytesAccessor() override { return nullptr; }
    // Does not follow the codePage field. The useCodePage without const further down is a separate
    // function, and that one does.
    bool useCodePage() const override { return false; }
    void newNativeFunction(uint32_t, uint32_t, bool, RCScriptAtom* out) override;
    ScriptThread* createGlobalsHolder() override { return nullptr; }
    void deleteGlobalsHolder(ScriptThread*) override {}
    char* buildTargetPath(ScriptThread*, char) override;
    char* buildVariablePath(ScriptThread*, ScriptAtom) override;
    void parseEditTextHtml(RichEdit*, const char*, int) override {}
    void setEditTextScrollV(RichEdit*, int32_t) override {}
    void markEditTextDirty(RichEdit*) override {}
    RichEdit* nextEditTextOfName(RichEdit*) override { return nullptr; }
    bool editTextNodeIsLive(RichEdit*) override { return false; }
    void setEditTextPendingChange(RichEdit*, uint8_t) override {}
    void refreshFocusedTextSelection() override {}
    bool deleteSharedObjectProperty(ScriptObject*, ScriptAtom) override { return false; }
    void releaseSharedObjectLink(ScriptObject*, void*) override {}
    void noteSharedObjectChanging(ScriptObject*) override {}
    void noteSharedElementStored(ScriptObject*, ScriptAtom) override {}

    // ---- Movie loading (the data intake's services), grouped here.
    // Answers.
    SecurityContextTable* contexts = nullptr;
    // lowerApiLevel changes this field while a test runs, and only downwards, so a test that
    // reuses the player has to set it again.
    int32_t apiLevelValue = 671;
    int32_t maxVersion = 50;
    bool allowCodeImport = true;
    bool loadFromBytes = false;
    SecurityContext* loaderContextValue = nullptr;
    uint32_t namespaceValue = 0x4E53;
    bool domainToplevel = false;
    // Returned by createContentDomain for each movie. It is a made-up address that prints as
    // "d0e0" unless the test names it.
    tolvane::DomainEnv* contentDomain = reinterpret_cast<tolvane::DomainEnv*>(0xD0E0);
    bool stageLoaderInfo = false;
    // Thrown by throwSecurityError when throwSecurityErrors is set.
    struct SecurityErrorThrown {
        // Thrown by value, so a test can catch the type and compare the id without parsing the
        // recorded line.
        int32_t id;
    };
    bool throwSecurityErrors = false;
    // The largest bitmap, and the data handed to the sound object's ID3
    // reading by mode.
    int32_t maxBitmapSide = 2880;
    double jpegDeblocking = 0;
    // Each read adds its own copy of the bytes under its mode, in call order, so two reads of one
    // mode stay separate.
    std::map<int32_t, std::vector<std::vector<uint8_t>>> id3Reads;

    SecurityContextTable* securityContextTableOrNull() override { return contexts; }
    void preloadSwfs() override { record("preload"); }
    void logPolicyFileMessage(int32_t id, const char* key, int32_t level, const char* argument) override;
    int32_t apiLevel() override { return apiLevelValue; }
    void lowerApiLevel(int32_t level) override;
    int32_t maxSwfVersion() override { return maxVersion; }
    void throwSecurityError(int32_t errorId) override;
    bool loaderAllowsCodeImport(tolvane::LoaderObject*) override { return allowCodeImport; }
    bool loaderIsLoadFromBytes(tolvane::LoaderObject*) override { return loadFromBytes; }
    void loaderStop(tolvane::LoaderObject* loader) override { record("loader stop " + nameOf(loader)); }
    void loaderMarkRefused(tolvane::LoaderObject* loader) override { record("loader refused " + nameOf(loader)); }
    void loaderReportError(tolvane::LoaderObject* loader, int32_t errorId, const char* first,
                           const char* second) override;
    SecurityContext* loaderContext(tolvane::LoaderObject*) override { return loaderContextValue; }
    void loaderProgress(tolvane::LoaderObject* loader, int32_t length) override;
    // The VM core the movies see (none by default). With one, the calls that
    // hand script work over note the innermost entry of its call-stack chain.
    tolvane::AvmCore* scriptCoreValue = nullptr;
    // With the default null, noteSampled does nothing and sampledCalls stays empty.
    tolvane::AvmCore* scriptCore() override { return scriptCoreValue; }
    struct SampledCall {
        std::string call;
        // A borrowed pointer, taken from the entry on top of the call stack at that moment. It is
        // null, with depth 0, when the stack was empty.
        const tolvane::String* label;
        int32_t depth;
    };
    std::vector<SampledCall> sampledCalls;
    void noteSampled(const std::string& call);
    uint32_t vmNamespaceValue() override { return namespaceValue; }
    void setToplevelNamespace(tolvane::Toplevel* toplevel, uint32_t value) override;
    bool domainHasToplevel(SecurityDomain*) override { return domainToplevel; }
    tolvane::DomainEnv* createContentDomain(ScriptPlayer* movie, tolvane::LoaderObject* loader,
                                            SecurityContext* context, bool newDomain) override;
    void reportScriptError() override { record("script error"); }
    double loaderJpegDeblocking(tolvane::LoaderObject*) override { return jpegDeblocking; }
    // The width and height limits share one field, so a test cannot set them apart.
    int32_t maxBitmapWidth() override { return maxBitmapSide; }
    int32_t maxBitmapHeight() override { return maxBitmapSide; }
    void readSoundObjectId3(ScriptObjectHandle* soundObject, const uint8_t* data, int32_t length,
                            int32_t mode) override;
    bool nodeHasStageLoaderInfo(SObject*, tolvane::DomainEnv*) override { return stageLoaderInfo; }
    void dispatchLoaderInfoProgress(SObject* node, tolvane::DomainEnv*) override
    {
        record("loaderinfo progress " + nameOf(node));
    }
    // 256 times 2 to the power of 20, which is 268435456 bytes. The type has 64 bits, so a test
    // can also set a cap that does not fit an int32_t.
    int64_t movieCap = int64_t{256} << 20;
    int32_t avm1PolicyValue = 0;
    bool avm1Disabled = false;
    std::string startupText;
    int32_t rootFrameRate = 0;
    int64_t maxMovieBytes() override { return movieCap; }
    void markVersion8Root() override { record("version 8 root"); }
    // Kept exactly as passed, with no conversion, and not recorded. A value of 0 is also the start
    // value, so it does not show whether the call was made.
    void setRootFrameRate(int32_t rateTimesTen) override { rootFrameRate = rateTimesTen; }
    void contentSizeChanged(int32_t width, int32_t height) override
    {
        record("content size " + std::to_string(width) + "x" + std::to_string(height));
    }
    int32_t avm1Policy() override { return avm1PolicyValue; }
    bool avm1LoadingDisabled() override { return avm1Disabled; }
    void loaderSetContent(tolvane::LoaderObject* loader, ScriptPlayer* movie, SecurityContext* context) override
    {
        // Shares its opening words with announceLoaderContent, so callsStartingWith("loader
        // content") returns the lines of both.
        record("loader content " + nameOf(loader) + " " + nameOf(movie) + " " + nameOf(context));
    }
    void decodeURLVariables(ScriptThread* target, const char* text, int32_t version, bool older) override;
    // Points into startupText, so the result is good only until that string changes or
    // releaseStartupVariables clears it.
    const char* startupVariables() override { return startupText.c_str(); }
    bool started = false;
    bool rootMovieStarted() override { return started; }
    void setRootMovieStarted() override
    {
        // Written on each call, even when started is already true, so a second start of the root
        // movie would show as a second line.
        record("root started");
        started = true;
    }
    void startFrameClock(int32_t intervalMs) override { record("frame clock " + std::to_string(intervalMs)); }
    void updateLayout(coreplayer::View* view) override { record("layout " + nameOf(view)); }
    void executeQueued() override { record("execute queued"); }
    void recordApplicationContent(SObject* root) override { record("application content " + nameOf(root)); }
    void loaderIoError(tolvane::LoaderObject* loader, int32_t errorId) override
    {
        record("loader ioError " + nameOf(loader) + " " + std::to_string(errorId));
    }
    void loaderComplete(tolvane::LoaderObject* loader) override { record("loader complete " + nameOf(loader)); }
    void rootLoadResult(const char* url, bool success, bool raiseError) override
    {
        // A failed load that raises an error reads "root result a.swf failed error"; a good one
        // reads "root result a.swf ok". The url must not be null.
        record(std::string("root result ") + url + (success ? " ok" : " failed") + (raiseError ? " error" : ""));
    }
    void rootLoaderInfoIoError(SObject* root, tolvane::DomainEnv*) override
    {
        // The number is fixed text in the line, not an argument of the call.
        record("loaderinfo ioError 2036 " + nameOf(root));
    }
    void rootLoaderInfoComplete(SObject* root, tolvane::DomainEnv*) override
    {
        record("loaderinfo complete " + nameOf(root));
        // One call makes two lines. The marker directly follows the complete line, so a test that
        // compares the whole record has to expect both.
        record("[all-complete]");
    }
    // The policy files handed over: their text ("<none>" without).
    std::vector<std::string> policyTexts;
    void policyFileLoaded(const char* requestedUrl, const char* finalUrl, bool success, const char* text,
                          const HttpHeaders*) override
    {
        record(std::string("policy file ") + requestedUrl + " " + finalUrl + (success ? " ok" : " failed"));
        policyTexts.push_back(text ? text : "<none>");
    }
    std::vector<std::string> onDataTexts;
    void callOnData(ScriptObject*, const char* text) override
    {
        record("onData");
        // A null text becomes "<undefined>", so it differs from an empty text. The line in calls
        // has no text, so the content must be checked here.
        onDataTexts.push_back(text ? text : "<undefined>");
    }
    // After this, startupVariables answers an empty string, and a pointer it gave out earlier must
    // not be used any more.
    void releaseStartupVariables() override { startupText.clear(); }

    // ---- The sandbox checks of the header stage
    SecurityContext* requestContext = nullptr;
    // This pointer, loaderList and mainOwner are opaque: they are given back as they are and never
    // read through here, so made-up addresses will do.
    const void* streamHint = nullptr;
    const void* loaderList = nullptr;
    bool localSandboxed = true;
    const void* mainOwner = nullptr;
    SecurityContext* streamRequestContext(ScriptPlayer*) override { return requestContext; }
    const void* streamParentHint(ScriptPlayer*) override { return streamHint; }
    void failStream(ScriptPlayer* movie) override { record("stream failed " + nameOf(movie)); }
    const void* loaderDisplayList(tolvane::LoaderObject*) override { return loaderList; }
    bool localFilesSandboxed() override { return localSandboxed; }
    void mainViewContextChanged(SecurityContext* context) override { record("main view context " + nameOf(context)); }
    const void* mainViewOwner() override { return mainOwner; }

    // ---- The end of a load
    bool profilerWants = false;
    tolvane::ScriptObject* counterpart = nullptr;
    bool soundCompleted = false;
    // Timelines by path (findTimelineByPath), the views, the root timeline
    // any view shows, and the level movies made (the test deletes them).
    std::map<std::string, ScriptThread*> paths;
    ScriptThread* viewRoot = nullptr;
    std::vector<ScriptPlayer*> levelMoviesMade;
    bool codePage = false;
    bool convertedFromCodePage = false;
    bool profilerWantsMovies() override { return profilerWants; }
    void profileMovie(const char* url, const uint8_t*, int32_t length) override
    {
        // The length is part of the line but the movie bytes are not kept, so only the url and the
        // size can be checked.
        record(std::string("profile ") + url + " " + std::to_string(length));
    }
    tolvane::ScriptObject* soundCounterpart(ScriptObject*) override { return counterpart; }
    bool soundLoadCompleted(ScriptObject*) override { return soundCompleted; }
    void raiseSoundComplete(tolvane::ScriptObject*) override { record("soundComplete"); }
    ScriptThread* findTimelineByPath(ScriptThread* start, const char* path, SecurityContext*) override;    coreplayer::View* streamClientView(ScriptPlayer*) override { return nullptr; }
    ScriptThread* viewRootTimeline(coreplayer::View* view) override
    {
        // The view is recorded but does not affect the answer: each view shows the same viewRoot.
        record("view root " + nameOf(view));
        return viewRoot;
    }
    ScriptPlayer* createLevelMovie(int32_t level, coreplayer::View* view) override;
    // Overrides a function without const, apart from the const one further up that answers false
    // whatever codePage holds. Setting codePage changes this answer only.
    bool useCodePage() override { return codePage; }
    void setConvertedFromCodePage() override { convertedFromCodePage = true; }

    // ---- Streaming sound: the stream channel's side
    double bufferSeconds = 5.0;
    // Whether the channel has a transform and a decoder; the transform a
    // classic sound object lends.
    bool channelTransform = false;
    // Set to false to make setupChannelDecoder fail. Such a failed attempt leaves neither a line
    // nor an entry in decoderSetups.
    bool channelDecoder = true;
    SoundXform* lentTransform = nullptr;
    // The blocks given to the channel, and the decoder set-ups with the
    // record's fields as the decoder saw them.
    struct StreamBlock {
        int32_t samples, seek;
        bool mp3;
    };
    std::vector<StreamBlock> streamBlocks;
    struct DecoderSetup {
        // Borrowed from the sound record and not copied. The other fields are copies made at the
        // time of the set-up, so later changes to the record do not show in them.
        const uint8_t* data;
        int32_t length, startSkip;
        bool started, internal;
    };
    std::vector<DecoderSetup> decoderSetups;
    // The channel's MP3 start counters; blockSamples follows setChannelBlock.
    int32_t skipSamples = 0;
    // Holds the count of the last block only, since setChannelBlock overwrites it; streamBlocks
    // has the full history.
    int32_t blockSamples = 0;
    std::vector<int32_t> outputSkips;
    double soundBufferSeconds() override { return bufferSeconds; }
    void setChannelBlock(CSoundChannel* channel, int32_t sampleCount, int32_t seekSamples, bool mp3) override;
    bool channelHasTransform(CSoundChannel*) override { return channelTransform; }
    SoundXform* soundObjectTransform(ScriptObjectHandle*) override { return lentTransform; }
    bool setupChannelDecoder(CSoundChannel* channel, SoundDataRecord* record, bool started, bool internal) override;
    void resetChannelDecodePosition(CSoundChannel* channel) override { record("decode position 0 " + nameOf(channel)); }
    int32_t channelSkipSamples(CSoundChannel*) override { return skipSamples; }
    // Nothing is recorded: channelSkipSamples simply gives back the last value set, so the player
    // can count it down over several blocks.
    void setChannelSkipSamples(CSoundChannel*, int32_t samples) override { skipSamples = samples; }
    int32_t channelBlockSamples(CSoundChannel*) override { return blockSamples; }
    void skipChannelOutput(CSoundChannel* channel, int32_t samples) override;

    // ---- Script and asset tags
    // Init actions queued: bytes, offset, target, owner and length.
    struct InitAction {
        // Borrowed, like the pointer of QueuedAction, so the action bytes have to outlive the
        // entry if a test wants to read them.
        const uint8_t* bytes;
        int32_t offset;
        ScriptThread* target;
        ScriptPlayer* owner;
        int32_t length;
    };
    std::vector<InitAction> initActions;
    // The blocks handed to the VM core (bytes copied) and whether each runs.
    struct AbcBlock {
        std::vector<uint8_t> bytes;
        bool execute;
    };
    std::vector<AbcBlock> abcBlocks;
    // Both limits stay at -1 until setScriptLimits writes them together. That call is not
    // recorded, so these two fields are the only trace of it.
    int32_t maxRecursion = -1;
    int32_t timeoutMs = -1;
    bool debuggerMayEnableValue = true;
    // The URL check's answer; movies by URL; the level numbers the import
    // loads get (from 10 on).
    bool urlAllowed = true;
    std::map<std::string, ScriptPlayer*> moviesByUrl;
    // loadImportSource returns the value and then raises it, so the first import gets 10 and the
    // second 11, even when both ask for the same url.
    int32_t nextImportLevel = 10;
    // The pending import decisions, in order.
    struct ImportDecision {
        ScriptPlayerHandle* movie;
        ScriptPlayerHandle* source;
        bool strict;
    };
    std::vector<ImportDecision> importDecisions;
    void queueInitAction(const uint8_t* actions, int32_t offset, ScriptThread* target, ScriptPlayer* owner,
                         int32_t length) override
    {
        // The line leaves out the length; the entry in initActions has it. The offset comes first,
        // then the target, then the owner.
        record("init action " + std::to_string(offset) + " " + nameOf(target) + " " + nameOf(owner));
        initActions.push_back({actions, offset, target, owner, length});
    }
    void handleAbcBlock(const uint8_t* bytes, int32_t length, ScriptPlayer* movie, bool execute) override
    {
        // The word "run" or "lazy" shows the execute flag, so "abc 120 main run" is a block of 120
        // bytes to be run at once, for a movie named "main".
        record("abc " + std::to_string(length) + " " + nameOf(movie) + (execute ? " run" : " lazy"));
        noteSampled("abc");
        // The bytes are copied, so the test can compare them after the movie's own data has gone.
        // A length of 0 gives an empty block.
        abcBlocks.push_back({std::vector<uint8_t>(bytes, bytes + length), execute});
    }
    void registerSymbolClass(ScriptPlayer* movie, SCharacter* character, const char* className) override
    {
        // A null character is written as "main" here, not as the "null" that nameOf would give, so
        // a line for the main class reads "symbol Main main" followed by the movie's name.
        record(std::string("symbol ") + className + " " + (character ? nameOf(character) : "main") + " " +
               nameOf(movie));
        noteSampled("symbol");
    }
    void finishSymbolClasses(ScriptPlayer* movie) override
    {
        record("finish symbols " + nameOf(movie));
        // With a VM core set, the three stages note themselves as "abc", "symbol" and "finish", so
        // sampledCalls shows which call-stack entry was innermost at each.
        noteSampled("finish");
    }
    void setScriptLimits(int32_t depth, int32_t timeout) override
    {
        maxRecursion = depth;
        timeoutMs = timeout;
    }
    bool debuggerMayEnable() override { return debuggerMayEnableValue; }
    void enableDebugger(const char* digest) override { record(std::string("debugger on ") + digest); }
    void connectMovieDebugger(ScriptPlayer* movie) override { record("debugger connect " + nameOf(movie)); }
    bool checkUrlRequest(const char* url, int32_t kind, SecurityContext*) override
    {
        // The answer comes from urlAllowed for each url alike. The context is dropped, so a test
        // cannot see from this line who asked.
        record(std::string("check url ") + url + " " + std::to_string(kind));
        return urlAllowed;
    }
    ScriptPlayer* findMovieByUrl(const char* url, SecurityContext*) override
    {
        // Urls are compared as plain text, with no clean-up of case or of relative paths, so the
        // key has to be spelled exactly as the player asks for it. The lookup leaves no line.
        const auto found = moviesByUrl.find(url);
        return found == moviesByUrl.end() ? nullptr : found->second;
    }
    int32_t loadImportSource(const char* url, ScriptPlayer* as3Requester) override
    {
        record(std::string("load import ") + url + (as3Requester ? " as3 " + nameOf(as3Requester) : ""));
        // Nothing is loaded and levels is not changed. A test that wants the import to be found
        // has to enter the movie itself, for example in moviesByUrl.
        return nextImportLevel++;
    }
    // Only the timeline's name is recorded here and in restoreTimelineActions. The action list is
    // dropped and no actions are really held back, so a test can check the order of the pair but
    // not their effect.
    void holdTimelineActions(ScriptThread* timeline, ActionList*) override { record("hold " + nameOf(timeline)); }
    void restoreTimelineActions(ScriptThread* timeline, ActionList*) override
    {
        record("restore " + nameOf(timeline));
    }
    void submitImportDecision(ScriptPlayerHandle* movie, ScriptPlayerHandle* source, SecurityContext*,
                              SecurityContext*, bool strict) override
    {
        // The decision is put aside, not made: no check runs, and the player goes on as if the
        // answer were still to come. The two contexts are dropped, and nothing here frees the two
        // handles.
        record("import decision");
        importDecisions.push_back({movie, source, strict});
    }
    void loaderInfoSecurityError(SObject* root, int32_t errorId, const char* first, const char* second) override
    {
        // Null strings become empty but keep their separating spaces, so error 7 on "root" without
        // strings ends in two spaces. throwSecurityError starts its line with the same words but
        // writes only the number.
        record("security error " + std::to_string(errorId) + " " + nameOf(root) + " " + (first ? first : "") + " " +
               (second ? second : ""));
    }

    // ---- Loaders
    // The NetStream file input: the bytes pushed, and the totals passed.
    std::vector<uint8_t> netStreamBytes;
    std::vector<int64_t> netStreamTotals;
    // The debugging information offered to the hook.
    std::vector<uint8_t> debugInfoOffered;
    void loaderBytesTotal(tolvane::LoaderObject* loader, int32_t total) override
    {
        record("loader total " + nameOf(loader) + " " + std::to_string(total));
    }
    void debugInfoLoaded(ScriptPlayerHandle*, const uint8_t* data, int32_t length) override
    {
        // Null data is written as -1, which keeps it apart from an empty block, written as 0. Null
        // also leaves debugInfoOffered as it was, while an empty block clears it.
        record("debug info " + std::to_string(data ? length : -1));
        if (data)
            debugInfoOffered.assign(data, data + length);
    }
    void pushNetStreamFileData(ScriptPlayer* loader, const uint8_t* data, int32_t length, int64_t total) override
    {
        // Null data marks the end of the input, and the line then starts with "netstream end".
        record(std::string(data ? "netstream data " : "netstream end ") + nameOf(loader));
        if (data)
            netStreamBytes.insert(netStreamBytes.end(), data, data + length);
        // Added for the end call too, so two data blocks and one end give three totals. The bytes
        // in netStreamBytes are joined without borders between the blocks.
        netStreamTotals.push_back(total);
    }
    void addURLRequest(const char* url, ScriptObject*, uint32_t kind, SecurityContext*) override
    {
        record(std::string("url request ") + url + " " + std::to_string(kind));
    }
    void processLoadResults() override { record("process load results"); }

private:
    // Keyed by address, and entries are never removed. A new object placed at the address of a
    // dead one prints the old name until it is named again.
    std::map<const void*, std::string> m_names;
    // Counts the bitmap links made, so that each one gets an address of its own.
    int m_links = 0;
};

template <class PlayerBase, class ServicesBase>
SurfaceFilterList* SwfTestAnswers<PlayerBase, ServicesBase>::readFilterList(SParser& reader) {
    // One count byte, then 10 bytes per filter: a list of two blur filters takes 1 + 2 * 10 = 21
    // bytes. The loop also stops once the reader has run past its data, so a large count in a
    // short body does not keep it going.
    const int count = reader.getByte();
    for (int k = 0; k < count && !reader.m_outOfRange; ++k) {
        if (reader.getByte() != 1) {
            reader.m_outOfRange = true;
            break;
        }
        reader.skip(9);
    }
    // Reached after a stopped read too: the line shows the count as read, and a list is still
    // returned. The caller has to check m_outOfRange and must free the list in both cases.
    record("filters " + std::to_string(count));
    ++liveFilterLists;
    // A heap int takes the place of the filter list. It may be given only to freeFilterList, which
    // turns the pointer back into an int before deleting it.
    return reinterpret_cast<SurfaceFilterList*>(new int(count));
}

template <class PlayerBase, class ServicesBase>
void SwfTestAnswers<PlayerBase, ServicesBase>::freeFilterList(SurfaceFilterList* filters) {
    // Drops on each call without looking at the pointer, so the method must get only what
    // readFilterList returned, and once per list.
    --liveFilterLists;
    delete reinterpret_cast<int*>(filters);
}

template <class PlayerBase, class ServicesBase>
SBitmapCore* SwfTestAnswers<PlayerBase, ServicesBase>::createCharacterBitmap(SCharacter* character) {
    // The address comes from the character's id, so id 5 gives 0xb170005. Asking twice for one
    // character gives the same word, and nothing is allocated, which is why releaseCharacterBitmap
    // only has to write a line.
    auto* bitmap = reinterpret_cast<SBitmapCore*>(uintptr_t{0xB170000} + character->m_id);
    // Named from the character's name at this moment, so the test has to name the character before
    // the bitmap is made. The creation itself writes no line.
    name(bitmap, "bitmap of " + nameOf(character));
    return bitmap;
}

template <class PlayerBase, class ServicesBase>
void* SwfTestAnswers<PlayerBase, ServicesBase>::readJpegTables(SParser& reader) {
    const uint8_t first = reader.getByte();
    record("jpeg tables " + std::to_string(first));
    // Both failures return null and leave the count alone, but the line above has been written by
    // then. Only the first byte is read; the rest of the body stays in the reader.
    if (first == 0 || reader.m_outOfRange) {
        return nullptr;
    }
    ++liveJpegTables;
    return new int(first);
}

template <class PlayerBase, class ServicesBase>
void SwfTestAnswers<PlayerBase, ServicesBase>::destroyJpegTables(void* tables) {
    // Takes one off for each call, a null pointer included, so only results of readJpegTables that
    // are not null belong here.
    --liveJpegTables;
    delete static_cast<int*>(tables);
}

template <class PlayerBase, class ServicesBase>
bool SwfTestAnswers<PlayerBase, ServicesBase>::hasCurrentFrameScript(tolvane::ScriptObject* object) {
    for (tolvane::ScriptObject* o : withFrameScript) {
        if (o == object) {
            return true;
        }
    }
    return false;
}

template <class PlayerBase, class ServicesBase>
void* SwfTestAnswers<PlayerBase, ServicesBase>::createBitmapUserLink(SCharacter* bitmap, coreplayer::View* view, SCharacter* source) {
    record("bitmap link " + nameOf(bitmap) + " " + nameOf(view) + " " + nameOf(source));
    // The counter is raised first, so the links are 0x11c1, 0x11c2 and so on. They are not real
    // memory, and destroyBitmapUserLink only records them.
    return reinterpret_cast<void*>(uintptr_t{0x11C0} + static_cast<uintptr_t>(++m_links));
}

template <class PlayerBase, class ServicesBase>
std::string SwfTestAnswers<PlayerBase, ServicesBase>::nameOf(const void* pointer) const {
    // Checked before the names, so a name given to a null pointer is never shown.
    if (!pointer) {
        return "null";
    }
    auto found = m_names.find(pointer);
    if (found != m_names.end()) {
        return found->second;
    }
    // Unnamed pointers print in lower-case hex without a prefix, so 0xB00 reads "b00". Real heap
    // addresses differ between runs, so a test should name the objects whose lines it compares.
    std::ostringstream out;
    out << std::hex << reinterpret_cast<uintptr_t>(pointer);
    return out.str();
}

template <class PlayerBase, class ServicesBase>
std::vector<std::string> SwfTestAnswers<PlayerBase, ServicesBase>::callsStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& line : calls) {
        // A plain text match, not one by whole words: "class " returns the lines of
        // findCharacterForClass and also "class table 7700". A line shorter than the prefix does
        // not match, and an empty prefix returns all lines.
        if (line.compare(0, prefix.size(), prefix) == 0) {
            out.push_back(line);
        }
    }
    return out;
}

template <class PlayerBase, class ServicesBase>
std::string SwfTestAnswers<PlayerBase, ServicesBase>::text(ScriptAtom value) {
    // The conversion returns a block that belongs to this method. It is copied into a std::string
    // first and then given back with systemFree, the counterpart of systemAlloc.
    char* text = atomToNewCString(value);
    std::string out(text);
    Krgc::systemFree(text);
    return out;
}

template <class PlayerBase, class ServicesBase>
void* SwfTestAnswers<PlayerBase, ServicesBase>::createCompatibility(int level) {
    record("compatibility " + std::to_string(level));
    // Allocated with the player's collector and not kept here. The level is only recorded; the new
    // flags do not depend on it.
    return new (gc(), 0) MovieCompatibilityFlags();
}

template <class PlayerBase, class ServicesBase>
void SwfTestAnswers<PlayerBase, ServicesBase>::createVmCore() {
    record("core");
    // From now on hasVmCore answers true. No core object is made, and scriptCoreValue stays as the
    // test set it, so scriptCore can still answer null.
    vmCore = true;
}

template <class PlayerBase, class ServicesBase>
tolvane::Toplevel* SwfTestAnswers<PlayerBase, ServicesBase>::toplevelForMovie(ScriptPlayer* movie) {
    // The movie is only recorded: all movies share the one toplevel field.
    record("toplevel " + nameOf(movie));
    return toplevel;
}

template <class PlayerBase, class ServicesBase>
tolvane::ScriptObject* SwfTestAnswers<PlayerBase, ServicesBase>::newPlainObject(tolvane::Toplevel*) {
    // The object can be reference-counted, but it is not a ScriptObject, so no script member may
    // be reached through the returned pointer.
    record("object");
    // A counted stand-in: the movie counts what it keeps.
    return reinterpret_cast<tolvane::ScriptObject*>(new (gc()) Krgc::RCObject());
}

template <class PlayerBase, class ServicesBase>
bool SwfTestAnswers<PlayerBase, ServicesBase>::recycleMovieData(uint8_t* data, int32_t length) {
    record("recycle " + std::to_string(length) + (recycles ? " taken" : " refused"));
    // When the answer is true the block has been freed here, and the caller must not touch or free
    // it again. When it is false the caller still owns it. The data has to come from systemAlloc,
    // as systemFree is its counterpart.
    if (recycles) {
        Krgc::systemFree(data);
    }
    return recycles;
}

template <class PlayerBase, class ServicesBase>
void* SwfTestAnswers<PlayerBase, ServicesBase>::createClassTable(tolvane::Toplevel* top) {
    record("class table " + nameOf(top));
    // The same made-up address for each table. Nothing is allocated, so unbindCharacterClass can
    // do no more than record it.
    return reinterpret_cast<void*>(0xC1A55);
}

template <class PlayerBase, class ServicesBase>
void SwfTestAnswers<PlayerBase, ServicesBase>::unbindCharacterClass(void* table, SCharacter* character) {
    record("unbind " + nameOf(table) + " " + nameOf(character));
}

template <class PlayerBase, class ServicesBase>
pellior::CSMTables* SwfTestAnswers<PlayerBase, ServicesBase>::createCSMTables() {
    record("csm");
    // Only the address matters: the tables are a heap int that must go back through
    // deleteCSMTables, which deletes it as an int.
    return reinterpret_cast<pellior::CSMTables*>(new int(7));
}

template <class PlayerBase, class ServicesBase>
void SwfTestAnswers<PlayerBase, ServicesBase>::deleteCSMTables(pellior::CSMTables* tables) {
    record("delete csm");
    delete reinterpret_cast<int*>(tables);
}

template <class PlayerBase, class ServicesBase>
ActionList* SwfTestAnswers<PlayerBase, ServicesBase>::createActionLists() {
    record("action lists");
    // Checked after the line is written, so a refused creation shows in the record, and before the
    // count, so the count covers real blocks only.
    if (!actionListsPossible) {
        return nullptr;
    }
    ++liveActionLists;
    // Four pointer-sized words, 32 bytes where a pointer has 8. The block comes from the player's
    // collector, so destroyActionLists frees it through the collector and not with delete.
    return static_cast<ActionList*>(gc()->alloc(swftest_answers::kActionListWords * sizeof(void*), 0));
}

template <class PlayerBase, class ServicesBase>
void SwfTestAnswers<PlayerBase, ServicesBase>::destroyActionLists(ActionList* lists) {
    record("destroy action lists");
    // Goes down without looking at the pointer, so each block from createActionLists must be
    // destroyed exactly once for the count to return to 0.
    --liveActionLists;
    Krgc::GC::freeObject(lists);
}

template <class PlayerBase, class ServicesBase>
void SwfTestAnswers<PlayerBase, ServicesBase>::repointMixerChannels(ScriptThread* from, ScriptThread* to) {
    record("repoint " + nameOf(from) + " " + nameOf(to));
}

template <class PlayerBase, class ServicesBase>
void SwfTestAnswers<PlayerBase, ServicesBase>::releaseAttachedObject(void* object, ScriptThread* timeline) {
    record("release attached " + nameOf(object) + " " + nameOf(timeline));
}

template <class PlayerBase, class ServicesBase>
CSoundChannel* SwfTestAnswers<PlayerBase, ServicesBase>::createSoundChannel(SecurityContext* owner) {
    record("channel " + nameOf(owner));
    // The test owns this channel: each call returns the same pointer, and retain and release calls
    // are only recorded, not counted.
    return channelToMake;
}

template <class PlayerBase, class ServicesBase>
void SwfTestAnswers<PlayerBase, ServicesBase>::applySoundInfo(CSoundChannel* channel, const SoundInfo& info) {
    record("sound info " + nameOf(channel) + " sync " + std::to_string(info.syncFlags) + " envelope " +
           std::to_string(info.envelopeCount));
    // Keeps a copy of the struct itself, so its plain fields stay readable after the caller's info
    // has gone. The line above shows two of them only.
    soundInfos.push_back(info);
}

template <class PlayerBase, class ServicesBase>
void SwfTestAnswers<PlayerBase, ServicesBase>::setChannelSampleCount(CSoundChannel*, int32_t samples) {
    record("samples " + std::to_string(samples));
}

template <class PlayerBase, class ServicesBase>
int32_t SwfTestAnswers<PlayerBase, ServicesBase>::addChannelToMixer(CSoundChannel*, int version) {
    record("mix " + std::to_string(version));
    // The same answer for each channel and version; the mixer flag plays no part in it.
    return 0;
}

template <class PlayerBase, class ServicesBase>
MicrophonePlayback* SwfTestAnswers<PlayerBase, ServicesBase>::createMicrophonePlayback(MicrophoneInstance* microphone) {
    record("playback " + nameOf(microphone));
    // A made-up address that prints as "b00" and is the same for each microphone.
    // destroyMicrophonePlayback therefore records and frees nothing.
    return reinterpret_cast<MicrophonePlayback*>(0xB00);
}

template <class PlayerBase, class ServicesBase>
void* SwfTestAnswers<PlayerBase, ServicesBase>::startMicrophonePlayback(MicrophonePlayback* playback, void* soundObject, ScriptThread* timeline,
                                             void*) {
    record("start " + nameOf(playback) + " " + nameOf(soundObject) + " " + nameOf(timeline));
    // Gives back the playback itself, so the result is not null as long as the playback was not.
    // The capture source does not appear in the line.
    return playback;
}

template <class PlayerBase, class ServicesBase>
void* SwfTestAnswers<PlayerBase, ServicesBase>::microphoneCaptureSource(MicrophoneInstance* microphone) {
    // The microphone is its own capture source here, so the player passes on a pointer the test
    // already knows. The call leaves no line.
    return microphone;
}

template <class PlayerBase, class ServicesBase>
void SwfTestAnswers<PlayerBase, ServicesBase>::removeMicrophoneConsumer(MicrophoneInstance* microphone, MicrophonePlayback* playback,
                                             void* soundObject) {
    record("remove consumer " + nameOf(microphone) + " " + nameOf(playback) + " " + nameOf(soundObject));
}

template <class PlayerBase, class ServicesBase>
void SwfTestAnswers<PlayerBase, ServicesBase>::destroyMicrophonePlayback(MicrophonePlayback* playback) {
    record("destroy playback " + nameOf(playback));
}

// Records the call and drops the message (no speaker is made).
template <class PlayerBase, class ServicesBase>
int32_t SwfTestAnswers<PlayerBase, ServicesBase>::playTimelineAudio(ScriptThread* timeline, CoreSpeaker**,
                                                                   WKMessage* message, const void* source) {
    // A null message is written as "live audio off". This line has to come before the delete,
    // since it looks at the message pointer.
    record(std::string(message ? "live audio " : "live audio off ") + nameOf(timeline) + " " + nameOf(source));
    // The message is taken over by this call, so the caller must not use or delete it afterwards.
    // The speaker pointer is left as it was.
    deleteMessage(message);
    return 0;
}

template <class PlayerBase, class ServicesBase>
int SwfTestAnswers<PlayerBase, ServicesBase>::securityContextVersion(SecurityContext* context) const {
    // A null context counts as version 0. Any other must be a FakeSecurityContext, since its
    // version is read straight from it.
    return context ? FakeSecurityContext::of(context)->version : 0;
}

template <class PlayerBase, class ServicesBase>
bool SwfTestAnswers<PlayerBase, ServicesBase>::isSameSecurityDomain(SecurityContext* a, SecurityContext* b) const {
    // Null never matches: two null contexts are not in the same domain. Two different contexts
    // match when their domain fields are equal.
    return a && b && FakeSecurityContext::of(a)->domain == FakeSecurityContext::of(b)->domain;
}

template <class PlayerBase, class ServicesBase>
ScriptThread* SwfTestAnswers<PlayerBase, ServicesBase>::rootTimeline() {
    return rootMovie();
}

template <class PlayerBase, class ServicesBase>
void SwfTestAnswers<PlayerBase, ServicesBase>::getCurrentRoot(ScriptThread*, SObject** root, SObject** levelRoot) {
    *root = nullptr;
    *levelRoot = nullptr;
}

template <class PlayerBase, class ServicesBase>
bool SwfTestAnswers<PlayerBase, ServicesBase>::timelineHasBehaviors(ScriptThread* timeline) {
    // This and the two queued-property methods below work on the real timeline, not on a test
    // field, so the timeline pointer has to be a live object.
    return timeline->getBehaviorList() != nullptr;
}

template <class PlayerBase, class ServicesBase>
ScriptObject* SwfTestAnswers<PlayerBase, ServicesBase>::timelineQueuedProperties(ScriptThread* timeline) {
    return timeline->m_queuedProperties;
}

template <class PlayerBase, class ServicesBase>
void SwfTestAnswers<PlayerBase, ServicesBase>::clearTimelineQueuedProperties(ScriptThread* timeline) {
    // Only the timeline's pointer is cleared; the object it pointed to is not freed here.
    timeline->m_queuedProperties = nullptr;
}

template <class PlayerBase, class ServicesBase>
void SwfTestAnswers<PlayerBase, ServicesBase>::newNativeFunction(uint32_t, uint32_t, bool, RCScriptAtom* out) {
    // Written explicitly, so the caller's atom does not keep an older value. No function object is
    // made.
    out->setUndefined();
}

template <class PlayerBase, class ServicesBase>
char* SwfTestAnswers<PlayerBase, ServicesBase>::buildTargetPath(ScriptThread* timeline, char) {
    // The path is simply the timeline's record name, and the separator is ignored. The caller
    // receives a new string and must free it with systemFree.
    return swftest_answers::newCString(nameOf(timeline));
}

template <class PlayerBase, class ServicesBase>
char* SwfTestAnswers<PlayerBase, ServicesBase>::buildVariablePath(ScriptThread* timeline, ScriptAtom) {
    // The variable's name is dropped, so each variable of one timeline gets the same path: the
    // timeline's record name.
    return swftest_answers::newCString(nameOf(timeline));
}

template <class PlayerBase, class ServicesBase>
void SwfTestAnswers<PlayerBase, ServicesBase>::queueDoAction(const uint8_t* bytes, int32_t offset, ScriptThread* target, int32_t length)
{
    record("queue action " + nameOf(target) + " " + std::to_string(offset) + " " + std::to_string(length));
    // The entry keeps the start pointer and the offset apart, without adding them, so a test can
    // check each one.
    queuedActions.push_back({bytes, offset, target, length});
}

// ---- Movie loading

template <class PlayerBase, class ServicesBase>
void SwfTestAnswers<PlayerBase, ServicesBase>::logPolicyFileMessage(int32_t id, const char* key, int32_t level, const char* argument)
{
    // A null argument leaves nothing but its space, so such a line ends in a blank after the
    // level. The key must not be null.
    record("log " + std::to_string(id) + " " + key + " " + std::to_string(level) + " " + (argument ? argument : ""));
}

template <class PlayerBase, class ServicesBase>
void SwfTestAnswers<PlayerBase, ServicesBase>::lowerApiLevel(int32_t level)
{
    record("api level " + std::to_string(level));
    // The level can only go down: from 671, a call with 600 sets 600, and a later one with 650
    // changes nothing. Both calls appear in the record.
    if (level < apiLevelValue)
        apiLevelValue = level;
}

template <class PlayerBase, class ServicesBase>
void SwfTestAnswers<PlayerBase, ServicesBase>::throwSecurityError(int32_t errorId)
{
    // Written before the throw, so the line is there even when the exception unwinds through the
    // player.
    record("security error " + std::to_string(errorId));
    // With the switch off, the method returns normally and the code after the call runs on. A test
    // of the stopping path has to set throwSecurityErrors and catch SecurityErrorThrown.
    if (throwSecurityErrors)
        throw SecurityErrorThrown{errorId};
}

template <class PlayerBase, class ServicesBase>
void SwfTestAnswers<PlayerBase, ServicesBase>::loaderReportError(tolvane::LoaderObject* loader, int32_t errorId, const char* first,
                                      const char* second)
{
    std::string line = "loader error " + nameOf(loader) + " " + std::to_string(errorId);
    // A null string is left out together with its space. A line with only the second string
    // therefore looks the same as one with only the first.
    if (first)
        line += std::string(" ") + first;
    if (second)
        line += std::string(" ") + second;
    record(line);
}

template <class PlayerBase, class ServicesBase>
void SwfTestAnswers<PlayerBase, ServicesBase>::loaderProgress(tolvane::LoaderObject* loader, int32_t length)
{
    record("loader progress " + nameOf(loader) + " " + std::to_string(length));
}

template <class PlayerBase, class ServicesBase>
void SwfTestAnswers<PlayerBase, ServicesBase>::setToplevelNamespace(tolvane::Toplevel* toplevel, uint32_t value)
{
    // Only recorded: vmNamespaceValue keeps answering from namespaceValue and does not follow the
    // value set here.
    record("namespace " + nameOf(toplevel) + " " + std::to_string(value));
}

template <class PlayerBase, class ServicesBase>
tolvane::DomainEnv* SwfTestAnswers<PlayerBase, ServicesBase>::createContentDomain(ScriptPlayer* movie, tolvane::LoaderObject* loader,
                                                       SecurityContext* context, bool newDomain)
{
    // The flag changes only the last word of the line, "new" or "wrapped". Both cases return the
    // same contentDomain.
    record("content domain " + nameOf(movie) + " " + nameOf(loader) + " " + nameOf(context) +
           (newDomain ? " new" : " wrapped"));
    return contentDomain;
}

template <class PlayerBase, class ServicesBase>
void SwfTestAnswers<PlayerBase, ServicesBase>::readSoundObjectId3(ScriptObjectHandle* soundObject, const uint8_t* data, int32_t length,
                                       int32_t mode)
{
    record("id3 " + nameOf(soundObject) + " " + std::to_string(mode) + " " + std::to_string(length));
    // The entry for a mode is made by its first read. The bytes are copied, so the caller's buffer
    // may change or go away afterwards; length must not be negative.
    id3Reads[mode].emplace_back(data, data + length);
}

template <class PlayerBase, class ServicesBase>
void SwfTestAnswers<PlayerBase, ServicesBase>::decodeURLVariables(ScriptThread* target, const char* text, int32_t version, bool older)
{
    // The text is recorded undecoded and nothing is set on the target. It must not be null, as it
    // is joined to a std::string.
    record("variables " + nameOf(target) + " " + text + " " + std::to_string(version) + (older ? " older" : ""));
    noteSampled("variables");
}

template <class PlayerBase, class ServicesBase>
bool SwfTestAnswers<PlayerBase, ServicesBase>::callMethodByName(ScriptObject*, const char* name, int argc)
{
    // Peeks without popping, so the arguments stay on the stack for the caller to remove. The top
    // is read even when argc is 0.
    const ScriptAtom top = argumentStack().peek(0);
    std::string argument = "<undefined>";
    // Only a boolean is spelled out. A number, a string or any other type is recorded as
    // "<undefined>", so one boolean argument gives a line such as "method onLoad 1 true".
    if (top.typeCode() == ScriptAtom::kTypeBoolean)
        argument = top.boolValue() ? "true" : "false";
    record(std::string("method ") + name + " " + std::to_string(argc) + " " + argument);
    return methodCallMade;
}

template <class PlayerBase, class ServicesBase>
ScriptThread* SwfTestAnswers<PlayerBase, ServicesBase>::findTimelineByPath(ScriptThread* start, const char* path, SecurityContext*)
{
    // The start timeline is recorded but takes no part in the search: one path gives the same
    // timeline from wherever it is asked. The path must match its key exactly.
    record("find path " + nameOf(start) + " " + path);
    const auto found = paths.find(path);
    return found == paths.end() ? nullptr : found->second;
}

template <class PlayerBase, class ServicesBase>
ScriptPlayer* SwfTestAnswers<PlayerBase, ServicesBase>::createLevelMovie(int32_t level, coreplayer::View* view)
{
    // A real movie, allocated with the player's collector and with this object as its player, so
    // its own calls arrive in the same record.
    auto* movie = new (gc()) ScriptPlayer(this);
    movie->m_layer = level;
    movie->m_isLevelMovie = 1;
    movie->m_view = view;
    // Replaces a movie already stored for this level. levelMoviesMade still holds the older one,
    // so the test can delete both.
    levels[level] = movie;
    levelMoviesMade.push_back(movie);
    // Named at once, so lines written later show "_level3" and not an address that changes from
    // run to run.
    name(movie, "_level" + std::to_string(level));
    record("create level " + std::to_string(level) + " " + nameOf(view));
    return movie;
}

template <class PlayerBase, class ServicesBase>
void SwfTestAnswers<PlayerBase, ServicesBase>::noteSampled(const std::string& call)
{
    if (scriptCoreValue) {
        // Reads the stack as it is now, so this has to be called from inside the service call,
        // while the caller's entry is still on top.
        const tolvane::CallStackEntry* top = scriptCoreValue->callStack;
        sampledCalls.push_back({call, top ? top->fakeName : nullptr, top ? top->depth : 0});
    }
}

template <class PlayerBase, class ServicesBase>
void SwfTestAnswers<PlayerBase, ServicesBase>::setChannelBlock(CSoundChannel* channel, int32_t sampleCount, int32_t seekSamples, bool mp3)
{
    // The seek count is missing from the line and can be checked only in streamBlocks.
    record("block " + nameOf(channel) + " " + std::to_string(sampleCount) + (mp3 ? " mp3" : ""));
    streamBlocks.push_back({sampleCount, seekSamples, mp3});
    // channelBlockSamples answers with this value from now on. There is one value for all
    // channels, so a test with two streaming channels sees the last block of either.
    blockSamples = sampleCount;
}

template <class PlayerBase, class ServicesBase>
bool SwfTestAnswers<PlayerBase, ServicesBase>::setupChannelDecoder(CSoundChannel* channel, SoundDataRecord* sound, bool started, bool internal)
{
    if (!channelDecoder)
        return false;
    record("decoder " + nameOf(channel) + " " + std::to_string(sound->byteLength));
    // Takes the record's fields as they are now, which shows in what state the player handed the
    // record over. The sound record must not be null.
    decoderSetups.push_back({sound->data, sound->byteLength, sound->startSkip, started, internal});
    return true;
}

template <class PlayerBase, class ServicesBase>
void SwfTestAnswers<PlayerBase, ServicesBase>::skipChannelOutput(CSoundChannel* channel, int32_t samples)
{
    record("output skip " + nameOf(channel) + " " + std::to_string(samples));
    // Only noted: skipSamples is not lowered here, so the player has to write the remaining count
    // itself through setChannelSkipSamples.
    outputSkips.push_back(samples);
}
