// ScriptThread: a timeline, read tag by tag from its movie's SWF data through
// its SParser base. It keeps its frame cursor and play state, owns its
// streaming-sound state, its classic script object, its handle and its block
// of action lists, and is registered with its player.
//
// BehaviorListScriptThread is the timeline of a placed sprite: a timeline
// with the list of clip-event handlers attached to it.
#pragma once

#include "player/classic/model/SParser.h"
#include "player/classic/model/ScriptAtom.h"
#include "player/swf/ClipActions.h"
#include "vm/gc/GCFinalizedObject.h"
#include "vm/gc/PlatformCriticalSection.h"
#include "vm/gc/WriteBarrier.h"
#include "vm/gc/WriteBarrierRC.h"

#include <cstdint>
#include <functional>
#include <set>

class ActionList;
class CoreSpeaker;
class MicrophoneInstance;
class MicrophonePlayback;
class ScriptObject;
class ScriptObjectHandle;
class ScriptPlayer;
class ScriptThread;
class SObject;
class SwfPlayer;
class SwfPlayerServices;
class WKMessage;
class VideoConsumerThreadList;
struct SCharacter;
struct SoundStreamState;
struct SoundXform;
class CSoundChannel;
namespace coreplayer {
class View;
}

// The counted record handed to those that must notice a timeline's death.
// The counts are taken and dropped on the main thread. Another thread (a
// microphone's capture thread) reads timeline, and uses the timeline it
// names, only while it holds lock(): the destructor clears timeline under
// it, so such a thread never reaches a timeline being destroyed.
struct ScriptThreadHandle {
    // Null once the timeline is destroyed.
    ScriptThread* timeline = nullptr;
    int32_t refCount = 0;

    void addRef() { ++refCount; }
    // Drops one count (null is ignored); the record is freed below 1.
    static void release(ScriptThreadHandle* handle);
    // The process's lock over every handle's timeline (recursive).
    static PlatformCriticalSection& lock();
};

class ScriptThread : public Krgc::GCFinalizedObject, public SParser {
public:
    // m_flags bits.
    static constexpr uint16_t kFlagLoop = 0x0001;
    static constexpr uint16_t kFlagPlaying = 0x0002;
    static constexpr uint16_t kFlagPlayingToo = 0x0004;
    // Without a classic load event; for the frame-offset table, 32-bit entries.
    static constexpr uint16_t kFlagNoLoadEvent = 0x0008;
    static constexpr uint16_t kFlagEnded = 0x0010;
    static constexpr uint16_t kFlagSkipAdvance = 0x0020;
    static constexpr uint16_t kFlagSkipping = 0x0040;
    static constexpr uint16_t kFlagStarted = 0x0080;
    static constexpr uint16_t kFlagMp3SkipPending = 0x0100;
    static constexpr uint16_t kFlagUnloaded = 0x0200;
    static constexpr uint16_t kFlagOwnRootNode = 0x0800;
    static constexpr uint16_t kInitialFlags = 0x0087;
    // What resetting a timeline clears and sets.
    static constexpr uint16_t kResetClearedFlags = kFlagEnded | kFlagSkipAdvance | kFlagSkipping;
    static constexpr uint16_t kResetSetFlags = kFlagLoop | kFlagPlaying | kFlagPlayingToo;
    // The streaming-sound mode a reset leaves.
    static constexpr int32_t kStreamModeIdle = 11;
    // m_loadState codes.
    static constexpr int16_t kLoadBadHeader = -1;
    static constexpr int16_t kLoadNoMemory = -2;
    static constexpr int16_t kLoadNoMovie = -3;
    static constexpr int16_t kLoadInflateFailed = -4;
    static constexpr int16_t kLoadRefused = -5;
    // The two sound-side objects a timeline may have attached. The first is
    // a clip's audio source (the stream or microphone it plays, kept by the
    // source itself).
    static constexpr int kAttachedObjects = 2;
    static constexpr int kAudioSourceSlot = 0;

    explicit ScriptThread(SwfPlayer* player);
    ~ScriptThread() override;

    // ---- Virtual operations (in this order)
    // The behaviour list of a placed sprite; null for a plain timeline.
    virtual void* getBehaviorList() { return nullptr; }
    // The clip actions of a placed sprite's timeline; null for others.
    virtual ClipActions* clipActions() { return nullptr; }

