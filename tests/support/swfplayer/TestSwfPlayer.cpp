#include "tests/support/swfplayer/TestSwfPlayer.h"

#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "vm/core/AvmCore.h"
#include "vm/core/CallStackEntry.h"
#include "vm/gc/RCObject.h"
#include "vm/gc/SystemAlloc.h"

#include <cstring>
#include <sstream>

namespace {

// Words of a block of four action lists (the block is opaque here).
constexpr size_t kActionListWords = 4;

char* newCString(const std::string& text) {
    auto* out = static_cast<char*>(Krgc::systemAlloc(text.size() + 1, 0));
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

}  // namespace

TestSwfPlayer::TestSwfPlayer(Krgc::GC* gc) : SwfPlayer(gc, this) {}

TestSwfPlayer::~TestSwfPlayer() {
    // The links are fake words: nothing to release but the records.
    for (SCharacter* record : m_ownedRecords) {
        delete record;
    }
}

SurfaceFilterList* TestSwfPlayer::readFilterList(SParser& reader) {
    const int count = reader.getByte();
    for (int k = 0; k < count && !reader.m_outOfRange; ++k) {
        if (reader.getByte() != 1) {
            reader.m_outOfRange = true;
            break;
        }
        reader.skip(9);
    }
    record("filters " + std::to_string(count));
    ++liveFilterLists;
    return reinterpret_cast<SurfaceFilterList*>(new int(count));
}

void TestSwfPlayer::freeFilterList(SurfaceFilterList* filters) {
    --liveFilterLists;
    delete reinterpret_cast<int*>(filters);
}

void TestSwfPlayer::readClipNode(SObject* node, ClipNodeState* out) {
    const FakeNode* n = FakeNode::of(node);
    *out = n->clip;
    out->matrix = n->matrix;
    out->colorTransform = n->cxform;
    out->clipDepth = n->clipDepth;
}

void TestSwfPlayer::copyNodeCachedSettings(SObject* from, SObject* to) {
    const FakeNode* source = FakeNode::of(from);
    if (source->cachedSettings == 0) {
        return;
    }
    FakeNode::of(to)->cachedSettings = source->cachedSettings;
    FakeNode::of(to)->filters = source->filters;
}

SurfaceFilterList* TestSwfPlayer::copyNodeFilters(SObject* node) {
    const int count = FakeNode::of(node)->filters;
    if (count < 0) {
        return nullptr;
    }
    ++liveFilterLists;
    return reinterpret_cast<SurfaceFilterList*>(new int(count));
}

void* TestSwfPlayer::actionEntryAt(SObject* parent, int32_t depth) {
    FakeNode* child = childAt(FakeNode::of(parent), depth);
    return child ? child->actionEntry : nullptr;
}

void TestSwfPlayer::handActionEntry(void* entry, SObject* node) {
    record("action entry " + nameOf(entry));
    FakeNode::of(node)->actionEntry = entry;
}

SObject* TestSwfPlayer::removeObjectPlacedBy(SObject* parent, int32_t depth, ScriptThread* owner) {
    FakeNode* child = childAt(FakeNode::of(parent), depth);
    if (!child || child->placedBy != owner) {
        return nullptr;
    }
    return removeObject(parent, depth);
}

void TestSwfPlayer::beginRebuild(coreplayer::View* view, SObject* rootNode) {
    record("rebuild " + nameOf(view));
    FakeNode* root = FakeNode::of(rootNode);
    std::vector<FakeNode*>& aside = m_setAside[root];
    for (FakeNode* child = root->firstChild; child;) {
        FakeNode* next = child->nextSibling;
        child->nextSibling = nullptr;
        aside.push_back(child);
        child = next;
    }
    root->firstChild = nullptr;
}

void TestSwfPlayer::endRebuild(coreplayer::View* view, SObject* rootNode) {
    record("end rebuild " + nameOf(view));
    const auto aside = m_setAside.find(FakeNode::of(rootNode));
    if (aside != m_setAside.end()) {
        for (FakeNode* dropped : aside->second) {
            record("rebuild removed " + std::to_string(dropped->depth));
        }
        m_setAside.erase(aside);
    }
}

SBitmapCore* TestSwfPlayer::createCharacterBitmap(SCharacter* character) {
    auto* bitmap = reinterpret_cast<SBitmapCore*>(uintptr_t{0xB170000} + character->m_id);
    name(bitmap, "bitmap of " + nameOf(character));
    return bitmap;
}

void* TestSwfPlayer::readJpegTables(SParser& reader) {
    const uint8_t first = reader.getByte();
    record("jpeg tables " + std::to_string(first));
    if (first == 0 || reader.m_outOfRange) {
        return nullptr;
    }
    ++liveJpegTables;
    return new int(first);
}

void TestSwfPlayer::destroyJpegTables(void* tables) {
    --liveJpegTables;
    delete static_cast<int*>(tables);
}

bool TestSwfPlayer::hasCurrentFrameScript(tolvane::ScriptObject* object) {
    for (tolvane::ScriptObject* o : withFrameScript) {
        if (o == object) {
            return true;
        }
    }
    return false;
}

void TestSwfPlayer::addNodeAwaitingConstruction(SObject* node) {
    FakeNode::of(node)->nodeFlags |= 0x40000000;
    awaitingConstruction.push_back(FakeNode::of(node));
}

void TestSwfPlayer::addPendingFrameScript(SObject* node) {
    pendingFrameScripts.push_back(FakeNode::of(node));
}

void* TestSwfPlayer::createBitmapUserLink(SCharacter* bitmap, coreplayer::View* view, SCharacter* source) {
    record("bitmap link " + nameOf(bitmap) + " " + nameOf(view) + " " + nameOf(source));
    return reinterpret_cast<void*>(uintptr_t{0x11C0} + static_cast<uintptr_t>(++m_links));
}

std::string TestSwfPlayer::nameOf(const void* pointer) const {
    if (!pointer) {
        return "null";
    }
    auto found = m_names.find(pointer);
    if (found != m_names.end()) {
        return found->second;
    }
    std::ostringstream out;
    out << std::hex << reinterpret_cast<uintptr_t>(pointer);
    return out.str();
}

FakeNode* TestSwfPlayer::newNode(FakeNode* parent, SCharacter* character) {
    FakeNode& node = m_nodes.emplace_back();
    node.character = character;
    if (parent) {
        FakeNode** link = &parent->firstChild;
        while (*link) {
            link = &(*link)->nextSibling;
        }
        *link = &node;
    }
    return &node;
}

FakeView* TestSwfPlayer::newView() {
    return &m_views.emplace_back();
}

std::vector<std::string> TestSwfPlayer::callsStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& line : calls) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            out.push_back(line);
        }
    }
    return out;
}

