// The two ways an ABC block is loaded.
//
// loadNativeAbc: a block of the executable (the core classes, the API
// packages) with its native tables and compiled-code descriptor.
//
// loadAbcBlock: checks the header and parses the block; content arrives
// without native initializer and is accepted only as a compiled-block stub:
// exactly 24 bytes, a version word of 0 and the digest of one of the
// application descriptors the executable carries, whose block is then
// loaded in its place. Content without compiled code cannot be loaded.
//
// Both answer the new pool and never null: failures raise VerifyError.
#pragma once

#include <cstdint>

namespace tolvane {

class AvmCore;
class Domain;
class PoolObject;
class ScriptBuffer;
class Toplevel;
struct NativeInitializer;

class AbcLoader {
public:
    // The version words accepted: 46.16, and 0 (a stub, or a block that
    // comes with a native initializer).
    static constexpr uint32_t kVersion46_16 = 0x002E0010;
    static constexpr uint32_t kStubVersion = 0;
    // The stub: the version word and the descriptor's digest.
    static constexpr uint32_t kStubBytes = 24;

    static PoolObject* loadNativeAbc(AvmCore* core, const NativeInitializer& natives, Domain* domain);
    static PoolObject* loadAbcBlock(AvmCore* core, ScriptBuffer* code, Toplevel* toplevel, Domain* domain,
                                    const NativeInitializer* natives, uint32_t apiMask);
};

}  // namespace tolvane
