// The table of application descriptors the executable carries. Content loads
// its compiled block through a 24-byte stub that names a descriptor of this
// table by its digest; the generated application code (or a test) installs
// the table before the first movie is loaded.
#pragma once

#include "vm/compiled/AotAbcInfo.h"

#include <cstdint>

namespace tolvane {

class ApplicationDescriptors {
public:
    // Replaces the table; entries must outlive every load. Null and 0 empty
    // it.
    static void install(const AotAbcInfo* const* entries, uint32_t count);
    // The first descriptor whose digest equals the AotAbcInfo::kDigestBytes
    // bytes at digest, or null.
    static const AotAbcInfo* findByDigest(const uint8_t* digest);
    static uint32_t count() { return s_count; }

private:
    static inline const AotAbcInfo* const* s_entries = nullptr;
    static inline uint32_t s_count = 0;
};

}  // namespace tolvane
