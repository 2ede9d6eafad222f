// Mutated corpus bodies fed to the verifier (run under ASan): opcodes,
// operands, the header's counts and the exception entries are changed, and
// every verification either passes or raises a VerifyError (or the TypeError
// 1008 of an ambiguous name); nothing crashes and nothing is read outside
// the code. A fixed seed and a bounded count keep the run deterministic;
// ZINTH_VERIFIER_FUZZ_ITERATIONS runs longer.
#include "VerifierTest.h"

#include <cstdlib>
#include <random>

namespace tolvane {
namespace {

// Values that reach the edges of the header's checks.
constexpr uint32_t kInterestingCounts[] = {0, 1, 2, 3, 7, 64, 1000, (1u << 20), (1u << 29), (1u << 30) - 1};

class VerifierFuzzTest : public VerifierTest {
protected:
    void mutate(MethodCase& c, std::mt19937& random)
    {
        auto pick = [&](uint32_t bound) { return static_cast<uint32_t>(random() % bound); };
        auto count = [&] { return kInterestingCounts[pick(std::size(kInterestingCounts))]; };
        const uint32_t edits = 1 + pick(4);
        for (uint32_t e = 0; e < edits; ++e) {
            switch (pick(8)) {
            case 0:
            case 1:
            case 2:  // an opcode or operand byte
                if (!c.code.empty())
                    c.code[pick(static_cast<uint32_t>(c.code.size()))] = static_cast<uint8_t>(random());
                break;
            case 3:  // a byte cut off the end or added
                if (!c.code.empty() && pick(2))
                    c.code.pop_back();
                else
                    c.code.push_back(static_cast<uint8_t>(random()));
                break;
            case 4:
                c.maxStack = count();
                break;
            case 5:
                c.localCount = pick(2) ? count() : pick(6);
                break;
            case 6:
                c.initScopeDepth = pick(2) ? count() : pick(4);
                c.maxScopeDepth = pick(2) ? count() : pick(4);
                break;
            case 7: {  // an exception entry over the code
                const uint32_t length = static_cast<uint32_t>(c.code.size()) + 2;
                c.exceptions.push_back(abctest::ExceptionSpec{pick(length), pick(length), pick(length),
                                                              pick(2) ? name("Error") : 0, pick(2) ? name("e") : 0});
                break;
            }
            }
        }
    }
};

TEST_F(VerifierFuzzTest, MutatedBodiesPassOrRaiseAVerifyError)
{
    const char* configured = std::getenv("ZINTH_VERIFIER_FUZZ_ITERATIONS");
    const int iterations = configured ? std::atoi(configured) : 600;
    std::mt19937 random(20261214);
    const auto& corpus = verifierCorpus();
    int verified = 0;
    int refused = 0;
    keepPools = false;
    for (int i = 0; i < iterations; ++i) {
        const FamilyCase& seed = corpus[static_cast<size_t>(i) % corpus.size()];
        startPool();
        MethodCase c = seed.build(*this);
        mutate(c, random);
        const uint32_t f = define("f", c);
        // A block the loader refuses never reaches the verifier. (Loaded
        // without a debugger: the body reader's debugger records are sized
        // by local_count.)
        if (catchErrorWithoutDebugger([&] { loadPool(); }))
            continue;
        std::optional<CaughtError> error;
        console([&] { error = verify(f); });
        if (!error) {
            ++verified;
            continue;
        }
        ++refused;
        const bool expected = error->className == "VerifyError" || (error->className == "TypeError" && error->id == 1008);
        ASSERT_TRUE(expected) << seed.family << " iteration " << i << ": " << error->className << " " << error->message;
    }
    EXPECT_GT(verified, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace tolvane
