// The rebuild of a container around a backward timeline seek: the old
// children are parked, the seek replays the frames into the empty container,
// and the merge walks both chains in depth order, keeping the old node where
// the replay placed the same thing again (its script state survives),
// carrying a changed placement over to it, and removing the rest.
#include "player/display/DisplayPlayer.h"
#include "player/display/DisplayPlayerServices.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "player/swf/SCharacter.h"

#include <unordered_set>
#include <vector>

namespace {

// The classic visibility property.
constexpr int kRebuildPropertyVisible = 7;
// Below this version a removal by the merge clears the insert-before mark;
// from it on the mark is set again after such a removal.
constexpr int kFirstVersionMarking = 10;
// The version from which a node version can absorb a changed placement
// (buttons, edit text, video), and from which a timeline-detached node keeps
// its own blend and surface settings.
constexpr int kFirstVersionAbsorbing = 6;
constexpr int kFirstVersionKeepingDetachedSettings = 9;

bool isSpriteKind(int32_t kind) {
    return kind == SCharacter::kSprite || kind == SCharacter::kLoadedMovie;
}

bool matricesDiffer(const MATRIX& a, const MATRIX& b) {
    if (!matrixIsFloat(&a) && !matrixIsFloat(&b))
        return !matrixEqualWithinFixed(&a, &b, 0);
    // Compared in float form when either is float.
    MATRIX fa = a;
    MATRIX fb = b;
    if (!matrixIsFloat(&fa))
        matrixToFloat(&fa);
    if (!matrixIsFloat(&fb))
        matrixToFloat(&fb);
    return !matrixEqualWithinFloat(&fa, &fb, 0);
}

// Whether the new node's placement differs in visibility or transform.
bool placementChanged(const SObject* o, const SObject* n) {
    const bool visibility = (n->flags & SObject::VisibilitySet) &&
                            ((n->flags & SObject::Visible) != (o->flags & SObject::Visible));
    return visibility || matricesDiffer(o->matrix, n->matrix) || !(o->ext().colorTransform == n->ext().colorTransform);
}

bool canAbsorb(const SObject* o) {
    if (o->kind == SCharacter::kSprite)
        return true;
    const bool versioned = o->kind == SCharacter::kButton || o->kind == SCharacter::kEditText ||
                           o->kind == SCharacter::kVideo;
    return versioned && o->getVersion() >= kFirstVersionAbsorbing;
}

// Keep (true) or replace at equal depths.
bool keepsOldNode(const SObject* o, const SObject* n) {
    const bool byScriptDiffers = (o->flags & SObject::PlacedByScript) != (n->flags & SObject::PlacedByScript);
    if (o->character != n->character)
        return o->ext().ratio == n->ext().ratio && isSpriteKind(o->kind) && isSpriteKind(n->kind) && !byScriptDiffers;
    if (o->ext().ratio != n->ext().ratio || byScriptDiffers)
        return false;
    if (o->ext().clipDepth != n->ext().clipDepth)
        return isSpriteKind(o->kind) && isSpriteKind(n->kind);
    return !placementChanged(o, n) || canAbsorb(o);
}

// The merge's state, restored on every path out: an unwinding listener
// leaves the old nodes not yet merged at the end of the container and the
// stack popped.
class Merge {
public:
    Merge(DisplayPlayer* player, DisplayList* list, SObject* container)
        : m_player(player), m_list(list), m_container(container), m_position(&container->firstChild) {
        m_list->merging = 1;
        // The merge rebuilds the container's chain as a whole.
        container->forgetLastChild();
        m_parked = new (player->gc()) SObject();
        m_parked->firstChild = list->pendingChildren.value();
        for (SObject* o = m_parked->firstChild; o; o = o->nextSibling)
            o->parent = m_parked;
        // The outer rebuild's parked chain is the pending one again.
        list->pendingChildren = static_cast<SObject*>(list->parkedChains.pop());
    }
    ~Merge() noexcept(false) {
        if (!m_done) {
            // Append what was not merged.
            WriteBarrier<SObject*>* end = &m_container->firstChild;
            while (end->value())
                end = &end->value()->nextSibling;
            *end = m_parked->firstChild.value();
            for (SObject* o = end->value(); o; o = o->nextSibling)
                o->parent = m_container;
            m_parked->firstChild = nullptr;
            m_container->flags |= SObject::ChildArrayStale;
        }
        m_list->rebuildStack.pop();
        m_container->forgetLastChild();
        delete m_parked;
        m_list->merging = 0;
    }
    Merge(const Merge&) = delete;
    Merge& operator=(const Merge&) = delete;

