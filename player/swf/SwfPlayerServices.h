// SwfPlayerServices: what movies and timelines need from the players above
// them (the core player, the display list, the sound mixer and the owners of
// character data), which are built on top of this layer. The core player
// implements it beside its state base SwfPlayer, which hands it out through
// SwfPlayer::services(); tests use fakes. One line per service, grouped by
// owner.
#pragma once

#include <cstdint>

class ActionList;
class CSoundChannel;
class SBitmapCore;
class CoreSpeaker;
class MicrophoneInstance;
class WKMessage;
class MicrophonePlayback;
class ScriptPlayer;
class ScriptThread;
class ScriptObject;
class SecurityContext;
class HttpHeaders;
class SecurityContextTable;
class SecurityDomain;
class SParser;
class ScriptObjectHandle;
class SurfaceFilterList;
class SObject;
struct ClipNodeState;
struct PlaceInfo;
struct SCharacter;
struct SRECT;
struct ScriptPlayerHandle;
struct SRGB;
struct SoundDataRecord;
struct SoundInfo;
struct SoundXform;
namespace coreplayer {
class View;
}
namespace pellior {
class CSMTables;
}
namespace tolvane {
class AvmCore;
class DomainEnv;
class LoaderObject;
class ScriptObject;
class Toplevel;
}

class SwfPlayerServices {
public:
    // As the classic player base's: the player that implements both may
    // unwind from its teardown (an out-of-memory abort is an exception).
    virtual ~SwfPlayerServices() noexcept(false) = default;

    // ---- Core player
    // The script core's default code context record, null without a core.
    virtual void* defaultCodeContext() = 0;
    // The SWF version an ActionScript Loader loads for now.
    virtual int loaderVersion(tolvane::LoaderObject* loader) = 0;
    // Whether the player has its script core yet, and the core's factory of
    // compatibility records for a level (only asked when it has one).
    virtual bool hasVmCore() = 0;
    virtual void* createCompatibility(int level) = 0;
    // Creates the player's script core, a tolvane::PlayerAvmCore (once,
    // before the first toplevel); a failed construction frees what it
    // allocated before it throws.
    virtual void createVmCore() = 0;
    // The core's toplevel for a movie.
    virtual tolvane::Toplevel* toplevelForMovie(ScriptPlayer* movie) = 0;
    // A new plain object of the toplevel's Object class.
    virtual tolvane::ScriptObject* newPlainObject(tolvane::Toplevel* toplevel) = 0;
    // Drops every action the player has queued for the timeline.
    virtual void purgeActionsFor(ScriptThread* timeline) = 0;
    // The two shutdown flags: the player is being destroyed, and its second
    // stop flag. Either one means the player is stopping.
    virtual bool isBeingDestroyed() = 0;
    virtual bool isStopping() = 0;
    // The player's data recycling: true when it takes over an owned block of
    // movie data (and its release); false leaves the block to its owner.
    virtual bool recycleMovieData(uint8_t* data, int32_t length) = 0;
    // Removes and deletes the external-interface callbacks registered for the
    // timeline (except those that ask to stay).
    virtual void removeExternalCallbacks(ScriptThread* timeline) = 0;
    // The class-binding table of a movie (made with its toplevel), and
    // unbinding a character from it (both directions).
    virtual void* createClassTable(tolvane::Toplevel* toplevel) = 0;
    virtual void unbindCharacterClass(void* table, SCharacter* character) = 0;
    // Removes a movie from the list object it is registered in.
    virtual void removeMovieRegistration(void* list, ScriptPlayer* movie) = 0;
    // Debugger notices (inert in this player): a movie was cleared while not
    // the current one, a movie is gone.
    virtual void debuggerMovieCleared(ScriptPlayer* movie) = 0;
    virtual void debuggerMovieGone(ScriptPlayer* movie) = 0;
    // Asks the player to quit (CorePlayer::requestQuit: its quit-requested
    // flag, kept by the classic player base, and the player's own stop).
    virtual void requestQuit() = 0;
    // The debugger state: 0, 1 or 2 (undecided).
    virtual int debuggerState() = 0;
    virtual void setDebuggerState(int state) = 0;
    // Calls the player's action hook with the timeline, when it has one.
    virtual void runActionHook(ScriptThread* timeline) = 0;
    // The movie loaded into a numbered level, null for none.
    virtual ScriptPlayer* findMovieByLevel(int32_t level) = 0;
    // The action manager's busy state (CorePlayer::actionsManagerBusy): 0
    // when a timeline may seek.
    virtual int16_t actionsManagerBusy() = 0;
    // The counter of ActionScript 3 root names, incremented: 1 for the
    // first root made, then 2 ...
    virtual int32_t nextRootNumber() = 0;
    // The player's action lists: the init-action list (init) or the DoAction
    // list; and queueing an entry on one (ActionList::queueAction without
    // data: the target, the handler index and the length).
    virtual ActionList* playerActionList(bool init) = 0;
    virtual void queueClipAction(ActionList* list, ScriptThread* target, int32_t handlerIndex, int32_t length) = 0;
    // A new empty action list (null when it cannot be made), its deletion,
    // and running one at once: wrapped in a new action context of the
    // player, queued, and the player's queued actions run
    // (CorePlayer::doActions with 1); the context owns the list then.
    virtual ActionList* newActionList() = 0;
    virtual void deleteActionList(ActionList* list) = 0;
    virtual void runActionListNow(ActionList* list) = 0;
    // The classic clip-event dispatch of a timeline's script object: kind,
    // key code, pass-on flag and action list; its result.
    virtual int dispatchClassicClipEvent(ScriptObject* object, uint32_t kind, int32_t keyCode, bool passOn,
                                         ActionList* list) = 0;