std::string TestSwfPlayer::text(ScriptAtom value) {
    char* text = atomToNewCString(value);
    std::string out(text);
    Krgc::systemFree(text);
    return out;
}

void* TestSwfPlayer::createCompatibility(int level) {
    record("compatibility " + std::to_string(level));
    return new (gc(), 0) MovieCompatibilityFlags();
}

void TestSwfPlayer::createVmCore() {
    record("core");
    vmCore = true;
}

tolvane::Toplevel* TestSwfPlayer::toplevelForMovie(ScriptPlayer* movie) {
    record("toplevel " + nameOf(movie));
    return toplevel;
}

tolvane::ScriptObject* TestSwfPlayer::newPlainObject(tolvane::Toplevel*) {
    record("object");
    // A counted stand-in: the movie counts what it keeps.
    return reinterpret_cast<tolvane::ScriptObject*>(new (gc()) Krgc::RCObject());
}

bool TestSwfPlayer::recycleMovieData(uint8_t* data, int32_t length) {
    record("recycle " + std::to_string(length) + (recycles ? " taken" : " refused"));
    if (recycles) {
        Krgc::systemFree(data);
    }
    return recycles;
}

void* TestSwfPlayer::createClassTable(tolvane::Toplevel* top) {
    record("class table " + nameOf(top));
    return reinterpret_cast<void*>(0xC1A55);
}

