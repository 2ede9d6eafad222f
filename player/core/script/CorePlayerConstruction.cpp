// The core player's side of giving display objects their script side: the
// classic class constructor and construct event of a new clip, the update
// mark of a clip placed by script, the display object bound to a node of a
// classic movie, and what display objects report to their display list (the
// on-stage and input-listener counts, the dropped timeline reference, the
// content of a Loader that moved, the memory counts).
#include "player/core/CorePlayer.h"

#include "api/events/EventDispatcherObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/classic/model/NativeCallInfo.h"
#include "player/classic/model/ScriptObject.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "vm/objects/ClassClosure.h"

#include <vector>

// ---- Classic clips

void CoreDisplayAnswers::runClassicConstructor(ScriptThread* timeline)
{
    // The registered class (or the built-in class of a named button, text
    // field or video) runs on the clip's object; without one the construct
    // event runs instead.
    if (timeline)
        constructDisplayObjectClass(timeline);
}

void CoreClassicAnswers::runConstructEvent(ScriptThread* timeline)
{
    // The Construct clip event, queued on a list of its own and run at once
    // when the clip handles it.
    if (timeline)
        timeline->queueClipEventCall();
}

void CoreDisplayAnswers::markForConstruction(ScriptThread* timeline)
{
    // A clip placed by script from version 10 on: neither it nor any clip
    // below it advances in the tick it was made in (older content marks the
    // clip's own timeline only, which the display list does itself).
    SObject* node = timeline ? timeline->rootNode() : nullptr;
    if (node)
        ScriptThread::markSubtreeForUpdate(this, node);
    else if (timeline)
        timeline->m_flags |= ScriptThread::kFlagSkipAdvance;
}

// ---- Display objects bound to nodes

tolvane::ScriptObject* CoreDisplayAnswers::constructBoundDisplayObject(tolvane::Toplevel* toplevel, int classIndex,
                                                               SObject* node)
{
    tolvane::PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
    tolvane::PlayerToplevel* player = toplevel ? tolvane::PlayerToplevel::of(toplevel) : nullptr;
    if (!core || !player || !node)
        return nullptr;
    tolvane::ClassClosure* cls = player->resolveClassById(classIndex);
    if (!cls)
        return nullptr;
    // The node waits in the core for the object's constructor, which adopts
    // it; the parked node is put back however the constructor ends (a
    // script error unwinds to the caller, who reports it).
    struct Parked {
        tolvane::PlayerAvmCore* core;
        SObject* saved;
        ~Parked() { core->setNodeUnderConstruction(saved); }
    } parked{core, core->nodeUnderConstruction()};
    core->setNodeUnderConstruction(node);
    tolvane::ScriptObject* made = player->constructWithSignature(cls, "");
    // A class whose constructor did not adopt the node is bound here.
    if (made && !node->getScriptObject())
        node->setScriptObject(made);
    return made;
}

namespace {

tolvane::EventDispatcherObject* displayObjectOf(tolvane::ScriptObject* object)
{
    return dynamic_cast<tolvane::EventDispatcherObject*>(object);
}

}  // namespace

void CoreDisplayAnswers::dropTimelineReference(tolvane::ScriptObject* object)
{
    // The parent's property that the timeline declared for the named child
    // is cleared when it still holds a value.
    if (tolvane::EventDispatcherObject* display = displayObjectOf(object))
        display->dropTimelineReference();
}

void CoreDisplayAnswers::subtreeListenerCounts(SObject* node, int32_t* onStage, int32_t* inputListeners)
{
    int32_t stageCount = 0;
    int32_t inputCount = 0;
    // An explicit stack: a subtree may be very deep.
    std::vector<SObject*> pending;
    if (node)
        pending.push_back(node);
    while (!pending.empty()) {
        SObject* current = pending.back();
        pending.pop_back();
        tolvane::EventDispatcherObject* object = displayObjectOf(current->getScriptObject());
        if (object && object->displayNode() == current) {
            ++stageCount;
            inputCount += object->countTouchListenerTypes() + object->countGestureListenerTypes();
        }
        for (SObject* child = current->firstChild; child; child = child->nextSibling)
            pending.push_back(child);
    }
    if (onStage)
        *onStage = stageCount;
    if (inputListeners)
        *inputListeners = inputCount;
}

void CoreDisplayAnswers::rebindContent(tolvane::ScriptObject* object, void* displayList)
{
    if (tolvane::EventDispatcherObject* display = displayObjectOf(object))
        display->nodeChangedDisplayList(static_cast<DisplayList*>(displayList));
}

void CoreDisplayAnswers::scriptObjectMemory(tolvane::ScriptObject* object, int64_t* countA, int64_t* countB)
{
    // The bytes the display object reports for itself, and one object.
    tolvane::EventDispatcherObject* display = displayObjectOf(object);
    const bool counted = display && display->displayNode();
    if (countA)
        *countA = counted ? static_cast<int64_t>(display->bytesUsed()) : 0;
    if (countB)
        *countB = counted ? 1 : 0;
}

// ---- The classic NetConnection class

namespace {

// The kind a classic NetConnection object carries; its connection natives
// check for it.
constexpr uint8_t kClassicNetConnectionKind = 15;
// "isConnected": hidden, permanent and read-only.
constexpr uint16_t kConnectionStateFlags = 7;

void constructClassicNetConnection(NativeCallInfo* call)
{
    ScriptObject* object = call->thisAtom.toScriptObject();
    if (!object)
        return;
    object->setKind(kClassicNetConnectionKind);
    object->setVariableByCString("isConnected", ScriptAtom::boolean(false), kConnectionStateFlags);
    object->setStringByCString("contentType", "application/x-kcs");
}

}  // namespace

ClassicNativeHandler CoreClassicAnswers::netConnectionConstructor()
{
    return constructClassicNetConnection;
}
