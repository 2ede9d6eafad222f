// The end-of-frame script work of the core player: the queues of display
// nodes awaiting their script object and of nodes with a frame script to
// run, executeQueued that works them off in display order between the
// frame-constructed and exit-frame broadcasts, the construction of a
// placed node's script object, the frame scripts of timeline nodes, and the
// frame's blocks (loaded, bound to their symbols, their entry scripts run).
#include "player/core/CorePlayer.h"

#include "api/events/EventDispatcherObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/loading/LoaderNotifications.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/PlaceInfo.h"
#include "player/swf/SCharacter.h"
#include "player/swf/SamplerPseudoFrame.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/MethodFrame.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"
#include "vm/values/strings/StringBuffer.h"

#include <algorithm>
#include <string>
#include <vector>

using tolvane::EventDispatcherObject;
using tolvane::PlayerAvmCore;
using tolvane::PlayerToplevel;

namespace {

// The class a node of the character type gets when its character has no
// class of its own (0: none).
int32_t defaultClassId(uint32_t type)
{
    switch (type) {
    case SCharacter::kShape: return 410;
    case SCharacter::kButton: return 426;
    case SCharacter::kText: return 411;
    case SCharacter::kSprite:
    case SCharacter::kLoadedMovie:
    case SCharacter::kTimelineRoot: return 437;
    case SCharacter::kMorphShape: return 409;
    case SCharacter::kEditText: return 427;
    case SCharacter::kVideo: return 412;
    case SCharacter::kBitmapObject: return 408;
    default: return 0;
    }
}

constexpr int32_t kMovieClipClassId = 437;

ScriptPlayer* movieOf(const SObject* node)
{
    if (node->character && node->character->m_player)
        return node->character->m_player;
    for (const SObject* n = node; n; n = n->parent)
        if (ScriptThread* timeline = n->thread)
            return timeline->m_movie;
    return nullptr;
}

}  // namespace

// ---- Queues

void CoreScriptPart::queueFrameScript(SObject* node)
{
    if (node)
        frameState().m_frameScriptQueue.push(m_gc, node);
}

void CoreScriptPart::queueConstruction(SObject* node)
{
    if (!node)
        return;
    frameState().m_constructionQueue.push(m_gc, node);
    node->flags |= SObject::Pinned;
}

void CoreDisplayAnswers::queueConstructionIfParentReady(SObject* node)
{
    // The parent's object is ready once its own construction finished: it
    // is bound to its node and no longer queued.
    SObject* parent = node ? node->parent.value() : nullptr;
    if (parent && parent->getScriptObject() && !(parent->flags & SObject::Pinned))
        queueConstruction(node);
}

void CoreSwfAnswers::addNodeAwaitingConstruction(SObject* node)
{
    queueConstruction(node);
}

void CoreSwfAnswers::addPendingFrameScript(SObject* node)
{
    queueFrameScript(node);
}

