/*
 * Builds, shares and tears down the process's single text-services context. getTextServices
 * creates the context on first use with its font registry, fallback table and low-memory callback,
 * and getEngineFontSet adds the engine's font set when it is first asked for. Library memory comes
 * from the player's fixed heap through three callbacks. Failures travel as status words, which
 * throwIfTextServicesFailed turns into script errors. Code that must keep others out brackets its
 * work with textServicesLock and textServicesUnlock, passing both the same flag.
 */
#include "text/classic/CTETextServices.h"

#include "text/classic/CTEFontSets.h"

#include "player/swf/EmbeddedFontTextServices.h"
#include "player/swf/SCharacter.h"
#include "text/services/fonts/tykFont.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/FixedHeap.h"
#include "vm/gc/GCHeap.h"

#include <cstdlib>
#include <cstring>

namespace {

using namespace tyk;

// The one context of the process. The busy lock is the guard of the
// process's embedded-font services, so that the hand-over of embedded fonts
// and the text engine's work wait for each other.
struct TextServicesGlobals {
    // Set only once a context is completely built, and null again after releaseTextServices, so a
    // non-null value means a usable registry and fallback table.
    TextServicesContext* context = nullptr;
};

TextServicesGlobals& servicesGlobals() {
    static TextServicesGlobals globals;
    return globals;
}

// Runs as the collection's own release callback. The source goes first because the pointer to it
// lives in the block freed last.
void releaseCollection(tykFontCollection* collection) {
    if (!collection) {
        return;
    }
    if (collection->source && collection->source->destroy) {
        collection->source->destroy(collection->source);
    }
    tykFree(collection->memory, collection);
}

Krgc::FixedHeap* fixedHeapForServices() {
    Krgc::FixedHeap* heap = Krgc::FixedHeap::instance();
    if (!heap) {
        // The library never sees a null block: without a heap there is
        // nothing sound to hand it.
        std::abort();
    }
    return heap;
}

// The memory argument is ignored: blocks come from the one process heap whichever tykMemory is
// passed. A request for zero bytes becomes one byte, so it still asks the heap for a real block.
void* servicesAlloc(tykMemory*, std::size_t size) {
    return fixedHeapForServices()->alloc(size == 0 ? 1 : size);
}

void servicesFree(tykMemory*, void* block) {
    if (block) {
        fixedHeapForServices()->free(block);
    }
}

// The data moves to a new block even when shrinking, so the old pointer is invalid afterwards. The
// copy is the smaller of the two sizes: going from 64 bytes to 16 copies 16. A null block makes
// this a plain allocation, and size 0 yields a one-byte block rather than null.
void* servicesRealloc(tykMemory* memory, void* block, std::size_t size) {
    void* fresh = servicesAlloc(memory, size);
    if (block) {
        std::size_t old = fixedHeapForServices()->size(block);
        std::memcpy(fresh, block, old < size ? old : size);
        servicesFree(memory, block);
    }
    return fresh;
}

// Loads the face a fallback entry names; a face that is not installed is
// skipped without spoiling the walk's status.
tykFont* loadFallbackFace(tykFallbackOwner* owner, tykMemory*, tykStatus*, void* entryData) {
    // Steps back from the embedded fallbackOwner member to the context around it. This holds only
    // for an owner that sits inside a TextServicesContext, as the one given to the fallback table
    // in getTextServices does.
    auto* context = reinterpret_cast<TextServicesContext*>(reinterpret_cast<char*>(owner) -
                                                           offsetof(TextServicesContext, fallbackOwner));
    const auto* face = static_cast<const tykFallbackFace*>(entryData);
    if (!context->lookupFont || !face->name || face->nameLength == 0) {
        return nullptr;
    }
    tykStatus status = 0;
    tykFont* font = context->lookupFont(context, &status, face->name, face->nameLength);
    return status == 0 ? font : nullptr;
}

// The context itself is deleted last because its memory member was handed by address to the
// registry, the fallback table and the font collection, which still free through it while they are
// released.
void destroyContext(TextServicesContext* context) {
    tykReleaseServices(context->registry);
    tykReleaseFontFallback(context->fallback);
    // The set reads its collection's faces: it goes first.
    tykReleaseFontSet(context->fontSet);
    if (context->fontCollection) {
        context->fontCollection->release(context->fontCollection);
    }
    if (Krgc::GCHeap* heap = Krgc::GCHeap::instance()) {
        heap->removeOOMCallback(context->oomCallback);
    }
    delete context->oomCallback;
    // The set does not release its record (no release callback): it goes
    // here, as a released font record does.
    releaseFontData(context->fontSetCharacter);
    delete context;
}

}  // namespace