    void run();

private:
    SObject* oldHead() const { return m_parked->firstChild.value(); }
    // Initialises a new node (the old ones were initialised before).
    void initialise(SObject* n) {
        if (!m_kept.count(n))
            DisplayList::initPlacedNode(m_player, n);
    }
    void movePast(SObject* n) { m_position = &n->nextSibling; }
    // The first old node moves into the container at the position.
    void insertOld() {
        SObject* o = oldHead();
        m_parked->firstChild = o->nextSibling.value();
        o->nextSibling = m_position->value();
        *m_position = o;
        o->parent = m_container;
        m_kept.insert(o);
        m_container->flags |= SObject::ChildArrayStale;
        m_mark = false;
    }
    // The first old node is removed with the ordinary unload rules. One
    // that stays where it is (its timeline is already unloading) moves into
    // the container instead, so that the merge goes on. The node goes as
    // the container's child, not the parking node's: its removal events
    // bubble through the container (and reach the stage when the container
    // is on it), its name property is cleared on the container's object,
    // and a node that keeps its parent (below version 10) never names the
    // parking node, which the merge frees.
    void removeOld() {
        SObject* o = oldHead();
        o->parent = m_container;
        bool left = false;
        try {
            left = DisplayList::detachChild(m_player, &m_parked->firstChild, m_list);
        } catch (...) {
            // A listener unwound after the node was unlinked: it must keep
            // neither the parking node, which goes with the merge, nor the
            // container, whose chain no longer holds it.
            const bool unlinked = oldHead() != o;
            if (o->parent.value() == m_parked || (unlinked && o->parent.value() == m_container)) {
                o->parent = nullptr;
                o->flags |= SObject::Orphaned;
            }
            throw;
        }
        if (!left && oldHead() == o)
            insertOld();
    }
    void keep(SObject* o, SObject* n);
    // The text layouts of the container's subtree are refreshed.
    void refreshText();

