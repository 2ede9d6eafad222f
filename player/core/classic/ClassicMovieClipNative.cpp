// The classic MovieClip natives (class 900): a clip's attachments, depths,
// hit tests, bounds, navigation, drag, mask, audio, bitmaps and the display
// properties of later content versions. The timeline work is the
// timeline's and the core player's; this file reads the arguments, applies
// the depth and version rules and answers.
#include "media/sound/live/CoreMicrophoneManager.h"
#include "media/sound/live/MicrophoneInstance.h"
#include "media/streams/NetStream.h"
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/model/ScriptObjectStrongHandle.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/classic/model/VariableIterator.h"
#include "player/core/CorePlayer.h"
#include "player/core/classic/ClassicClipAttach.h"
#include "player/core/classic/ClassicClipNatives.h"
#include "player/core/classic/ClassicColorNatives.h"
#include "player/core/classic/ClassicGeometry.h"
#include "player/display/DisplayPlayerServices.h"
#include "player/display/hit/HitTest.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/foundation/geometry/SPOINT.h"
#include "player/foundation/geometry/SRECT.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "player/foundation/platform/WKMessage.h"
#include "player/swf/PlaceInfo.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "render/software/BitmapUserLink.h"
#include "render/software/DrawTransform.h"
#include "render/software/SBitmapCore.h"
#include "vm/core/ElapsedClock.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <string>

namespace {

// A call carries one of these numbers in its methodIndex, so a value has to agree with the
// registration of the method and cannot be renumbered here alone. A number without a name, such as
// 9 or 502, reaches the default branch of runWithNode and leaves the result as it was.
enum MovieClipMethod : uintptr_t {
    kAttachMovie = 0,
    kSwapDepths = 1,
    kLocalToGlobal = 2,
    kGlobalToLocal = 3,
    kHitTest = 4,
    kGetBounds = 5,
    kGetBytesTotal = 6,
    kGetBytesLoaded = 7,
    kAttachAudio = 8,
    kGetDepth = 10,
    kSetMask = 11,
    kPlay = 12,
    kStop = 13,
    kNextFrame = 14,
    kPrevFrame = 15,
    kGotoAndPlay = 16,
    kGotoAndStop = 17,
    kDuplicate = 18,
    kRemove = 19,
    kStartDrag = 20,
    kStopDrag = 21,
    kNextHighestDepth = 22,
    kInstanceAtDepth = 23,
    kSwfVersion = 24,
    kAttachBitmap = 25,
    kGetRect = 26,
    kGetTabIndex = 200,
    kSetTabIndex = 201,
    kGetLockRoot = 300,
    kSetLockRoot = 301,
    kGetCacheAsBitmap = 401,
    kSetCacheAsBitmap = 402,
    kGetOpaqueBackground = 403,
    kSetOpaqueBackground = 404,
    kGetScrollRect = 405,
    kSetScrollRect = 406,
    kGetFilters = 417,
    kSetFilters = 418,
    kGetTransform = 419,
    kSetTransform = 420,
    kGetBlendMode = 500,
    kSetBlendMode = 501,
    kSetForceSmoothing = 503,
};

constexpr int32_t kClipTwipsPerPixel = 20;
// The remove limits (stored depths): content up to version 8, and later.
constexpr int64_t kRemoveLimitUpToVersion8 = 0x104000;
// Both limits are exclusive: removeClip refuses a stored depth equal to the limit, so 0x103FFF is
// the highest stored depth that content up to version 8 can remove.
constexpr int64_t kRemoveLimit = 0x7EFFFFF0;
// The sniffed content kinds whose byte counts come from the load.
constexpr int32_t kContentMovie = 1;
constexpr int32_t kLoadCountedKinds[] = {2, 16, 32};
constexpr const char* kTransformPath = "zinth.geom.Transform";

// What the handlers share for one call. The node may be null when the entry point fills this in;
// it is tested once before runWithNode, so the handlers reached from there use it untested, while
// those called straight from the entry point must not rely on it.
struct ClipCall {
    NativeCallInfo* call;
    CorePlayer* player;
    ScriptThread* clip;
    SObject* node;