namespace tyk {

tykServices* tykCreateServices(tykMemory* client, tykStatus* status) { return tykRegistryCreate(client, status, 0); }

void tykReleaseServices(tykServices* services) { tykRegistryDestroy(services); }

tykFallbackTable* tykCreateFontFallback(tykMemory* client, tykStatus* status, tykFallbackOwner* owner) {
    return tykFallbackTableCreate(client, status, owner);
}

// The fallback entries are the registry's static face records: nothing to
// release per entry.
void tykReleaseFontFallback(tykFallbackTable* fallback) { tykFallbackTableDestroy(fallback, nullptr); }

void tykInstallDeviceFontFallbacks(tykFallbackTable* fallback) {
    if (fallback) {
        tykAddDefaultFallbackFonts(fallback);
    }
}

void tykPurgeCaches(tykServices* services) {
    if (services) {
        tykRegistryPurge(services);
    }
}

tykFontCollection* tykCreateFontCollection(tykMemory* client, tykStatus* status) {
    tykFontSource* source = tykBuiltinFontSourceCreate(client, status);
    if (!source) {
        tykSetStatus(status, tykKindOutOfMemory);
        return nullptr;
    }
    auto* collection = static_cast<tykFontCollection*>(tykAlloc(client, sizeof(tykFontCollection)));
    if (!collection) {
        // Until the collection exists nothing else owns the source, so it is destroyed here. After
        // success the collection's release callback does that.
        source->destroy(source);
        tykSetStatus(status, tykKindOutOfMemory);
        return nullptr;
    }
    *collection = tykFontCollection{releaseCollection, client, source};
    return collection;
}

tykFont* tykCreateFontSet(tykMemory* client, tykStatus* status, tykFontCollection* collection) {
    if (!collection || !collection->source) {
        tykSetStatus(status, tykKindInvalidArgument);
        return nullptr;
    }
    return tykFontCreateUnstyled(client, status, collection->source, 0);
}

void tykReleaseFontSet(tykFont* fontSet) { tykFontDestroy(fontSet); }

tykFont* tykFindDeviceFont(tykStatus* status, tykServices* services, const tykFontRequest* request) {
    // An unusable request returns null without touching status, so callers have to test the font
    // as well as the status.
    if (!services || !request || !request->name || request->nameLength == 0) {
        return nullptr;
    }
    return tykRegistryFindFont(status, services, request);
}

void CoreServices::CustomOOMCallback::memoryStatusChange(int, int newStatus) {
    // Only a change to status 0 leads to a purge.
    if (newStatus != 0) {
        return;
    }
    bool locked = false;
    // The guard is tried, not waited for, so the notice returns at once when the guard cannot be
    // taken. That purge is dropped, not postponed, and purges counts only those carried out.
    textServicesLock(&locked, true);
    if (!locked) {
        return;
    }
    tykPurgeCaches(services);
    ++purges;
    textServicesUnlock(&locked);
}

}  // namespace tyk

TextServicesContext* getTextServices(tolvane::Toplevel* toplevel) {
    TextServicesGlobals& globals = servicesGlobals();
    // The first successful call decides the toplevel the context keeps. Later calls get the same
    // context whatever toplevel they pass.
    if (globals.context) {
        return globals.context;
    }
    auto* context = new TextServicesContext{};
    context->memory = tykMemory{servicesAlloc, servicesRealloc, servicesFree};
    context->fallbackOwner.load = loadFallbackFace;
    context->toplevel = toplevel;
    tykStatus status = 0;
    context->registry = tykCreateServices(&context->memory, &status);
    context->oomCallback = new TextServicesOOMCallback(context->registry);
    // The fallback loader looks faces up through these two fields, so they are filled in before
    // the fallback table is created.
    context->lookupFont = lookupDeviceFontByName;
    context->lookupServices = context->registry;
    context->fallback = tykCreateFontFallback(&context->memory, &status, &context->fallbackOwner);
    // One status covers both creations, and the pointers are tested too, since a null result need
    // not come with an error status.
    if (status != 0 || !context->registry || !context->fallback) {
        // Everything is undone before the error is raised, because control may not return from the
        // throw. The callback is not yet registered with the heap and can simply be deleted. The
        // global stays null, so the next call starts afresh.
        delete context->oomCallback;
        tykReleaseFontFallback(context->fallback);
        tykReleaseServices(context->registry);
        delete context;
        throwIfTextServicesFailed(status != 0 ? status : tykKindOutOfMemory, toplevel);
        return nullptr;
    }
    tykInstallDeviceFontFallbacks(context->fallback);
    if (Krgc::GCHeap* heap = Krgc::GCHeap::instance()) {
        heap->addOOMCallback(context->oomCallback);
    }
    globals.context = context;
    return context;
}