    // ---- Life
    // Back to the state before the first frame: no label, no data, frame -1,
    // a fresh empty script record, the streaming sound stopped, playing.
    void resetTimeline();
    // The timeline's reader set-up (run by the constructor).
    void initReader(SwfPlayer* player);
    // The timeline's block of four action lists, made on first use; null
    // when it cannot be made.
    ActionList* getActionLists();
    // The timeline's handle, made on first use with the timeline's own count.
    ScriptThreadHandle* getThreadHandle();

    // ---- Binding
    // Binds a new movie to the player: the player, the movie as its own
    // root and a script object when it has none.
    static void attachToPlayer(ScriptThread* timeline, SwfPlayer* player);
    // Sets the view; a change to a non-null view makes the script object
    // (with create) when the timeline has none.
    static void setDisplayList(ScriptThread* timeline, coreplayer::View* view, bool create);
    // Script copies of a clip: a new node at depth in the parent's root node
    // that shows the source clip's character (a private record for a loaded
    // movie) with everything script may have changed on it; whatever was at
    // that depth goes. Null when the private record cannot be had.
    static SObject* duplicateClip(ScriptThread* parent, ScriptThread* source, ScriptAtom name, int32_t depth,
                                  int32_t swfVersion);
    // With keep: the clip is replaced by an empty clip (no frames) that keeps
    // its placement. Without: the clip is removed (only when it placed
    // itself, with ownerOnly).
    static void unloadClip(ScriptThread* parent, ScriptThread* clip, bool keep, bool ownerOnly);
    // Sets the root timeline; makes the script object (with create) when the
    // timeline has none.
    static void setRootThread(ScriptThread* timeline, ScriptThread* root, bool create);
    // The timeline's script object, made on the player's collector when it
    // has none (a ThreadScriptObject with its movie's security context).
    ScriptObject* ensureScriptObject();

    // ---- Sound
    // The streaming-sound state, made on first use.
    SoundStreamState* getSoundStreamState();
    // Starts the timeline's streaming sound when it plays and the stream's
    // codec is known (at most 6): a channel from the player's mixer over the
    // state's format, for frames x samples per block at 44.1 kHz.
    void startStreamSound();
    // Stops the streaming sound: nothing without a state; else the channel
    // (if any) leaves the mixer and is released, the timeline's queued
    // actions are dropped, and the state records and returns whether this is
    // its movie's main timeline.
    bool stopStreamSound();
    // SoundStreamBlock met by the timeline: the stream's start.
    void startStream() { startStreamSound(); }
    // Plays a microphone's sound through the timeline: the playback object
    // for the same microphone is reused, any other is detached and freed
    // first. The start result, or null when no playback object can be made.
    void* attachMicrophonePlayback(void* soundObject, MicrophoneInstance* microphone);
    // Detaches and frees the timeline's playback object, if any.
    void detachMicrophonePlayback(void* soundObject);
    // Plays an audio message (taken) on the timeline's own live speaker: a
    // network stream's (source) or a microphone's (no source). The speaker
    // is made on first use and remade when the source changes; a null
    // message detaches it. The speaker's answer, 0 when nothing was played.
    // Any thread; holds the handles' lock meanwhile.
    int32_t attachMicrophone(WKMessage* message, const void* source, int flag);
    CoreSpeaker* liveSpeaker() const { return m_liveSpeaker; }

    // The current frame's entry of the frame-offset table: 32-bit entries
    // with kFlagNoLoadEvent set, else 16-bit; -1 without a table or past it.
    int32_t currentFrameOffset() const;
    // Sets kFlagSkipAdvance on the timeline of node and of every node below.
    static void markSubtreeForUpdate(SwfPlayerServices* services, SObject* node);
    // The timeline's movie's export, else the second movie's.
    SCharacter* findExportedCharacter(const char* name) const;

    // Whether a collector object may still be used from a destructor: not
    // while the collector finalises it (it is then unmarked during the sweep
    // and may already have been destroyed). Objects a timeline or movie owns
    // on the collector are released only when they may be; the collector
    // reclaims the others itself.
    static bool isUsableFromDestructor(const void* object);

