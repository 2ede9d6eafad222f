// The layout cross-check: the fixture block abcglue, loaded by the machine
// with its generated tables, must place every slot where the generated
// constants say, give every method the generated dispatch id and every
// instance and class object the generated size. The generator mirrors the
// machine's slot rule (SlotLayout.h) in Python; this is what guards the
// mirror.
#include "abcglue.ids.h"
#include "tests/tools/abcgen/glue/GlueRuntime.h"

#include "tests/vm/abc/AbcLoadTest.h"
#include "vm/objects/Traits.h"
#include "vm/objects/TraitsBindings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tolvane::aot::abcglue {
namespace {

// The native-class table as the loader reads it, from the generated sizes and
// offsets (class objects are not created here).
std::vector<NativeClassEntry> classTable()
{
    std::vector<NativeClassEntry> out;
    for (const NativeClassLayout& c : kNativeClassLayouts)
        out.push_back({nullptr, c.classIndex, c.classSize, c.classSlotsOffset, c.instanceSize, c.instanceSlotsOffset,
                       c.ownConstruct});
    out.push_back({nullptr, NativeClassEntry::kEndClassIndex, 0, 0, 0, 0, 0});
    return out;
}

// Every difference between one side of a class as the machine lays it out
// and the generated facts, one line each.
void compareSide(const facts::Class& cls, const char* sideName, const facts::Side& side, Traits* traits,
                 PoolObject* pool, std::vector<std::string>& faults)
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
        const facts::Slot& s = side.slots[i];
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
        const facts::Method& m = side.methods[i];
        if (m.disp == 0 || m.disp > bindings->methodCount() || bindings->method(m.disp - 1) != pool->methodAt(m.method))
            faults.push_back(where + ": " + m.name + " is not at disp id " + std::to_string(m.disp));
    }
    if (traits->instanceSize() != side.size)
        faults.push_back(where + ": size " + std::to_string(traits->instanceSize()) + ", generated "
                         + std::to_string(side.size));
}

std::vector<std::string> compare(const facts::Class* classes, uint32_t count, PoolObject* pool)
{
    std::vector<std::string> faults;
    for (uint32_t i = 0; i < count; ++i) {
        const facts::Class& cls = classes[i];
        Traits* ctraits = pool->classAt(cls.index);
        compareSide(cls, "instance", cls.instance, ctraits ? ctraits->itraits() : nullptr, pool, faults);
        compareSide(cls, "class", cls.statics, ctraits, pool, faults);
    }
    return faults;
}

class LayoutCrossCheck : public AbcLoadTest {
protected:
    PoolObject* loadGlue()
    {
        classes = classTable();
        index = std::make_unique<NativeTableIndex>(kNativeMethods, kMethodCount, classes.data(), kClassCount);
        const NativeInitializer natives = glueNatives(core, *index);
        PoolObject* pool = nullptr;
        auto error = toplevel->catchError([&] { pool = AbcLoader::loadNativeAbc(core, natives, domain); });
        EXPECT_FALSE(error.has_value()) << error->message;
        if (!pool)
            return nullptr;
        error = toplevel->catchError([&] { resolveClasses(pool, toplevel->toplevel()); });
        EXPECT_FALSE(error.has_value()) << error->message;
        return pool;
    }

    std::vector<NativeClassEntry> classes;
    std::unique_ptr<NativeTableIndex> index;
};

TEST_F(LayoutCrossCheck, TheMachineAgreesWithTheGeneratedConstants)
{
    PoolObject* pool = loadGlue();
    ASSERT_NE(pool, nullptr);
    for (const std::string& fault : compare(facts::kClasses, facts::kClassCount, pool))
        ADD_FAILURE() << fault;
}

TEST_F(LayoutCrossCheck, AShiftedOffsetIsReportedWithItsClassAndSlot)
{
    PoolObject* pool = loadGlue();
    ASSERT_NE(pool, nullptr);
    // A copy of the facts with the offset of BigThing's slot "weight" moved by a word.
    std::vector<facts::Class> classes(std::begin(facts::kClasses), std::end(facts::kClasses));
    std::vector<facts::Slot> slots;
    for (facts::Class& c : classes) {
        if (c.index != BigThing::kClassIndex)
            continue;
        slots.assign(c.instance.slots, c.instance.slots + c.instance.slotCount);
        for (facts::Slot& s : slots) {
            if (std::string(s.name) == "weight")
                s.offset += 8;
        }
        c.instance.slots = slots.data();
    }
    const std::vector<std::string> faults = compare(classes.data(), static_cast<uint32_t>(classes.size()), pool);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("glue.BigThing (instance): slot weight at "), std::string::npos) << faults[0];
}

}  // namespace
}  // namespace tolvane::aot::abcglue