    // A missing argument reads as undefined, 0 or false in these three readers. A handler for
    // which absence differs from such a value has to look at argc itself.
    ScriptAtom arg(uint32_t i) const { return i < call->argc ? call->argv[i] : ScriptAtom::undefined(); }
    int32_t intArg(uint32_t i) const { return i < call->argc ? classicIntegerArgument(player, call->argv[i]) : 0; }
    bool boolArg(uint32_t i) const { return i < call->argc && player->atomToBoolean(call->argv[i]); }
};

// Null both for a node without a parent and for a parent that carries no timeline; the callers
// take either as nothing to do.
ScriptThread* parentTimelineOf(SObject* node)
{
    SObject* parent = node ? node->parent.value() : nullptr;
    return parent ? parent->thread.value() : nullptr;
}

// The timeline a target path names from the caller's timeline.
ScriptThread* timelineOfPath(const ClipCall& c, ScriptAtom value)
{
    Krgc::SystemText text(c.player->atomToNewCString(value));
    return c.player->resolveTargetPath(c.call->thread, text.get(), nullptr);
}

void swapDepths(const ClipCall& c)
{
    // A node without a parent has no display list to change places in, so the call ends before the
    // argument is read.
    if (c.call->argc < 1 || !c.node->parent.value())
        return;
    SObject* parent = c.node->parent.value();
    int64_t other = 0;
    const ScriptAtom target = c.arg(0);
    // A number is a script depth and is turned into a stored one; any other value is read as a
    // path to a sibling, whose depth is already a stored one and needs no conversion.
    if (target.isNumberType()) {
        other = storedDepthOf(c.intArg(0));
    } else {
        ScriptThread* timeline = timelineOfPath(c, target);
        SObject* otherNode = timeline ? timeline->rootNode() : nullptr;
        // Depths order the children of one parent, so a path to a clip under another parent
        // changes nothing.
        if (!otherNode || otherNode->parent.value() != parent)
            return;
        other = otherNode->depth;
    }
    // Both ends are tested, since the clip itself may stand at a depth script cannot reach even
    // when the requested depth is in range.
    if (!isScriptReachableDepth(c.node->depth) || !isScriptReachableDepth(other))
        return;
    DisplayList::swapDepths(parent, c.node->depth, parent, static_cast<int32_t>(other));
}

// The stage bounds in twips; false for an empty node.
bool stageBounds(CorePlayer* player, SObject* node, SRECT* out)
{
    // The rectangle starts out empty, so a node that adds no area is reported as false. Callers
    // read the rectangle after a true answer.
    rectSetEmpty(out);
    player->calcStageBounds(node, out, false);
    return !rectIsEmpty(out);
}

// Two or more arguments test a point, exactly one tests another clip, and none answers false. The
// result is set to false first, so an early return below is already a complete answer.
void hitTest(const ClipCall& c)
{
    c.call->result = ScriptAtom::boolean(false);
    if (c.call->argc >= 2) {
        const double x = c.player->atomToNumber(c.call->argv[0], true);
        const double y = c.player->atomToNumber(c.call->argv[1], true);
        const bool shape = c.boolArg(2);
        // Pixels become whole twips with the rest cut off: 12.53 * 20 = 250.6 gives 250. A product
        // beyond the 32-bit range is clamped to its end instead of overflowing.
        SPOINT point{saturatingTruncateToInt32(x * kClipTwipsPerPixel), saturatingTruncateToInt32(y * kClipTwipsPerPixel)};
        // The point is given in the root timeline's space.
        ScriptPlayer* movie = c.clip->m_movie;
        // The clip's bounds and shape are tested in stage space, so the point has to be moved
        // there first. Without a root node it is used as it stands.
        if (SObject* rootNode = movie ? movie->rootNode() : nullptr)
            c.player->localToGlobalPoint(rootNode, &point, false);
        bool hit = false;
        if (shape) {
            hit = hitTestShapeAt(c.node, point);
        } else {
            SRECT bounds;
            // The edges belong to the bounds: with xmin 0 and xmax 200, a point at 10 pixels (200
            // twips) still hits. Empty bounds give no hit, even for a point that lies on them.
            hit = stageBounds(c.player, c.node, &bounds) && point.x >= bounds.xmin && point.x <= bounds.xmax &&
                  point.y >= bounds.ymin && point.y <= bounds.ymax;
        }
        c.call->result = ScriptAtom::boolean(hit);
        return;
    }
    if (c.call->argc == 1) {
        ScriptThread* target = timelineOfPath(c, c.call->argv[0]);
        SObject* targetNode = target ? target->rootNode() : nullptr;
        SRECT mine;
        SRECT theirs;
        // An unknown target or an empty rectangle on either side leaves the false answer set at
        // the start.
        if (!targetNode || !stageBounds(c.player, c.node, &mine) || !stageBounds(c.player, targetNode, &theirs))
            return;
        // Both rectangles are in stage space, so clips under different parents can be compared.
        // Touching counts as a hit: one clip ending at 200 and the other starting at 200 meet.
        c.call->result = ScriptAtom::boolean(mine.xmin <= theirs.xmax && theirs.xmin <= mine.xmax &&
                                             mine.ymin <= theirs.ymax && theirs.ymin <= mine.ymax);
    }
}

bool loadCountedKind(int32_t kind)
{
    return std::find(std::begin(kLoadCountedKinds), std::end(kLoadCountedKinds), kind) != std::end(kLoadCountedKinds);
}

void bytesTotalOrLoaded(const ClipCall& c, bool total)
{
    c.player->storeNumberAtom(&c.call->result, classicClipByteCount(c.clip, c.node, total));
}

// An empty audio message resets the clip's live audio.
void resetLiveAudio(ScriptThread* clip)
{
    WKMessage* message = WKMessage::create(0);
    // When no message can be made, the live audio stays as it is; callers get no sign of it.
    if (!message)
        return;
    message->setType(WKMessage::kTypeAudio);
    message->setStreamId(0);
    message->setTimestamp(static_cast<uint32_t>(getElapsedMilliseconds()));
    clip->attachMicrophone(message, nullptr, 0);
}

// The audio source an object stands for: a NetStream object's stream, or
// the microphone instance of a Microphone object; null for anything else.
AudioConsumerThreadList* audioSourceOf(CorePlayer* player, ScriptAtom value)
{
    if (NetStream* stream = classicNetStreamOf(value))
        return stream;
    ScriptObject* object = player->atomToObject(value);
    // A NetStream object that has no stream at the moment ends here, so it is not looked up among
    // the microphones.
    if (!object || object->kind() == kClassicNetStreamKind)
        return nullptr;
    CoreMicrophoneManager* microphones = CoreMicrophoneManager::ofPlayer(player);
    return microphones ? microphones->findInstanceForObject(value) : nullptr;
}

// attachAudio: the clip's audio source lives in its first attached-object
// slot, which the source keeps (it clears the slot when it lets the clip
// go). A value that is not an object detaches; an object that stands for
// no source, or for the present one, changes nothing.
void attachAudio(const ClipCall& c)
{
    if (c.call->argc < 1)
        return;
    // The address of the slot is kept, not just its content, because the new source is given the
    // slot itself to maintain.
    void** slot = &c.clip->m_attached[ScriptThread::kAudioSourceSlot];
    AudioConsumerThreadList* current = AudioConsumerThreadList::inSlot(*slot);
    const ScriptAtom value = c.arg(0);
    // This is the path of attachAudio(false): the present source lets the clip go, the slot is
    // emptied even if there was no source, and the live audio is reset.
    if (!value.isObject()) {
        if (current)
            current->removeThread(c.clip);
        *slot = nullptr;
        resetLiveAudio(c.clip);
        return;
    }
    AudioConsumerThreadList* source = audioSourceOf(c.player, value);
    // Attaching the present source again returns before anything is detached, so sound that is
    // already running is not interrupted.
    if (!source || source == current)
        return;
    // The old source must go before the new one is attached. Both use the same slot, and a source
    // clears it on letting go, so the reverse order would wipe out the entry of the new source.
    if (current) {
        current->removeThread(c.clip);
        *slot = nullptr;
    }
    source->attachThread(c.clip, slot, c.player->currentVersion() > 7);
    // The pointer still tells whether a source was replaced, although the slot has changed since.
    // A first attachment does not reset the live audio.
    if (current)
        resetLiveAudio(c.clip);
}

void gotoFrame(const ClipCall& c, bool thenPlay)
{
    if (c.call->argc < 1)
        return;
    // Frame numbers and labels take the same way: the number 5 becomes the text "5" and
    // resolveFrame decides what it names.
    Krgc::SystemText text(c.player->atomToNewCString(c.call->argv[0]));
    int32_t frame = 0;
    // The text may lead to another timeline than the receiver, so the jump and the play below go
    // to the returned timeline and not to the clip.
    ScriptThread* timeline = text.get() ? c.player->resolveFrame(c.clip, text.get(), &frame) : nullptr;
    if (!timeline)
        return;
    timeline->gotoFrameAndStop(frame);
    // The jump leaves the timeline stopped, so play has to come after it; in the other order
    // gotoAndPlay would end up stopped.
    if (thenPlay)
        timeline->play(false);
}

// The init object's members copied onto the new clip's object, when the
// running content may read it.
void copyInitObject(CorePlayer* player, ScriptThread* clip, ScriptObject* init)
{
    // The new clip's object is asked for only when there is an init object, so a call without one
    // ends here.
    ScriptObject* target = init ? player->timelineScriptObject(clip) : nullptr;
    if (!target || !player->passesSameDomainTest(init, ScriptObject::kAccessStoredReference))
        return;
    VariableIterator members(init, false);
    // The values are copied, not what they refer to: a member holding an object leaves the init
    // object and the clip sharing that object.
    while (ScriptVariable* record = members.next())
        target->setVariable(record->getName(), record->m_value.atom(), 0);
}

void duplicate(const ClipCall& c)
{
    if (c.call->argc < 1)
        return;
    const ScriptAtom name = c.player->atomToNameAtom(c.call->argv[0]);
    // A missing depth argument reads as 0, so duplicating with just a name places the copy at
    // script depth 0. The value stays in 64 bits until the range checks have passed.
    const int64_t depth = storedDepthOf(c.intArg(1));
    ScriptObject* init = c.call->argc > 2 ? c.player->atomToObject(c.call->argv[2]) : nullptr;
    ScriptThread* parent = parentTimelineOf(c.node);
    // The root timeline of a movie cannot be duplicated, nor can a clip without a parent timeline.
    // The INT32_MIN test protects the cast to 32 bits in the call below.
    if (!parent || !isScriptReachableDepth(depth) || depth < INT32_MIN ||
        c.clip == static_cast<ScriptThread*>(c.clip->m_movie.value()))
        return;
    SObject* copy = ScriptThread::duplicateClip(parent, c.clip, name, static_cast<int32_t>(depth),
                                                c.player->currentVersion());
    ScriptThread* made = copy ? copy->thread.value() : nullptr;
    if (!made)
        return;
    copyInitObject(c.player, made, init);
    // Content before version 6 gets the copy with its init members but no return value; from
    // version 6 on the handle of the new clip is the result.
    if (c.player->currentVersion() >= 6 && c.player->timelineScriptObject(made))
        c.call->result.setObjectHandle(made);
}

void removeClip(const ClipCall& c)
{
    const int64_t limit = c.player->currentVersion() <= 8 ? kRemoveLimitUpToVersion8 : kRemoveLimit;
    // A stored depth below kScriptDepthOffset is a negative script depth. Clips there, and those
    // at or above the limit for the content's version, stay in place without any sign to the
    // script.
    if (c.node->depth < kScriptDepthOffset || c.node->depth >= limit)
        return;
    if (ScriptThread* parent = parentTimelineOf(c.node))
        ScriptThread::unloadClip(parent, c.clip, false, false);
}

void startDrag(const ClipCall& c)
{
    const bool lockCenter = c.boolArg(0);
    // The third argument decides whether there are bounds: startDrag(true, 5) drags freely and the
    // 5 is ignored. Once bounds are taken, a missing right or bottom reads as 0.
    const bool bounded = c.call->argc > 2 && !c.arg(2).isUndefined();
    if (!bounded) {
        c.player->startDrag(c.clip, lockCenter, false, 0, 0, 0, 0);
        return;
    }
    int32_t left = c.intArg(1);
    int32_t top = c.intArg(2);
    int32_t right = c.intArg(3);
    int32_t bottom = c.intArg(4);
    // Sides given the wrong way round are exchanged, so left 100 and right 20 reach the player as
    // 20 to 100. The same is done for top and bottom.
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    c.player->startDrag(c.clip, lockCenter, true, left, top, right, bottom);
}

void nextHighestDepth(const ClipCall& c)
{
    // The search starts one below script depth 0, so a clip without children answers 0. A highest
    // child at script depth 4 gives kScriptDepthOffset + 4, which becomes 5 below. Children at
    // negative script depths do not lower the answer, and those script cannot reach are passed
    // over.
    int64_t highest = kScriptDepthOffset - 1;
    for (SObject* child = c.node->firstChild.value(); child; child = child->nextSibling.value()) {
        if (isScriptReachableDepth(child->depth))
            highest = std::max<int64_t>(highest, child->depth);
    }
    const int64_t next = std::max<int64_t>(0, highest - kScriptDepthOffset + 1);
    c.player->storeNumberAtom(&c.call->result, static_cast<double>(next));
}

void instanceAtDepth(const ClipCall& c)
{
    if (c.call->argc < 1)
        return;
    const int64_t depth = storedDepthOf(c.intArg(0));
    if (!isScriptReachableDepth(depth))
        return;
    for (SObject* child = c.node->firstChild.value(); child; child = child->nextSibling.value()) {
        // The first child at the depth ends the search, whatever it is. A child without a
        // timeline, or one whose object the running content may not read, leaves the result unset.
        if (child->depth != depth)
            continue;
        ScriptThread* timeline = child->thread.value();
        ScriptObject* object = timeline ? c.player->timelineScriptObject(timeline) : nullptr;
        if (object && c.player->passesSameDomainTest(object, ScriptObject::kAccessStoredReference))
            c.call->result.setObjectHandle(timeline);
        return;
    }
}

void swfVersion(const ClipCall& c)
{
    ScriptPlayer* movie = c.clip->m_movie;
    // The answer stays -1 when the clip has no movie or when the loaded content is of another kind
    // than a movie.
    int32_t version = -1;
    if (movie && movie->m_dataKind == kContentMovie)
        version = movie->m_headerRead ? movie->m_version : movie->getVersion();
    c.player->storeNumberAtom(&c.call->result, version);
}

uint8_t pixelSnappingOf(CorePlayer* player, ScriptAtom value)
{
    Krgc::SystemText text(player->atomToNewCString(value));
    std::string lower = text.get() ? text.get() : "";
    // The text is compared in lower case, so "NEVER" works like "never". The cast to unsigned char
    // is needed because tolower is undefined for negative character values. Unknown words and a
    // failed conversion end up as automatic snapping.
    for (char& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (lower == "never")
        return BitmapUserLink::kSnapNever;
    if (lower == "always")
        return BitmapUserLink::kSnapAlways;
    return BitmapUserLink::kSnapAuto;
}

// The order matters here: the bitmap, the depth and both allocations are settled before the
// display list is touched, so a failure in any of them leaves the child already at that depth in
// place.
void attachBitmap(const ClipCall& c)
{
    if (c.call->argc < 2)
        return;
    SBitmapCore* bitmap = atomToBitmap(c.call, c.call->argv[0], true);
    const int64_t depth = storedDepthOf(c.intArg(1));
    if (!bitmap || !bitmap->hasPixelsOrExternal() || depth < 0 || depth > INT32_MAX)
        return;
    // The new character belongs to the movie of the timeline that made the call, which may differ
    // from the movie of the receiving clip; the clip stands in when the call has no thread.
    ScriptThread* caller = c.call->thread ? c.call->thread : c.clip;
    auto* record = new (std::nothrow)
        SCharacter(caller->m_movie, SCharacter::kIdScriptBitmap, SCharacter::kBitmapObject, SCharacter::kTagCodeScript);
    auto* link = record ? new (std::nothrow) BitmapUserLink(bitmap, nullptr, nullptr, false) : nullptr;
    // The link is null if either allocation failed, so one test covers both. Deleting a null
    // record has no effect.
    if (!link) {
        delete record;
        return;
    }
    // The flag hands the record to the node, but that holds from a successful placement on. Until
    // then this function has to free both objects itself.
    record->m_flags |= SCharacter::kFlagOwnedByNode;
    // The rectangle lists both horizontal edges before the vertical ones: a bitmap of 100 by 50
    // pixels gives 0, 2000, 0, 1000 twips.
    record->m_bounds = SRECT{0, bitmap->width() * kClipTwipsPerPixel, 0, bitmap->height() * kClipTwipsPerPixel};
    record->m_edgeBounds = record->m_bounds;
    record->u.bitmapObject.userLink = link;
    if (c.call->argc > 2)
        link->pixelSnapping = pixelSnappingOf(c.player, c.call->argv[2]);
    if (c.call->argc > 3)
        link->smoothing = c.boolArg(3);
    // The depth is cleared first, so the new node replaces what stood there instead of sharing the
    // depth with it.
    DisplayList::removeObject(c.player, c.node, static_cast<int32_t>(depth), nullptr);
    PlaceInfo info(static_cast<ClassicPlayer*>(c.player), c.player->emptyName());
    info.flags = PlaceInfo::kHasCharacter | PlaceInfo::kHasName | PlaceInfo::kPlacedByScript;
    info.character = record;
    info.depth = static_cast<int32_t>(depth);
    info.thread = c.clip;
    info.version = c.player->currentVersion();
    SObject* placed = DisplayList::placeObject(c.player, c.node, info);
    if (!placed) {
        // The link is deleted and its pointer cleared before the record goes, so the cleanup of
        // the record cannot reach a freed link.
        delete link;
        record->u.bitmapObject.userLink = nullptr;
        delete record;
        return;
    }
    // The link can be told its user only now, because the node comes into being with the
    // placement.
    link->setUser(placed);
    placed->setDirty(SObject::Changed);
}

void setLockRoot(const ClipCall& c)
{
    if (c.call->argc < 1)
        return;
    // The flag has to change before the cached paths are dropped: paths resolved in between under
    // the old flag would be kept. A call without an argument changes neither.
    if (c.boolArg(0))
        c.node->flags |= SObject::IsolatedRoot;
    else
        c.node->flags &= ~SObject::IsolatedRoot;
    // Paths through the clip are resolved again.
    c.player->dropCachedTargetPathsBelow(c.node);
}

// The tail of a surface setting's change.
void surfaceChanged(CorePlayer* player, SObject* node, coreplayer::Surface* surface)
{
    // Call this after the new settings are stored. It marks the surface for both the changed
    // settings and the redraw, and the node as changed.
    surface->settingsChanged = 1;
    surface->needsUpdate = 1;
    player->m_surfacesInUse = 1;
    node->setDirty(SObject::Changed);
    // From version 9 on, a node changed by script no longer follows the placements of its
    // timeline; setTransform applies the same rule.
    if (player->currentVersion() >= 9)
        node->flags |= SObject::TimelineDetached;
}

void setSurfaceFlag(CorePlayer* player, coreplayer::Surface* surface, uint32_t flag, bool on)
{
    DisplayPlayerServices* ds = player->displayServices();
    // The present mode is read first, so that setting or clearing one flag keeps the others:
    // turning the scroll rectangle on leaves an opaque background as it was.
    const uint32_t mode = ds->surfaceMode(surface);
    ds->setSurfaceMode(surface, on ? mode | flag : mode & ~flag);
}

void getOpaqueBackground(const ClipCall& c)
{
    // Reading does not create a surface. Without one, or with the flag off, the result stays
    // unset, which lets script tell "no background" from the colour 0.
    const coreplayer::Surface* surface = c.node->ext().cachedSurface;
    if (surface && (surface->requested.flags & coreplayer::Surface::kOpaqueBackground))
        c.player->storeNumberAtom(&c.call->result, surface->requested.backgroundColor());
}

void setOpaqueBackground(const ClipCall& c)
{
    coreplayer::Surface* surface = c.node->ensureCachedSurface();
    if (!surface)
        return;
    // Any value that is not a number, null for example, switches the background off. The old
    // colour stays in the settings, but the getter hides it because it looks at the flag first.
    const bool on = c.call->argc > 0 && c.arg(0).isNumberType();
    if (on)
        surface->requested.setBackgroundColor(static_cast<uint32_t>(c.intArg(0)));
    setSurfaceFlag(c.player, surface, coreplayer::Surface::kOpaqueBackground, on);
    surfaceChanged(c.player, c.node, surface);
}

void getScrollRect(const ClipCall& c)
{
    const coreplayer::Surface* surface = c.node->ext().cachedSurface;
    if (!surface || !surface->hasScrollRect())
        return;
    const coreplayer::SurfaceSettings& s = surface->requested;
    newRectangleObject(c.call, s.scrollX / kClipTwipsPerPixel, s.scrollY / kClipTwipsPerPixel,
                       s.scrollWidth / kClipTwipsPerPixel, s.scrollHeight / kClipTwipsPerPixel);
}

// Pixels to twips in 64 bits, clamped to the 32-bit range.
int32_t clampedTwips(int64_t pixels)
{
    // The product is formed in 64 bits, since 107374183 * 20 = 2147483660 already exceeds the
    // 32-bit range; it is stored as 2147483647.
    return static_cast<int32_t>(std::clamp<int64_t>(pixels * kClipTwipsPerPixel, INT32_MIN, INT32_MAX));
}

void setScrollRect(const ClipCall& c)
{
    coreplayer::Surface* surface = c.node->ensureCachedSurface();
    if (!surface)
        return;
    if (c.call->argc > 0 && c.arg(0).isObject()) {
        SRECT rect;
        // An object that cannot be read as a rectangle leaves the present scroll rectangle and its
        // flag alone, unlike a value that is no object, which switches the rectangle off.
        if (!c.player->readRectObject(c.arg(0), &rect))
            return;
        surface->requested.scrollX = clampedTwips(rect.xmin);
        surface->requested.scrollY = clampedTwips(rect.ymin);
        // The difference is taken in 64 bits: edges at -2000000000 and 2000000000 lie 4000000000
        // apart, which a 32-bit subtraction could not hold.
        surface->requested.scrollWidth = clampedTwips(int64_t{rect.xmax} - rect.xmin);
        surface->requested.scrollHeight = clampedTwips(int64_t{rect.ymax} - rect.ymin);
        setSurfaceFlag(c.player, surface, coreplayer::Surface::kScrollRect, true);
    } else {
        setSurfaceFlag(c.player, surface, coreplayer::Surface::kScrollRect, false);
    }
    surfaceChanged(c.player, c.node, surface);
}

// The node of the display object a Transform object was made for.
SObject* transformObjectNode(CorePlayer* player, ScriptAtom value)
{
    ScriptObject* object = value.isObject() ? player->atomToObject(value) : nullptr;
    // The kind has to be tested before the cast below, because nativeData is a strong handle just
    // for objects of this kind. Each later step may also find nothing, and then the answer is
    // null.
    if (!object || object->kind() != kClassicTransformKind || !object->info())
        return nullptr;
    auto* handle = reinterpret_cast<ScriptObjectStrongHandle*>(object->info()->nativeData);
    ScriptObject* target = handle ? handle->getObject(false) : nullptr;
    ScriptThread* timeline = target ? target->getTimeline() : nullptr;
    return timeline ? timeline->rootNode() : nullptr;
}

void setTransform(const ClipCall& c)
{
    SObject* source = c.call->argc > 0 ? transformObjectNode(c.player, c.arg(0)) : nullptr;
    if (!source)
        return;
    // The matrix and the colour transform are copied once from the source clip as it is now, not
    // as it was when the Transform object was made. Later changes to the source do not follow.
    c.node->setMatrix(source->matrix);
    c.node->setColorTransform(source->ext().colorTransform);
    c.node->setDirty(SObject::Changed);
    if (c.player->currentVersion() >= 9)
        c.node->flags |= SObject::TimelineDetached;
}

// The geometry readers name their timeline by the receiver: the clip's
// handle stands in for the object the call was made on while they run.
template <class Body>
void withClipReceiver(const ClipCall& c, Body body)
{
    // The receiver is saved and put back after the body, so the exchange stays hidden from whoever
    // reads the call afterwards.
    const ScriptAtom receiver = c.call->thisAtom;
    c.call->thisAtom.setObjectHandle(c.clip);
    body();
    c.call->thisAtom = receiver;
}

// The caller guarantees a node. A branch that sets no result leaves the one the call came with,
// and several getters use this to report that nothing is set.
void runWithNode(const ClipCall& c)
{
    NativeCallInfo* call = c.call;
    switch (call->methodIndex) {
    case kAttachMovie:
        attachMovieClip(call, true, c.clip);
        break;
    case kSwapDepths:
        swapDepths(c);
        break;
    case kLocalToGlobal:
    case kGlobalToLocal:
        withClipReceiver(c, [call] { convertPointObject(call, call->methodIndex == kGlobalToLocal); });
        break;
    case kHitTest:
        hitTest(c);
        break;
    case kGetBounds:
    case kGetRect:
        withClipReceiver(c, [call] { getBoundsObject(call, call->methodIndex == kGetRect); });
        break;
    case kAttachAudio:
        attachAudio(c);
        break;
    case kGetDepth:
        // The reverse of storedDepthOf: the offset is taken off again, in 64 bits so that a very
        // low stored depth cannot overflow.
        c.player->storeNumberAtom(&call->result, static_cast<double>(int64_t{c.node->depth} - kScriptDepthOffset));
        break;
    case kSetMask: {
        if (call->argc < 1)
            break;
        SObject* mask = nullptr;
        // Null or undefined removes the mask. A value that names no display node leaves the
        // present mask alone and sets no result, so it cannot remove a mask by accident.
        if (!c.arg(0).isNull() && !c.arg(0).isUndefined()) {
            mask = atomToDisplayNode(call, c.arg(0));
            if (!mask)
                break;
        }
        call->result = ScriptAtom::boolean(c.node->setMask(mask));
        break;
    }
    case kDuplicate:
        duplicate(c);
        break;
    case kRemove:
        removeClip(c);
        break;
    case kStartDrag:
        startDrag(c);
        break;
    case kNextHighestDepth:
        nextHighestDepth(c);
        break;
    case kInstanceAtDepth:
        instanceAtDepth(c);
        break;
    case kAttachBitmap:
        attachBitmap(c);
        break;
    case kGetTabIndex:
        // A node without a tab index leaves the result unset instead of showing the internal
        // marker. The setter stores that marker for null or undefined.
        if (c.node->ext().tabIndex != SObjectExtension::kNoTabIndex)
            c.player->storeNumberAtom(&call->result, c.node->ext().tabIndex);
        break;
    case kSetTabIndex:
        if (call->argc < 1)
            break;
        c.node->setTabIndex(c.arg(0).isNull() || c.arg(0).isUndefined() ? SObjectExtension::kNoTabIndex : c.intArg(0));
        break;
    case kGetLockRoot:
        call->result = ScriptAtom::boolean((c.node->flags & SObject::IsolatedRoot) != 0);
        break;
    case kSetLockRoot:
        setLockRoot(c);
        break;
    case kGetCacheAsBitmap:
        getCacheAsBitmap(c.node, call);
        break;
    case kSetCacheAsBitmap:
        setCacheAsBitmap(c.node, call);
        break;
    case kGetOpaqueBackground:
        getOpaqueBackground(c);
        break;
    case kSetOpaqueBackground:
        setOpaqueBackground(c);
        break;
    case kGetScrollRect:
        getScrollRect(c);
        break;
    case kSetScrollRect:
        setScrollRect(c);
        break;
    case kGetFilters:
        getFilters(c.node, call);
        break;
    case kSetFilters:
        setFilters(c.node, call);
        break;
    case kGetTransform: {
        // Each read constructs a new Transform object with the clip's handle as its one argument.
        ScriptAtom self;
        self.setObjectHandle(c.clip);
        constructGlobalClassWith(&call->result, call, kTransformPath, &self, 1);
        break;
    }
    case kSetTransform:
        setTransform(c);
        break;
    case kGetBlendMode:
        getBlendModeName(c.node, call);
        break;
    case kSetBlendMode:
        setBlendModeFromAtom(c.node, call);
        break;
    case kSetForceSmoothing:
        if (call->argc > 0)
            c.node->setForceSmoothing(c.boolArg(0));
        break;
    default:
        break;
    }
}

}  // namespace

double classicClipByteCount(ScriptThread* clip, SObject* node, bool total)
{
    ScriptPlayer* movie = clip ? clip->m_movie.value() : nullptr;
    // For these kinds the load itself knows both counts, so they take precedence over the counts
    // of the timeline below.
    if (movie && loadCountedKind(movie->m_dataKind))
        return total ? movie->m_bytesTotal : movie->m_bytesPushed;
    if (!total)
        return clip ? clip->m_scriptLength : 0;
    // The root timeline is the movie itself, hence the comparison of the two pointers; its total
    // is the file length. Another clip answers with the data length of its character, or 0 if it
    // has none.
    if (movie && clip == static_cast<ScriptThread*>(movie))
        return movie->m_fileLength;
    return node && node->character ? node->character->m_dataLength : 0;
}

void classicMovieClipNative(NativeCallInfo* call)
{
    auto* player = static_cast<CorePlayer*>(call->player);
    // Ending a drag concerns the player and not a clip, so it is handled before the receiver is
    // looked at and works with any receiver.
    if (call->methodIndex == kStopDrag) {
        player->stopDrag();
        return;
    }
    ScriptThread* clip = call->thisAtom.toDisplayObject();
    if (!clip)
        return;
    ClipCall c{call, player, clip, clip->rootNode()};
    // These methods need just the timeline and run even when it has no node. The rest go through
    // the node test at the end.
    switch (call->methodIndex) {
    case kGetBytesTotal:
    case kGetBytesLoaded:
        bytesTotalOrLoaded(c, call->methodIndex == kGetBytesTotal);
        return;
    case kSwfVersion:
        swfVersion(c);
        return;
    case kPlay:
        clip->play(false);
        return;
    case kStop:
        clip->stopPlaying();
        return;
    case kNextFrame:
        clip->gotoFrameAndStop(clip->m_currentFrame + 1);
        return;
    case kPrevFrame:
        clip->gotoFrameAndStop(clip->m_currentFrame - 1);
        return;
    case kGotoAndPlay:
    case kGotoAndStop:
        gotoFrame(c, call->methodIndex == kGotoAndPlay);
        return;
    default:
        break;
    }
    if (c.node)
        runWithNode(c);
}
