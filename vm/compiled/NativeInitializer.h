// What the ABC loader is told about the native and compiled code of a block:
// the block's bytes, its native methods and classes by ABC index, and its
// compiled-code descriptor with the compiled-function table. A plain record
// on the loading caller's stack, alive for one load.
//
// NativeTableIndex builds the two lookup arrays from the generated tables
// (records up to the end record, each stored at its own ABC index) and owns
// them for as long as the initializer is used.
#pragma once

#include "vm/compiled/AotAbcInfo.h"
#include "vm/compiled/NativeClassEntry.h"
#include "vm/compiled/NativeMethodEntry.h"

#include <cstdint>
#include <vector>

namespace tolvane {

class AvmCore;

struct NativeInitializer {
    AvmCore* core = nullptr;
    const uint8_t* abcData = nullptr;
    uint32_t abcLength = 0;
    // Indexed by ABC method index and class index; entries may be null.
    const NativeMethodEntry* const* methods = nullptr;
    const NativeClassEntry* const* classes = nullptr;
    uint32_t methodCount = 0;
    uint32_t classCount = 0;
    const AotAbcInfo* compiledInfo = nullptr;
    const AotMethodCode* compiledMethods = nullptr;
    uint32_t compiledMethodCount = 0;

    // The block has native tables: its pool is a builtin pool.
    bool hasNativeTables() const { return methodCount != 0 || classCount != 0; }
    // The native record of a method or class index, null when there is none.
    const NativeMethodEntry* nativeMethod(uint32_t index) const
    {
        return index < methodCount ? methods[index] : nullptr;
    }
    const NativeClassEntry* nativeClass(uint32_t index) const
    {
        return index < classCount ? classes[index] : nullptr;
    }
    // The compiled function of a method index, null when there is none.
    AotMethodCode compiledMethod(uint32_t index) const
    {
        return compiledMethods && index < compiledMethodCount ? compiledMethods[index] : nullptr;
    }
};

class NativeTableIndex {
public:
    // methodTable and classTable are generated tables (either may be null);
    // the arrays get methodCount and classCount entries. A record whose index
    // lies outside its array is a generator fault: it is asserted and left
    // out.
    NativeTableIndex(const NativeMethodEntry* methodTable, uint32_t methodCount, const NativeClassEntry* classTable,
                     uint32_t classCount);

    // Fills the table fields of init from this index.
    void fill(NativeInitializer& init) const;
    // The initializer of a generated block for core: its bytes and compiled
    // methods from its descriptor, its tables from this index.
    NativeInitializer initializer(AvmCore* core, const AotAbcInfo& info) const;

    const std::vector<const NativeMethodEntry*>& methods() const { return m_methods; }
    const std::vector<const NativeClassEntry*>& classes() const { return m_classes; }

private:
    std::vector<const NativeMethodEntry*> m_methods;
    std::vector<const NativeClassEntry*> m_classes;
};

}  // namespace tolvane
