// What the player foundation asks of the core player (and, through it, of
// the platform shell). The core player is built in a higher layer and derives
// from this class; until then tests implement it with a recording fake.
//
// Members are grouped by the foundation code that calls them.
#pragma once

class ASyncManager;
class NetworkASync;
class StringRep16;
class VarHashTable;
class VirtualGlobals;
class ZinthString;

namespace Krgc {
class GC;
}

namespace tolvane {
class AvmCore;
}

class CorePlayerServices {
public:
    // ---- Cross-thread messages, script sockets and platform globals ------
    // (NetworkASync, ASyncManager, PlatformSocket, CTGlobals)

    // The message manager of the player's platform globals.
    virtual ASyncManager* asyncManager() = 0;

    // The collector and the core a delivery to one of the player's receivers
    // enters (either may be null).
    virtual Krgc::GC* deliveryCollector() = 0;
    virtual tolvane::AvmCore* deliveryCore() = 0;

    // True when the heap aborted after running out of memory, the player is
    // not already being destroyed and no heap entry frame is active on this
    // thread; destroyAfterAbort then destroys the player.
    virtual bool mustDestroyAfterAbort() = 0;
    virtual void destroyAfterAbort() = 0;

    // Player states read by the socket service pass.
    virtual bool isShuttingDown() const = 0;
    virtual bool isQuitRequested() const = 0;
    // The two modal-suspension counters: sockets are serviced only while
    // both are at zero or below.
    virtual int modalSuspendCount() const = 0;
    virtual int resetSuspendCount() const = 0;

    // The SWF version that governs behaviour now: the innermost running
    // action context's, else the root movie's.
    virtual int currentVersion() const = 0;

    // Arranges one later ASyncManager::pump on the main thread for the
    // receiver (called from any thread).
    virtual void notifyMainThread(NetworkASync* receiver) = 0;

    // Reads a name=value configuration file and applies its keys; a missing
    // file changes nothing.
    virtual void readConfigurationFile(const char* path) = 0;
    // The folder of the configuration files (the application's resource
    // directory); false when there is none.
    virtual bool configurationFolder(ZinthString& folder) = 0;
    // The platform's virtual globals, created when the platform globals
    // initialise and deleted when they are released.
    virtual VirtualGlobals* createVirtualGlobals() = 0;

    // ---- Strings and character sets (player/foundation/text/)

    // The player's collector: every StringRep16 of the player lives on it.
    virtual Krgc::GC* gc() const = 0;
    // The player's shared empty string, made with the player and kept for its
    // lifetime; every operation whose result would be empty returns it.
    virtual StringRep16* emptyStringRep16() const = 0;
    // The player's interned string with the characters of s: the equal string
    // already in the intern table, or s itself after entering it.
    virtual StringRep16* internStringRep(StringRep16* s) = 0;
    // The character-set name table the player keeps for its lifetime, null
    // until it is built (getOrCreateVarTable builds it on first use).
    virtual VarHashTable* charsetTable() const = 0;
    // Hands the built table to the player, which owns it from then on.
    virtual void adoptCharsetTable(VarHashTable* table) = 0;

protected:
    ~CorePlayerServices() = default;
};