    // ---- Renderer
    // A new, empty stroke-modulation tables object (non-collected memory),
    // and its deletion.
    virtual pellior::CSMTables* createCSMTables() = 0;
    virtual void deleteCSMTables(pellior::CSMTables* tables) = 0;

    // ---- Display list
    // The node's first child, its next sibling, and the timeline it shows
    // (null when none).
    virtual SObject* nodeFirstChild(SObject* node) = 0;
    virtual SObject* nodeNextSibling(SObject* node) = 0;
    virtual ScriptThread* nodeTimeline(SObject* node) = 0;
    // Drops the timeline's queued entries from the player's action list
    // (ActionList::removeByTarget).
    virtual void removeQueuedActions(ScriptThread* timeline) = 0;
    // The movie that holds a node (the movie of the timeline that placed its
    // parent), null at the top.
    virtual ScriptPlayer* movieHoldingNode(SObject* node) = 0;
    // The character a node shows (null for none).
    virtual SCharacter* nodeCharacter(SObject* node) = 0;
    // A timeline's block of four action lists: made on the player's
    // collector (null when it cannot be), and emptied (fourth list first)
    // then freed.
    virtual ActionList* createActionLists() = 0;
    virtual void destroyActionLists(ActionList* lists) = 0;
    // The root node of a view's display list, and taking the object at a
    // depth off it (DisplayList::removeObject without owner).
    virtual SObject* viewRootNode(coreplayer::View* view) = 0;
    virtual void removeFromDisplayList(coreplayer::View* view, int32_t depth) = 0;
    // DisplayList::placeObject and DisplayList::moveObject under a parent
    // node with a placement record, and DisplayList::removeObject at a depth
    // (no timeline filter): the node placed, moved or removed, or null.
    virtual SObject* placeObject(SObject* parent, const PlaceInfo& info) = 0;
    virtual SObject* moveObject(SObject* parent, const PlaceInfo& info) = 0;
    virtual SObject* removeObject(SObject* parent, int32_t depth) = 0;
    // Sets node flags (0x80000: the root node of an ActionScript 3 movie),
    // and binds a node to the timeline that shows it (SObject::setThread).
    virtual void setNodeFlags(SObject* node, uint32_t flags) = 0;
    virtual void setNodeThread(SObject* node, ScriptThread* timeline) = 0;
    // The view's seek bracket (the core player's current movie context for
    // the seek, then cleared) and its rebuild bracket around a rewind: the
    // root node's present children are set aside, then those placed again
    // keep their nodes and the others are removed.
    virtual void beginMovieContext(coreplayer::View* view) = 0;
    virtual void endMovieContext(coreplayer::View* view) = 0;
    virtual void beginRebuild(coreplayer::View* view, SObject* rootNode) = 0;
    virtual void endRebuild(coreplayer::View* view, SObject* rootNode) = 0;
    // The view's focus node (null for none).
    virtual SObject* viewFocusNode(coreplayer::View* view) = 0;
    // The video object of the node's display object gets the play state
    // (1 play, 2 pause); nothing when it has none.
    virtual void setVideoPlayState(SObject* node, int state) = 0;
    // A node's depth, and giving it a tab index (SObject::setTabIndex).
    virtual int32_t nodeDepth(SObject* node) = 0;
    virtual void setNodeTabIndex(SObject* node, int32_t index) = 0;
    // coreplayer::View::setBackgroundColor: a colour offered with a priority.
    virtual void setBackgroundColor(coreplayer::View* view, const SRGB& color, int priority) = 0;
    // A filter list read from the reader (SurfaceFilterList::readFromSwf
    // into a new empty list; null when none can be made), and clearing and
    // freeing one once the display list has copied it.
    virtual SurfaceFilterList* readFilterList(SParser& reader) = 0;
    virtual void freeFilterList(SurfaceFilterList* filters) = 0;
    // ---- Clips copied and emptied by script (duplicating a clip, loading
    // a movie into a clip, unloading one)
    // What the node carries that a copy or an empty clip keeps.
    virtual void readClipNode(SObject* node, ClipNodeState* out) = 0;
    // The node's drawing-API shape copied to another node; a node's 9-slice
    // grid and 16-bit blend value.
    virtual void copyNodeDrawing(SObject* from, SObject* to) = 0;
    virtual void setNodeScalingGrid(SObject* node, const SRECT& grid) = 0;
    virtual void setNodeBlendMode(SObject* node, uint16_t blend) = 0;
    // When from has cached-rendering settings: to gets its own settings
    // object (a cached surface, coreplayer::Surface, made for the player
    // when it has none) with from's values and a copy of its filter list
    // (copyFilterList).
    virtual void copyNodeCachedSettings(SObject* from, SObject* to) = 0;
    // A copy of the node's filter list (null for none), freed with
    // freeFilterList.
    virtual SurfaceFilterList* copyNodeFilters(SObject* node) = 0;
    // The action-list entry of the parent's child at a depth (null for
    // none), and handing such an entry to the node that replaces the child.
    virtual void* actionEntryAt(SObject* parent, int32_t depth) = 0;
    virtual void handActionEntry(void* entry, SObject* node) = 0;
    // DisplayList::removeObject restricted to a node the timeline placed.
    virtual SObject* removeObjectPlacedBy(SObject* parent, int32_t depth, ScriptThread* owner) = 0;
    // The display object of a node (SObject::getScriptObject: null until it
    // is constructed), and whether it has a frame script for its current
    // frame.
    virtual tolvane::ScriptObject* getScriptObject(SObject* node) = 0;
    virtual bool hasCurrentFrameScript(tolvane::ScriptObject* object) = 0;
    // The script core's node lists: nodes awaiting construction (the node
    // is marked with flag 0x40000000) and nodes with a pending frame script.
    virtual void addNodeAwaitingConstruction(SObject* node) = 0;
    virtual void addPendingFrameScript(SObject* node) = 0;
    // Hands a movie's root node to its Loader as the content display object
    // and advances the Loader's load state.
    virtual void announceLoaderContent(tolvane::LoaderObject* loader, SObject* rootNode) = 0;
    // Queues an action block on the player's DoAction list
    // (ActionList::queueAction): its bytes, its offset in the movie's
    // stream, the target timeline and its length; no event.
    virtual void queueDoAction(const uint8_t* bytes, int32_t offset, ScriptThread* target, int32_t length) = 0;

