// The core player's small services to the classic runtime and the display:
// atom arrays, native function objects, the "$version" variable, the
// connection object's start, transform records, the listener list, the
// dead-script list, the sound activity counter and the redraw-region
// switches.
#include "player/core/globals/CapabilitiesRecord.h"
#include "player/core/CorePlayer.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/display/list/DisplayList.h"
#include "player/swf/ScriptPlayer.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/SystemAlloc.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace {

// The atom arrays refuse counts past the classic limit before any size is
// computed.
void refuseTooLargeAtomArray(Krgc::GC* gc, uint32_t n)
{
    // A count equal to the limit still passes; only a larger one aborts.
    if (n > CorePlayer::kMaxAtomArrayCount)
        gc->heap()->abortObjectTooLarge();
}

}  // namespace

// A zero count gives null, so a null result means an empty array here and not a failure. The limit
// is checked first, even for arrays that end up empty.
ScriptAtom* CoreClassicPart::newUndefinedArray(uint32_t n)
{
    refuseTooLargeAtomArray(m_gc, n);
    if (n == 0)
        return nullptr;
    // The count is widened to size_t before the multiplication, so the byte size is not computed
    // in 32 bits. The block is marked as holding pointers so that the collector looks inside it
    // for what the atoms refer to.
    auto* atoms = static_cast<ScriptAtom*>(m_gc->alloc(size_t{n} * sizeof(ScriptAtom), Krgc::GC::kContainsPointers));
    for (uint32_t i = 0; i < n; ++i)
        new (&atoms[i]) ScriptAtom(ScriptAtom::undefined());
    return atoms;
}

// The caller must give the array back through freeCountedAtomArray with the same count, because
// counted atoms need their destructors run.
RCScriptAtom* CoreClassicPart::newCountedAtomArray(uint32_t n)
{
    refuseTooLargeAtomArray(m_gc, n);
    if (n == 0)
        return nullptr;
    // Unlike the plain array, this block is requested zeroed, so elements the loop has not reached
    // yet hold zeros and not leftover bytes that could be taken for references.
    auto* atoms = static_cast<RCScriptAtom*>(
        m_gc->alloc(size_t{n} * sizeof(RCScriptAtom), Krgc::GC::kContainsPointers | Krgc::GC::kZero));
    for (uint32_t i = 0; i < n; ++i) {
        new (&atoms[i]) RCScriptAtom();
        atoms[i].setUndefined();
    }
    return atoms;
}

// The count must be the one the array was made with, since the length is not looked up here. Each
// destructor runs before the memory goes back, so that the references the atoms hold are dropped.
// Null is accepted and does nothing.
void CoreClassicPart::freeCountedAtomArray(RCScriptAtom* atoms, uint32_t n)
{
    if (!atoms)
        return;
    for (uint32_t i = 0; i < n; ++i)
        atoms[i].~RCScriptAtom();
    Krgc::GC::freeObject(atoms);
}

// Returns null without an owner or when no object could be made; in both cases the owner is
// unchanged. The returned pointer is not a counted reference: the function lives on through the
// variable stored in the owner.
ScriptObject* CoreClassicPart::newNativeFunctionObject(ScriptObject* owner, ScriptAtom name, ClassicNativeHandler fn,
                                                  uintptr_t data, uint16_t flags)
{
    if (!owner)
        return nullptr;
    // The owner's reference keeps the new function: it is stored before
    // anything else can collect.
    RCScriptAtom held;
    // The local atom holds the object while it is being set up, and lets go of it only on return,
    // after the owner's variable has been set.
    held.setNewObject(this);
    ScriptObject* function = held.atom().toScriptObject();
    if (!function)
        return nullptr;
    function->setNativeFunction(fn);
    function->setNativeData(data);
    setObjectClassByCString(function, "Function", true);
    owner->setVariable(name, held.atom(), flags);
    return function;
}