    // ---- Tag dispatch and the frame loop
    // doTag's results besides m_loadState: a tag was dispatched, no tag can
    // be read now (data incomplete or imports pending), the timeline's End
    // was read, the tag header is invalid.
    static constexpr int32_t kTagDispatched = 0;
    static constexpr int32_t kTagWait = 1;
    static constexpr int32_t kTagEnded = 2;
    static constexpr int32_t kTagBadHeader = -1;
    // Reads and dispatches one tag: definitions on every timeline, control
    // tags unless withheld (the main timeline of a level movie not loaded as
    // a streaming sound reads its definitions only). Every tag is left at its
    // declared end; a read outside the data asks the core player to quit.
    // The sprites the tag places show their first frames before it ends
    // (through the player's FirstFrameStack, not by recursion).
    int32_t doTag();
    // doTag in two halves, for a loop that runs the first frames the tag's
    // placements pushed in between: beginTag reads and dispatches a tag
    // (false, with the result, when no tag was dispatched); finishTag leaves
    // it at its end and answers the result.
    bool beginTag(int32_t* result);
    int32_t finishTag();
    // doTag while the current frame is below target and the result is 0;
    // the last result (0 when target is, or already was, reached).
    int32_t doFrameTags(int32_t target);
    // The debugger state the EnableDebugger2 tag is handled under, deciding
    // an undecided state for this movie first: true when the state agrees
    // with the movie (1 and ActionScript 3, or 0 and classic).
    bool debuggerAgrees();
    // ---- Script and asset tags (at the reader's tag body)
    // DoInitAction: a sprite's init actions, queued once per definition.
    void doInitAction();
    // ExportAssets: names characters in the movie's export table.
    void exportAssets();
    // ImportAssets and ImportAssets2: the movie imports from the URL's movie,
    // waiting for it (actions held) until it is ready.
    void importAssets();
    void importAssets2();
    // ScriptLimits, DebugID and EnableDebugger2 (after its gate).
    void scriptLimits();
    void debugId();
    void enableDebugger2();
    // DefineSceneAndFrameLabelData: the movie's scenes and frame labels
    // (not for movies hosted by classic content).
    void defineSceneAndFrameLabelData();
    // ShowFrame: the current frame advances; an ActionScript 3 timeline
    // that plays (not skipping) joins the script core's lists: the main
    // timeline's root node awaits construction and its frame script when it
    // has no display object yet, any timeline's node has a pending frame
    // script when its display object reports one. The main timeline of a
    // classic movie shown by a Loader announces its content once.
    void showFrame();
    // ---- Timeline control
    // seekFrame's results besides 0 (reached), 1 (data or header missing),
    // 2 (End before the target), -3 (no movie or player) and m_loadState.
    static constexpr int32_t kSeekNoRootNode = -2;
    // Reads tags until the target frame is shown. Without rebuild it plays
    // forwards; with rebuild the frames before the target are replayed
    // skipping (no sounds, actions or frame scripts), from the first tag
    // when the target lies behind (the view keeps the nodes of objects
    // placed again). Makes the timeline's root node when it has none.
    int32_t seekFrame(int32_t target, bool rebuild);
    // The checks a seek starts with, and the root node made and bound: false
    // (with the result) when the seek ends there.
    bool prepareSeek(int32_t* result);
    // A timeline just placed for character goes to its first frame (a seek to
    // frame 0) unless it asked to skip it (kFlagSkipAdvance, which is cleared
    // either way once the frame is shown). afterTag: the placement was made by
    // a tag, whose end shows the frame (with those of any sprites the frame
    // places); otherwise it is shown before this returns.
    void showFirstFrame(const SCharacter* character, bool afterTag);
    // Whether a tag placement of character is refused: the sprite's own first
    // frame is being shown (the movie would nest it without end).
    bool placementWouldNestItself(const SCharacter* character) const;
    // The player's tick: nothing right after a placement (0x0020) or when
    // unloaded; the enter-frame event; then, when playing (or rebuilding),
    // count frames on. At the End a looping timeline goes back to frame 0
    // in the same call, another stops on its last frame.
    void advanceFrame(int32_t count, bool rebuild);
    // Stops, then goes to the frame (0 when negative); an ActionScript 3
    // movie up to version 9 holds its subtree still for the tick.
    void gotoFrameAndStop(int32_t frame);
    // Plays; with restartAtEnd a non-looping timeline on its last frame
    // goes to frame 0 first.
    void play(bool restartAtEnd);
    void stopPlaying();
    // The play state of the playable videos at the root node and its
    // direct children.
    void setVideoNodesPlaying(bool playing);
    // The first frame from firstFrame on whose FrameLabel equals label
    // (ASCII case-insensitive unless caseSensitive); -1 when none.
    int32_t findFrameLabel(const char* label, int32_t firstFrame, bool caseSensitive);
    // The label of the frame inside the data; null when it has none.
    const uint8_t* getFrameLabel(int32_t frame);
    // Every FrameLabel of the timeline's tags in tag order, with the frame
    // it belongs to (the one the next ShowFrame ends): visit(frame, label)
    // answering true ends the scan. A tag read error ends it quietly (the
    // labels before it stand); the read position is restored.
    void forEachFrameLabel(const std::function<bool(int32_t, const char*)>& visit);
    // The byte length of a tag stream through its End tag, walking only the
    // given length: 0 without an End inside it (a bad header also asks the
    // player to quit).
    int32_t measureTagStream(const uint8_t* data, int32_t length);
    // Delivers a classic clip event (kind: one clip-event bit) at most once
    // per frame: to the script object, to a button label frame, and queued
    // for the timeline's handler on the list (the player's when null).
    // 1 when queued, else the object dispatch's result or 0.
    int dispatchClipEvent(uint32_t kind, int32_t keyCode, bool labelFlag, bool passOn, ActionList* list);