void TestSwfPlayer::unbindCharacterClass(void* table, SCharacter* character) {
    record("unbind " + nameOf(table) + " " + nameOf(character));
}

pellior::CSMTables* TestSwfPlayer::createCSMTables() {
    record("csm");
    return reinterpret_cast<pellior::CSMTables*>(new int(7));
}

void TestSwfPlayer::deleteCSMTables(pellior::CSMTables* tables) {
    record("delete csm");
    delete reinterpret_cast<int*>(tables);
}

SObject* TestSwfPlayer::nodeFirstChild(SObject* node) {
    FakeNode* child = FakeNode::of(node)->firstChild;
    return child ? child->opaque() : nullptr;
}

SObject* TestSwfPlayer::nodeNextSibling(SObject* node) {
    FakeNode* sibling = FakeNode::of(node)->nextSibling;
    return sibling ? sibling->opaque() : nullptr;
}

ActionList* TestSwfPlayer::createActionLists() {
    record("action lists");
    if (!actionListsPossible) {
        return nullptr;
    }
    ++liveActionLists;
    return static_cast<ActionList*>(gc()->alloc(kActionListWords * sizeof(void*), 0));
}

void TestSwfPlayer::destroyActionLists(ActionList* lists) {
    record("destroy action lists");
    --liveActionLists;
    Krgc::GC::freeObject(lists);
}

SObject* TestSwfPlayer::viewRootNode(coreplayer::View* view) {
    FakeNode* root = FakeView::of(view)->root;
    return root ? root->opaque() : nullptr;
}

void TestSwfPlayer::removeFromDisplayList(coreplayer::View* view, int32_t depth) {
    record("remove " + nameOf(view) + " " + std::to_string(depth));
}

void TestSwfPlayer::repointMixerChannels(ScriptThread* from, ScriptThread* to) {
    record("repoint " + nameOf(from) + " " + nameOf(to));
}

void TestSwfPlayer::releaseAttachedObject(void* object, ScriptThread* timeline) {
    record("release attached " + nameOf(object) + " " + nameOf(timeline));
}

CSoundChannel* TestSwfPlayer::createSoundChannel(SecurityContext* owner) {
    record("channel " + nameOf(owner));
    return channelToMake;
}

void TestSwfPlayer::applySoundInfo(CSoundChannel* channel, const SoundInfo& info) {
    record("sound info " + nameOf(channel) + " sync " + std::to_string(info.syncFlags) + " envelope " +
           std::to_string(info.envelopeCount));
    soundInfos.push_back(info);
}

void TestSwfPlayer::setChannelSampleCount(CSoundChannel*, int32_t samples) {
    record("samples " + std::to_string(samples));
}

int32_t TestSwfPlayer::addChannelToMixer(CSoundChannel*, int version) {
    record("mix " + std::to_string(version));
    return 0;
}

MicrophonePlayback* TestSwfPlayer::createMicrophonePlayback(MicrophoneInstance* microphone) {
    record("playback " + nameOf(microphone));
    return reinterpret_cast<MicrophonePlayback*>(0xB00);
}

void* TestSwfPlayer::startMicrophonePlayback(MicrophonePlayback* playback, void* soundObject, ScriptThread* timeline,
                                             void*) {
    record("start " + nameOf(playback) + " " + nameOf(soundObject) + " " + nameOf(timeline));
    return playback;
}

void* TestSwfPlayer::microphoneCaptureSource(MicrophoneInstance* microphone) {
    return microphone;
}

void TestSwfPlayer::removeMicrophoneConsumer(MicrophoneInstance* microphone, MicrophonePlayback* playback,
                                             void* soundObject) {
    record("remove consumer " + nameOf(microphone) + " " + nameOf(playback) + " " + nameOf(soundObject));
}