void CoreScriptPart::processQueue(NodeArray* queue, QueueMode mode, NodeArray* roots)
{
    if (queue->count() == 0)
        return;
    // Ordering: mark the selected nodes, collect the top of each one's
    // subtree, then re-queue the marked nodes in display order, each once.
    std::vector<SObject*> tops;
    for (uint32_t i = 0; i < queue->count(); ++i) {
        SObject* node = queue->at(i);
        if (!node)
            continue;
        if (mode == QueueMode::kFrameScript) {
            tolvane::ScriptObject* object = node->getScriptObject();
            if (!object || !hasCurrentFrameScript(object))
                continue;
        }
        node->flags |= SObject::OrderMark;
        SObject* top = node;
        while (top->parent && !(top->flags & SObject::Orphaned))
            top = top->parent;
        if (std::find(tops.begin(), tops.end(), top) == tops.end())
            tops.push_back(top);
    }
    // The tops are held before the queue lets its nodes go: a removed node
    // is its own top and the queue may be all that keeps it, and holding
    // allocates (a collection may run).
    ScopedList held(m_gc);
    for (SObject* top : tops)
        held.items().push(m_gc, top);
    while (queue->count())
        queue->pop();
    std::vector<SObject*> pending;
    for (SObject* top : tops) {
        pending.assign(1, top);
        while (!pending.empty()) {
            SObject* node = pending.back();
            pending.pop_back();
            if (node->flags & SObject::OrderMark) {
                node->flags &= ~SObject::OrderMark;
                queue->push(m_gc, node);
            }
            // Children in the list's order, the first visited first.
            const size_t mark = pending.size();
            for (SObject* child = node->firstChild; child; child = child->nextSibling)
                pending.push_back(child);
            std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(mark), pending.end());
        }
    }

    // The queued nodes are taken out before any runs, so that a script that
    // runs the queue again (a gotoAndStop inside a frame script) cannot run
    // them a second time; nodes queued meanwhile are taken on the next round.
    ScopedList taken(m_gc);
    NodeArray& batch = taken.items();
    while (queue->count()) {
        for (uint32_t i = 0; i < queue->count(); ++i)
            batch.push(m_gc, queue->at(i));
        while (queue->count())
            queue->pop();
        for (uint32_t i = 0; i < batch.count(); ++i) {
            SObject* node = batch.at(i);
            if (!node)
                continue;
            if (mode == QueueMode::kConstruction) {
                constructNodeObject(node, roots);
                node->flags &= ~SObject::Pinned;
                continue;
            }
            if (tolvane::ScriptObject* object = node->getScriptObject()) {
                ScriptThread* timeline = node->thread;
                callFrameScript(object, timeline ? timeline->m_currentFrame : 0);
                runPendingFrameScript(object);
            }
            drainConstructionQueue(roots);
        }
        while (batch.count())
            batch.pop();
    }
}

void CoreScriptPart::drainConstructionQueue(NodeArray* roots)
{
    NodeArray& queue = frameState().m_constructionQueue;
    for (uint32_t i = 0; i < queue.count(); ++i) {
        SObject* node = queue.at(i);
        if (!node)
            continue;
        constructNodeObject(node, roots);
        node->flags &= ~SObject::Pinned;
    }
    while (queue.count())
        queue.pop();
}

void CoreSwfAnswers::executeQueued()
{
    PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
    if (!core)
        return;
    SamplerPseudoFrame sampled(core, "[execute-queued]");
    // After a VerifyError was reported this core runs no more queued
    // script; the timelines and the other broadcasts go on.
    if ((core->debugger && m_debuggerHalted) || core->verifyErrorReported())
        return;
    ScopedList roots(m_gc);
    processQueue(&frameState().m_constructionQueue, QueueMode::kConstruction, &roots.items());
    for (DisplayList* list : frameDisplayLists())
        broadcastFrameEvent(list, stageOf(list), &DisplayList::frameConstructedListeners,
                            tolvane::kNameFrameConstructed, "[frameConstructedEvent]");
    processQueue(&frameState().m_frameScriptQueue, QueueMode::kFrameScript, &roots.items());
    for (DisplayList* list : frameDisplayLists())
        broadcastFrameEvent(list, stageOf(list), &DisplayList::exitFrameListeners, tolvane::kNameExitFrame,
                            "[exitFrameEvent]");
    initialiseNewRootLoaderInfos(roots.items());
}

