// The fixture of the tests of Traits made by the loader: the builtin block
// made with the test builder is loaded first, so that later blocks find
// Object, the value types and the other builtin classes by name.
#pragma once

#include "AbcLoadTest.h"
#include "BuiltinBlock.h"

#include "vm/objects/Traits.h"
#include "vm/values/strings/StringBuffer.h"

#include <stdexcept>

namespace tolvane {

class AbcTraitsTest : public AbcLoadTest {
protected:
    void SetUp() override
    {
        AbcLoadTest::SetUp();
        builtinPool = mustLoad(builtinBlockBytes(), builtinNatives());
        ASSERT_TRUE(builtinPool);
    }

    PoolObject* mustLoad(std::vector<uint8_t> bytes, const NativeInitializer* natives = nullptr)
    {
        PoolObject* pool = nullptr;
        auto error = toplevel->catchError([&] { pool = load(std::move(bytes), natives); });
        EXPECT_FALSE(error) << error->message;
        if (!pool)
            throw std::runtime_error("the block did not load");
        return pool;
    }
    static std::vector<uint8_t> withScript(TestBlock& b) { return b.bytesWithScript(); }
    Traits* builtin(BuiltinType code) { return static_cast<Traits*>(core->builtinTraits[code - 1]); }
    Traits* instanceOf(PoolObject* pool, uint32_t classIndex) { return pool->classAt(classIndex)->itraits(); }
    std::optional<StandInRaisedError> resolveError(Traits* t)
    {
        return toplevel->catchError([&] { t->checkOverridesInHierarchy(toplevel->toplevel()); });
    }
    std::string printed(const Traits* t)
    {
        StringBuffer out(core);
        Traits::print(out, t);
        return out.c_str();
    }

    PoolObject* builtinPool = nullptr;
};

}  // namespace tolvane