void TestSwfPlayer::destroyMicrophonePlayback(MicrophonePlayback* playback) {
    record("destroy playback " + nameOf(playback));
}

int TestSwfPlayer::securityContextVersion(SecurityContext* context) const {
    return context ? FakeSecurityContext::of(context)->version : 0;
}

bool TestSwfPlayer::isSameSecurityDomain(SecurityContext* a, SecurityContext* b) const {
    return a && b && FakeSecurityContext::of(a)->domain == FakeSecurityContext::of(b)->domain;
}

ScriptThread* TestSwfPlayer::rootTimeline() {
    return rootMovie();
}

void TestSwfPlayer::getCurrentRoot(ScriptThread*, SObject** root, SObject** levelRoot) {
    *root = nullptr;
    *levelRoot = nullptr;
}

bool TestSwfPlayer::timelineHasBehaviors(ScriptThread* timeline) {
    return timeline->getBehaviorList() != nullptr;
}

ScriptObject* TestSwfPlayer::timelineQueuedProperties(ScriptThread* timeline) {
    return timeline->m_queuedProperties;
}

void TestSwfPlayer::clearTimelineQueuedProperties(ScriptThread* timeline) {
    timeline->m_queuedProperties = nullptr;
}

void TestSwfPlayer::newNativeFunction(int32_t, int32_t, bool, RCScriptAtom* out) {
    out->setUndefined();
}

int TestSwfPlayer::timelineDepth(ScriptThread* timeline) {
    return timeline->m_layer;
}

SObject* TestSwfPlayer::timelineNode(ScriptThread* timeline) {
    return timeline->rootNode();
}

char* TestSwfPlayer::buildTargetPath(ScriptThread* timeline, char) {
    return newCString(nameOf(timeline));
}

char* TestSwfPlayer::buildVariablePath(ScriptThread* timeline, ScriptAtom) {
    return newCString(nameOf(timeline));
}

void TestSwfPlayer::queueDoAction(const uint8_t* bytes, int32_t offset, ScriptThread* target, int32_t length)
{
    record("queue action " + nameOf(target) + " " + std::to_string(offset) + " " + std::to_string(length));
    queuedActions.push_back({bytes, offset, target, length});
}

FakeNode* TestSwfPlayer::childAt(FakeNode* parent, int32_t depth)
{
    for (FakeNode* child = parent ? parent->firstChild : nullptr; child; child = child->nextSibling)
        if (child->depth == depth)
            return child;
    return nullptr;
}

std::vector<FakeNode*> TestSwfPlayer::children(FakeNode* parent)
{
    std::vector<FakeNode*> out;
    for (FakeNode* child = parent ? parent->firstChild : nullptr; child; child = child->nextSibling)
        out.push_back(child);
    return out;
}

namespace {

void applyPlacement(FakeNode* node, const PlaceInfo& info)
{
    if (info.character)
        node->character = info.character;
    if (info.flags & PlaceInfo::kHasMatrix)
        node->matrix = info.matrix;
    if (info.flags & PlaceInfo::kHasColorTransform)
        node->cxform = info.colorTransform;
    if (info.flags & PlaceInfo::kHasRatio)
        node->ratio = info.ratio;
    if (info.flags & PlaceInfo::kHasName)
        node->name = info.name;
    if (info.flags & PlaceInfo::kHasClipDepth)
        node->clipDepth = info.clipDepth;
    node->blendMode = info.blendMode;
    if (info.flags & PlaceInfo::kHasColorTransform)
        node->clip.hasColorTransform = true;
    if (info.flags & PlaceInfo::kPlacedByScript)
        node->clip.placedByScript = true;
    if (info.flags & PlaceInfo::kHasBlendValue)
        node->clip.blendValue = info.blendValue;
    if (info.flags & PlaceInfo::kHasCacheAsBitmap)
        node->clip.cacheAsBitmap = info.cacheAsBitmap != 0;
    if (info.flags & PlaceInfo::kHasFilterList)
        node->filters = *reinterpret_cast<const int*>(info.filters);
}

} // namespace