void CoreScriptPart::initialiseNewRootLoaderInfos(const NodeArray& roots)
{
    PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
    const LoaderNotifications* answers = LoaderNotifications::installed();
    if (!core || !answers)
        return;
    for (uint32_t i = 0; i < roots.count(); ++i) {
        SObject* node = roots.at(i);
        tolvane::ScriptObject* object = node ? node->getScriptObject() : nullptr;
        ScriptThread* timeline = node ? node->thread.value() : nullptr;
        ScriptPlayer* movie = timeline ? timeline->m_movie.value() : nullptr;
        if (!object || !movie)
            continue;
        PlayerToplevel* toplevel = core->toplevelForMovie(movie);
        // A movie that a Loader loads initialises through its Loader, which
        // was handed the content when the object was made. Otherwise only
        // a root whose object the movie's own code made: content of another
        // domain initialises where it was loaded.
        tolvane::LoaderObject* loader = movie->m_loader;
        if (!loader && (!toplevel || object->toplevel() != toplevel))
            continue;
        tolvane::ExceptionFrame frame;
        frame.beginTry(core);
        frame.catchAction = tolvane::ExceptionFrame::kReportAsUncaught;
        try {
            if (loader) {
                if (answers->initialiseContent)
                    answers->initialiseContent(loader);
            } else {
                // Answered only while the root's parent is the Stage; the
                // info is initialised and bound to its content when it is
                // made.
                tolvane::MethodFrameGuard running(core,
                                                  core->setCodeContextFields(movie, movie->m_domainEnv.value()));
                if (tolvane::EventDispatcherObject* info = answers->rootLoaderInfo(node, true))
                    info->dispatchBasicEvent(core->internConstantCString("init"), false, false);
            }
        } catch (const tolvane::ScriptErrorUnwind&) {
            frame.beginCatch();
            auto* dispatcher = dynamic_cast<tolvane::EventDispatcherObject*>(object);
            core->reportUncaughtErrorInContext(core->exception,
                                               dispatcher ? dispatcher->objectSecurityContext()
                                                          : PlayerAvmCore::movieSecurityContext(movie),
                                               toplevel);
            continue;
        }
        frame.endTry();
    }
    // Loaders whose content came with an earlier object wait in the core's
    // pending-completion list.
    core->processPendingCompletions();
}

// ---- Script objects of placed nodes

tolvane::ScriptObject* CoreScriptPart::createScriptObjectForNode(SObject* node, bool dispatchAdded)
{
    PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
    if (!core || !node || !node->character)
        return nullptr;
    ScriptPlayer* movie = movieOf(node);
    PlayerToplevel* toplevel = nullptr;
    tolvane::ScriptObject* made = nullptr;
    SObject* const savedNode = core->nodeUnderConstruction();
    struct Restore {
        PlayerAvmCore* core;
        SObject* node;
        tolvane::ScriptObject*& rootSlot;
        tolvane::ScriptObject* root;
        ~Restore()
        {
            core->setNodeUnderConstruction(node);
            rootSlot = root;
        }
    } restore{core, savedNode, frameState().m_broadcastRoot, frameState().m_broadcastRoot};
    tolvane::ExceptionFrame frame;
    frame.catchAction = tolvane::ExceptionFrame::kReportAsUncaught;
    frame.beginTry(core);
    try {
        toplevel = core->toplevelForMovie(movie);
        if (!toplevel) {
            frame.endTry();
            return nullptr;
        }
        tolvane::ClassClosure* cls = toplevel->classForCharacter(node->character);
        if (!cls) {
            const int32_t id = defaultClassId(node->character->m_type);
            cls = id ? toplevel->resolveClassById(id) : nullptr;
        }
        if (!cls) {
            frame.endTry();
            return nullptr;
        }
        tolvane::MethodFrameGuard pushed(core, core->setCodeContextFields(movie, movie ? movie->m_domainEnv.value() : nullptr));
        DisplayList* list = mainDisplayList();
        frameState().m_broadcastRoot =
            list && list->getRootNode() && DisplayList::isOnStage(node) ? list->getRootNode()->getScriptObject() : nullptr;
        core->setNodeUnderConstruction(node);
        tolvane::ClassClosure* displayObject = toplevel->resolveClassById(PlayerAvmCore::kDisplayObjectClassId);
        tolvane::Traits* instance = cls->ivtable()->traits;
        if (!displayObject || !instance->isSubtypeOf(displayObject->ivtable()->traits))
            toplevel->throwTypeErrorArgs2(PlayerAvmCore::kClassNotDisplayObject, instance->name(), nullptr);
        made = toplevel->constructWithSignature(cls, "");
        if (made && !node->getScriptObject())
            node->setScriptObject(made);
        core->setNodeUnderConstruction(nullptr);
        if (made && dispatchAdded) {
            dispatchBasicEvent(made, node, core->name(tolvane::kNameAdded), true);
            if (DisplayList::isOnStage(node))
                dispatchBasicEvent(made, node, core->name(tolvane::kNameAddedToStage), false);
        }
        // A sprite's timeline plays only for a clip.
        const uint32_t type = node->character->m_type;
        if ((type == SCharacter::kSprite || type == SCharacter::kLoadedMovie) && node->thread && made &&
            !toplevel->isInstanceOfClassId(made->toAtom(), kMovieClipClassId))
            node->thread->stopPlaying();
    } catch (const tolvane::ScriptErrorUnwind&) {
        frame.beginCatch();
        core->setNodeUnderConstruction(nullptr);
        core->reportUncaughtErrorInContext(core->exception, PlayerAvmCore::movieSecurityContext(movie), toplevel);
        return nullptr;
    }
    frame.endTry();
    return made;
}

