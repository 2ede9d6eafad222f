// Mutated blocks fed to the loader: every load either succeeds or raises a
// VerifyError of the loading phases, never crashes nor reads outside the
// block (run under ASan). The iteration count is bounded with a fixed seed;
// ZINTH_ABC_FUZZ_ITERATIONS runs longer.
#include "AbcLoadTest.h"

#include "tests/support/abc/BlockCorruption.h"

#include <cstdlib>
#include <random>
#include <set>

namespace tolvane {
namespace {

using abctest::AbcBuilder;
using abctest::MnKind;

std::vector<uint8_t> seedBlock()
{
    AbcBuilder b;
    b.intConst(-1);
    b.intConst(0x12345678);
    b.uintConst(0xFFFFFFFF);
    b.doubleConst(2.5);
    const uint32_t ns = b.packageNs("zinth.display");
    const uint32_t priv = b.privateNs("secret");
    const uint32_t set = b.nsSet({ns, priv, b.packageNs("")});
    const uint32_t name = b.string("Sprite");
    const uint32_t qn = b.qname(ns, name);
    b.multiname({MnKind::Multiname, 0, name, set, 0, {}});
    b.multiname({MnKind::RTQName, 0, name, 0, 0, {}});
    b.multiname({MnKind::MultinameL, 0, 0, set, 0, {}});
    const uint32_t vec = b.qname("__AS3__.vec", "Vector");
    b.typeName(vec, qn);
    abctest::MethodSpec m;
    m.paramTypes = {qn, 0};
    m.returnType = qn;
    m.name = name;
    m.options = {abctest::OptionalValue{1, 3}};
    m.paramNames = {name, name};
    b.method(m);
    b.method(abctest::MethodSpec{});
    b.metadata(name, {{name, name}, {0, name}});
    return b.bytes();
}

uint64_t iterations()
{
    if (const char* text = std::getenv("ZINTH_ABC_FUZZ_ITERATIONS"))
        return std::strtoull(text, nullptr, 10);
    return 20000;
}

class AbcFuzzTest : public AbcLoadTest {};

TEST_F(AbcFuzzTest, MutatedBlocksOnlyRaiseVerifyErrors)
{
    const std::vector<uint8_t> seed = seedBlock();
    {
        auto error = loadError(seed);
        ASSERT_FALSE(error) << "the seed block loads: " << error->message;
    }
    const std::set<int32_t> allowed = {1027, 1032, 1033, 1042, 1046, 1079, 1080, 1107};
    std::mt19937_64 random(0x5EED);
    std::map<int32_t, int> seen;
    int loaded = 0;
    const uint64_t count = iterations();
    for (uint64_t i = 0; i < count; ++i) {
        std::vector<uint8_t> block = seed;
        const int mutations = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < mutations; ++k) {
            const size_t at = 4 + random() % (block.size() - 4);
            switch (random() % 4) {
            case 0:
                block[at] = static_cast<uint8_t>(random());
                break;
            case 1:
                block[at] ^= static_cast<uint8_t>(1u << (random() % 8));
                break;
            case 2:
                abctest::truncate(block, at);
                break;
            default: {
                const uint8_t inserted[] = {static_cast<uint8_t>(random()), 0x80, 0xFF};
                abctest::splice(block, at, 0, std::span<const uint8_t>(inserted, 1 + random() % 3));
                break;
            }
            }
            if (block.size() <= 4)
                break;
        }
        block.shrink_to_fit();
        auto error = loadError(block);
        if (!error) {
            ++loaded;
            continue;
        }
        ++seen[error->id];
        ASSERT_TRUE(allowed.count(error->id)) << "iteration " << i << ": " << error->message;
        if (i % 500 == 499)
            collect();
    }
    // The mutations reach the errors of several phases, and some blocks
    // still load.
    EXPECT_GT(seen[1107], 0);
    EXPECT_GT(seen[1032] + seen[1033], 0);
    EXPECT_GT(loaded, 0);
}

}  // namespace
}  // namespace tolvane
