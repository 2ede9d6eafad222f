// The layout cross-check of a generated block: the machine's Traits of each
// class, as the loader laid them out, against the generated facts of the
// block's ids header (slot offsets and kinds, dispatch ids, sizes). The facts
// types are the block's own (namespace tolvane::aot::<block>::facts), so the
// helpers take them as template parameters. Needs nothing of a test fixture:
// any test that has a loaded pool can compare it.
#pragma once

#include "vm/compiled/AotAbcInfo.h"
#include "vm/compiled/NativeClassEntry.h"
#include "vm/compiled/NativeInitializer.h"
#include "vm/compiled/NativeMethodEntry.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/TraitsBindings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tolvane::layoutcheck {

// The native initializer of a generated block: its bytes, descriptor and tables.
inline NativeInitializer blockNatives(AvmCore* core, const AotAbcInfo& info, const NativeTableIndex& index)
{
    NativeInitializer natives;
    natives.core = core;
    natives.abcData = info.abcData;
    natives.abcLength = info.abcLength;
    natives.compiledInfo = &info;
    natives.compiledMethods = info.methodCode;
    natives.compiledMethodCount = info.methodCount;
    index.fill(natives);
    return natives;
}

// Checks that every entry of a lookup array (NativeTableIndex) is the
// record of its own index; answers how many entries are bound.
template <class Entries, class IndexOf>
uint32_t boundAtOwnIndex(const Entries& entries, IndexOf indexOf)
{
    uint32_t bound = 0;
    for (uint32_t i = 0; i < entries.size(); ++i) {
        if (const auto* e = entries[i]) {
            ++bound;
            EXPECT_EQ(indexOf(*e), static_cast<int32_t>(i));
        }
    }
    return bound;
}

// Resolves a Traits after its bases: a base of another block (the core's,
// for the API block) may not have been resolved yet, and a layout reads its
// base's.
inline void resolveWithBases(Traits* traits, Toplevel* toplevel)
{
    if (!traits || traits->isResolved())
        return;
    resolveWithBases(traits->baseTraits(), toplevel);
    traits->resolveSelf(toplevel);
}

// Resolves every class of a loaded pool, bases first.
inline void resolveClasses(PoolObject* pool, Toplevel* toplevel)
{
    for (uint32_t i = 0; i < pool->classCount(); ++i) {
        Traits* ctraits = pool->classAt(i);
        if (ctraits)
            resolveWithBases(ctraits->itraits(), toplevel);
        resolveWithBases(ctraits, toplevel);
    }
}

// The native-class table as the loader reads it, from the generated sizes and
// offsets, without creators (class objects are not created for the check).
template <class Layouts>
std::vector<NativeClassEntry> classTableWithoutCreators(const Layouts& layouts)
{
    std::vector<NativeClassEntry> out;
    for (const auto& c : layouts)
        out.push_back({nullptr, c.classIndex, c.classSize, c.classSlotsOffset, c.instanceSize, c.instanceSlotsOffset,
                       c.ownConstruct});
    out.push_back({nullptr, NativeClassEntry::kEndClassIndex, 0, 0, 0, 0, 0});
    return out;
}

// Every difference between one side of a class as the machine lays it out
// and the generated facts, one line each.
template <class ClassFacts, class SideFacts>
void compareSide(const ClassFacts& cls, const char* sideName, const SideFacts& side, Traits* traits, PoolObject* pool,
                 std::vector<std::string>& faults)
{
    const std::string where = std::string(cls.name) + " (" + sideName + ")";
    if (!traits) {
        faults.push_back(where + ": no Traits");
        return;
    }
    TraitsBindings* bindings = traits->getBindings();
    if (bindings->slotCount() != side.slotTotal)
        faults.push_back(where + ": " + std::to_string(bindings->slotCount()) + " slots, generated "
                         + std::to_string(side.slotTotal));
    if (bindings->methodCount() != side.methodTotal)
        faults.push_back(where + ": " + std::to_string(bindings->methodCount()) + " dispatch entries, generated "
                         + std::to_string(side.methodTotal));
    for (uint32_t i = 0; i < side.slotCount; ++i) {
        const auto& s = side.slots[i];
        if (s.id == 0 || s.id > bindings->slotCount())
            continue;
        const SlotDescriptor& d = bindings->slot(s.id - 1);
        if (d.offset() != s.offset || d.kind() != s.storage)
            faults.push_back(where + ": slot " + s.name + " at " + std::to_string(d.offset()) + " (kind "
                             + std::to_string(d.kind()) + "), generated " + std::to_string(s.offset) + " (kind "
                             + std::to_string(s.storage) + ")");
    }
    // Disp ids count from 1; the method of disp id d is entry d - 1 of the machine's table.
    for (uint32_t i = 0; i < side.methodCount; ++i) {
        const auto& m = side.methods[i];
        if (m.disp == 0 || m.disp > bindings->methodCount() || bindings->method(m.disp - 1) != pool->methodAt(m.method))
            faults.push_back(where + ": " + m.name + " is not at disp id " + std::to_string(m.disp));
    }
    if (traits->instanceSize() != side.size)
        faults.push_back(where + ": size " + std::to_string(traits->instanceSize()) + ", generated "
                         + std::to_string(side.size));
}

template <class ClassFacts>
std::vector<std::string> compare(const ClassFacts* classes, uint32_t count, PoolObject* pool)
{
    std::vector<std::string> faults;
    for (uint32_t i = 0; i < count; ++i) {
        const ClassFacts& cls = classes[i];
        Traits* ctraits = pool->classAt(cls.index);
        compareSide(cls, "instance", cls.instance, ctraits ? ctraits->itraits() : nullptr, pool, faults);
        compareSide(cls, "class", cls.statics, ctraits, pool, faults);
    }
    return faults;
}

}  // namespace tolvane::layoutcheck