void CoreScriptPart::constructNodeObject(SObject* node, NodeArray* roots)
{
    PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
    if (!core || !node || node->getScriptObject())
        return;
    tolvane::ScriptObject* made = createScriptObjectForNode(node, true);
    if (!made)
        return;
    tolvane::ExceptionFrame frame;
    frame.catchAction = tolvane::ExceptionFrame::kReportAsUncaught;
    frame.beginTry(core);
    try {
        ScriptThread* timeline = node->thread;
        ScriptPlayer* movie = timeline ? timeline->m_movie.value() : nullptr;
        const bool movieRoot = movie && static_cast<ScriptThread*>(movie) == timeline && movie->rootNode() == node;
        if (movieRoot && roots)
            roots->push(m_gc, node);
        // A loaded movie's root object is its Loader's content: the Loader
        // attaches it and initialises (its completion, when the data ended
        // first, follows from its pending state).
        if (movieRoot && movie->m_loader)
            announceLoaderContent(movie->m_loader, node);
        // A named node's object becomes its parent's property of that name.
        SObject* parent = node->parent;
        tolvane::ScriptObject* parentObject = parent ? parent->getScriptObject() : nullptr;
        const ScriptAtom name = node->name.atom();
        if (!(node->flags & SObject::GeneratedName) && parentObject && name.isStringType() && name.stringValue()) {
            tolvane::String* text = core->newStringFromStringRep16(name.stringValue());
            tolvane::StringBuffer utf8(core);
            utf8.writeString(text);
            if (auto* toplevel = PlayerToplevel::of(parentObject->toplevel()))
                toplevel->setPublicProperty(parentObject, utf8.c_str(), made->toAtom());
        }
    } catch (const tolvane::ScriptErrorUnwind&) {
        frame.beginCatch();
        core->reportUncaughtError(core->exception, nullptr);
        return;
    }
    frame.endTry();
}

