// Timeline control: seeking, advancing on the player's ticks, playing and
// stopping, looping at the end, frame-label scans over the tag stream, and
// the classic clip events.
#include "player/swf/CharacterDictionary.h"
#include "player/swf/PlaceInfo.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "player/swf/SwfPlayer.h"
#include "player/swf/SwfPlayerServices.h"
#include "player/swf/TagCodes.h"

#include "player/classic/model/ScriptObject.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The node flag of an ActionScript 3 movie's root node.
constexpr uint32_t kNodeFlagAS3Root = 0x80000;
// The last SWF version whose ActionScript 3 timelines hold still for the
// rest of the tick after a go-to.
constexpr int kLastVersionHeldAfterGoto = 9;
// Video play states.
constexpr int kVideoPlay = 1;
constexpr int kVideoPause = 2;
// Clip-event kinds used here.
constexpr uint32_t kEventLoad = 0x1;
// Each kind is a single bit, and the position of that bit is the handler index dispatchClipEvent
// queues: 0x2 gives 1, 0x40000 gives 18.
constexpr uint32_t kEventEnterFrame = 0x2;
constexpr uint32_t kEventKeyDown = 0x40;
constexpr uint32_t kEventKeyUp = 0x80;
constexpr uint32_t kEventData = 0x100;
constexpr uint32_t kEventInitialize = 0x200;
constexpr uint32_t kEventConstruct = 0x40000;
// The highest handler index (0x80000).
constexpr int kLastHandlerIndex = 19;
// The length of a queued clip event: the whole handler.
constexpr int32_t kWholeHandler = 0x7FFFFFFF;
// The last SWF version whose clip events stop after the object dispatch.
constexpr int kLastObjectOnlyVersion = 5;

// The frame label a button-like clip event goes to, or null.
const char* clipEventLabel(uint32_t kind, bool labelFlag)
{
    // Kinds are matched whole, so a combination of bits falls to the default and moves no
    // timeline. Only drag out depends on labelFlag.
    switch (kind) {
    case 0x400:  // press
    case 0x8000: // drag over
        return "_down";
    case 0x800:  // release
    case 0x2000: // roll over
        return "_over";
    case 0x1000: // release outside
    case 0x4000: // roll out
        return "_up";
    case 0x10000: // drag out
        return labelFlag ? "_up" : "_over";
    default:
        return nullptr;
    }
}

// ASCII case-insensitive equality.
bool equalsIgnoringCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const auto ca = static_cast<unsigned char>(*a);
        const auto cb = static_cast<unsigned char>(*b);
        // Only A to Z are folded: 'Z' (90) becomes 'z' (122). Bytes above 127 must match exactly,
        // so accented letters stay case-sensitive.
        const auto la = static_cast<unsigned char>(ca >= 'A' && ca <= 'Z' ? ca + 32 : ca);
        const auto lb = static_cast<unsigned char>(cb >= 'A' && cb <= 'Z' ? cb + 32 : cb);
        if (la != lb)
            return false;
        // The bytes are equal here, so one zero means both strings ended together. A string that
        // is only a prefix of the other has already failed the comparison above.
        if (!ca)
            return true;
    }
}

// A video character that can play: a codec, frames and both frame tables.
bool isPlayableVideo(const SCharacter* character)
{
    // The type has to be tested first, because u.video is only meaningful for a video character.
    return character && character->m_type == SCharacter::kVideo && character->u.video.codec != 0 &&
           character->u.video.frameCount > 0 && character->u.video.frameData && character->u.video.frameLengths;
}

} // namespace