    // ---- Sound
    virtual bool soundEnabled() = 0;
    // Whether the player's globals have a sound mixer; re-pointing every
    // mixer channel that names a timeline to another (null: none); entering
    // and leaving the mixer's lock once, so that the audio thread is done
    // with what it was reading.
    virtual bool hasSoundMixer() = 0;
    virtual void repointMixerChannels(ScriptThread* from, ScriptThread* to) = 0;
    virtual void syncWithMixer() = 0;
    // The mixer's lock, held across a change of what the audio thread reads
    // (a streaming timeline's data buffer and its block pointer). Entered
    // and left in pairs on the main thread; an unwinding abort leaves it
    // through the scope that entered it.
    virtual void enterMixerLock() = 0;
    virtual void leaveMixerLock() = 0;
    // The release operation of a sound-side object attached to a timeline.
    virtual void releaseAttachedObject(void* object, ScriptThread* timeline) = 0;
    // Stops a DefineSound character on the platform mixer when it plays.
    virtual void stopCharacterSound(SCharacter* character) = 0;
    // A new channel for the player and owner, or null.
    virtual CSoundChannel* createSoundChannel(SecurityContext* owner) = 0;
    virtual void retainSoundChannel(CSoundChannel* channel) = 0;
    virtual void releaseSoundChannel(CSoundChannel* channel) = 0;
    // CSoundChannel::removeFromMixer.
    virtual void removeChannelFromMixer(CSoundChannel* channel) = 0;
    // Points the channel at a format word, its sample count, and the
    // timeline whose completion callback it calls.
    virtual void setChannelFormat(CSoundChannel* channel, int32_t* format) = 0;
    virtual void setChannelSampleCount(CSoundChannel* channel, int32_t samples) = 0;
    virtual void setChannelStream(CSoundChannel* channel, ScriptThread* timeline) = 0;
    // 0 when the mixer accepts the channel.
    virtual int32_t addChannelToMixer(CSoundChannel* channel, int version) = 0;
    // Gives a channel its sound record and the timeline that started it,
    // a sound transform, and what a SOUNDINFO record says.
    virtual void setChannelSound(CSoundChannel* channel, SoundDataRecord* sound, ScriptThread* timeline) = 0;
    virtual void setChannelTransform(CSoundChannel* channel, SoundXform* transform) = 0;
    // The classic Sound object that started the channel: it hears the
    // channel's completion and its position follows the channel's.
    virtual void setChannelSoundObject(CSoundChannel* channel, ScriptObjectHandle* soundObject) = 0;
    virtual void applySoundInfo(CSoundChannel* channel, const SoundInfo& info) = 0;
    // The player's list of timelines with a streaming sound.
    virtual void addStreamingSound(ScriptThread* timeline) = 0;
    virtual void removeStreamingSound(ScriptThread* timeline) = 0;
    // ---- Streaming sound: what the stream channel's block source asks
    // (called on the audio thread, under the mixer's lock).
    // The core player's buffer time in seconds (5 without a core player).
    virtual double soundBufferSeconds() = 0;
    // The channel's block sample count; for an MP3 block also its seek
    // samples and the MP3-block flag.
    virtual void setChannelBlock(CSoundChannel* channel, int32_t sampleCount, int32_t seekSamples, bool mp3) = 0;
    virtual bool channelHasTransform(CSoundChannel* channel) = 0;
    // The sound transform a classic sound object lends to the stream of the
    // movie it loaded (null when it has none).
    virtual SoundXform* soundObjectTransform(ScriptObjectHandle* soundObject) = 0;
    // CSoundDecomp::setup on the channel's decoder with the record, the
    // timeline's started bit and the record's internal flag; false when the
    // channel has no decoder.
    virtual bool setupChannelDecoder(CSoundChannel* channel, SoundDataRecord* record, bool started,
                                     bool internal) = 0;
    virtual void resetChannelDecodePosition(CSoundChannel* channel) = 0;
    // The channel's two MP3 start counters: the samples still to skip, and
    // the block's sample count (negative while a skip is pending); and the
    // output skip of that many samples.
    virtual int32_t channelSkipSamples(CSoundChannel* channel) = 0;
    virtual void setChannelSkipSamples(CSoundChannel* channel, int32_t samples) = 0;
    virtual int32_t channelBlockSamples(CSoundChannel* channel) = 0;
    virtual void skipChannelOutput(CSoundChannel* channel, int32_t samples) = 0;
    // Microphone playback through a timeline: a new playback object for the
    // player and microphone (null when it cannot be made), its start with
    // the sound object, timeline and capture source (the start result), the
    // microphone's capture source (null without a microphone), taking a
    // playback object off its microphone (MicrophoneInstance::removeConsumer),
    // and destroying it.
    virtual MicrophonePlayback* createMicrophonePlayback(MicrophoneInstance* microphone) = 0;
    virtual void* startMicrophonePlayback(MicrophonePlayback* playback, void* soundObject, ScriptThread* timeline,
                                          void* captureSource) = 0;
    virtual void* microphoneCaptureSource(MicrophoneInstance* microphone) = 0;
    virtual void removeMicrophoneConsumer(MicrophoneInstance* microphone, MicrophonePlayback* playback,
                                          void* soundObject) = 0;
    virtual void destroyMicrophonePlayback(MicrophonePlayback* playback) = 0;
    // Live audio on a timeline (ScriptThread::attachMicrophone): plays the
    // message (taken) on the timeline's speaker, kept in *speaker; a speaker
    // of another source is destroyed and a new one made for this source (a
    // network stream, or null for a microphone), whose sound transform
    // applies. A null message destroys the speaker and clears *speaker. The
    // speaker's answer, or 0 when it could not be made. Any thread, under
    // the timeline handles' lock.
    virtual int32_t playTimelineAudio(ScriptThread* timeline, CoreSpeaker** speaker, WKMessage* message,
                                      const void* source) = 0;