void CoreClassicPart::setVersionVariable(ScriptThread* movie)
{
    ScriptObject* root = movie ? movie->ensureScriptObject() : nullptr;
    if (!root)
        return;
    // The assignment is the player's own: no content's context owns it.
    SecurityContext* active = m_activeSecurityContext;
    m_activeSecurityContext = nullptr;
    root->setString(constantName(kNameVersion), CapabilitiesRecord::kVersionText);
    // Put back on the one path that cleared it; the early return for a missing root comes before
    // the context is touched.
    m_activeSecurityContext = active;
}

void CoreClassicPart::initConnectionObject(ScriptObject* object)
{
    if (!object)
        return;
    object->setVariableByCString("isConnected", ScriptAtom::boolean(false), kConnectionFlagBits);
    object->setKind(kConnectionObjectKind);
    object->setStringByCString("contentType", "application/x-kcs");
}

void CoreClassicPart::doActionsIfVersion6()
{
    // Version 5 runs nothing here, version 6 and later do.
    if (currentVersion() > 5)
        doActions(0);
}

// On false the output is left untouched, so a caller must not read it without checking the result.
bool CoreClassicPart::readTransformRecord(ScriptAtom value, uint32_t out[kTransformRecordWords])
{
    if (value.typeCode() != ScriptAtom::kTypeObject)
        return false;
    ScriptObject* object = value.toScriptObject();
    if (!object || object->kind() != kTransformObjectKind || !object->info())
        return false;
    // The native data is only an address, and its meaning depends on the object's kind. The kind
    // test above must therefore come first, or another kind's data would be read as transform
    // words.
    const auto* record = reinterpret_cast<const uint32_t*>(object->info()->nativeData);
    if (!record)
        return false;
    std::memcpy(out, record, sizeof(uint32_t) * kTransformRecordWords);
    return true;
}

// The chain of level movies is searched before the loaded movies, and the first movie whose loader
// is the owner wins.
ScriptPlayer* CoreClassicPart::findMovieByOwner(const void* owner)
{
    if (!owner)
        return nullptr;
    int32_t steps = 0;
    // The step limit ends the walk even if the chain loops back on itself: at most 1,048,575
    // movies are looked at.
    for (ScriptPlayer* movie = rootMovie(); movie && ++steps < (1 << 20); movie = movie->m_nextLevelMovie) {
        if (movie->m_loader == owner)
            return movie;
    }
    for (ScriptThreadList::STElement* e = m_loadedMovies.m_head; e; e = e->next) {
        auto* movie = static_cast<ScriptPlayer*>(e->thread);
        if (movie && movie->m_loader == owner)
            return movie;
    }
    return nullptr;
}

// ---- Listeners

CorePlayerState::ListenerState::~ListenerState()
{
    refs.release();
}