    // The construct clip event (0x40000) run at once on a list of its own:
    // true when something was queued and run; the list is deleted when
    // nothing was.
    bool queueClipEventCall();

    // ---- Display-list control tags (the reader stands after the header)
    // PlaceObject: id (checked: a read outside the tag asks the player to
    // quit), depth, matrix and an optional colour transform; an unknown id
    // places nothing.
    void placeObject();
    // PlaceObject2 (isPlaceObject2) and PlaceObject3: the fields its flags
    // announce, in tag order, then a move or a placement. Unknown or
    // unfitting characters place nothing; a field outside the tag reads as 0
    // and sets m_outOfRange, and a name or class name without its zero
    // before the tag end, a missing opaque background or clip actions past
    // the end place nothing.
    void placeObject2(bool isPlaceObject2);
    // The private bitmap display record of a PlaceObject3 with an image:
    // id 0xFFF4, type 12, owned by the node that shows it, its data a new
    // bitmap user link (naming source, which may be null); null when it
    // cannot be made.
    SCharacter* newBitmapDisplayRecord(SCharacter* bitmap, SCharacter* source);
    // Frees a private bitmap display record no node took (null: nothing).
    static void freeBitmapDisplayRecord(SCharacter* record);
    // A checked field of 1 or 2 bytes: 0 when any byte lies outside the tag
    // or the block (m_outOfRange is then set; it stays set when it was).
    uint16_t getCheckedField(int bytes);
    // The movie's script object carries an ActionScript 3 security context.
    bool runsAS3() const;
    // RemoveObject (its character id skipped) and RemoveObject2: the object
    // at the depth under the timeline's root node.
    void removeObject();
    // SetTabIndex: the first child of the root node at the depth gets the
    // tab index.
    void setTabIndex();
    // SetBackgroundColor: an RGB colour offered to the timeline's view with
    // priority 1 (the first colour a view is offered stays).
    void setBackgroundColor();
    // The definition table: runs the code's handler and says whether the
    // code is a definition; the control table (codes without an entry do
    // nothing).
    bool dispatchDefinition(int32_t code);
    void dispatchControl(int32_t code);
    // DoAction: the player's action hook, then the block queued on the
    // DoAction list with its stream offset (m_pos + base offset) and length.
    void queueDoAction();
    // The import tags' common part; second for ImportAssets2.
    void importTag(bool second);