    // ---- Owners of character data
    // A cached drawing object of a shape or morph record (its deleting
    // destructor); a bitmap record's bitmap (deleted, or handed to its
    // pixel-source release while other users hold it); a bitmap display
    // record's user link (destroyed, then freed); a font record's owned
    // objects (glyph caches, text-services data, platform handle).
    virtual void deleteCachedDrawing(void* object) = 0;
    virtual void releaseCharacterBitmap(SBitmapCore* bitmap) = 0;
    virtual void destroyBitmapUserLink(void* link) = 0;
    // A new SBitmapCore for a bitmap character (it decodes from the
    // character's data when its pixels are first needed), null when it
    // cannot be made; a JPEG tables object read from the reader at the
    // JPEGTables body (null when the read fails, nothing left behind), and
    // its destruction.
    virtual SBitmapCore* createCharacterBitmap(SCharacter* character) = 0;
    virtual void* readJpegTables(SParser& reader) = 0;
    virtual void destroyJpegTables(void* tables) = 0;
    // A new bitmap user link for a bitmap display record: a new SBitmapCore
    // made from the bitmap character with the player and view, joined to
    // the node that will show it; source is the bitmap character the link
    // names (null for none). Null when it cannot be made.
    virtual void* createBitmapUserLink(SCharacter* bitmap, coreplayer::View* view, SCharacter* source) = 0;
    virtual void releaseFontData(SCharacter* font) = 0;