    DisplayPlayer* m_player;
    DisplayList* m_list;
    SObject* m_container;
    SObject* m_parked = nullptr;
    WriteBarrier<SObject*>* m_position;
    bool m_mark = true;
    bool m_done = false;
    // The old nodes moved into the container.
    std::unordered_set<SObject*> m_kept;
};

void Merge::keep(SObject* o, SObject* n) {
    DisplayPlayerServices* ds = m_player->displayServices();
    const bool detached = (o->flags & SObject::TimelineDetached) != 0;
    if (placementChanged(o, n) && !detached) {
        o->setDirty(SObject::Changed);
        if ((n->flags & SObject::Visible) != (o->flags & SObject::Visible))
            ds->setNodeProperty(o, kRebuildPropertyVisible, (n->flags & SObject::Visible) ? 1.0 : 0.0);
        o->matrix = n->matrix;
        o->setColorTransform(n->ext().colorTransform);
        o->updateTransformCache();
    }
    if (!(detached && o->getVersion() >= kFirstVersionKeepingDetachedSettings)) {
        if (o->ext().blendMode != n->ext().blendMode) {
            o->setBlendMode(n->ext().blendMode);
            o->setDirty(SObject::Changed);
        }
        coreplayer::Surface* from = n->ext().cachedSurface;
        coreplayer::Surface* to = o->ext().cachedSurface;
        if (from && !to) {
            to = ds->newSurface(o);
            if (to) {
                o->setCachedSurface(to);
                to->release();
            }
        }
        // The requested settings (flags, scroll rectangle, opaque colour) go
        // over together, then a differing filter list.
        if (from && to && !to->sameSettings(*from)) {
            ds->setSurfaceMode(to, ds->surfaceMode(from));
            to->copySettings(*from);
            to->needsUpdate = 1;
            o->setDirty(SObject::Changed);
        }
        if (from && to && (from->hasFilters() || to->hasFilters()) && !ds->surfaceFiltersEqual(to, from->filters)) {
            ds->copySurfaceFilters(to, from->filters);
            to->state |= coreplayer::Surface::kRefilter;
            o->setDirty(SObject::Changed);
        }
    }
    // The new node goes at once, without unload work; the old one takes its
    // place.
    {
        const uint8_t suppressed = m_player->m_suppressUnload;
        m_player->m_suppressUnload = 1;
        struct Restore {
            DisplayPlayer* player;
            uint8_t value;
            ~Restore() { player->m_suppressUnload = value; }
        } restore{m_player, suppressed};
        if (ButtonTrack* track = m_list->trackFor(n))
            track->node = m_player->gc()->weakRefFor(o);
        DisplayList::detachChild(m_player, m_position, m_list);
    }
    insertOld();
}

void Merge::refreshText() {
    DisplayPlayerServices* ds = m_player->displayServices();
    std::vector<SObject*> pending{m_container};
    while (!pending.empty()) {
        SObject* node = pending.back();
        pending.pop_back();
        if (RichEdit* engine = node->ext().editText.value())
            ds->updateLayout(engine);
        for (SObject* child = node->firstChild; child; child = child->nextSibling)
            pending.push_back(child);
    }
}

void Merge::run() {
    const int version = m_player->currentVersion();
    for (;;) {
        SObject* o = oldHead();
        SObject* n = m_position->value();
        // The old list is used up: the remaining new nodes are initialised.
        if (!o) {
            for (SObject* rest = n; rest; rest = rest->nextSibling)
                initialise(rest);
            if (m_list->textPlacedInRebuild)
                refreshText();
            m_done = true;
            return;
        }
        // An old node at the script depth goes back in: after the new node, or
        // before it right after a removal marked the position.
        if (o->depth == DisplayList::ScriptDepth && n) {
            if (!m_mark) {
                initialise(n);
                movePast(n);
            }
            insertOld();
            continue;
        }
        // An old node deeper than the new one waits: the new node is initialised
        // and passed.
        if (n && o->depth > n->depth) {
            initialise(n);
            movePast(n);
            m_mark = false;
            continue;
        }
        // The same depth: the old node stays when it matches the new one, else
        // the new one replaces it.
        if (n && o->depth == n->depth) {
            if (keepsOldNode(o, n)) {
                keep(o, n);
            } else {
                initialise(n);
                movePast(n);
                removeOld();
                m_mark = false;
            }
            continue;
        }
        // An old node with no new one at its depth: one at a dynamic depth goes
        // back in, any other is removed (and, in later versions, marks the
        // position).
        if (version < kFirstVersionMarking)
            m_mark = false;
        if (static_cast<uint32_t>(o->depth) >= static_cast<uint32_t>(DisplayList::DynamicDepthBase)) {
            insertOld();
            continue;
        }
        removeOld();
        if (version >= kFirstVersionMarking)
            m_mark = true;
    }
}

}  // namespace

void DisplayList::beginRebuild(SObject* container) {
    Krgc::GC* gc = Krgc::GC::GetGC(this);
    // An outer rebuild's parked chain waits on the side until this one ends.
    parkedChains.push(gc, pendingChildren.value());
    rebuildStack.push(gc, container);
    pendingChildren = container->firstChild.value();
    container->firstChild = nullptr;
    container->flags |= SObject::ChildArrayStale;
    container->forgetLastChild();
    textPlacedInRebuild = 0;
}

void DisplayList::endRebuild() {
    if (rebuildIdle() || !player)
        return;
    SObject* container = rebuildStack.top();
    Merge merge(player, this, container);
    merge.run();
}
