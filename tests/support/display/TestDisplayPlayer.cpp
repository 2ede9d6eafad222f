#include "tests/support/display/TestDisplayPlayer.h"

#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "vm/core/Exception.h"

#include <string>

TestDisplayPlayer::TestDisplayPlayer(Krgc::GC* gc)
    : SwfTestAnswers(gc, static_cast<DisplayPlayerServices*>(this)),
      m_raster(std::make_unique<raster_test::FakeRasterPlayer>()) {}

TestDisplayPlayer::~TestDisplayPlayer() = default;

FakeDisplayObject* TestDisplayPlayer::newDisplayObject(int classIndex) {
    auto* object = new (gc()) FakeDisplayObject();
    object->classIndex = classIndex;
    return object;
}

void TestDisplayPlayer::removeFromDisplayList(coreplayer::View* view, int32_t depth) {
    record("remove " + nameOf(view) + " " + std::to_string(depth));
}

SObject* TestDisplayPlayer::removeObject(SObject* parent, int32_t depth) {
    record("remove " + nameOf(parent) + " " + std::to_string(depth));
    return nullptr;
}

SObject* TestDisplayPlayer::removeObjectPlacedBy(SObject* parent, int32_t depth, ScriptThread* owner) {
    record("remove " + nameOf(parent) + " " + std::to_string(depth) + " by " + nameOf(owner));
    return nullptr;
}

void TestDisplayPlayer::beginRebuild(coreplayer::View* view, SObject* rootNode) {
    record("rebuild " + nameOf(view) + " " + nameOf(rootNode));
}

void TestDisplayPlayer::endRebuild(coreplayer::View* view, SObject* rootNode) {
    record("end rebuild " + nameOf(view) + " " + nameOf(rootNode));
}

void TestDisplayPlayer::handActionEntry(void* entry, SObject* node) {
    record("hand entry " + nameOf(entry) + " " + nameOf(node));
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
    record("property " + nameOf(node) + " " + std::to_string(index) + " " + std::to_string(static_cast<int>(value)));
}

void TestDisplayPlayer::queueConstructionIfParentReady(SObject* node) {
    record("queue construction " + nameOf(node));
    constructionQueue.push_back(node);
}

void TestDisplayPlayer::clearNodeLink(tolvane::ScriptObject* object) {
    record("clear link " + nameOf(object));
    FakeDisplayObject::of(object)->node = nullptr;
}

tolvane::ScriptObject* TestDisplayPlayer::constructBoundDisplayObject(tolvane::Toplevel*, int classIndex,
                                                                      SObject* node) {
    record("construct object " + std::to_string(classIndex) + " " + nameOf(node));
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
    surface->addRef();
    surfaces[surface] = SurfaceState{};
    return surface;
}

bool TestDisplayPlayer::surfaceFiltersEqual(coreplayer::Surface* surface, SurfaceFilterList* filters) {
    return filters && surfaces[surface].filters == *reinterpret_cast<const int*>(filters);
}

void TestDisplayPlayer::copySurfaceFilters(coreplayer::Surface* surface, SurfaceFilterList* filters) {
    record(filters ? "copy filters" : "clear filters");
    surfaces[surface].filters = filters ? *reinterpret_cast<const int*>(filters) : -1;
}

RichEdit* TestDisplayPlayer::createRichEdit(SObject* node) {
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
    auto* bitmap = reinterpret_cast<SBitmapCore*>(uintptr_t{0xB1700000} + static_cast<uintptr_t>(++m_fakeWords));
    name(bitmap, "bitmap of " + nameOf(node));
    return bitmap;
}