    // ---- Classic text field and text services
    // The process-wide text-services context (made on first use with the
    // script core), an opaque reference; null when it cannot be had.
    virtual void* getTextServices() = 0;
    // Marks a view as showing text in device fonts (DefineEditText without
    // outlines).
    virtual void markDeviceText(coreplayer::View* view) = 0;

    // ---- Toplevel
    // A font registered by script under the key (family, one space, style
    // name), in the toplevel's CFF or other table: the key interned, its
    // value's class, and the font character loaded movies bind to that class
    // (findLibrarySymbolForClass, kind 3); null when any step finds nothing.
    virtual SCharacter* findRegisteredFont(tolvane::Toplevel* toplevel, const char* key, bool cff) = 0;
    // The sound character bound to the class of that name in the movie's
    // script domain (resolved inside an exception frame whose exception is
    // dropped; findLibrarySymbolForClass, kind sound); null when any step
    // finds nothing.
    virtual SCharacter* findSoundForClass(ScriptPlayer* movie, const char* className) = 0;
    // The library symbol of any loaded movie bound to the class of that
    // name (UTF-8) in the movie's script domain (getClassByName, then
    // findLibrarySymbolForClass), resolved inside an
    // exception frame whose exception goes to the core's error reporting;
    // null when any step finds nothing.
    virtual SCharacter* findCharacterForClass(ScriptPlayer* movie, const char* className) = 0;