// Uses the same callbacks as the context's memory but needs no context, so it works before one is
// made and after it is released.
tyk::tykMemory* textServicesMemory() {
    static tykMemory memory{servicesAlloc, servicesRealloc, servicesFree};
    return &memory;
}

// Never creates the context: null until getTextServices has succeeded.
TextServicesContext* currentTextServices() {
    return servicesGlobals().context;
}

void releaseTextServices() {
    TextServicesGlobals& globals = servicesGlobals();
    if (!globals.context) {
        return;
    }
    destroyContext(globals.context);
    globals.context = nullptr;
}

int32_t textServicesErrorId(tykStatus status) {
    uint32_t kind = tykStatusKind(status);
    if (kind == 0) {
        return 0;
    }
    return kind == tykKindOutOfMemory ? 1000 : 2161;
}

// Without a toplevel a failure raises nothing, which is why callers still return null after
// calling this.
void throwIfTextServicesFailed(tykStatus status, tolvane::Toplevel* toplevel) {
    int32_t id = textServicesErrorId(status);
    if (id != 0 && toplevel) {
        toplevel->throwError(id);
    }
}

tyk::tykFont* getEngineFontSet(TextServicesContext* context) {
    if (!context) {
        return nullptr;
    }
    if (context->fontSet) {
        return context->fontSet;
    }
    tykStatus status = 0;
    // A collection left from an earlier failed attempt is reused, since only the set is released
    // on failure.
    if (!context->fontCollection) {
        context->fontCollection = tykCreateFontCollection(&context->memory, &status);
    }
    tykFont* set = context->fontCollection ? tykCreateFontSet(&context->memory, &status, context->fontCollection)
                                           : nullptr;
    if (status != 0 || !set) {
        tykReleaseFontSet(set);
        throwIfTextServicesFailed(status != 0 ? status : tykKindOutOfMemory, context->toplevel);
        return nullptr;
    }
    // The set's record stands for it where a font character is asked for
    // (an embedded CFF font character with wide codes).
    SCharacter* record = newFontRecord(set);
    if (!record) {
        tykReleaseFontSet(set);
        throwIfTextServicesFailed(tykKindOutOfMemory, context->toplevel);
        return nullptr;
    }
    // With no release callback, destroying the set leaves the record alone. As client data it is
    // also what fontRecordOf returns for this set, so no second record is made.
    tykFontSetUserData(set, record, nullptr);
    // The context is updated only after both set and record exist, so a failed attempt leaves
    // fontSet null and the next call tries again.
    context->fontSet = set;
    context->fontSetCharacter = record;
    return set;
}

void textServicesLock(bool* flag, bool tryOnly) {
    EmbeddedFontTextServices* guard = EmbeddedFontTextServices::processServices();
    *flag = false;
    // With tryOnly the caller must read the flag to learn whether it holds the guard. Otherwise
    // the call waits and the flag ends up true.
    if (tryOnly) {
        *flag = guard->tryEnterGuard();
        return;
    }
    guard->enterGuard();
    *flag = true;
}

void textServicesUnlock(bool* flag) {
    // A flag left false by a failed try makes this a no-op, as does a second unlock with the same
    // flag, so the guard is left once per successful lock.
    if (!*flag) {
        return;
    }
    *flag = false;
    EmbeddedFontTextServices::processServices()->leaveGuard();
}

tykFont* findDeviceFont(TextServicesContext* context, const uint16_t* name, uint32_t length, bool bold,
                        bool italic) {
    if (!context || !name || length == 0) {
        return nullptr;
    }
    // Weight and posture are passed as 0 or 1, unlike lookupDeviceFontByName, which leaves both at
    // 0.
    tykFontRequest request{name, length, bold ? 1u : 0u, italic ? 1u : 0u};
    tykStatus status = 0;
    tykFont* font = tykFindDeviceFont(&status, context->registry, &request);
    return status == 0 ? font : nullptr;
}

// Turns the offset (dx, dy) by quarter turns and adds it to (x, y). For position (10, 20) and
// offset (3, 1), rotations 0 to 3 give (13, 21), (9, 23), (7, 19) and (11, 17). Only the low two
// bits count, so 5 acts as 1. The inputs are copies, so the outputs may be the caller's own x and
// y.
void rotateOffset(int32_t x, int32_t y, uint32_t rotation, int32_t dx, int32_t dy, int32_t* outX, int32_t* outY) {
    switch (rotation & 3) {
        case 0:
            *outX = x + dx;
            *outY = y + dy;
            break;
        case 1:
            *outX = x - dy;
            *outY = y + dx;
            break;
        case 2:
            *outX = x - dx;
            *outY = y - dy;
            break;
        // The mask leaves only 0 to 3, so this case is rotation 3.
        default:
            *outX = x + dy;
            *outY = y - dx;
            break;
    }
}
