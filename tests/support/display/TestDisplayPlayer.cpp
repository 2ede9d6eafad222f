/*
 * Answers the display layer's service calls with just enough state for a test to check the
 * outcome. Many calls first log a line through record, naming nodes and objects with nameOf, and
 * then change a link, a list or a map that later calls read. Surfaces, display objects and video
 * bitmaps are real allocations, while text engines are made-up words used only as keys and names.
 * Because the log line comes before a hook or a throw, the log shows the call even when it
 * unwinds.
 */
#include "tests/support/display/TestDisplayPlayer.h"

#include "player/display/actions/ActionList.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "render/software/SBitmapCore.h"
#include "vm/core/Exception.h"

#include <string>
#include <vector>

// The DisplayPlayerServices base is constructed after SwfTestAnswers, and m_raster later still.
// The base constructor may therefore keep the pointer it is handed but must not call through it.
TestDisplayPlayer::TestDisplayPlayer(Krgc::GC* gc)
    : SwfTestAnswers(gc, static_cast<DisplayPlayerServices*>(this)),
      m_raster(std::make_unique<raster_test::FakeRasterPlayer>()) {}

TestDisplayPlayer::~TestDisplayPlayer() = default;

FakeDisplayObject* TestDisplayPlayer::newDisplayObject(int classIndex) {
    auto* object = new (gc()) FakeDisplayObject();
    object->classIndex = classIndex;
    return object;
}

std::vector<int> TestDisplayPlayer::actionBytes(ActionList* list) {
    std::vector<int> out;
    for (ActionListEntry* entry = list->head.value(); entry; entry = entry->next.value())
        out.push_back(entry->actions ? entry->actions[0] : -1);
    return out;
}

void TestDisplayPlayer::snapshotWeakList(PointerArray* list, PointerArray* out) {
    // Appends to whatever out already holds and leaves out empty slots, so indexes in the copy can
    // differ from those in the list.
    for (uint32_t i = 0; i < list->count(); ++i) {
        if (void* object = list->at(i))
            out->push(gc(), object);
    }
}

void TestDisplayPlayer::removeWeakRef(PointerArray* list, tolvane::ScriptObject* object) {
    // Walking down keeps the indexes still to be visited valid after a removal, so duplicates all
    // go. Testing before the decrement ends the unsigned loop at zero and copes with an empty
    // list.
    for (uint32_t i = list->count(); i-- > 0;) {
        if (list->at(i) == object)
            list->removeAt(gc(), i);
    }
}

void TestDisplayPlayer::appendWeakRef(PointerArray* list, tolvane::ScriptObject* object) {
    list->push(gc(), object);
}

void TestDisplayPlayer::removeMovieListeners(PointerArray* list, ScriptPlayer* movie) {
    record("remove listeners " + nameOf(movie));
    for (uint32_t i = list->count(); i-- > 0;) {
        // Entries must be non-null FakeDisplayObjects. An object without a node, or whose node has
        // no timeline, belongs to no movie and stays listed.
        SObject* node = FakeDisplayObject::of(static_cast<tolvane::ScriptObject*>(list->at(i)))->node;
        ScriptThread* timeline = node ? node->thread.value() : nullptr;
        if (timeline && timeline->m_movie == movie)
            list->removeAt(gc(), i);
    }
}

void TestDisplayPlayer::dispatchDisplayEvent(SObject* node, DisplayEvent event) {
    // Indexed by the event's numeric value, so the names must follow the order of DisplayEvent,
    // starting at 0.
    static const char* const kNames[] = {"added", "addedToStage", "removed", "removedFromStage"};
    record(std::string("event ") + kNames[static_cast<int>(event)] + " " + nameOf(node));
    if (onDisplayEvent)
        onDisplayEvent(node, event);
}

void TestDisplayPlayer::throwScriptError(int32_t errorId) {
    record("error " + std::to_string(errorId));
    throw tolvane::ScriptErrorUnwind{};
}

void TestDisplayPlayer::subtreeListenerCounts(SObject* node, int32_t* onStage, int32_t* inputListeners) {
    *onStage = 0;
    *inputListeners = 0;
    // An explicit stack visits the node itself and its whole subtree. A node without a script
    // object adds nothing, but its children are still counted.
    std::vector<SObject*> pending{node};
    while (!pending.empty()) {
        SObject* n = pending.back();
        pending.pop_back();
        if (tolvane::ScriptObject* object = n->getScriptObject()) {
            *onStage += FakeDisplayObject::of(object)->onStage;
            *inputListeners += FakeDisplayObject::of(object)->inputListeners;
        }
        for (SObject* child = n->firstChild; child; child = child->nextSibling)
            pending.push_back(child);
    }
}

void TestDisplayPlayer::clearEmbeddedEntries(SObject* node) {
    record("clear embedded " + nameOf(node));
    embeddedEntries.erase(node);
}

SObject* TestDisplayPlayer::viewFocusNode(coreplayer::View* view) {
    return view ? DisplayList::fromView(view)->focusNode.value() : nullptr;
}

void TestDisplayPlayer::setVideoPlayState(SObject* node, int state) {
    record("video state " + nameOf(node) + " " + std::to_string(state));
}

void TestDisplayPlayer::copyNodeDrawing(SObject* from, SObject* to) {
    record("copy drawing " + nameOf(from) + " " + nameOf(to));
}

void TestDisplayPlayer::setNodeScalingGrid(SObject* node, const SRECT& grid) {
    node->setScale9Grid(grid);
}

void TestDisplayPlayer::setNodeBlendMode(SObject* node, uint16_t blend) {
    node->setBlendMode(static_cast<uint8_t>(blend));
}

