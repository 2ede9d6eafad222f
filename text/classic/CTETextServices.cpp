#include "text/classic/CTETextServices.h"

#include "text/classic/CTEFontSets.h"

#include "text/services/fonts/tykFont.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/FixedHeap.h"
#include "vm/gc/GCHeap.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

using namespace tyk;

// The one context of the process and the busy lock around the library.
struct TextServicesGlobals {
    TextServicesContext* context = nullptr;
    std::mutex mutex;
    std::condition_variable idle;
    bool busy = false;
};

TextServicesGlobals& servicesGlobals() {
    static TextServicesGlobals globals;
    return globals;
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

void* servicesAlloc(tykMemory*, std::size_t size) {
    return fixedHeapForServices()->alloc(size == 0 ? 1 : size);
}

void servicesFree(tykMemory*, void* block) {
    if (block) {
        fixedHeapForServices()->free(block);
    }
}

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

void destroyContext(TextServicesContext* context) {
    if (Krgc::GCHeap* heap = Krgc::GCHeap::instance()) {
        heap->removeOOMCallback(context->oomCallback);
    }
    delete context->oomCallback;
    // The fallback entries are the registry's static face records.
    tykFallbackTableDestroy(context->fallback, nullptr);
    tykRegistryDestroy(context->registry);
    delete context;
}

}  // namespace

void TextServicesOOMCallback::memoryStatusChange(int, int newStatus) {
    if (newStatus != 0) {
        return;
    }
    bool locked = false;
    textServicesLock(&locked, true);
    if (!locked) {
        return;
    }
    tykRegistryPurge(m_context->registry);
    ++purges;
    textServicesUnlock(&locked);
}

TextServicesContext* getTextServices(tolvane::Toplevel* toplevel) {
    TextServicesGlobals& globals = servicesGlobals();
    if (globals.context) {
        return globals.context;
    }
    auto* context = new TextServicesContext{};
    context->memory = tykMemory{servicesAlloc, servicesRealloc, servicesFree};
    context->fallbackOwner.load = loadFallbackFace;
    context->toplevel = toplevel;
    context->oomCallback = new TextServicesOOMCallback(context);
    tykStatus status = 0;
    context->registry = tykRegistryCreate(&context->memory, &status, 0);
    context->lookupFont = lookupDeviceFontByName;
    context->lookupServices = context->registry;
    context->fallback = tykFallbackTableCreate(&context->memory, &status, &context->fallbackOwner);
    if (status != 0 || !context->registry || !context->fallback) {
        context->oomCallback = nullptr;
        tykFallbackTableDestroy(context->fallback, nullptr);
        tykRegistryDestroy(context->registry);
        delete context;
        throwIfTextServicesFailed(status != 0 ? status : tykKindOutOfMemory, toplevel);
        return nullptr;
    }
    tykAddDefaultFallbackFonts(context->fallback);
    if (Krgc::GCHeap* heap = Krgc::GCHeap::instance()) {
        heap->addOOMCallback(context->oomCallback);
    }
    globals.context = context;
    return context;
}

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

void throwIfTextServicesFailed(tykStatus status, tolvane::Toplevel* toplevel) {
    int32_t id = textServicesErrorId(status);
    if (id != 0 && toplevel) {
        toplevel->throwError(id);
    }
}

void textServicesLock(bool* flag, bool tryOnly) {
    TextServicesGlobals& globals = servicesGlobals();
    std::unique_lock<std::mutex> hold(globals.mutex);
    *flag = false;
    while (globals.busy) {
        if (tryOnly) {
            return;
        }
        globals.idle.wait(hold);
    }
    globals.busy = true;
    *flag = true;
}

void textServicesUnlock(bool* flag) {
    if (!*flag) {
        return;
    }
    TextServicesGlobals& globals = servicesGlobals();
    {
        std::lock_guard<std::mutex> hold(globals.mutex);
        globals.busy = false;
        *flag = false;
    }
    globals.idle.notify_one();
}

tykFont* findDeviceFont(TextServicesContext* context, const uint16_t* name, uint32_t length, bool bold,
                        bool italic) {
    if (!context || !name || length == 0) {
        return nullptr;
    }
    tykFontRequest request{name, length, bold ? 1u : 0u, italic ? 1u : 0u};
    tykStatus status = 0;
    tykFont* font = tykRegistryFindFont(&status, context->registry, &request);
    return status == 0 ? font : nullptr;
}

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
        default:
            *outX = x + dy;
            *outY = y - dx;
            break;
    }
}