    // ---- Movie loading: the data intake's questions to the core player,
    // the Loader and LoaderInfo objects and the event raising above.
    // The player's security context table (null while it has none).
    virtual SecurityContextTable* securityContextTableOrNull() = 0;
    // Starts the configured preload movies once (nothing once under way).
    virtual void preloadSwfs() = 0;
    // A numbered message of the policy-file log (its localized key), at a
    // level, with one text argument.
    virtual void logPolicyFileMessage(int32_t id, const char* key, int32_t level, const char* argument) = 0;
    // The player's API level, and lowering it (the player keeps the minimum).
    virtual int32_t apiLevel() = 0;
    virtual void lowerApiLevel(int32_t level) = 0;
    // The platform's maximum SWF major version of the root movie.
    virtual int32_t maxSwfVersion() = 0;
    // Throws a SecurityError of that number into the running script (a
    // Loader.loadBytes call): it unwinds out of the intake, which has stored
    // its state first.
    virtual void throwSecurityError(int32_t errorId) = 0;
    // The Loader: whether it allows code import, whether its load is a
    // synchronous load from bytes, telling it to stop, marking it refused
    // (attachment), reporting an error number with up to two texts (null:
    // none), its security context, and the progress of one block.
    virtual bool loaderAllowsCodeImport(tolvane::LoaderObject* loader) = 0;
    virtual bool loaderIsLoadFromBytes(tolvane::LoaderObject* loader) = 0;
    virtual void loaderStop(tolvane::LoaderObject* loader) = 0;
    virtual void loaderMarkRefused(tolvane::LoaderObject* loader) = 0;
    virtual void loaderReportError(tolvane::LoaderObject* loader, int32_t errorId, const char* first,
                                   const char* second) = 0;
    virtual SecurityContext* loaderContext(tolvane::LoaderObject* loader) = 0;
    virtual void loaderProgress(tolvane::LoaderObject* loader, int32_t length) = 0;
    // The VM core (null without one), the namespace value movies take from
    // it, and giving a toplevel a movie's namespace value.
    virtual tolvane::AvmCore* scriptCore() = 0;
    virtual uint32_t vmNamespaceValue() = 0;
    virtual void setToplevelNamespace(tolvane::Toplevel* toplevel, uint32_t value) = 0;
    // Whether a security domain has a toplevel already.
    virtual bool domainHasToplevel(SecurityDomain* domain) = 0;
    // The content's own application domain (the class resolved from the
    // movie's toplevel): a new one (newDomain), or the security domain's
    // environment wrapped for the context; the Loader is given it (and, when
    // new, the movie and its context), the context's kind-0 domain records
    // it. May raise a script error. The environment made.
    virtual tolvane::DomainEnv* createContentDomain(ScriptPlayer* movie, tolvane::LoaderObject* loader,
                                                    SecurityContext* context, bool newDomain) = 0;
    // Hands the core's current error (core->exception) to its handler.
    virtual void reportScriptError() = 0;
    // Image and sound content wrapped into movies: the player's largest
    // bitmap width and height in pixels (a JPEG is described at most this
    // large), and the ID3 reading of the classic sound object a sound load
    // belongs to (ClassicSound::readId3Data; nothing when the handle no
    // longer resolves to an object): mode 2 a streamed block, 3 the whole
    // file, 4 the newest 128 bytes the stream holds.
    // The Loader's JPEG deblocking setting (a strength, 0 for none).
    virtual double loaderJpegDeblocking(tolvane::LoaderObject* loader) = 0;
    virtual int32_t maxBitmapWidth() = 0;
    virtual int32_t maxBitmapHeight() = 0;
    virtual void readSoundObjectId3(ScriptObjectHandle* soundObject, const uint8_t* data, int32_t length,
                                    int32_t mode) = 0;
    // Whether the node's display object has a parent that is the Stage and a
    // LoaderInfo for the domain environment, and raising "progress" on that
    // LoaderInfo with its bytes loaded and total.
    virtual bool nodeHasStageLoaderInfo(SObject* node, tolvane::DomainEnv* env) = 0;
    virtual void dispatchLoaderInfoProgress(SObject* node, tolvane::DomainEnv* env) = 0;
    // The header stage: the largest movie (file length) a header may claim
    // before its buffer is allocated; the root movie's frame rate times ten;
    // the platform's content-size hook (reason 2).
    virtual int64_t maxMovieBytes() = 0;
    // The collector's flag for a root movie of SWF version 8.
    virtual void markVersion8Root() = 0;
    virtual void setRootFrameRate(int32_t rateTimesTen) = 0;
    virtual void contentSizeChanged(int32_t width, int32_t height) = 0;
    // ActionScript 1/2 movies: the player's global policy value and the
    // disable flag that Security.disableAVM1Loading sets.
    virtual int32_t avm1Policy() = 0;
    virtual bool avm1LoadingDisabled() = 0;
    // Tells a Loader whose load record has no content yet the movie and its
    // context.
    virtual void loaderSetContent(tolvane::LoaderObject* loader, ScriptPlayer* movie, SecurityContext* context) = 0;
    // URL-encoded variables into the timeline's script object and, for a
    // movie, its parameters object (CorePlayer::decodeURLVariables; code page
    // 0 on this platform),
    // and the platform's start-up variable text of the root movie (null or
    // empty: none) with its release.
    virtual void decodeURLVariables(ScriptThread* target, const char* text, int32_t version, bool older) = 0;
    virtual const char* startupVariables() = 0;
    virtual void releaseStartupVariables() = 0;
    // Load completion: the player's root-movie-started flag, starting its
    // frame clock once (interval in ms), View::updateLayout with 2, the VM
    // core's queued frame scripts and events, the application dispatcher's
    // record of the root node's display object as the content.
    virtual bool rootMovieStarted() = 0;
    virtual void setRootMovieStarted() = 0;
    virtual void startFrameClock(int32_t intervalMs) = 0;
    virtual void updateLayout(coreplayer::View* view) = 0;
    virtual void executeQueued() = 0;
    virtual void recordApplicationContent(SObject* root) = 0;
    // The Loader's end of a load: an "ioError" with 2035 or 2036, or its
    // completion sequence (content, "init", "complete").
    virtual void loaderIoError(tolvane::LoaderObject* loader, int32_t errorId) = 0;
    virtual void loaderComplete(tolvane::LoaderObject* loader) = 0;
    // The root movie's result for the application's event dispatcher (its
    // URL and success; raiseError adds the "error" event with the URL).
    virtual void rootLoadResult(const char* url, bool success, bool raiseError) = 0;
    // The root node's LoaderInfo (for the domain): "ioError" 2036, or
    // "complete" followed by the core's all-complete broadcast.
    virtual void rootLoaderInfoIoError(SObject* root, tolvane::DomainEnv* env) = 0;
    virtual void rootLoaderInfoComplete(SObject* root, tolvane::DomainEnv* env) = 0;
    // A loaded policy file for the policy-file manager
    // (PolicyFileManager::policyFileLoaded), text null when none arrived.
    virtual void policyFileLoaded(const char* requestedUrl, const char* finalUrl, bool success, const char* text,
                                  const HttpHeaders* headers) = 0;
    // A classic variable load's "onData" on its object with one argument:
    // the text (null: undefined), run with the queued actions after it.
    virtual void callOnData(ScriptObject* object, const char* text) = 0;

