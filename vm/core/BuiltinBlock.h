// The core's own block, registered by the core class library before a core
// starts: its compiled-code descriptor (bytes, compiled methods) and its two
// native tables. The virtual machine names no library: the library fills this
// seam and AvmCore::initBuiltinPool reads it.
#pragma once

#include <atomic>
#include <cstdint>

namespace tolvane {

struct AotAbcInfo;
struct NativeClassEntry;
struct NativeMethodEntry;

struct BuiltinBlock {
    const AotAbcInfo* info = nullptr;
    // Both tables end with their end record.
    const NativeMethodEntry* methods = nullptr;
    const NativeClassEntry* classes = nullptr;
    // The sizes of the lookup arrays: the block's method and class counts.
    uint32_t methodCount = 0;
    uint32_t classCount = 0;
    // The URI of the block's AS3 namespace, in which the core classes
    // declare their instance methods (null: the block declares none).
    const char* as3NamespaceUri = nullptr;
};

// A block of the process that a library registers before it is used: the
// seam of the core's own block here, that of the API block in the player.
class BlockRegistration {
public:
    void put(const BuiltinBlock& block)
    {
        m_block = block;
        m_registered.store(true, std::memory_order_release);
    }
    const BuiltinBlock* get() const { return m_registered.load(std::memory_order_acquire) ? &m_block : nullptr; }

private:
    BuiltinBlock m_block;
    std::atomic<bool> m_registered{false};
};

// The block every core of the process starts on; registering again replaces
// it (the same tables in practice). Null before the first registration.
void registerBuiltinBlock(const BuiltinBlock& block);
const BuiltinBlock* registeredBuiltinBlock();

}  // namespace tolvane