SObject* CoreScriptPart::createDisplayNode(tolvane::ScriptObject* container, SCharacter* character, SObject* parent,
                                      tolvane::Toplevel* toplevel)
{
    PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
    if (!core)
        return nullptr;
    if (!toplevel && container)
        toplevel = container->toplevel();
    // The active movie: that of the running code.
    auto* context = static_cast<PlayerCodeContext*>(core->currentCodeContext());
    ScriptPlayer* active = context ? context->movie() : nullptr;
    if (!character) {
        if (!active)
            return nullptr;
        character = CharacterDictionary::find(active, kPlaceholderCharacterId);
        if (!character) {
            // An empty sprite without data, kept by the movie's dictionary.
            character = active->createCharacter(kPlaceholderCharacterId);
            if (!character)
                return nullptr;
            character->m_type = SCharacter::kSprite;
            character->m_data = nullptr;
            character->m_dataLength = 0;
        }
    }
    PlaceInfo info(static_cast<ClassicPlayer*>(this), ScriptAtom());
    info.character = character;
    info.flags = PlaceInfo::kHasCharacter | PlaceInfo::kPlacedByScript;
    // A movie root gets a private copy that belongs to the node.
    if (character->m_type == SCharacter::kLoadedMovie)
        info.flags |= PlaceInfo::kMovieRootCopy;
    // After every child the parent has: the display natives move it where
    // script puts it. Without a parent the node waits on its own until a
    // container adopts it (the container natives link it in then).
    int32_t depth = DisplayList::ScriptDepth;
    for (SObject* child = parent ? parent->firstChild.value() : nullptr; child; child = child->nextSibling)
        depth = std::max(depth, child->depth + 1);
    info.depth = depth;
    SObject* node = DisplayList::placeObject(this, parent, info);
    if (!node)
        return nullptr;
    const uint32_t type = character->m_type;
    ScriptThread* timeline = node->thread;
    if ((type == SCharacter::kSprite || type == SCharacter::kLoadedMovie) && timeline) {
        timeline->seekFrame(0, false);
        // The new clip holds still for the rest of the tick: older content
        // marks its own timeline, newer content every timeline below it too.
        if (!active || active->getVersion() < 10)
            timeline->m_flags |= ScriptThread::kFlagSkipAdvance;
        else
            ScriptThread::markSubtreeForUpdate(this, node);
        auto* tl = toplevel ? tolvane::PlayerToplevel::of(toplevel) : nullptr;
        if (container && tl && !tl->isInstanceOfClassId(container->toAtom(), kMovieClipClassId))
            timeline->stopPlaying();
    }
    return node;
}

// ---- Frame scripts

CorePlayer::FrameScript* CoreScriptPart::findFrameScript(SObject* node, int32_t frame)
{
    PointerArray& scripts = frameState().frameScripts;
    for (uint32_t i = 0; i < scripts.count();) {
        auto* entry = static_cast<FrameScript*>(scripts.at(i));
        void* owner = entry->node ? entry->node->get() : nullptr;
        if (!owner) {
            // The node was collected: its scripts go with it.
            scripts.removeAt(m_gc, i);
            continue;
        }
        if (owner == node && entry->frame == frame)
            return entry;
        ++i;
    }
    return nullptr;
}

void CoreScriptPart::addFrameScript(SObject* node, int32_t frame, tolvane::ScriptObject* function)
{
    if (!node || frame < 0)
        return;
    FrameScript* entry = findFrameScript(node, frame);
    if (!function) {
        if (entry)
            Krgc::GC::writeBarrierInObject(m_gc, entry, &entry->function, nullptr);
        return;
    }
    if (!entry) {
        entry = static_cast<FrameScript*>(m_gc->alloc(sizeof(FrameScript), Krgc::GC::kContainsPointers | Krgc::GC::kZero));
        Krgc::GC::writeBarrierInObject(m_gc, entry, &entry->node, m_gc->weakRefFor(node));
        entry->frame = frame;
        frameState().frameScripts.push(m_gc, entry);
    }
    Krgc::GC::writeBarrierInObject(m_gc, entry, &entry->function, function);
    // A script added for the frame the clip shows while that frame's
    // scripts run waits for runPendingFrameScript.
    ScriptThread* timeline = node->thread;
    entry->pending = m_frameScriptDepth > 0 && timeline && timeline->m_currentFrame == frame;
}

SObject* CoreScriptPart::nodeOfFrameScripts(tolvane::ScriptObject* object)
{
    if (!object)
        return nullptr;
    PointerArray& scripts = frameState().frameScripts;
    for (uint32_t i = 0; i < scripts.count(); ++i) {
        auto* entry = static_cast<FrameScript*>(scripts.at(i));
        auto* node = static_cast<SObject*>(entry->node ? entry->node->get() : nullptr);
        if (node && node->getScriptObject() == object)
            return node;
    }
    return nullptr;
}

EventDispatcherObject* CoreScriptPart::clipOfFrameScripts(tolvane::ScriptObject* object)
{
    // A clip of the display natives keeps its own frame scripts.
    auto* clip = dynamic_cast<EventDispatcherObject*>(object);
    return clip && clip->displayNode() ? clip : nullptr;
}