// Decides whether the timeline may run tags now and makes sure it has a root node. *result is
// written ahead of each test, so whichever return is taken leaves the matching code for seekFrame
// to pass on.
bool ScriptThread::prepareSeek(int32_t* result)
{
    *result = m_loadState;
    if (m_loadState)
        return false;
    ScriptPlayer* movie = m_movie;
    SwfPlayerServices* svc = services();
    *result = kLoadNoMovie;
    if (!movie || !m_player || !svc)
        return false;
    // The busy state is stored in the member, so a nonzero value also turns away later calls at
    // the first test until something resets it.
    m_loadState = svc->actionsManagerBusy();
    *result = m_loadState;
    if (m_loadState)
        return false;
    *result = kTagWait;
    if (!movie->m_headerRead)
        return false;
    *result = kTagDispatched;
    // The main timeline of a level movie goes on only with this load flag, and no root node is
    // made for it here. It must already have one, or the call ends with kSeekNoRootNode.
    const bool levelMain = this == movie && movie->m_isLevelMovie;
    if (levelMain && !(movie->m_loadFlags & ScriptPlayer::kLoadAsStreamingSound))
        return false;
    if (m_flags & kFlagUnloaded)
        return false;
    if (!m_rootNode && !levelMain)
        makeRootNode();
    SObject* root = m_rootNode;
    *result = kSeekNoRootNode;
    if (!root)
        return false;
    // Only a movie's own root takes the mark: the bit also keeps a node out
    // of the name binding of its parent's object, which a named clip of
    // the timeline must keep.
    if (movie->m_isAS3 && this == movie)
        svc->setNodeFlags(root, kNodeFlagAS3Root);
    svc->setNodeThread(root, this);
    *result = kTagDispatched;
    return true;
}

// Moves to a zero-based frame. Without rebuild the tags simply run on from the current position.
// With rebuild the frames before the target run under kFlagSkipping and the target runs normally,
// after a return to the first tag if the target lies behind.
int32_t ScriptThread::seekFrame(int32_t target, bool rebuild)
{
    int32_t early = kTagDispatched;
    if (!prepareSeek(&early))
        return early;
    SwfPlayerServices* svc = services();
    SObject* root = m_rootNode;
    coreplayer::View* view = m_view;
    if (view)
        svc->beginMovieContext(view);
    int32_t result;
    if (!rebuild) {
        result = doFrameTags(target);
    } else {
        // From frame 7 to target 3 this is true: the position returns to the first tag, frames up
        // to 2 are skipped through and frame 3 is shown. From 3 to 7 nothing is reset and the
        // skipping starts where the timeline stands.
        const bool rewind = target < m_currentFrame;
        if (rewind) {
            m_pos = m_firstTagPos;
            // -1 means no frame has run yet, so a target of 0 still has a frame to process.
            m_currentFrame = -1;
            m_frameLabel = nullptr;
            m_flags &= static_cast<uint16_t>(~kFlagEnded);
            if (view)
                svc->beginRebuild(view, root);
        }
        m_flags |= kFlagSkipping | kFlagStarted;
        doFrameTags(target - 1);
        // The flag must be cleared before the target frame's tags run, or that frame would be
        // treated as one more skipped frame.
        m_flags &= static_cast<uint16_t>(~kFlagSkipping);
        result = doFrameTags(target);
        if (rewind && view)
            svc->endRebuild(view, root);
    }
    if (view)
        svc->endMovieContext(view);
    return result;
}

// Puts the timeline on the player's stack of first frames instead of running it directly. With
// afterTag the entry stays there for a later drain. A set kFlagSkipAdvance means nothing is pushed
// and the flag is just used up.
void ScriptThread::showFirstFrame(const SCharacter* character, bool afterTag)
{
    if (!(m_flags & kFlagSkipAdvance) && m_player) {
        FirstFrameStack& frames = m_player->firstFrames();
        // Taken before the push, so the drain works down to this level and leaves entries that
        // were already waiting to whoever pushed them.
        const size_t base = frames.size();
        frames.push(this, character);
        if (!afterTag)
            frames.drain(base);
        // The stack clears the bit once the frame is shown.
        return;
    }
    m_flags &= static_cast<uint16_t>(~kFlagSkipAdvance);
}

bool ScriptThread::placementWouldNestItself(const SCharacter* character) const
{
    // A sprite whose first frame is still being shown would place itself again without end if its
    // own tags contained it. Other character types are not checked.
    return character && character->m_type == SCharacter::kSprite && m_player &&
           m_player->firstFrames().showing(character);
}

