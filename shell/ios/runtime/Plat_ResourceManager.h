// The platform's access to the runtime's text resource: its path from the
// runtime's resource bundle, its bytes through the player's file manager.
#pragma once

#include "shell/ios/runtime/ResourceManager.h"

namespace rsc {

class Plat_ResourceManager final : public ResourceManager {
public:
    explicit Plat_ResourceManager(CorePlayer* player) : ResourceManager(player) {}

    // OXUBundle's path of "ContentUIText" of type "xml".
    bool locateResourceFile(ZinthFileString& path) override;
    // The file's size from the file manager (its low 32 bits); the bytes are
    // never in memory.
    bool getResource(const ZinthFileString& path, const uint8_t** memory, uint32_t* size) override;
    bool readResource(const ZinthFileString& path, uint8_t* buffer, uint32_t capacity, uint32_t* bytesRead) override;
};

}  // namespace rsc
