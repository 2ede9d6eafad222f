// The display list's registry of "render" listeners: weak references to
// display objects with the security context each registered from and a
// registration count. Dead records are dropped whenever the registry is
// read for a broadcast.
#include "player/display/DisplayPlayer.h"
#include "player/display/list/DisplayList.h"
#include "player/security/SecurityContext.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCWeakRef.h"

namespace {

// Content before this version counts a repeated registration once.
constexpr int32_t kCountingVersion = 10;

Krgc::GC* collectorOf(const DisplayList* list)
{
    return Krgc::GC::GetGC(list);
}

}  // namespace

// Object and context must both match, so one object registered from two contexts has two separate
// records.
DisplayList::RenderListener* DisplayList::findRenderListener(tolvane::ScriptObject* object, SecurityContext* context)
{
    for (uint32_t i = 0; i < renderListeners.count(); ++i) {
        auto* record = static_cast<RenderListener*>(renderListeners.at(i));
        if (record->context == context && record->object && record->object->peek() == object)
            return record;
    }
    return nullptr;
}

// A null object is ignored, and a new pair gets a record with a count of 1.
void DisplayList::addBroadcastListener(tolvane::ScriptObject* object, SecurityContext* context)
{
    if (!object)
        return;
    if (RenderListener* record = findRenderListener(object, context)) {
        // A null context is treated as version 10, so its repeats are counted. Three adds at
        // version 10 give a count of 3 and need three removals; at version 9 the count stays 1 and
        // one removal drops the record.
        const int32_t version = context ? context->contentVersion() : kCountingVersion;
        if (version >= kCountingVersion)
            ++record->count;
        return;
    }
    Krgc::GC* gc = collectorOf(this);
    auto* record = static_cast<RenderListener*>(
        gc->alloc(sizeof(RenderListener), Krgc::GC::kContainsPointers | Krgc::GC::kZero));
    // The record refers to the object only through a weak reference, so being registered does not
    // keep a listener alive.
    Krgc::GC::writeBarrierInObject(gc, record, &record->object, gc->weakRefFor(object));
    Krgc::GC::writeBarrierInObject(gc, record, &record->context, context);
    record->count = 1;
    renderListeners.push(gc, record);
}

// Takes back one registration; a pair that has no record changes nothing.
void DisplayList::removeBroadcastListener(tolvane::ScriptObject* object, SecurityContext* context)
{
    for (uint32_t i = 0; i < renderListeners.count(); ++i) {
        auto* record = static_cast<RenderListener*>(renderListeners.at(i));
        if (record->context != context || !record->object || record->object->peek() != object)
            continue;
        if (--record->count <= 0)
            renderListeners.removeAt(collectorOf(this), i);
        return;
    }
}

// Appends two entries per live listener, the object and then its context, so readers must step by
// two. A listener with a count of 3 still appears once.
void DisplayList::snapshotBroadcastListeners(PointerArray* out)
{
    Krgc::GC* gc = collectorOf(this);
    for (uint32_t i = 0; i < renderListeners.count();) {
        auto* record = static_cast<RenderListener*>(renderListeners.at(i));
        if (!record->object || !record->object->get()) {
            // The index stays put, since another record may now occupy this slot.
            renderListeners.removeAt(gc, i);
            continue;
        }
        ++i;
    }
    for (uint32_t i = 0; i < renderListeners.count(); ++i) {
        auto* record = static_cast<RenderListener*>(renderListeners.at(i));
        out->push(gc, record->object->get());
        out->push(gc, record->context);
    }
}