    // ---- Shape, morph, bitmap, button, sprite, video and binary-data
    // definitions (the reader stands after the tag header). Each makes one
    // character (an id defined already ends the tag: the first definition
    // wins, also after a rewind) that records where its body lies.
    // DefineShape 1 to 4 (code): bounds, and DefineShape4's edge bounds and
    // flags byte.
    void defineShape(int32_t code);
    // DefineMorphShape and DefineMorphShape2 (code): start and end bounds,
    // and the second's edge bounds and flags byte.
    void defineMorphShape(int32_t code);
    // The DefineBits family: the body from the tag start (the decoder reads
    // the tag's header there) and a bitmap made for the character.
    void defineBits();
    // JPEGTables: the movie's tables, read once (a second tag is ignored).
    void defineJPEGTables();
    // DefineButton and DefineButton2 (its flags byte).
    void defineButton();
    // DefineButtonSound and DefineButtonCxform (colorTransform): the first
    // of each kind per existing button is kept.
    void defineButtonExtra(bool colorTransform);
    // DefineSprite: the frame count and the first inner tag (not read here).
    void defineSprite();
    // DefineVideoStream: bounds, codec and flags, and its two frame tables;
    // VideoFrame (a control tag) fills the entry of its frame number.
    void defineVideoStream();
    void videoFrame();
    // DefineBinaryData: the data after the 4 reserved bytes.
    void defineBinaryData();
    // DefineScalingGrid: the splitter RECT of any character.
    void defineScalingGrid();
    // Tag 85: a bitmap placed at a depth as a private bitmap display record.
    void placeBitmap();

    // ---- Font and text definitions (the reader stands after the tag
    // header): DefineFont (10), DefineFont2 and DefineFont3 (48, 75),
    // DefineFont4 (91), DefineFontInfo and DefineFontInfo2 (13, 62),
    // DefineFontAlignZones (73), CSMTextSettings (74), DefineText and
    // DefineText2 (11, 33), DefineEditText (37).
    void defineFont();
    void defineFont2();
    void defineFont4();
    void defineFontInfo();
    void defineFontAlignZones();
    void defineCSMTextSettings();
    void defineText();
    void defineEditText();
    // Reads a font name at the reader and registers the font under its
    // style and name in the movie's font-name table.
    void readFontName(SCharacter* font);
    // The font of a name and style from the timeline's movie, else from its
    // second movie (with style fall-back); null when neither has it.
    SCharacter* findFont(const char* name, uint8_t style, bool cff) const;

    // ---- Sound tags, read from reader (the timeline itself, or the reader
    // of its streaming channel): DefineSound (14; 1022 with internal),
    // StartSound (15, or started by script with soundId, a start time in
    // seconds and a loop count), StartSound2 (89), and a SOUNDINFO record
    // into a channel (null: skipped).
    void defineSound(SParser& reader, bool internal);
    void startSound(SParser& reader, SoundXform* transform, int32_t soundId, double startSeconds, int32_t loops,
                    ScriptObjectHandle* soundObject = nullptr);
    void startSound2(SParser& reader);
    void readSoundInfo(SParser& reader, CSoundChannel* channel);
    // SoundStreamHead and SoundStreamHead2: the stream's formats and record.
    void soundStreamHead();
    // The stream channel's block source (audio thread, under the mixer's
    // lock): delivers the next frame's blocks of the timeline's stream
    // through a reader of its own, starting the event sounds and defining
    // the sounds it meets on the way. 1 when a frame's blocks (or the end)
    // went to the channel, 0 when nothing could be delivered now.
    int32_t fetchStreamBlocks();
    // After an MP3 block went to the channel: the start-of-stream skip over
    // the started bit and the MP3 skip-pending bit of the state word.
    void adjustMp3StreamStart();

    SwfPlayer* player() const { return m_player; }
    // The player's services (null without a player).
    SwfPlayerServices* services() const;
    SObject* rootNode() const { return m_rootNode; }
    void setRootNode(SObject* node) { m_rootNode = node; }

    // Collector-barriered fields first: the barrier wants them in the first
    // page of the object.
    WriteBarrier<ScriptPlayer*> m_movie;
    WriteBarrier<ScriptPlayer*> m_secondMovie;
    WriteBarrier<SObject*> m_rootNode;
    WriteBarrier<ScriptThread*> m_rootThread;
    Krgc::WriteBarrierRC<ScriptObject*> m_scriptObject;
    // The queued property object of a clip being constructed.
    Krgc::WriteBarrierRC<ScriptObject*> m_queuedProperties;
    WriteBarrier<ActionList*> m_actionLists;

