/*
 * Finds the text resource through the runtime's bundle and reads it with the player's file
 * manager. The base class's load asks for the path, then the size, then the bytes, and any failed
 * step ends that load.
 */
#include "shell/ios/runtime/Plat_ResourceManager.h"

#include "player/core/CorePlayer.h"
#include "player/security/OSXFileManager.h"
#include "player/foundation/text/ZinthFileString.h"
#include "shell/ios/runtime/OXUBundle.h"

#include <cstdint>
#include <optional>
#include <string>

namespace rsc {

bool Plat_ResourceManager::locateResourceFile(ZinthFileString& path)
{
    // When nothing is found, path is left as it was.
    const std::optional<std::string> found = OXUBundle::oxubundle()->pathForResource(kResourceName, kResourceType);
    if (!found)
        return false;
    path.assignUtf8(found->c_str());
    return true;
}

bool Plat_ResourceManager::getResource(const ZinthFileString& path, const uint8_t** memory, uint32_t* size)
{
    // Without a player or file manager this fails like a missing file. As an example of the limit
    // below, 0x100000010 bytes would otherwise pass as 16.
    CoreFileManager* files = player() ? player()->fileManager() : nullptr;
    uint64_t bytes = 0;
    *memory = nullptr;
    // A size past 32 bits is refused: its low word alone would have a
    // part of the file read as the whole.
    if (!files || !files->getSize(path, &bytes) || bytes > UINT32_MAX) {
        *size = 0;
        return false;
    }
    *size = static_cast<uint32_t>(bytes);
    return true;
}

bool Plat_ResourceManager::readResource(const ZinthFileString& path, uint8_t* buffer, uint32_t capacity,
                                        uint32_t* bytesRead)
{
    const uint8_t* memory = nullptr;
    uint32_t size = 0;
    *bytesRead = 0;
    if (!getResource(path, &memory, &size) || capacity < size || size > kMaxResourceBytes)
        return false;
    // player() is non-null here because getResource succeeded, and the size limit of 1048576 keeps
    // the cast to int32_t exact.
    if (!CoreFileManager::readExactly(player()->fileManager(), path, buffer, static_cast<int32_t>(size)))
        return false;
    *bytesRead = size;
    return true;
}

}  // namespace rsc