SObject* TestSwfPlayer::placeObject(SObject* parent, const PlaceInfo& info)
{
    FakeNode* p = FakeNode::of(parent);
    record("place " + std::to_string(info.depth) + " " + nameOf(info.character));
    placements.push_back(info);
    if (!info.character || (p && childAt(p, info.depth)))
        return nullptr;
    FakeNode* kept = nullptr;
    if (const auto aside = m_setAside.find(p); p && aside != m_setAside.end()) {
        for (auto it = aside->second.begin(); it != aside->second.end(); ++it) {
            if ((*it)->depth == info.depth && (*it)->character == info.character) {
                kept = *it;
                aside->second.erase(it);
                break;
            }
        }
    }
    FakeNode& node = kept ? *kept : m_nodes.emplace_back();
    node.depth = info.depth;
    node.matrix = info.matrix;
    node.cxform = info.colorTransform;
    node.name = info.name;
    node.ratio = info.ratio;
    node.clipDepth = info.clipDepth;
    node.placedBy = info.thread;
    node.clip.timelineDetached = info.timelineDetached != 0;
    node.clip.isolatedRoot = info.isolatedRoot != 0;
    applyPlacement(&node, info);
    if (info.character->m_flags & SCharacter::kFlagOwnedByNode) {
        m_ownedRecords.push_back(info.character);
    }
    if (!p) {
        return node.opaque();
    }
    FakeNode** link = &p->firstChild;
    while (*link && (*link)->depth < info.depth)
        link = &(*link)->nextSibling;
    node.nextSibling = *link;
    *link = &node;
    return node.opaque();
}

SObject* TestSwfPlayer::moveObject(SObject* parent, const PlaceInfo& info)
{
    record("move " + std::to_string(info.depth) + " " + nameOf(info.character));
    placements.push_back(info);
    FakeNode* node = childAt(FakeNode::of(parent), info.depth);
    if (!node)
        return nullptr;
    applyPlacement(node, info);
    if (info.character && (info.character->m_flags & SCharacter::kFlagOwnedByNode)) {
        m_ownedRecords.push_back(info.character);
    }
    return node->opaque();
}

SObject* TestSwfPlayer::removeObject(SObject* parent, int32_t depth)
{
    record("remove " + std::to_string(depth));
    FakeNode* p = FakeNode::of(parent);
    for (FakeNode** link = p ? &p->firstChild : nullptr; link && *link; link = &(*link)->nextSibling) {
        if ((*link)->depth == depth) {
            FakeNode* node = *link;
            *link = node->nextSibling;
            node->nextSibling = nullptr;
            return node->opaque();
        }
    }
    return nullptr;
}

void TestSwfPlayer::setBackgroundColor(coreplayer::View* view, const SRGB& color, int priority)
{
    FakeView* v = FakeView::of(view);
    if (priority == -1) {
        v->background = color;
        return;
    }
    if (priority <= v->backgroundPriority)
        return;
    v->background = color;
    v->backgroundPriority = priority;
}

// ---- Movie loading

void TestSwfPlayer::logPolicyFileMessage(int32_t id, const char* key, int32_t level, const char* argument)
{
    record("log " + std::to_string(id) + " " + key + " " + std::to_string(level) + " " + (argument ? argument : ""));
}

void TestSwfPlayer::lowerApiLevel(int32_t level)
{
    record("api level " + std::to_string(level));
    if (level < apiLevelValue)
        apiLevelValue = level;
}

void TestSwfPlayer::throwSecurityError(int32_t errorId)
{
    record("security error " + std::to_string(errorId));
    if (throwSecurityErrors)
        throw SecurityErrorThrown{errorId};
}

void TestSwfPlayer::loaderReportError(tolvane::LoaderObject* loader, int32_t errorId, const char* first,
                                      const char* second)
{
    std::string line = "loader error " + nameOf(loader) + " " + std::to_string(errorId);
    if (first)
        line += std::string(" ") + first;
    if (second)
        line += std::string(" ") + second;
    record(line);
}