    uint16_t m_flags = 0;
    int16_t m_loadState = 0;
    int32_t m_currentFrame = -1;
    int32_t m_firstTagPos = 0;
    int32_t m_scriptLength = 0;
    int32_t m_baseOffset = 0;
    int32_t m_frameCount = 0;
    int32_t m_layer = 0;
    int32_t m_abcTagPos = -1;
    // The timeline's slot in the player's list of new timelines
    // (NewScriptThreadList); -1 while it is not listed.
    int32_t m_listSlot = -1;
    // The timeline's slot in its player's list of timelines, and in the
    // player's FirstFrameStack while its first frame waits there (else -1).
    int32_t m_registrySlot = -1;
    int32_t m_firstFrameSlot = -1;
    uint32_t m_clipEvents = 0;
    const uint8_t* m_frameLabel = nullptr;
    coreplayer::View* m_view = nullptr;
    std::set<int32_t> m_decodedAbcTags;
    SoundStreamState* m_soundStream = nullptr;
    ScriptThreadHandle* m_handle = nullptr;
    // The microphone playback object and the microphone it consumes.
    MicrophonePlayback* m_micConsumer = nullptr;
    MicrophoneInstance* m_micConsumerSource = nullptr;
    // The video source a Video display object shows (a camera), kept by the
    // source: it clears the field when it lets the display object go.
    VideoConsumerThreadList* m_videoSource = nullptr;
    // The speaker that plays live audio messages on the timeline (owned by
    // the services that made it; guarded by the handles' lock).
    CoreSpeaker* m_liveSpeaker = nullptr;
    // Sound-side objects holding the timeline (released with it).
    void* m_attached[kAttachedObjects] = {nullptr, nullptr};
    SwfPlayer* m_player = nullptr;
    // The frame-offset table: frame number to tag position (little-endian,
    // not owned) and its length in bytes.
    const uint8_t* m_frameOffsets = nullptr;
    int32_t m_frameOffsetsLength = 0;

protected:
    // The movie's timeline-root character placed under the view's root
    // node (named root1, root2 ... for ActionScript 3) as m_rootNode.
    void makeRootNode();
    // A pointer into the timeline's data block at a position.
    const uint8_t* dataAt(int32_t position);
    // The id read and a character made for it with its type (and the tag
    // code with keepTagCode); null when the id is defined already.
    SCharacter* newDefinition(uint32_t type, bool keepTagCode);
    // The character's body: from the reader to the tag end.
    void setBody(SCharacter* character);
    // Walks the tags from the first with the reader's state kept: visit
    // (frame, label or null) after each tag, a FrameLabel first with its
    // label; true stops.
    template <class Visit>
    void scanTags(Visit visit);
    // The script record as the constructor leaves it: one exists, bound to
    // the object's collector, an owned block's length reported to it.
    void bindScriptRecord();
    // Gives the attached sound-side objects their release (second first).
    void releaseAttachedObjects();
};

// The timeline of a placed sprite, with its behaviour list.
class BehaviorListScriptThread : public ScriptThread {
public:
    static constexpr int kBehaviorWords = 12;
    // The words of the list: the clip actions' data, their length, the
    // owner, and the actions' offset in the movie's stream.
    static constexpr int kBehaviorDataWord = 0;
    static constexpr int kBehaviorLengthWord = 1;
    static constexpr int kBehaviorOwnerWord = 2;
    static constexpr int kBehaviorOffsetWord = 3;

    explicit BehaviorListScriptThread(SwfPlayer* player);
    ~BehaviorListScriptThread() override = default;

    void* getBehaviorList() override { return m_behaviors; }
    ClipActions* clipActions() override { return &m_clipActions; }

    // The clip-event handler list: twelve words, empty but for its owner.
    uintptr_t m_behaviors[kBehaviorWords] = {};
    // The placement's clip actions, read from the behaviour list's field.
    ClipActions m_clipActions;
};
