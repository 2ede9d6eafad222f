// The frame, label and scene rules of the MovieClip natives on a timeline.
#include "api/display/MovieClipNavigation.h"

#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "vm/core/AtomConversions.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/values/tables/HeapHashtable.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringBuffer.h"
#include "vm/values/strings/StringNumbers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace tolvane {

namespace {

// A frame index computed in 64 bits, clamped into the 32-bit range the
// timeline takes (frame numbers from script are 29-bit or ToInt32 results,
// so only sums near the edges are clamped).
int32_t clampFrameIndex(int64_t index)
{
    // The clamp runs on the 64-bit value before it is narrowed, so 2147483647 + 1 gives 2147483647
    // instead of wrapping to a negative frame.
    return static_cast<int32_t>(std::clamp<int64_t>(index, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// The frame count of a scene as a 32-bit value (a table read from a movie
// cannot hold more frames than the timeline, whose count is 32-bit).
int32_t sceneFrameCount(const SceneAndFrameLabelData::Scene& scene)
{
    return clampFrameIndex(std::max<int64_t>(scene.frameCount, 0));
}

}  // namespace

// ---- The player host

void PlayerClipNavigationHost::executeQueued()
{
    if (m_core && m_core->corePlayer())
        m_core->corePlayer()->executeQueued();
}

bool PlayerClipNavigationHost::frameLabelErrorsOn()
{
    // Without a core the switch reads as off, so a missing label then resolves to -1 instead of
    // raising an error.
    return m_core && m_core->hasCompatibilityFlag(kFrameLabelErrorSwitch);
}

void PlayerClipNavigationHost::queueForFrameScripts()
{
    if (m_core && m_core->corePlayer() && m_node)
        m_core->corePlayer()->queueFrameScript(m_node);
}

void PlayerClipNavigationHost::reportFrameScriptError()
{
    // The error is read from the core's exception field, so this has to be called while that field
    // still holds the caught error. Without a clip, a null toplevel is passed on.
    if (m_core)
        m_core->reportUncaughtError(m_core->exception, m_clip ? m_clip->toplevel() : nullptr);
}

// ---- The scene table

const SceneAndFrameLabelData* MovieClipNavigation::sceneTable(const ScriptThread* timeline)
{
    if (!timeline)
        return nullptr;
    // A movie is itself a ScriptThread, so comparing the two pointers tells its main timeline from
    // a clip nested in it. A nested clip gets null here and takes the paths that read labels from
    // the timeline itself.
    const ScriptPlayer* movie = timeline->m_movie;
    // Only the movie's own main timeline reads its scene data.
    if (!movie || static_cast<const ScriptThread*>(movie) != timeline)
        return nullptr;
    const SceneAndFrameLabelData* table = movie->m_sceneData;
    // An empty table is turned into null here, so callers may index scenes with the result of
    // sceneIndexAt after a null check alone.
    return table && !table->scenes.empty() ? table : nullptr;
}

int32_t MovieClipNavigation::sceneIndexAt(const SceneAndFrameLabelData& table, int32_t frameIndex)
{
    // The first scene's start is not compared: a frame before it is still
    // in scene 0.
    int32_t index = 0;
    // The loop does not stop at the first match, so the last qualifying scene in table order wins.
    // With scenes starting at 0, 10 and 25, frame 12 gives index 1 and frame 25 gives index 2. Of
    // two scenes with the same start, the later one is chosen.
    for (size_t i = 1; i < table.scenes.size(); ++i) {
        if (int64_t{table.scenes[i].firstFrame} <= frameIndex)
            index = static_cast<int32_t>(i);
    }
    return index;
}

// The number is written on success only; after a false return the caller must treat the argument
// as a label and not read the number.
bool MovieClipNavigation::parseFrameNumber(PlayerAvmCore* core, Atom frame, int32_t* number)
{
    if (isIntegerAtom(frame)) {
        *number = integerAtomValue(frame);
        return true;
    }
    // Whole decimal text only: "3" and 3.0 are numbers, "3a" and 2.5 labels.
    const double parsed = stringToIntegerRadix(core->atomToString(frame), 10, true);
    // NaN is the sign that the text is not a whole number. A number too large for 32 bits still
    // counts as one and is reduced by doubleToInt32, so it is never looked up as a label.
    if (std::isnan(parsed))
        return false;
    *number = doubleToInt32(parsed);
    return true;
}

// ---- Reads

int32_t MovieClipNavigation::currentFrameIndex() const
{
    return m_timeline ? m_timeline->m_currentFrame : 0;
}

int32_t MovieClipNavigation::currentSceneIndex() const
{
    const SceneAndFrameLabelData* table = sceneTable(m_timeline);
    return table ? sceneIndexAt(*table, currentFrameIndex()) : 0;
}

int32_t MovieClipNavigation::currentSceneStart() const
{
    const SceneAndFrameLabelData* table = sceneTable(m_timeline);
    if (!table)
        return 0;
    // The index needs no range check: sceneTable returned a table with at least one scene, and
    // sceneIndexAt stays within it.
    return clampFrameIndex(table->scenes[static_cast<size_t>(sceneIndexAt(*table, currentFrameIndex()))].firstFrame);
}

int32_t MovieClipNavigation::currentFrame() const
{
    // The sum is made in 64 bits so that adding 1 cannot overflow. In a scene that starts at index
    // 10, timeline index 12 gives 12 + 1 - 10 = 3.
    return clampFrameIndex(int64_t{currentFrameIndex()} + 1 - currentSceneStart());
}

int32_t MovieClipNavigation::totalFrames() const
{
    return m_timeline ? m_timeline->m_frameCount : 0;
}

int32_t MovieClipNavigation::framesLoaded() const
{
    const int32_t total = totalFrames();
    const ScriptPlayer* movie = m_timeline ? m_timeline->m_movie.value() : nullptr;
    // A timeline that is not its movie's main one reports all of its frames as loaded; the movie's
    // loading progress applies to the main timeline alone.
    if (!movie || static_cast<const ScriptThread*>(movie) != m_timeline)
        return total;
    // The movie's loaded-frame count is the last loaded frame's index + 1.
    return std::clamp(movie->m_framesLoaded, 0, std::max(total, 0));
}

String* MovieClipNavigation::textOf(const char* utf8) const
{
    return m_toplevel->core()->newStringFromUtf8CString(utf8);
}

String* MovieClipNavigation::currentLabel() const
{
    if (!m_timeline)
        return nullptr;
    const SceneAndFrameLabelData* table = sceneTable(m_timeline);
    if (!table) {
        const uint8_t* label = m_timeline->m_frameLabel;
        return label ? textOf(reinterpret_cast<const char*>(label)) : nullptr;
    }
    // The last label at or before the current frame, whatever its scene.
    const int64_t frame = currentFrameIndex();
    // The search keeps the last match in table order and so relies on labels being listed by
    // ascending frame. With labels at 0, 5 and 9, frame 7 gives the label at 5.
    const SceneAndFrameLabelData::Label* found = nullptr;
    for (const SceneAndFrameLabelData::Label& label : table->labels) {
        if (int64_t{label.frame} <= frame)
            found = &label;
    }
    return found ? textOf(found->name.c_str()) : nullptr;
}

String* MovieClipNavigation::currentFrameLabel() const
{
    if (!m_timeline)
        return nullptr;
    // Unlike currentLabel, this does not fall back to the label of an earlier frame. It asks the
    // timeline even when a scene table exists.
    const uint8_t* label = m_timeline->getFrameLabel(currentFrameIndex());
    return label ? textOf(reinterpret_cast<const char*>(label)) : nullptr;
}

ArrayObject* MovieClipNavigation::scanFrameLabels() const
{
    ArrayObject* labels = static_cast<ArrayClass*>(m_toplevel->arrayClass.value())->newArray();
    ClassClosure* labelClass = m_toplevel->resolveClassById(kFrameLabelClassId);
    if (!m_timeline || !labelClass)
        return labels;
    AvmCore* core = m_toplevel->core();
    uint32_t count = 0;
    m_timeline->forEachFrameLabel([&](int32_t frame, const char* name) {
        String* text = core->internUtf8(reinterpret_cast<const uint8_t*>(name), -1, false, true);
        ScriptObject* label =
            m_toplevel->constructWithSignature(labelClass, "Si", text, clampFrameIndex(int64_t{frame} + 1));
        // The counter also advances when a label could not be constructed, so null holds its place
        // and later labels keep their positions.
        labels->setUintProperty(count++, label ? label->toAtom() : kNullObjectAtom);
        return false;
    });
    return labels;
}

ScriptObject* MovieClipNavigation::makeScene(int32_t sceneIndex) const
{
    if (!m_timeline)
        return nullptr;
    ClassClosure* sceneClass = m_toplevel->resolveClassById(kSceneClassId);
    ClassClosure* labelClass = m_toplevel->resolveClassById(kFrameLabelClassId);
    if (!sceneClass || !labelClass)
        return nullptr;
    const SceneAndFrameLabelData* table = sceneTable(m_timeline);
    if (!table) {
        // One scene of the whole timeline, its labels straight from the tags.
        if (sceneIndex != 0)
            return nullptr;
        // Without a table the scene spans the timeline, so the numbers from scanFrameLabels, which
        // count from 1 over the whole timeline, already count within the scene.
        return m_toplevel->constructWithSignature(sceneClass, "sai", "", scanFrameLabels()->toAtom(), totalFrames());
    }
    if (sceneIndex < 0 || static_cast<size_t>(sceneIndex) >= table->scenes.size())
        return nullptr;
    ArrayObject* labels = static_cast<ArrayClass*>(m_toplevel->arrayClass.value())->newArray();
    uint32_t count = 0;
    const SceneAndFrameLabelData::Scene& scene = table->scenes[static_cast<size_t>(sceneIndex)];
    const int64_t start = scene.firstFrame;
    // The scene covers the half-open range from start up to but not including end. Both are 64-bit
    // so the sum cannot overflow, and a negative frame count gives an empty range that takes no
    // labels.
    const int64_t end = start + std::max<int64_t>(scene.frameCount, 0);
    for (const SceneAndFrameLabelData::Label& label : table->labels) {
        if (label.frame < start || label.frame >= end)
            continue;
        // Label numbers restart in each scene: for a scene starting at 10, a label at timeline
        // frame 12 is numbered 12 - 10 + 1 = 3.
        ScriptObject* made = m_toplevel->constructWithSignature(labelClass, "si", label.name.c_str(),
                                                                clampFrameIndex(label.frame - start + 1));
        labels->setUintProperty(count++, made ? made->toAtom() : kNullObjectAtom);
    }
    return m_toplevel->constructWithSignature(sceneClass, "sai", scene.name.c_str(), labels->toAtom(),
                                              sceneFrameCount(scene));
}

ArrayObject* MovieClipNavigation::scenes() const
{
    ArrayObject* all = static_cast<ArrayClass*>(m_toplevel->arrayClass.value())->newArray();
    const SceneAndFrameLabelData* table = sceneTable(m_timeline);
    // Without a table there is still one entry, the scene that stands for the whole timeline. With
    // no timeline at all, makeScene returns null and the array holds a single null.
    const size_t count = table ? table->scenes.size() : 1;
    for (size_t i = 0; i < count; ++i) {
        ScriptObject* scene = makeScene(static_cast<int32_t>(i));
        all->setUintProperty(static_cast<uint32_t>(i), scene ? scene->toAtom() : kNullObjectAtom);
    }
    return all;
}

// ---- Navigation

int32_t MovieClipNavigation::resolveTarget(Atom frame, String* scene) const
{
    PlayerAvmCore* core = PlayerAvmCore::of(m_toplevel->core());
    const SceneAndFrameLabelData* table = sceneTable(m_timeline);
    const SceneAndFrameLabelData::Scene* record = nullptr;
    if (scene) {
        // A named scene cannot be resolved without a table. The code after this test uses the
        // table unchecked, so it depends on the throw not returning.
        if (!table)
            m_toplevel->throwArgumentErrorArgs1(kUnknownScene, scene);
        // Exact, case-sensitive match of the name's text.
        StringBuffer wanted(core);
        wanted.writeString(scene);
        for (const SceneAndFrameLabelData::Scene& candidate : table->scenes) {
            if (candidate.name == wanted.c_str()) {
                record = &candidate;
                break;
            }
        }
        if (!record)
            m_toplevel->throwArgumentErrorArgs1(kUnknownScene, scene);
    } else if (table) {
        // With no scene name given, numbers and labels are read against the scene the clip now
        // stands in, not against the whole timeline.
        record = &table->scenes[static_cast<size_t>(sceneIndexAt(*table, currentFrameIndex()))];
    }
    const int64_t start = record ? int64_t{record->firstFrame} : 0;

    int32_t number = 0;
    // For a scene starting at 10, frame 3 gives 10 + 3 - 1 = 12. The number is not held to the
    // scene's length, so frame 20 gives 29 even if the scene has five frames. Number 0 with a
    // start of 0 gives -1, the same value as a missing label.
    if (parseFrameNumber(core, frame, &number))
        return clampFrameIndex(start + number - 1);

    String* label = core->internString(core->atomToString(frame));
    StringBuffer text(core);
    text.writeString(label);
    if (record) {
        const int64_t end = start + std::max<int64_t>(record->frameCount, 0);
        // The label must lie inside the chosen scene, so the same name in another scene is passed
        // over. Within the scene, the first match in table order wins.
        for (const SceneAndFrameLabelData::Label& candidate : table->labels) {
            if (candidate.frame >= start && candidate.frame < end && candidate.name == text.c_str())
                return clampFrameIndex(candidate.frame);
        }
        // With a scene record a missing label raises the error whatever the switch says; the
        // lookup below is reached only without a record, when there is no table.
        m_toplevel->throwArgumentErrorArgs2(kUnknownLabel, label, textOf(record->name.c_str()));
    }
    if (!m_timeline)
        return -1;
    const int32_t found = m_timeline->findFrameLabel(text.c_str(), 0, true);
    // No scene name exists on this path, so the label fills both arguments of the message.
    if (found == -1 && m_host.frameLabelErrorsOn())
        m_toplevel->throwArgumentErrorArgs2(kUnknownLabel, label, label);
    return found;
}

void MovieClipNavigation::gotoFrame(Atom frame, String* scene, bool play)
{
    // The target is resolved before navigate runs, so an unknown scene or label throws while the
    // timeline and any pending navigation are still untouched.
    navigate(resolveTarget(frame, scene), play);
}

int32_t MovieClipNavigation::adjacentSceneStart(int direction) const
{
    const SceneAndFrameLabelData* table = sceneTable(m_timeline);
    if (!table)
        return 0;
    const int64_t last = static_cast<int64_t>(table->scenes.size()) - 1;
    // The ends are sticky: with three scenes, going on from index 2 stays at 2 and going back from
    // index 0 stays at 0, so the clip returns to the start of that same scene. The upper bound is
    // never below 0 because the table is not empty.
    const int64_t index = std::clamp<int64_t>(int64_t{sceneIndexAt(*table, currentFrameIndex())} + direction, 0, last);
    return clampFrameIndex(table->scenes[static_cast<size_t>(index)].firstFrame);
}

void MovieClipNavigation::play()
{
    // Play and stop act on the timeline at once, even inside a frame script; only frame changes
    // are deferred.
    if (m_timeline)
        m_timeline->play(true);
}

void MovieClipNavigation::stop()
{
    // This leaves a pending navigation alone: if a frame script asks for gotoAndPlay and then
    // stops the clip, the deferred navigation still plays after the script returns.
    if (m_timeline)
        m_timeline->stopPlaying();
}

void MovieClipNavigation::navigate(int32_t frameIndex, bool play)
{
    if (m_state.m_inFrameScript) {
        // -1 (a missing label, or the frame before the first) leaves no
        // pending navigation.
        m_state.m_pendingFrame = frameIndex;
        m_state.m_pendingPlay = play;
        return;
    }
    if (!m_timeline)
        return;
    // The seek comes first and play second, since the seek is the stopping kind and would undo a
    // play made before it.
    m_timeline->gotoFrameAndStop(frameIndex);
    if (play)
        m_timeline->play(true);
    runQueuedPassForVersion();
}

void MovieClipNavigation::runPendingFrameScript()
{
    if (m_state.m_pendingFrame == -1)
        return;
    const int32_t frameIndex = m_state.m_pendingFrame;
    // The request is cleared before the seek and the queued pass. Scripts run by that pass may
    // store a new request, which clearing afterwards would wipe out.
    m_state.m_pendingFrame = -1;
    if (!m_timeline)
        return;
    m_timeline->gotoFrameAndStop(frameIndex);
    if (m_state.m_pendingPlay)
        m_timeline->play(true);
    runQueuedPassForVersion();
}

void MovieClipNavigation::runQueuedPassForVersion()
{
    const ScriptPlayer* movie = m_timeline ? m_timeline->m_movie.value() : nullptr;
    // The version is that of the movie owning the timeline. For a version 9 movie nothing is run
    // here and queued scripts stay queued; without a movie the pass is skipped too.
    if (movie && movie->getVersion() >= kImmediateQueuedPassVersion)
        m_host.executeQueued();
}

// ---- Frame scripts

Atom MovieClipNavigation::frameScriptValue(int32_t frameIndex) const
{
    HeapHashtable* table = m_state.m_frameScripts;
    // Only frames a timeline can reach are stored (see addFrameScript).
    if (!table || frameIndex < 0 || !fitsIntegerAtom(frameIndex))
        return kUndefinedAtom;
    // The key is built with intToAtom just as addFrameScript builds it, so both sides must change
    // together or stored scripts are no longer found.
    return table->get(m_toplevel->core()->intToAtom(frameIndex));
}

void MovieClipNavigation::addFrameScript(int32_t argc, const Atom* argv)
{
    AvmCore* core = m_toplevel->core();
    if (argc < 2 || argc % 2 != 0) {
        // The message gets the count given and the next one up: a call with 3 arguments reports 3
        // and 4. The check comes before any change to the table, so a bad call stores nothing.
        m_toplevel->throwArgumentErrorArgs2(kOddArgumentCount, core->intToStringDirect(argc),
                                            core->intToStringDirect(argc + 1));
    }
    if (!m_state.m_frameScripts)
        m_state.m_frameScripts = HeapHashtable::create(core->gc);
    HeapHashtable* table = m_state.m_frameScripts;
    // Room for every pair of the call at once: a constructor registers all
    // of its frames in one call (a catalogue clip 120), which would
    // otherwise rebuild the table at each doubling on the way.
    table->ht.reserve(static_cast<uint32_t>(argc / 2), m_toplevel);
    for (int32_t i = 0; i < argc; i += 2) {
        const int32_t frameIndex = core->atomToInt32(argv[i]);
        // Frames below 0 never run; frames past the integer range lie past
        // every timeline's end. Neither is kept.
        if (frameIndex < 0 || !fitsIntegerAtom(frameIndex))
            continue;
        table->put(core->intToAtom(frameIndex), argv[i + 1], m_toplevel);
    }
    // The test runs once after all pairs are stored, so one call queues the clip at most once, and
    // a script set and then replaced by null within the call does not queue it. It looks at the
    // table rather than the arguments, so a script stored earlier for the current frame counts
    // too.
    if (hasCurrentFrameScript())
        m_host.queueForFrameScripts();
}

bool MovieClipNavigation::hasFrameScript(int32_t frameIndex) const
{
    const Atom value = frameScriptValue(frameIndex);
    // Null is itself an object atom and needs its own test; undefined, the value of a frame
    // without an entry, already fails the first one.
    return isObjectAtom(value) && !atomIsNull(value);
}

bool MovieClipNavigation::hasCurrentFrameScript() const
{
    return m_timeline && hasFrameScript(m_timeline->m_currentFrame);
}

// A navigation the script asks for is only recorded here. The caller has to call
// runPendingFrameScript afterwards to carry it out.
void MovieClipNavigation::callFrameScript(int32_t frameIndex, ScriptObject* clip)
{
    if (!m_state.m_frameScripts || frameIndex < 0)
        return;
    // The flag is cleared by a destructor so that each way out, including the early return and a
    // thrown error, resets it. If it stayed set, navigate would go on deferring requests.
    struct InScript {
        ClipNavigationState& state;
        explicit InScript(ClipNavigationState& s) : state(s) { state.m_inFrameScript = true; }
        ~InScript() { state.m_inFrameScript = false; }
    } inScript(m_state);
    const Atom value = frameScriptValue(frameIndex);
    if (!isObjectAtom(value) || atomIsNull(value))
        return;
    AvmCore* core = m_toplevel->core();
    ExceptionFrame frame;
    // The catch action is set before beginTry, so it is in place when the frame becomes active.
    frame.catchAction = ExceptionFrame::kReportAsUncaught;
    frame.beginTry(core);
    try {
        Atom argv[1] = {clip ? clip->toAtom() : kNullObjectAtom};
        // The receiver sits in argv[0] and is not counted, so a count of 0 calls the script with
        // no arguments.
        atomToObject(value)->call(0, argv);
    } catch (const ScriptErrorUnwind&) {
        frame.beginCatch();
        // The clip is stopped before the error is handed on, so it already stands still when the
        // uncaught-error handling runs.
        stop();
        m_host.reportFrameScriptError();
        return;
    }
    frame.endTry();
}

}  // namespace tolvane
