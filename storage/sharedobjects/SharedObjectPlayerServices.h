// What the shared-object store needs of the player that owns it. The core
// player answers every line; the store's tests answer with a test player. The
// store links below the core player (the core player owns the registry and
// services it), so it reaches the player only through this class.
#pragma once

#include "player/classic/model/ScriptAtom.h"

#include <cstdint>
#include <string>

class ClassicPlayer;
class ScriptObject;
class SharedObjectConnection;
class SharedObjectFiles;
struct SharedObjectContext;

class SharedObjectPlayerServices {
public:
    virtual ~SharedObjectPlayerServices() = default;

    // The classic object model the shared objects' data lives in.
    virtual ClassicPlayer* sharedObjectClassicPlayer() = 0;
    // The file operations (a seam: tests fail single steps).
    virtual SharedObjectFiles& sharedObjectFiles() = 0;
    // The storage-limit hook of the player's settings for a domain folder:
    // bytes, -1 for none allowed, -2 for no limit.
    virtual int32_t sharedObjectStorageLimit(const std::string& domain) = 0;
    // Storage root 0: the documents folder the file manager reports; false
    // when it has none.
    virtual bool sharedObjectDocumentsFolder(std::string& out) = 0;
    // n bytes of the platform's random source; false when it fails.
    virtual bool sharedObjectRandomBytes(uint8_t* out, int n) = 0;
    // Whether the heap is aborting after running out of memory: nothing is
    // closed or flushed then.
    virtual bool sharedObjectHeapAborting() = 0;

    // ---- What the script operations ask (sharedObjectNative).
    // The facts of the player's running security context; false when there
    // is none.
    virtual bool sharedObjectCallerContext(SharedObjectContext& out) = 0;
    // The networking permission (2: "none").
    virtual int32_t sharedObjectAllowNetworking() = 0;
    // The player's storage permission for local shared objects.
    virtual bool allowsLocalSharedObjects() = 0;
    // Calls a method of a classic object by name with the arguments, then
    // runs the queued actions; whether a method was called.
    virtual bool sharedObjectCallMethod(ScriptObject* receiver, const char* name, const ScriptAtom* args,
                                        int argc) = 0;
    // The classic global object of the running context.
    virtual ScriptObject* sharedObjectGlobal() = 0;
    // Reaps the heap's zero-count table (objects whose last reference went
    // are destroyed, shared objects of dead script objects among them).
    virtual void sharedObjectReap() = 0;

    // ---- What remote objects ask.
    // The shared-object side of a classic connection object (object kind
    // 15), or null when the object is no live connection.
    virtual SharedObjectConnection* sharedObjectConnectionOf(ScriptObject* connectionObject) = 0;
    // The root movie's frame interval in milliseconds (1000 over its frame
    // rate, 1 when the rate is 0).
    virtual double sharedObjectFrameIntervalMs() = 0;
};