    // ---- The sandbox checks of the header stage
    // The security context of the request that started the movie's load,
    // carried by the owner of the movie's stream client (null when the movie
    // has no live stream client or its owner carries none), and the parent
    // hint that owner supplies for ActionScript 1/2 content (null: none).
    virtual SecurityContext* streamRequestContext(ScriptPlayer* movie) = 0;
    virtual const void* streamParentHint(ScriptPlayer* movie) = 0;
    // The stream client's fail operation: the load ends as failed.
    virtual void failStream(ScriptPlayer* movie) = 0;
    // The display list of the Loader's node (SObject::getSurfaceDisplayList),
    // the parent hint of ActionScript 1/2 content a Loader loads.
    virtual const void* loaderDisplayList(tolvane::LoaderObject* loader) = 0;
    // The globals' flag that keeps local files in their sandboxes.
    virtual bool localFilesSandboxed() = 0;
    // The player's main view: told the root movie's new context when it has
    // recorded one, and the owner record a root movie's context is linked to.
    virtual void mainViewContextChanged(SecurityContext* context) = 0;
    virtual const void* mainViewOwner() = 0;

    // ---- The end of a load
    // The profiler: whether it takes loaded movies (delivery mode 2 and it
    // wants profiling data), and handing it a movie's URL and data.
    virtual bool profilerWantsMovies() = 0;
    virtual void profileMovie(const char* url, const uint8_t* data, int32_t length) = 0;
    // A classic sound object: the script counterpart of its native object
    // (null: none), the native object's completion flag, and the event
    // "soundComplete" raised on the counterpart.
    virtual tolvane::ScriptObject* soundCounterpart(ScriptObject* sound) = 0;
    virtual bool soundLoadCompleted(ScriptObject* sound) = 0;
    virtual void raiseSoundComplete(tolvane::ScriptObject* counterpart) = 0;
    // Variable loads into a target path or level: the timeline a classic
    // path names from a start timeline (CorePlayer::findTimelineByPath),
    // the player's main view, the view of the stream client's context (null:
    // none), the root timeline a view shows, and a new movie for a numbered
    // level in a view (CorePlayer::createLevelMovie: marked as a level movie
    // and linked into the chain of levels).
    virtual ScriptThread* findTimelineByPath(ScriptThread* start, const char* path, SecurityContext* context) = 0;
    virtual coreplayer::View* mainView() = 0;
    virtual coreplayer::View* streamClientView(ScriptPlayer* movie) = 0;
    virtual ScriptThread* viewRootTimeline(coreplayer::View* view) = 0;
    virtual ScriptPlayer* createLevelMovie(int32_t level, coreplayer::View* view) = 0;
    // The player's use-code-page setting (texts without a byte-order mark
    // are in the system code page), and its converted-from-code-page flag.
    virtual bool useCodePage() = 0;
    virtual void setConvertedFromCodePage() = 0;