void TestDisplayPlayer::copyNodeCachedSettings(SObject* from, SObject* to) {
    record("copy cached settings " + nameOf(from) + " " + nameOf(to));
    // The source's filter count stands for its list (see copySurfaceFilters).
    coreplayer::Surface* source = from ? from->ext().cachedSurface : nullptr;
    // The address of this local int poses as the filter list, so it is good only during the call
    // below. With a count of 2, copySurfaceFilters or surfaceFiltersEqual reads 2 back through the
    // same cast; -1 is passed as null, meaning no filters.
    int filters = source ? surfaces[source].filters : -1;
    to->copyCachedSettings(from, filters >= 0 ? reinterpret_cast<SurfaceFilterList*>(&filters) : nullptr);
}

void TestDisplayPlayer::addNodeAwaitingConstruction(SObject* node) {
    node->flags |= SObject::Pinned;
    awaitingConstruction.push_back(node);
}

void TestDisplayPlayer::addPendingFrameScript(SObject* node) {
    pendingFrameScripts.push_back(node);
}

coreplayer::View* TestDisplayPlayer::mainView() {
    DisplayList* list = mainDisplayList();
    return list ? list->asView() : nullptr;
}

void TestDisplayPlayer::setNodeProperty(SObject* node, int index, double value) {
    // The cast drops the fraction: 12.9 is logged as 12.
    record("property " + nameOf(node) + " " + std::to_string(index) + " " + std::to_string(static_cast<int>(value)));
}

void TestDisplayPlayer::queueConstructionIfParentReady(SObject* node) {
    record("queue construction " + nameOf(node));
    // Queues at once, without looking at the parent.
    constructionQueue.push_back(node);
}

void TestDisplayPlayer::clearNodeLink(tolvane::ScriptObject* object) {
    record("clear link " + nameOf(object));
    FakeDisplayObject::of(object)->node = nullptr;
}

tolvane::ScriptObject* TestDisplayPlayer::constructBoundDisplayObject(tolvane::Toplevel*, int classIndex,
                                                                      SObject* node) {
    record("construct object " + std::to_string(classIndex) + " " + nameOf(node));
    // A test's injected failure unwinds after the log line but before anything is allocated or
    // linked.
    if (constructionThrows)
        throw tolvane::ScriptErrorUnwind{};
    FakeDisplayObject* object = newDisplayObject(classIndex);
    object->node = node;
    return object->opaque();
}

void TestDisplayPlayer::scriptObjectMemory(tolvane::ScriptObject* object, int64_t* countA, int64_t* countB) {
    *countA = FakeDisplayObject::of(object)->memory[0];
    *countB = FakeDisplayObject::of(object)->memory[1];
}

void TestDisplayPlayer::detachMatrix3D(tolvane::ScriptObject* matrix3D, SObject* node) {
    record("detach matrix3d " + nameOf(matrix3D) + " " + nameOf(node));
}

coreplayer::Surface* TestDisplayPlayer::newSurface(SObject* node) {
    record("new surface " + nameOf(node));
    auto* surface = new coreplayer::Surface(node->getSurfaceDisplayList(), this);
    // This reference goes with the returned pointer; the map below holds a bare address and keeps
    // nothing alive.
    surface->addRef();
    // Assigning resets the entry, so a surface allocated at a dead one's address does not inherit
    // its filter count.
    surfaces[surface] = SurfaceState{};
    return surface;
}

bool TestDisplayPlayer::surfaceFiltersEqual(coreplayer::Surface* surface, SurfaceFilterList* filters) {
    // A null list never compares equal, even to a surface without filters.
    return filters && surfaces[surface].filters == *reinterpret_cast<const int*>(filters);
}

void TestDisplayPlayer::copySurfaceFilters(coreplayer::Surface* surface, SurfaceFilterList* filters) {
    record(filters ? "copy filters" : "clear filters");
    surfaces[surface].filters = filters ? *reinterpret_cast<const int*>(filters) : -1;
}

RichEdit* TestDisplayPlayer::createRichEdit(SObject* node) {
    // The counter makes each engine a distinct non-null word, the first ending in 0001. No object
    // lies behind it, so it must never be dereferenced.
    auto* engine = reinterpret_cast<RichEdit*>(uintptr_t{0xED170000} + static_cast<uintptr_t>(++m_fakeWords));
    name(engine, "text of " + nameOf(node));
    record("new text " + nameOf(node));
    return engine;
}

void TestDisplayPlayer::richEditChanged(RichEdit* engine, uint32_t bits, uint8_t* outByte, bool skip) {
    record("text changed " + nameOf(engine) + " " + std::to_string(bits) + (skip ? " skipped" : ""));
    if (outByte)
        *outByte = skip ? 0 : 1;
}

void* TestDisplayPlayer::richEditEmbeddedEntry(RichEdit*, SObject* node) {
    const auto found = embeddedEntries.find(node);
    return found == embeddedEntries.end() ? nullptr : found->second;
}

SBitmapCore* TestDisplayPlayer::newVideoBitmap(SObject* node) {
    auto* bitmap = new SBitmapCore();
    m_madeBitmaps.insert(bitmap);
    name(bitmap, "bitmap of " + nameOf(node));
    return bitmap;
}

void TestDisplayPlayer::destroyBitmap(SBitmapCore* bitmap) {
    record("destroy bitmap " + nameOf(bitmap));
    // erase both tests and drops ownership, so a repeated call for the same bitmap is logged but
    // releases nothing more.
    if (m_madeBitmaps.erase(bitmap))
        bitmap->releaseUser();
}
