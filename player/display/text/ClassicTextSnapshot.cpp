// The classic TextSnapshot natives over a StaticTextSnapshot.
#include "player/display/text/ClassicTextSnapshot.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/natives/NativeArguments.h"
#include "player/display/DisplayPlayer.h"
#include "player/display/node/SObject.h"
#include "player/display/text/StaticTextSnapshot.h"
#include "player/foundation/text/StringRep16.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "vm/gc/GC.h"

#include <string>

namespace classictextsnapshot {

namespace {

// The text of a value as UTF-16 units.
std::u16string unitsOf(ClassicPlayer* player, ScriptAtom value)
{
    // A value that gives no string, or a string without a character buffer, yields empty text, so
    // findText still gets a valid string to look for.
    StringRep16* text = player->atomToStringRep16(value);
    const uint16_t* units = text ? text->chars() : nullptr;
    if (!units)
        return {};
    // The length is passed explicitly, so a zero unit inside the text does not cut it short. The
    // units are copied, which leaves the result independent of the StringRep16.
    return std::u16string(reinterpret_cast<const char16_t*>(units), static_cast<size_t>(text->length()));
}

// Puts the text in the call's result as a new player string. When the string cannot be made, the
// result stays as it was on entry.
void setText(NativeCallInfo* call, DisplayPlayer* player, const std::u16string& text)
{
    // The string is made for the SWF version of the calling thread's movie; a call without a
    // thread or movie falls back to the root movie's version.
    ScriptPlayer* movie = call->thread ? call->thread->m_movie.value() : nullptr;
    const int version = movie ? movie->getVersion() : player->rootMovieVersion();
    StringRep16* made = StringRep16::createFromUtf16N(player, reinterpret_cast<const uint16_t*>(text.data()),
                                                      static_cast<int>(text.size()), version);
    if (made)
        call->result.setString(made);
}

// Ties a new snapshot of the clip's static text to self. Each early return leaves self unmarked,
// so snapshotOf gives null for it unless it held a snapshot before.
void construct(NativeCallInfo* call, ScriptObject* self, DisplayPlayer* player)
{
    if (call->argc != 1 || call->argv[0].typeCode() != ScriptAtom::kTypeHandle)
        return;
    ScriptThread* caller = call->thread;
    if (!caller || !caller->m_movie.value())
        return;
    // A handle may no longer lead to a clip, and a clip may have no root node; both end here
    // before anything is created.
    ScriptThread* clip = call->argv[0].toDisplayObject();
    SObject* container = clip ? clip->rootNode() : nullptr;
    if (!container)
        return;
    StaticTextSnapshot* snapshot = StaticTextSnapshot::create(player, container, false);
    if (!snapshot)
        return;
    // Self is changed after the snapshot exists, and the three settings belong together: the kind
    // lets snapshotOf cast the native data, and the destructor releases the snapshot along with
    // the object.
    self->setKind(kKindTextSnapshot);
    self->setNativeGCObject(snapshot);
    self->setNativeDataDestructor(releaseTextSnapshotData);
}

// Builds an array with one plain object per text run. A failed query answers null, while failing
// to create the array leaves the result untouched.
void runInfo(NativeCallInfo* call, DisplayPlayer* player, StaticTextSnapshot* snapshot)
{
    ClassicPlayer* classic = call->player;
    const int32_t begin = classicnatives::integerOf(classic, call->argv[0]);
    const int32_t end = classicnatives::integerOf(classic, call->argv[1]);
    TextRunInfoRequest request;
    if (!snapshot->getTextRunInfo(player, begin, end, &request)) {
        call->result.setNull();
        return;
    }
    ScriptObject* out = classic->newArrayObject(static_cast<int>(request.runs.size()));
    if (!out)
        return;
    for (const TextRunInfo& run : request.runs) {
        ScriptObject* info = classic->newScriptObject(0);
        // Running out of objects ends the list early; the runs already appended are still
        // returned.
        if (!info)
            break;
        classic->setObjectClassByCString(info, "Object", false);
        // A run without a font gets no "font" property at all, rather than an empty name.
        if (run.hasFont)
            info->setStringByCString("font", run.font.c_str());
        info->setNumberByCString("color", run.colour);
        info->setNumberByCString("indexInRun", run.indexInRun);
        info->setNumberByCString("height", run.height);
        for (int i = 0; i < 4; ++i)
            info->setNumberByCString(kTextRunMatrixNames[i], run.matrix[i]);
        info->setNumberByCString("matrix_tx", run.tx);
        info->setNumberByCString("matrix_ty", run.ty);
        info->setBooleanByCString("selected", run.selected);
        // The eight corner numbers are optional like the font. The name buffer is rewritten for
        // each of them.
        if (run.hasCorners) {
            char name[kTextRunCornerNameSize];
            for (int i = 0; i < 8; ++i) {
                textRunCornerName(i, name);
                info->setNumberByCString(name, run.corners[i]);
            }
        }
        out->appendElement(ScriptAtom::object(info), 0);
    }
    call->result.setObject(out);
}

}  // namespace

StaticTextSnapshot* snapshotOf(const ScriptObject* object)
{
    // The kind test is what makes the cast below valid, since native data under another kind need
    // not be a StaticTextSnapshot. It also makes the methods do nothing when called on an
    // unrelated object.
    if (!object || object->kind() != kKindTextSnapshot || !object->info())
        return nullptr;
    return reinterpret_cast<StaticTextSnapshot*>(object->info()->nativeData);
}

// The snapshot goes with its object. Inside a collection the snapshot may
// already be finalised with it, and the text nodes clear their own selection
// records when they go, so only a release outside a collection is made.
void releaseTextSnapshotData(ScriptObject*, uintptr_t data)
{
    auto* snapshot = reinterpret_cast<StaticTextSnapshot*>(data);
    // The null test must come first, because the collector is looked up from the snapshot's own
    // address.
    if (!snapshot || Krgc::GC::GetGC(snapshot)->isFinishing())
        return;
    // No call is at hand here, so the player is found through the snapshot; without one, nothing
    // is released.
    if (DisplayPlayer* player = DisplayPlayer::ofHeapObject(snapshot))
        snapshot->release(player);
}

// Dispatches on the method index. Calls without a this object or a display player return with the
// result untouched, as do those with an unknown index.
void textSnapshotNative(NativeCallInfo* call)
{
    ClassicPlayer* classic = call->player;
    ScriptObject* self = classicnatives::thisObject(call);
    auto* player = DisplayPlayer::of(classic);
    if (!self || !player)
        return;
    const int32_t count = call->argc;
    const ScriptAtom* args = call->argv;
    // The constructor is handled before the lookup below, since a new object has no snapshot yet
    // and would be turned away there.
    if (call->methodIndex == kConstructor) {
        construct(call, self, player);
        return;
    }
    StaticTextSnapshot* snapshot = snapshotOf(self);
    if (!snapshot)
        return;
    switch (call->methodIndex) {
    case kCharCount:
        if (count == 0)
            call->result.setInt(snapshot->getCharCount(), classic);
        return;
    case kSetSelected:
        if (count == 3) {
            const int32_t start = classicnatives::integerOf(classic, args[0]);
            const int32_t end = classicnatives::integerOf(classic, args[1]);
            // The script's end is exclusive but the snapshot takes the last index here: 2 and 5
            // select characters 2 to 4. Widening to 64 bits before subtracting keeps the lowest
            // int32 end from overflowing.
            snapshot->setSelected(player, start, int64_t{end} - 1, classic->atomToBoolean(args[2]));
        }
        return;
    case kGetSelected:
        if (count == 2) {
            const int32_t start = classicnatives::integerOf(classic, args[0]);
            const int32_t end = classicnatives::integerOf(classic, args[1]);
            // Uses the same inclusive last index as setSelected, so both methods address the same
            // characters for the same arguments.
            call->result.setBool(snapshot->getSelected(player, start, int64_t{end} - 1));
        }
        return;
    case kGetText:
        if (count == 2 || count == 3) {
            // The snapshot's end is exclusive: the classic end passes as it is.
            const int32_t start = classicnatives::integerOf(classic, args[0]);
            const int32_t end = classicnatives::integerOf(classic, args[1]);
            const bool lineEndings = count == 3 && classic->atomToBoolean(args[2]);
            setText(call, player, snapshot->getText(player, start, end, lineEndings));
        }
        return;
    case kGetSelectedText:
        // The line-ending argument is optional; the count test guards args[0], which is not read
        // when no argument was passed.
        if (count == 0 || count == 1)
            setText(call, player, snapshot->getSelectedText(player, count == 1 && classic->atomToBoolean(args[0])));
        return;
    case kHitTestTextNearPos:
        if (count == 2 || count == 3) {
            // Separate statements fix the conversion order as x, y, distance; C++ leaves the order
            // open for arguments written inside one call. A missing distance counts as 0.
            const double x = classic->atomToNumber(args[0], true);
            const double y = classic->atomToNumber(args[1], true);
            const double distance = count == 3 ? classic->atomToNumber(args[2], true) : 0;
            call->result.setInt(snapshot->hitTestTextNearPos(player, x, y, distance), classic);
        }
        return;
    case kFindText:
        if (count == 3) {
            const int32_t start = classicnatives::integerOf(classic, args[0]);
            const std::u16string text = unitsOf(classic, args[1]);
            const bool caseSensitive = classic->atomToBoolean(args[2]);
            call->result.setInt(snapshot->findText(start, text, caseSensitive), classic);
        }
        return;
    case kSetSelectColor:
        if (count == 1) {
            const uint32_t colour = static_cast<uint32_t>(classicnatives::integerOf(classic, args[0]));
            // The top byte of the script's number is replaced by full alpha: 0x12345678 becomes
            // 0xFF345678.
            snapshot->setSelectColor(player, 0xFF000000u | (colour & 0x00FFFFFFu));
        }
        return;
    case kGetTextRunInfo:
        if (count == 2)
            runInfo(call, player, snapshot);
        return;
    default:
        return;
    }
}

}  // namespace classictextsnapshot