// Relies on prepareSeek having checked the movie, the player and the services. m_rootNode can
// still be null afterwards, which prepareSeek tests.
void ScriptThread::makeRootNode()
{
    ScriptPlayer* movie = m_movie;
    SwfPlayerServices* svc = services();
    SCharacter* character = movie->createCharacter(SCharacter::kIdTimelineRoot);
    if (character)
        character->m_type = SCharacter::kTimelineRoot;
    else
        character = CharacterDictionary::find(movie, SCharacter::kIdTimelineRoot);
    if (!character)
        return;
    PlaceInfo info(m_player, ScriptAtom());
    info.flags = PlaceInfo::kHasCharacter;
    info.character = character;
    info.depth = m_layer;
    if (movie->m_isAS3)
        info.name = m_player->internName(("root" + std::to_string(svc->nextRootNumber())).c_str());
    SObject* parent = m_view ? svc->viewRootNode(m_view) : nullptr;
    m_rootNode = svc->placeObject(parent, info);
    m_flags |= kFlagOwnRootNode;
}

// One tick of the timeline. A pending kFlagSkipAdvance swallows the whole tick, including its
// EnterFrame event.
void ScriptThread::advanceFrame(int32_t count, bool rebuild)
{
    if (m_flags & kFlagSkipAdvance) {
        m_flags &= static_cast<uint16_t>(~kFlagSkipAdvance);
        return;
    }
    if (m_flags & kFlagUnloaded)
        return;
    // Sent before the playing test, so a stopped timeline still gets its EnterFrame event on each
    // tick that is not skipped.
    dispatchClipEvent(kEventEnterFrame, 0, false, false, nullptr);
    if (!(m_flags & kFlagPlaying) && !rebuild)
        return;
    int32_t target = m_currentFrame + count;
    ScriptPlayer* movie = m_movie;
    // Only the movie's own timeline is held to the loaded frames: at frame 4 with a count of 3 and
    // 6 frames loaded, the target is 5, not 7.
    if (movie && this == movie)
        target = std::min(target, movie->m_framesLoaded - 1);
    int32_t result;
    if (rebuild) {
        // Raising the current frame first makes the old one lie behind it, which forces seekFrame
        // to rewind. At frame 5 the member becomes 6 and the target is 5, so the frame is rebuilt
        // from the first tag.
        const int32_t old = m_currentFrame++;
        result = seekFrame(old, true);
    } else {
        result = seekFrame(target, false);
    }
    // Data is still missing. The playing flag stays set, so the next tick tries again.
    if (result == kTagWait)
        return;
    if (result < 0) {
        stopStreamSound();
        m_flags &= static_cast<uint16_t>(~kFlagPlaying);
    } else if (result == kTagEnded) {
        stopStreamSound();
        // A timeline that ends on frame 0 has nothing to loop through, so it stops instead of
        // being rebuilt on every tick.
        if ((m_flags & kFlagLoop) && m_currentFrame != 0)
            seekFrame(0, true);
        else
            m_flags &= static_cast<uint16_t>(~kFlagPlaying);
    }
}

void ScriptThread::gotoFrameAndStop(int32_t frame)
{
    stopPlaying();
    // Negative frames become frame 0. The rebuild makes the display list match the target even
    // when frames are jumped over.
    seekFrame(std::max(frame, 0), true);
    ScriptPlayer* movie = m_movie;
    if (movie && movie->m_isAS3 && movie->getVersion() <= kLastVersionHeldAfterGoto)
        markSubtreeForUpdate(services(), m_rootNode);
}

void ScriptThread::play(bool restartAtEnd)
{
    m_flags |= kFlagStarted;
    // Frames count from 0, so a 10-frame timeline is at its end on frame 9. This must come before
    // the playing flags are set, because gotoFrameAndStop clears them.
    if (restartAtEnd && !(m_flags & kFlagLoop) && m_currentFrame >= m_frameCount - 1)
        gotoFrameAndStop(0);
    m_flags |= kFlagPlaying | kFlagPlayingToo;
    setVideoNodesPlaying(true);
}

