/*
 * Keeps a fake display list for tests: plain FakeNode records joined by firstChild and
 * nextSibling, passed around as SObject pointers. Placing, moving and removing edit those links
 * and record a text line per call, and each place or move request is also kept in placements. A
 * rebuild runs between beginRebuild, which sets a root's children aside, and endRebuild, which
 * reports those left over; placeObject calls in between can take the old nodes back.
 */
#include "tests/support/swfplayer/TestSwfPlayer.h"

#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"


namespace {

// Shared by placeObject and moveObject. A field whose flag is unset keeps its value, so a move
// carrying only kHasMatrix leaves name, ratio and clip depth alone. The blend mode has no flag
// here and is overwritten on every call.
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
    // The filters pointer is read as an int, the same form copyNodeFilters hands out, so it is
    // dereferenced only when the flag is set.
    if (info.flags & PlaceInfo::kHasFilterList)
        node->filters = *reinterpret_cast<const int*>(info.filters);
}

}  // namespace

  // namespace

TestSwfPlayer::TestSwfPlayer(Krgc::GC* gc) : SwfTestAnswers(gc) {}

// Removing a node does not free its character record; records flagged kFlagOwnedByNode stay alive
// until the player itself is destroyed.
TestSwfPlayer::~TestSwfPlayer() {
    // The links are fake words: nothing to release but the records.
    for (SCharacter* record : m_ownedRecords) {
        delete record;
    }
}

void TestSwfPlayer::readClipNode(SObject* node, ClipNodeState* out) {
    const FakeNode* n = FakeNode::of(node);
    *out = n->clip;
    // These three live on the node rather than in its clip state, so they must be written after
    // the whole-struct copy, which would otherwise overwrite them.
    out->matrix = n->matrix;
    out->colorTransform = n->cxform;
    out->clipDepth = n->clipDepth;
}

void TestSwfPlayer::copyNodeCachedSettings(SObject* from, SObject* to) {
    const FakeNode* source = FakeNode::of(from);
    // Zero means the source has nothing cached; the target then keeps both its settings and its
    // filters.
    if (source->cachedSettings == 0) {
        return;
    }
    FakeNode::of(to)->cachedSettings = source->cachedSettings;
    FakeNode::of(to)->filters = source->filters;
}

SurfaceFilterList* TestSwfPlayer::copyNodeFilters(SObject* node) {
    const int count = FakeNode::of(node)->filters;
    // A negative count means no list at all, while zero still yields a list. liveFilterLists rises
    // only when something is allocated.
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
    // A depth held by another owner's node returns null before removeObject runs, so no "remove"
    // line is recorded.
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
        // The next sibling is read before the link is cut, or the walk would stop after the first
        // child.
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
        // Whatever placeObject did not reclaim counts as removed. With children at depths 1 and 3
        // set aside and only depth 1 placed again with the same character, this records "rebuild
        // removed 3".
        for (FakeNode* dropped : aside->second) {
            record("rebuild removed " + std::to_string(dropped->depth));
        }
        m_setAside.erase(aside);
    }
}

void TestSwfPlayer::addNodeAwaitingConstruction(SObject* node) {
    FakeNode::of(node)->nodeFlags |= 0x40000000;
    awaitingConstruction.push_back(FakeNode::of(node));
}

void TestSwfPlayer::addPendingFrameScript(SObject* node) {
    pendingFrameScripts.push_back(FakeNode::of(node));
}

// Appends at the tail whatever the depth, unlike placeObject, and records nothing. A null parent
// gives an unlinked node. Links hold the node's address, so m_nodes must not relocate its
// elements.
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

SObject* TestSwfPlayer::nodeFirstChild(SObject* node) {
    FakeNode* child = FakeNode::of(node)->firstChild;
    return child ? child->opaque() : nullptr;
}

SObject* TestSwfPlayer::nodeNextSibling(SObject* node) {
    FakeNode* sibling = FakeNode::of(node)->nextSibling;
    return sibling ? sibling->opaque() : nullptr;
}

SObject* TestSwfPlayer::viewRootNode(coreplayer::View* view) {
    FakeNode* root = FakeView::of(view)->root;
    return root ? root->opaque() : nullptr;
}

// Only records the call; no node is unlinked.
void TestSwfPlayer::removeFromDisplayList(coreplayer::View* view, int32_t depth) {
    record("remove " + nameOf(view) + " " + std::to_string(depth));
}

int TestSwfPlayer::timelineDepth(ScriptThread* timeline) {
    return timeline->m_layer;
}

SObject* TestSwfPlayer::timelineNode(ScriptThread* timeline) {
    return timeline->rootNode();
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
} // namespace

SObject* TestSwfPlayer::placeObject(SObject* parent, const PlaceInfo& info)
{
    FakeNode* p = FakeNode::of(parent);
    record("place " + std::to_string(info.depth) + " " + nameOf(info.character));
    placements.push_back(info);
    // Refused placements, with no character or an occupied depth, have already been recorded by
    // this point.
    if (!info.character || (p && childAt(p, info.depth)))
        return nullptr;
    FakeNode* kept = nullptr;
    if (const auto aside = m_setAside.find(p); p && aside != m_setAside.end()) {
        for (auto it = aside->second.begin(); it != aside->second.end(); ++it) {
            // Both depth and character must match for a node to be reused. It then keeps its
            // address and state that placement does not touch, such as actionEntry and
            // cachedSettings.
            if ((*it)->depth == info.depth && (*it)->character == info.character) {
                kept = *it;
                aside->second.erase(it);
                break;
            }
        }
    }
    FakeNode& node = kept ? *kept : m_nodes.emplace_back();
    // Written regardless of flags, so a reused node does not carry over its old matrix, name or
    // ratio. A move skips this step.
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
    // Keeps siblings in ascending depth: placing 3 among 1 and 5 stops at the link to 5 and
    // inserts there. Equal depths were ruled out above.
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
    // A move never creates a node; an empty depth returns null, though the request stays recorded.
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
    // Walking the links rather than the nodes lets the first child be unlinked the same way as
    // later ones. The removed node stays in m_nodes, so the returned pointer remains usable.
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
    // Priority -1 sets the colour without touching the stored priority. Otherwise only a strictly
    // higher one wins: after 5, another 5 is ignored and 6 is accepted.
    if (priority == -1) {
        v->background = color;
        return;
    }
    if (priority <= v->backgroundPriority)
        return;
    v->background = color;
    v->backgroundPriority = priority;
}