void TestSwfPlayer::loaderProgress(tolvane::LoaderObject* loader, int32_t length)
{
    record("loader progress " + nameOf(loader) + " " + std::to_string(length));
}

void TestSwfPlayer::setToplevelNamespace(tolvane::Toplevel* toplevel, uint32_t value)
{
    record("namespace " + nameOf(toplevel) + " " + std::to_string(value));
}

tolvane::DomainEnv* TestSwfPlayer::createContentDomain(ScriptPlayer* movie, tolvane::LoaderObject* loader,
                                                       SecurityContext* context, bool newDomain)
{
    record("content domain " + nameOf(movie) + " " + nameOf(loader) + " " + nameOf(context) +
           (newDomain ? " new" : " wrapped"));
    return contentDomain;
}

void TestSwfPlayer::readSoundObjectId3(ScriptObjectHandle* soundObject, const uint8_t* data, int32_t length,
                                       int32_t mode)
{
    record("id3 " + nameOf(soundObject) + " " + std::to_string(mode) + " " + std::to_string(length));
    id3Reads[mode].emplace_back(data, data + length);
}

void TestSwfPlayer::decodeURLVariables(ScriptThread* target, const char* text, int32_t version, bool older)
{
    record("variables " + nameOf(target) + " " + text + " " + std::to_string(version) + (older ? " older" : ""));
    noteSampled("variables");
}

bool TestSwfPlayer::callMethodByName(ScriptObject*, const char* name, int argc)
{
    const ScriptAtom top = argumentStack().peek(0);
    std::string argument = "<undefined>";
    if (top.typeCode() == ScriptAtom::kTypeBoolean)
        argument = top.boolValue() ? "true" : "false";
    record(std::string("method ") + name + " " + std::to_string(argc) + " " + argument);
    return methodCallMade;
}

ScriptThread* TestSwfPlayer::findTimelineByPath(ScriptThread* start, const char* path, SecurityContext*)
{
    record("find path " + nameOf(start) + " " + path);
    const auto found = paths.find(path);
    return found == paths.end() ? nullptr : found->second;
}

ScriptPlayer* TestSwfPlayer::createLevelMovie(int32_t level, coreplayer::View* view)
{
    auto* movie = new (gc()) ScriptPlayer(this);
    movie->m_layer = level;
    movie->m_isLevelMovie = 1;
    movie->m_view = view;
    levels[level] = movie;
    levelMoviesMade.push_back(movie);
    name(movie, "_level" + std::to_string(level));
    record("create level " + std::to_string(level) + " " + nameOf(view));
    return movie;
}

void TestSwfPlayer::noteSampled(const std::string& call)
{
    if (scriptCoreValue) {
        const tolvane::CallStackEntry* top = scriptCoreValue->callStack;
        sampledCalls.push_back({call, top ? top->fakeName : nullptr, top ? top->depth : 0});
    }
}

void TestSwfPlayer::setChannelBlock(CSoundChannel* channel, int32_t sampleCount, int32_t seekSamples, bool mp3)
{
    record("block " + nameOf(channel) + " " + std::to_string(sampleCount) + (mp3 ? " mp3" : ""));
    streamBlocks.push_back({sampleCount, seekSamples, mp3});
    blockSamples = sampleCount;
}

bool TestSwfPlayer::setupChannelDecoder(CSoundChannel* channel, SoundDataRecord* sound, bool started, bool internal)
{
    if (!channelDecoder)
        return false;
    record("decoder " + nameOf(channel) + " " + std::to_string(sound->byteLength));
    decoderSetups.push_back({sound->data, sound->byteLength, sound->startSkip, started, internal});
    return true;
}

void TestSwfPlayer::skipChannelOutput(CSoundChannel* channel, int32_t samples)
{
    record("output skip " + nameOf(channel) + " " + std::to_string(samples));
    outputSkips.push_back(samples);
}