    // ---- Script and asset tags
    // Queues classic actions on the player's init-action list: the bytes,
    // their stream offset, the target timeline, the movie whose data holds
    // them, and the length (0x7FFFFFFF: to their end marker); no event.
    virtual void queueInitAction(const uint8_t* actions, int32_t offset, ScriptThread* target, ScriptPlayer* owner,
                                 int32_t length) = 0;
    // The VM core: a block parsed in the movie's script domain (its entry
    // script run when execute is set), a class bound to a character (null:
    // the movie's main timeline), the registered bindings completed.
    virtual void handleAbcBlock(const uint8_t* bytes, int32_t length, ScriptPlayer* movie, bool execute) = 0;
    virtual void registerSymbolClass(ScriptPlayer* movie, SCharacter* character, const char* className) = 0;
    virtual void finishSymbolClasses(ScriptPlayer* movie) = 0;
    // The player's script limits: recursion depth and time-out (ms).
    virtual void setScriptLimits(int32_t maxRecursion, int32_t timeoutMs) = 0;
    // The debugger: whether it may be switched on (debugging allowed and no
    // connection yet), switching it on with a password digest, and the
    // debugging connection of a movie.
    virtual bool debuggerMayEnable() = 0;
    virtual void enableDebugger(const char* passwordDigest) = 0;
    virtual void connectMovieDebugger(ScriptPlayer* movie) = 0;
    // Imports: the URL check of a request of a kind (2 import) in a context,
    // the movie loaded from a URL in the same context (null: none), and the
    // load of an import source into a new level ("_level" and the player's
    // level counter, which grows): its level number. An ActionScript 3
    // requester is passed along.
    virtual bool checkUrlRequest(const char* url, int32_t kind, SecurityContext* context) = 0;
    virtual ScriptPlayer* findMovieByUrl(const char* url, SecurityContext* context) = 0;
    virtual int32_t loadImportSource(const char* url, ScriptPlayer* as3Requester) = 0;
    // Moves a timeline's queued actions from the player's four action lists
    // into its held block, and back.
    virtual void holdTimelineActions(ScriptThread* timeline, ActionList* held) = 0;
    virtual void restoreTimelineActions(ScriptThread* timeline, ActionList* held) = 0;
    // Submits the sandbox decision of an import to the player's decision
    // queue (the importer's context, both URLs and root URLs, strict when
    // either context uses strict domains); its answer comes later through
    // ScriptPlayer::importDecided with the two handles, whose counts the
    // request holds.
    virtual void submitImportDecision(ScriptPlayerHandle* movie, ScriptPlayerHandle* source,
                                      SecurityContext* movieContext, SecurityContext* sourceContext, bool strict) = 0;
    // A SecurityErrorEvent with an error number and two texts on the
    // LoaderInfo of the root node's display object (nothing without one).
    virtual void loaderInfoSecurityError(SObject* root, int32_t errorId, const char* first, const char* second) = 0;

    // ---- Loaders
    // A Loader's information object gets the expected total and dispatches
    // a progress event of 0 bytes loaded ("[progressEvent]").
    virtual void loaderBytesTotal(tolvane::LoaderObject* loader, int32_t total) = 0;
    // The debugger hook: debugging information for the target arrived, with
    // its bytes when the load succeeded and the target still exists (null
    // otherwise); the hook keeps nothing.
    virtual void debugInfoLoaded(ScriptPlayerHandle* target, const uint8_t* data, int32_t length) = 0;
    // The bytes of a NetStream's media file for the stream its load target
    // names (its security context set from the loader's URL first; dropped
    // when the target has no file input); null data ends the input. The
    // total is negative while unknown.
    virtual void pushNetStreamFileData(ScriptPlayer* loader, const uint8_t* data, int32_t length, int64_t total) = 0;
    // Queues a URL request of a kind for a target object in a context
    // (CorePlayer::addURLRequest), and processes the load results at once.
    virtual void addURLRequest(const char* url, ScriptObject* target, uint32_t kind, SecurityContext* context) = 0;
    virtual void processLoadResults() = 0;
};
