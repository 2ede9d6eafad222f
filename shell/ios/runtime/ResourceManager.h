// The runtime's user-interface texts (the captions of the edit commands,
// among others), read from the XML resource "ContentUIText.xml" of the
// runtime's resource bundle.
//
// One manager exists per process, made by the first instance() call and
// deleted at the runtime's shutdown through the Deleteable registry. The
// file is read and parsed on the first lookup; a load that fails (no file,
// a failed or short read, a file larger than kMaxResourceBytes, a document
// that does not parse) leaves the dictionary empty and is tried again at
// the next lookup. Every missing text is the empty text.
//
// The expected document: root elements "asf", each with "str" elements
// carrying a "name" attribute, each with "val" elements whose text is the
// value (the last "val" wins).
//
// Main thread only, inside the player (the document is made on its
// collector).
#pragma once

#include "shell/ios/runtime/TextStringDictionary.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CorePlayer;
class ZinthFileString;

namespace tolvane {
class String;
}

namespace rsc {

class ResourceManager {
public:
    static constexpr const char* kResourceName = "ContentUIText";
    static constexpr const char* kResourceType = "xml";
    // A larger resource file is refused unread: the texts are a few lines.
    static constexpr uint32_t kMaxResourceBytes = uint32_t{1} << 20;

    // The process's manager, made for the player on first use.
    static ResourceManager* instance(CorePlayer* player);
    // The manager, or null before the first instance() (and after
    // DeleteInstance).
    static ResourceManager* current();
    // Deletes the process's manager when it is the one given (a stale
    // pointer is ignored) and forgets it.
    static void DeleteInstance(ResourceManager* manager);

    explicit ResourceManager(CorePlayer* player);
    virtual ~ResourceManager() = default;
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    static void* operator new(size_t size);
    static void operator delete(void* object);

    // ---- The platform's file access
    // The resource file's path; false when there is none.
    virtual bool locateResourceFile(ZinthFileString& path) = 0;
    // The file's size and, when it is already in memory, its bytes (else
    // null); false (both 0) when it cannot be had.
    virtual bool getResource(const ZinthFileString& path, const uint8_t** memory, uint32_t* size) = 0;
    // Reads the whole file into buffer when capacity holds it; false
    // (bytesRead 0) otherwise.
    virtual bool readResource(const ZinthFileString& path, uint8_t* buffer, uint32_t capacity,
                              uint32_t* bytesRead) = 0;

    // ---- Lookups
    // The UTF-8 text of the key; empty when missing (or for a null key).
    std::string getString(const tolvane::String* key);
    std::string getString(const char* key);
    // The dictionary, the file loaded first unless it is.
    TextStringDictionary& dictionary();
    bool loaded() const { return m_loaded; }
    CorePlayer* player() const { return m_player; }

    // UTF-8 text of the file's bytes by their byte-order mark: UTF-16 either
    // way (converted, an unpaired surrogate becoming U+FFFD), UTF-8 (the
    // mark dropped), anything else copied.
    static std::string decodeResourceText(const uint8_t* data, size_t size);

private:
    void load();
    // The whole file (size + 2 bytes, the last two 0) from systemAlloc;
    // null when it cannot be read whole.
    uint8_t* readWholeResource(const ZinthFileString& path, uint32_t* size);

    TextStringDictionary m_dictionary;
    CorePlayer* m_player;
    bool m_loaded = false;
};

// The edit-menu texts for InteractiveObject's _getEditString: the
// manager's text of the key for the player.
std::string editStringFor(CorePlayer* player, const char* key);

}  // namespace rsc