bool CoreSwfAnswers::hasCurrentFrameScript(tolvane::ScriptObject* object)
{
    if (EventDispatcherObject* clip = clipOfFrameScripts(object); clip && clip->hasCurrentFrameScript())
        return true;
    SObject* node = nodeOfFrameScripts(object);
    ScriptThread* timeline = node ? node->thread.value() : nullptr;
    FrameScript* entry = timeline ? findFrameScript(node, timeline->m_currentFrame) : nullptr;
    return entry && entry->function;
}

namespace {

// Calls the function with the object as receiver and no arguments, inside
// a frame that reports an error.
void callGuarded(PlayerAvmCore* core, tolvane::ScriptObject* function, tolvane::ScriptObject* receiver)
{
    tolvane::ExceptionFrame frame;
    frame.catchAction = tolvane::ExceptionFrame::kReportAsUncaught;
    frame.beginTry(core);
    try {
        tolvane::Atom argv[1] = {receiver->toAtom()};
        function->call(0, argv);
    } catch (const tolvane::ScriptErrorUnwind&) {
        frame.beginCatch();
        core->reportUncaughtError(core->exception, receiver->toplevel());
        return;
    }
    frame.endTry();
}

}  // namespace

bool CoreScriptPart::callFrameScript(tolvane::ScriptObject* object, int32_t frame)
{
    PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore);
    if (!core)
        return false;
    struct Depth {
        int32_t& depth;
        explicit Depth(int32_t& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    };
    // The clip's own script for the frame (it guards and reports the call
    // itself), else one added through the player.
    if (EventDispatcherObject* clip = clipOfFrameScripts(object); clip && clip->hasCurrentFrameScript()) {
        Depth depth(m_frameScriptDepth);
        clip->callFrameScript(frame);
        return true;
    }
    SObject* node = nodeOfFrameScripts(object);
    FrameScript* entry = node ? findFrameScript(node, frame) : nullptr;
    if (!entry || !entry->function)
        return false;
    entry->pending = 0;
    Depth depth(m_frameScriptDepth);
    callGuarded(core, entry->function, object);
    return true;
}

void CoreScriptPart::runPendingFrameScript(tolvane::ScriptObject* object)
{
    if (EventDispatcherObject* clip = clipOfFrameScripts(object))
        clip->runPendingFrameScript();
    SObject* node = nodeOfFrameScripts(object);
    ScriptThread* timeline = node ? node->thread.value() : nullptr;
    FrameScript* entry = timeline ? findFrameScript(node, timeline->m_currentFrame) : nullptr;
    if (entry && entry->pending)
        callFrameScript(object, timeline->m_currentFrame);
}

// ---- A frame's blocks

void CoreScriptPart::loadFrameAbc(const uint8_t* bytes, int32_t length, ScriptPlayer* movie, bool runEntry)
{
    if (PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore))
        core->loadFrameAbc(bytes, length, movie, runEntry);
}

void CoreScriptPart::runPendingScriptInits()
{
    if (PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore))
        core->runPendingScriptInits();
}

void CoreScriptPart::bindSymbolClass(ScriptPlayer* movie, SCharacter* character, const char* className)
{
    if (PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore))
        core->bindSymbolClass(movie, character, className);
}

void CoreSwfAnswers::handleAbcBlock(const uint8_t* bytes, int32_t length, ScriptPlayer* movie, bool execute)
{
    // The block's entry script runs before the frame's symbols bind: a
    // failing entry is reported on its own and the bindings still resolve.
    loadFrameAbc(bytes, length, movie, execute);
    runPendingScriptInits();
}

void CoreSwfAnswers::registerSymbolClass(ScriptPlayer* movie, SCharacter* character, const char* className)
{
    bindSymbolClass(movie, character, className);
}

void CoreSwfAnswers::finishSymbolClasses(ScriptPlayer* movie)
{
    (void)movie;
    runPendingScriptInits();
}
