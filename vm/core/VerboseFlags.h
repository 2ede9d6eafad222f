// The keyword bits that switch the virtual machine's diagnostic output, and
// the parser of a keyword list such as "parse,traits".
//
// The core's word (CoreSettings::verboseFlags) is copied by each pool when
// its constants are read, and most traces test the pool's copy: a change of
// the core's word reaches pools loaded afterwards. Any non-zero word also
// turns on the exception-handler trace. Three keywords set options of the
// page heap instead of bits.
#pragma once

#include <cstdint>

namespace tolvane {

enum VerboseFlag : uint32_t {
    // No consumer in this system.
    kVerboseBuiltins = 0x80000000,
    // The ABC reader's trace; the already-bound warning of native binding.
    kVerboseParse = 0x40000000,
    // The verifier's trace.
    kVerboseVerify = 0x20000000,
    // No consumer in this system.
    kVerboseInterp = 0x10000000,
    // Traits binding, metadata and override traces, the method-environment
    // warnings and the cache-size line.
    kVerboseTraits = 0x04000000,
    // The "execpolicy interp" line.
    kVerboseExecPolicy = 0x02000000,
};

// What "1", "true" or "yes" give in place of a keyword list.
inline constexpr uint32_t kVerboseAll = 0xFFFFFFFF;

// The page heap's options among the keywords.
struct VerboseHeapOptions {
    // "memstats": the collectors' statistics lines.
    bool memoryStatistics = false;
    // "sweep": every pending block is swept at the end of a collection.
    bool eagerSweeping = false;
    // "occupancy": the page heap's own messages.
    bool heapVerbose = false;
};

// Parses a NUL-terminated keyword list. Tokens run up to a comma or to a
// byte that, read as a signed byte, is below 32 (control characters and every
// byte from 128 up end the list); a token matches a keyword it begins with
// ("verifyall" is "verify"). *unknown receives the last token that matched
// none (a pointer into list), or null. The heap keywords switch the options
// of the running page heap on (when there is one) and are reported in
// *heapOptions when it is given.
uint32_t parseVerboseFlags(const char* list, const char** unknown, VerboseHeapOptions* heapOptions = nullptr);

}  // namespace tolvane
