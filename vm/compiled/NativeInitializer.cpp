#include "vm/compiled/NativeInitializer.h"

#include <cassert>

namespace tolvane {

NativeTableIndex::NativeTableIndex(const NativeMethodEntry* methodTable, uint32_t methodCount,
                                   const NativeClassEntry* classTable, uint32_t classCount)
    : m_methods(methodCount, nullptr), m_classes(classCount, nullptr)
{
    for (const NativeMethodEntry* entry = methodTable; entry && !entry->isEnd(); ++entry) {
        const auto index = static_cast<uint32_t>(entry->methodId);
        assert(index < methodCount);
        if (index < methodCount)
            m_methods[index] = entry;
    }
    for (const NativeClassEntry* entry = classTable; entry && !entry->isEnd(); ++entry) {
        const auto index = static_cast<uint32_t>(entry->classIndex);
        assert(index < classCount);
        if (index < classCount)
            m_classes[index] = entry;
    }
}

void NativeTableIndex::fill(NativeInitializer& init) const
{
    init.methods = m_methods.data();
    init.classes = m_classes.data();
    init.methodCount = static_cast<uint32_t>(m_methods.size());
    init.classCount = static_cast<uint32_t>(m_classes.size());
}

NativeInitializer NativeTableIndex::initializer(AvmCore* core, const AotAbcInfo& info) const
{
    NativeInitializer init;
    init.core = core;
    init.abcData = info.abcData;
    init.abcLength = info.abcLength;
    init.compiledInfo = &info;
    init.compiledMethods = info.methodCode;
    init.compiledMethodCount = info.methodCount;
    fill(init);
    return init;
}

}  // namespace tolvane
