// The layout cross-check's fixture: NativeBlockLoad parses a generated block
// with its tables in a domain of its own, on the test toplevel; the checks
// themselves are in LayoutFacts.h.
#pragma once

#include "tests/tools/abcgen/glue/LayoutFacts.h"
#include "tests/vm/abc/AbcLoadTest.h"

#include "vm/abc/AbcLoader.h"

#include <memory>

namespace tolvane::layoutcheck {

// A block parsed with its native-method table and a class table (here without
// creators), its classes resolved; null (with a test failure) on an error.
class NativeBlockLoad : public AbcLoadTest {
protected:
    PoolObject* loadBlock(const AotAbcInfo& info, const NativeMethodEntry* methods, uint32_t methodCount,
                          std::vector<NativeClassEntry> classTable, uint32_t classCount)
    {
        classes = std::move(classTable);
        index = std::make_unique<NativeTableIndex>(methods, methodCount, classes.data(), classCount);
        const NativeInitializer natives = blockNatives(core, info, *index);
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

}  // namespace tolvane::layoutcheck