// A row matches only when both the object and the data are the same, so one object may be listed
// several times with different data. The index serves all three parallel arrays (refs, data and
// additions) and is good only until a row is removed.
int32_t CoreClassicPart::findListener(ScriptObject* object, void* data)
{
    if (!m_listeners || !object)
        return -1;
    for (uint32_t i = 0; i < m_listeners->refs.count(); ++i) {
        auto* ref = static_cast<Krgc::GCWeakRef*>(m_listeners->refs.at(i));
        if (ref && ref->peek() == object && m_listeners->data[i] == data)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// From kCountedListenerVersion on, adding the same pair twice leaves one row with a count of 2,
// which takes two removals to drop. In earlier versions the second add does nothing and one
// removal is enough.
void CoreClassicPart::addListener(ScriptObject* object, void* data)
{
    if (!object)
        return;
    const int32_t found = findListener(object, data);
    if (found >= 0) {
        if (currentVersion() >= kCountedListenerVersion)
            ++m_listeners->additions[found];
        return;
    }
    if (!m_listeners)
        m_listeners = new (m_gc) ListenerState();
    // The three pushes belong together: a row is the same index in each array. The object is held
    // by a weak reference, so being listed does not keep it alive.
    m_listeners->refs.push(m_gc, m_gc->weakRefFor(object));
    m_listeners->data.push_back(data);
    m_listeners->additions.push_back(1);
}

void CoreClassicPart::removeListener(ScriptObject* object, void* data)
{
    const int32_t found = findListener(object, data);
    if (found < 0)
        return;
    // With counting on, a count of 2 becomes 1 and the row stays; a count of 1 becomes 0 and the
    // row goes. Below that version the count is not touched and the row goes at once.
    if (currentVersion() >= kCountedListenerVersion && --m_listeners->additions[found] > 0)
        return;
    // The row must leave all three arrays at the same index, or every later listener would be
    // paired with another one's data and count.
    m_listeners->refs.removeAt(m_gc, static_cast<uint32_t>(found));
    m_listeners->data.erase(m_listeners->data.begin() + found);
    m_listeners->additions.erase(m_listeners->additions.begin() + found);
}

// Counts rows, so a pair added twice counts once; listenerAdditions tells how often it was added.
int32_t CoreClassicPart::listenerCount() const
{
    return m_listeners ? static_cast<int32_t>(m_listeners->refs.count()) : 0;
}

int32_t CoreClassicPart::listenerAdditions(int32_t index) const
{
    // This also covers a list that was never made, since its count is 0 and no index is below
    // that.
    if (index < 0 || index >= listenerCount())
        return 0;
    return m_listeners->additions[static_cast<size_t>(index)];
}

// ---- Dead scripts

void CoreClassicPart::pushCleanup(void* data)
{
    if (!data)
        return;
    // The list takes over the data, which must come from the system allocator because systemFree
    // releases it. When the node cannot be allocated the data is freed during this very call, so
    // the caller must not use it afterwards.
    auto* node = static_cast<DeadScriptNode*>(Krgc::systemAlloc(sizeof(DeadScriptNode), Krgc::kSystemAllocCanFail));
    if (!node) {
        // No room to remember it: it goes now.
        Krgc::systemFree(data);
        return;
    }
    node->data = data;
    node->next = m_deadScripts;
    m_deadScripts = node;
    ++m_deadScriptCount;
}

void CoreClassicPart::freeDeadScripts()
{
    // The list is detached and its count reset before anything is freed, so the members never
    // point at freed nodes.
    DeadScriptNode* node = m_deadScripts;
    m_deadScripts = nullptr;
    m_deadScriptCount = 0;
    while (node) {
        // Read before the node is freed, as the link lives inside it.
        DeadScriptNode* next = node->next;
        Krgc::systemFree(node->data);
        Krgc::systemFree(node);
        node = next;
    }
}

// ---- Sound and redraw regions

void CoreClassicPart::changeSoundCounter(int32_t delta)
{
    // The sum is made in 64 bits and then held between 0 and INT32_MAX: a counter of 2 changed by
    // -5 becomes 0, not -3.
    const int64_t next = int64_t{m_soundActivity} + delta;
    m_soundActivity = next < 0 ? 0 : next > INT32_MAX ? INT32_MAX : static_cast<int32_t>(next);
}

void CoreClassicPart::setRedrawRegionsMode(bool on)
{
    m_showRedrawRegions = on ? 1 : 0;
    if (on)
        return;
    // Switching off repaints the lists that have a main surface, which clears outlines already
    // drawn. Switching on returns earlier and invalidates nothing.
    for (DisplayList* list : self().frameDisplayLists()) {
        if (list->mainSurface)
            list->invalidateAll();
    }
}

void CoreClassicPart::setShowRedrawRegions(uint32_t color)
{
    // The alpha byte is forced to full, so 0x00FF0000 is stored as 0xFFFF0000. This sets the
    // colour only and leaves the mode as it is.
    for (DisplayList* list : self().frameDisplayLists())
        list->redrawRegionsColor = color | 0xFF000000u;
}
