// What the shared-object store needs of the player that owns it. The core
// player answers every line; the store's tests answer with a test player. The
// store links below the core player (the core player owns the registry and
// services it), so it reaches the player only through this class.
#pragma once

#include <cstdint>
#include <string>

class ClassicPlayer;
class SharedObjectFiles;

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
};
