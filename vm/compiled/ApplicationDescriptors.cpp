/*
 * Keeps a borrowed table of descriptors and finds one by a linear search over the digests.
 */
#include "vm/compiled/ApplicationDescriptors.h"

#include <cstring>

namespace tolvane {

void ApplicationDescriptors::install(const AotAbcInfo* const* entries, uint32_t count)
{
    // If either argument is missing, both fields are emptied, so findByDigest never walks a null
    // table.
    s_entries = count ? entries : nullptr;
    s_count = entries ? count : 0;
}

const AotAbcInfo* ApplicationDescriptors::findByDigest(const uint8_t* digest)
{
    for (uint32_t i = 0; i < s_count; ++i) {
        const AotAbcInfo* info = s_entries[i];
        if (info && std::memcmp(info->digest, digest, AotAbcInfo::kDigestBytes) == 0)
            return info;
    }
    return nullptr;
}

}  // namespace tolvane