void ScriptThread::stopPlaying()
{
    m_flags &= static_cast<uint16_t>(~(kFlagPlaying | kFlagPlayingToo));
    stopStreamSound();
    setVideoNodesPlaying(false);
}

void ScriptThread::setVideoNodesPlaying(bool playing)
{
    SwfPlayerServices* svc = services();
    SObject* root = m_rootNode;
    if (!svc || !root)
        return;
    const int state = playing ? kVideoPlay : kVideoPause;
    if (isPlayableVideo(svc->nodeCharacter(root)))
        svc->setVideoPlayState(root, state);
    // Only the root and its direct children are reached; videos deeper in nested clips are left as
    // they are.
    for (SObject* child = svc->nodeFirstChild(root); child; child = svc->nodeNextSibling(child)) {
        if (isPlayableVideo(svc->nodeCharacter(child)))
            svc->setVideoPlayState(child, state);
    }
}

template <class Visit>
void ScriptThread::scanTags(Visit visit)
{
    // The scan moves the timeline's own parser, so its state is saved here and put back at the
    // end. Every exit from the loop is a break for that reason, and a visitor must not seek this
    // timeline.
    const int32_t pos = m_pos;
    const int32_t tagPos = m_tagPos;
    const int32_t tagEnd = m_tagEnd;
    const uint16_t tagCode = m_tagCode;
    const bool outOfRange = m_outOfRange;
    m_pos = m_firstTagPos;
    int32_t frame = 0;
    for (;;) {
        const int32_t code = getTag(m_scriptLength);
        // A bad header ends a label scan like a tag past the end: what was
        // found stands, and a query of a malformed movie's labels does not
        // end the player.
        if (code < 0 || code == swftag::kEnd)
            break;
        if (code == swftag::kShowFrame) {
            // Counted before the visitor is called, so tags up to the first ShowFrame belong to
            // frame 0 and that ShowFrame is itself reported as frame 1.
            ++frame;
        } else if (code == swftag::kFrameLabel) {
            // A label without its zero inside the tag is not a label.
            const uint8_t* at = cursor();
            const int32_t left = bytesLeftInTag();
            if (at && left > 0 && std::memchr(at, 0, static_cast<size_t>(left)) &&
                visit(frame, reinterpret_cast<const char*>(at)))
                break;
        }
        // Called for each tag without a name, even after a label that did not end the scan, so a
        // visitor can stop on the frame number alone.
        if (visit(frame, nullptr))
            break;
        m_pos = m_tagEnd;
    }
    m_pos = pos;
    m_tagPos = tagPos;
    m_tagEnd = tagEnd;
    m_tagCode = tagCode;
    m_outOfRange = outOfRange;
}

int32_t ScriptThread::findFrameLabel(const char* label, int32_t firstFrame, bool caseSensitive)
{
    int32_t found = -1;
    if (!label)
        return found;
    // The first match in stream order wins when a label occurs twice. Labels before firstFrame are
    // passed over, and -1 means none was found.
    scanTags([&](int32_t frame, const char* name) {
        if (!name || frame < firstFrame)
            return false;
        if (caseSensitive ? std::strcmp(name, label) == 0 : equalsIgnoringCase(name, label)) {
            found = frame;
            return true;
        }
        return false;
    });
    return found;
}

const uint8_t* ScriptThread::getFrameLabel(int32_t frame)
{
    const uint8_t* found = nullptr;
    scanTags([&](int32_t at, const char* name) {
        // Stops as soon as the scan has passed the wanted frame, so the rest of the stream is not
        // read.
        if (at > frame)
            return true;
        if (name && at == frame) {
            // Points into the tag data, not to a copy, so it is good only as long as that data is.
            found = reinterpret_cast<const uint8_t*>(name);
            return true;
        }
        return false;
    });
    return found;
}

void ScriptThread::forEachFrameLabel(const std::function<bool(int32_t, const char*)>& visit)
{
    // Calls without a name give false and keep the scan going; a true from the visitor ends it.
    scanTags([&](int32_t frame, const char* name) { return name && visit(frame, name); });
}

