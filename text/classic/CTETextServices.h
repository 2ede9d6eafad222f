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

struct TextServicesContext;

// Purges the context's caches when the page heap asks for memory back.
class TextServicesOOMCallback final : public Krgc::OOMCallback {
public:
    explicit TextServicesOOMCallback(TextServicesContext* context) : m_context(context) {}
    void memoryStatusChange(int oldStatus, int newStatus) override;
    // Purges done so far (a purge skipped under the busy lock does not count).
    int purges = 0;

private:
    TextServicesContext* m_context;
};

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
    tolvane::Toplevel* toplevel;
    TextServicesOOMCallback* oomCallback;
};

// The context, created with this toplevel on the first call; later calls
// answer the same context whatever toplevel they pass.
TextServicesContext* getTextServices(tolvane::Toplevel* toplevel);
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

// The busy lock. flag is set when the lock was taken; with tryOnly a busy lock
// is not waited for.
void textServicesLock(bool* flag, bool tryOnly);
void textServicesUnlock(bool* flag);

// A device font by name (UTF-16) and style, or nothing when no installed face
// has the name. The registry keeps every font it finds.
tyk::tykFont* findDeviceFont(TextServicesContext* context, const uint16_t* name, uint32_t length, bool bold,
                             bool italic);

// (x, y) moved by (dx, dy) turned by a quarter-turn rotation (0 to 3).
void rotateOffset(int32_t x, int32_t y, uint32_t rotation, int32_t dx, int32_t dy, int32_t* outX, int32_t* outY);
