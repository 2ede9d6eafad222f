// An application block whose compiled methods are C++ functions of a test:
// the ABC bytes (no method bodies), one compiled function per method index,
// the writable script-traits table and environment cell, and the descriptor
// that names them. `install()` makes it the only entry of the executable's
// descriptor table; content loads it through `stub()`.
//
// Keep the object alive as long as the core may reach its pool (a fixture
// member outlives TearDown): the pool points at the descriptor.
#pragma once

#include "vm/compiled/AotAbcInfo.h"

#include <cstdint>
#include <vector>

namespace tolvane {

class HandWrittenBlock {
public:
    // digestSeed picks the 20 digest bytes (seed, seed + 1, ...), so blocks
    // of different tests differ.
    HandWrittenBlock(std::vector<uint8_t> abc, std::vector<AotMethodCode> code, uint32_t scriptCount,
                     uint8_t digestSeed);
    ~HandWrittenBlock();
    HandWrittenBlock(const HandWrittenBlock&) = delete;
    HandWrittenBlock& operator=(const HandWrittenBlock&) = delete;

    void install();
    // The 24-byte compiled-block stub that names this block.
    std::vector<uint8_t> stub() const;

    const AotAbcInfo& info() const { return m_info; }
    Traits* scriptTraits(uint32_t index) const { return m_scriptTraits.at(index); }
    // The block's first environment, once a pool environment was made.
    AbcEnv* environment() const { return m_cell; }

private:
    std::vector<uint8_t> m_abc;
    std::vector<AotMethodCode> m_code;
    std::vector<Traits*> m_scriptTraits;
    AbcEnv* m_cell = nullptr;
    AotAbcInfo m_info{};
    const AotAbcInfo* m_table[1] = {&m_info};
    bool m_installed = false;
};

}  // namespace tolvane