// Gives the number of bytes up to and including the End tag, or 0 when the data is empty or no End
// tag is reached. A separate parser is used, so the timeline's own position does not move.
int32_t ScriptThread::measureTagStream(const uint8_t* data, int32_t length)
{
    if (!data || length <= 0)
        return 0;
    SParser reader;
    reader.attachData(const_cast<uint8_t*>(data), 0, length);
    for (;;) {
        const int32_t code = reader.getTag(length);
        // An invalid tag also asks the player to quit, while other negative codes only give 0.
        if (code == kTagInvalid) {
            if (SwfPlayerServices* svc = services())
                svc->requestQuit();
            return 0;
        }
        if (code < 0)
            return 0;
        if (code == swftag::kEnd)
            return reader.m_tagEnd;
        reader.m_pos = reader.m_tagEnd;
    }
}

// Delivers an event in up to three steps: to the script object, then as a jump to a button-like
// label, then as a queued handler. The result is 1 when a handler was queued, otherwise what the
// object dispatch returned, or 0.
int ScriptThread::dispatchClipEvent(uint32_t kind, int32_t keyCode, bool labelFlag, bool passOn, ActionList* list)
{
    ScriptPlayer* movie = m_movie;
    SwfPlayerServices* svc = services();
    if (!svc)
        return 0;
    if (movie && movie->m_isAS3 && kind != kEventLoad && kind != kEventData)
        return 0;
    // Frame events reach the timeline once between two EnterFrame events;
    // mouse, key and button events every time.
    if (kind == kEventEnterFrame)
        m_clipEvents = 0;
    if (clipEventAlreadyDelivered(m_clipEvents, kind))
        return 0;
    markClipEventDelivered(&m_clipEvents, kind);

    int result = 0;
    ScriptObject* object = m_scriptObject;
    if (object)
        result = svc->dispatchClassicClipEvent(object, kind, keyCode, passOn, list);
    if (!movie || movie->getVersion() <= kLastObjectOnlyVersion)
        return result;

    // Only a single bit has a handler index: 0x40 & 0x3F is 0 and passes, while 0xC0 & 0xBF is
    // 0x80 and returns.
    if (kind == 0 || (kind & (kind - 1)) != 0)
        return result;
    int index = 0;
    while (!(kind & (uint32_t{1} << index)))
        ++index;
    if (index > kLastHandlerIndex)
        return result;
    // The jump does not depend on the event mask below, so a clip without a handler still changes
    // frame. A missing label leaves the timeline where it is.
    if (const char* label = clipEventLabel(kind, labelFlag)) {
        const int32_t frame = findFrameLabel(label, 0, false);
        if (frame >= 0)
            gotoFrameAndStop(frame);
    }

    // Load is queued even without an object; other kinds need the object's mask to have the bit
    // for this index.
    const bool wanted = kind == kEventLoad || (object && (object->currentEventMask() & (uint32_t{1} << index)));
    if (!wanted)
        return result;
    // Focus limits only the queued handler: the object dispatch above has already taken place.
    // Without a view no key handler is queued.
    if ((kind == kEventKeyDown || kind == kEventKeyUp) && (!m_view || svc->viewFocusNode(m_view) != m_rootNode))
        return result;
    ActionList* target = list ? list : svc->playerActionList(kind == kEventInitialize);
    svc->queueClipAction(target, this, index, kWholeHandler);
    return 1;
}

// Runs the construct event at once through a list of its own, apart from the player's lists. A
// result of 0 means nothing was handled, so the list is deleted and false is returned.
bool ScriptThread::queueClipEventCall()
{
    SwfPlayerServices* svc = services();
    ActionList* list = svc ? svc->newActionList() : nullptr;
    if (!list)
        return false;
    if (dispatchClipEvent(kEventConstruct, 0, false, false, list) == 0) {
        svc->deleteActionList(list);
        return false;
    }
    svc->runActionListNow(list);
    return true;
}
