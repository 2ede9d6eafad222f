// The process-wide client of the text services library: one context, created
// on first use, whose memory callbacks go to the fixed heap, whose font
// lookups find device fonts by name in the library's registry, and whose
// low-memory listener asks the library to purge its caches. Also the check
// that turns a failed status word into a script error, and the busy lock that
// keeps the purge away while text work uses the library.
#pragma once

#include "text/services/fonts/tykRegistry.h"
#include "text/services/layout/tykFallback.h"
#include "text/services/tykMemory.h"
#include "text/services/tykStatus.h"
#include "vm/gc/OOMCallback.h"

#include <cstdint>

namespace tolvane {
class Toplevel;
}

struct SCharacter;
struct TextServicesContext;

namespace tyk {

// The objects the text engine names beside the library's own: the services
// object is the device-font registry (it keeps every font it opened and
// purges their caches), the fallback manager is a fallback table.
using tykServices = tykRegistry;

// The text engine's font collection: the faces its font set is made from
// (the library's built-in last-resort font), with its own release.
struct tykFontCollection {
    void (*release)(tykFontCollection* collection);
    tykMemory* memory;
    tykFontSource* source;
};

tykServices* tykCreateServices(tykMemory* client, tykStatus* status);
void tykReleaseServices(tykServices* services);
tykFallbackTable* tykCreateFontFallback(tykMemory* client, tykStatus* status, tykFallbackOwner* owner);
void tykReleaseFontFallback(tykFallbackTable* fallback);
void tykInstallDeviceFontFallbacks(tykFallbackTable* fallback);
void tykPurgeCaches(tykServices* services);
// Null, with the status, when the collection cannot be made.
tykFontCollection* tykCreateFontCollection(tykMemory* client, tykStatus* status);
// The font set of a collection: one font over the collection's faces.
tykFont* tykCreateFontSet(tykMemory* client, tykStatus* status, tykFontCollection* collection);
void tykReleaseFontSet(tykFont* fontSet);
// The device font of the request's name and style, or null.
tykFont* tykFindDeviceFont(tykStatus* status, tykServices* services, const tykFontRequest* request);

namespace CoreServices {

// Purges the services' caches when the page heap asks for memory back.
class CustomOOMCallback final : public Krgc::OOMCallback {
public:
    explicit CustomOOMCallback(tykServices* services) : services(services) {}
    void memoryStatusChange(int oldStatus, int newStatus) override;
    tykServices* services;
    // Purges done so far (a purge skipped under the busy lock does not count).
    int purges = 0;
};

}  // namespace CoreServices
}  // namespace tyk

using TextServicesOOMCallback = tyk::CoreServices::CustomOOMCallback;

struct TextServicesContext;
// Finds a device font by name (UTF-16) for the fallback lists.
using TextServicesLookupFont = tyk::tykFont* (*)(TextServicesContext* context, tyk::tykStatus* status,
                                                 const uint16_t* name, uint32_t length);

struct TextServicesContext {
    // The device-font lookup the fallback lists load their faces through,
    // and the registry it asks.
    TextServicesLookupFont lookupFont;
    tyk::tykRegistry* lookupServices;
    // The library's client record: its allocations go through these.
    tyk::tykMemory memory;
    // Loads the device faces named by the fallback lists.
    tyk::tykFallbackOwner fallbackOwner;
    tyk::tykRegistry* registry;
    tyk::tykFallbackTable* fallback;
    // The text engine's font set and the collection it is made from, made
    // by the first getEngineFontSet; the set's font character record, which
    // is its client data (the set does not release it; the context does).
    tyk::tykFontCollection* fontCollection;
    tyk::tykFont* fontSet;
    SCharacter* fontSetCharacter;
    tolvane::Toplevel* toplevel;
    TextServicesOOMCallback* oomCallback;
};

// The context, created with this toplevel on the first call; later calls
// answer the same context whatever toplevel they pass.
TextServicesContext* getTextServices(tolvane::Toplevel* toplevel);
// A memory record of the process (the context's own callbacks, on the fixed
// heap) for objects that may outlive the context: script objects that keep
// text-services records free them when the collector finalizes them, which
// may be after the context went.
tyk::tykMemory* textServicesMemory();
// The context when one exists, else nothing.
TextServicesContext* currentTextServices();
// Destroys the context (at shut-down; tests call it before their heap goes).
void releaseTextServices();

// The script error id for a status word: 0 for success, 1000 for out of
// memory (kind 1), 2161 for any other failure. Only the low byte counts.
int32_t textServicesErrorId(tyk::tykStatus status);
// Raises the error of textServicesErrorId on the toplevel's Error class;
// nothing for a successful status.
void throwIfTextServicesFailed(tyk::tykStatus status, tolvane::Toplevel* toplevel);

// The text engine's font set: the font a text-engine format falls back to
// when none of its names is found. Made on first use; a failure raises the
// text-services error on the context's toplevel.
tyk::tykFont* getEngineFontSet(TextServicesContext* context);

// The busy lock, shared with the embedded-font services' guard (the hand-over
// of embedded fonts takes the same lock). flag is set when the lock was taken; with tryOnly a busy lock
// is not waited for.
void textServicesLock(bool* flag, bool tryOnly);
void textServicesUnlock(bool* flag);

// A device font by name (UTF-16) and style, or nothing when no installed face
// has the name. The registry keeps every font it finds.
tyk::tykFont* findDeviceFont(TextServicesContext* context, const uint16_t* name, uint32_t length, bool bold,
                             bool italic);

// (x, y) moved by (dx, dy) turned by a quarter-turn rotation (0 to 3).
void rotateOffset(int32_t x, int32_t y, uint32_t rotation, int32_t dx, int32_t dy, int32_t* outX, int32_t* outY);
