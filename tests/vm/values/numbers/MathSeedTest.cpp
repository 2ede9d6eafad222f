// A fixed seed makes every Math class object made afterwards draw the same
// values, in this process and in another one alike.
#include "tests/vm/values/numbers/NumberClassesFixture.h"
#include "vm/values/numbers/MathClass.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace tolvane {
namespace {

// The fixed seed is static state of MathClass, so it outlives a test body and is shared by every
// Math class made in this process.
class MathSeedTest : public NumberClassesFixture {
protected:
    // googletest runs this even when an ASSERT leaves the body early, so no seed leaks into a
    // later test.
    void TearDown() override
    {
        MathClass::setFixedSeed(std::nullopt);
        NumberClassesFixture::TearDown();
    }
    // Makes a new Math class on each call, so the draws start from the seeded state; a reused
    // class would go on with its sequence and the comparisons would fail.
    std::vector<double> firstTen()
    {
        MathClass* math = makeClass<MathClass>("Math");
        std::vector<double> values;
        for (int i = 0; i < 10; ++i)
            values.push_back(math->random());
        return values;
    }
};

TEST_F(MathSeedTest, FixedSeedGivesTheSameDrawsInTwoClassesAndTwoProcesses)
{
    MathClass::setFixedSeed(7);
    ASSERT_EQ(MathClass::fixedSeed(), std::optional<uint32_t>(7));
    const std::vector<double> first = firstTen();
    EXPECT_EQ(firstTen(), first);

    // Another process makes its own class with the same seed.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child inherits the seed through fork, reports only by the pipe and its exit status, and
    // leaves by _exit so that the inherited test run is not finished a second time.
    if (child == 0) {
        close(fds[0]);
        const std::vector<double> values = firstTen();
        const bool written = write(fds[1], values.data(), values.size() * sizeof(double))
                             == static_cast<ssize_t>(values.size() * sizeof(double));
        _exit(written ? 0 : 1);
    }
    // If the parent kept its copy of the write end open, read would never see end of file when the
    // child dies before writing.
    close(fds[1]);
    std::vector<double> other(10);
    size_t got = 0;
    while (got < other.size() * sizeof(double)) {
        const ssize_t n = read(fds[0], reinterpret_cast<char*>(other.data()) + got, other.size() * sizeof(double) - got);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(got, other.size() * sizeof(double));
    EXPECT_EQ(other, first);

    // Another seed draws otherwise; no seed goes back to the clock.
    MathClass::setFixedSeed(8);
    EXPECT_NE(firstTen(), first);
    MathClass::setFixedSeed(std::nullopt);
    EXPECT_FALSE(MathClass::fixedSeed().has_value());
}

TEST_F(MathSeedTest, SeedFromValueSetsTheGeneratorState)
{
    TRandomFast a{}, b{}, zero{};
    MathClass::seedFromValue(a, 12345);
    MathClass::seedFromValue(b, 12345);
    // 12345 is kept as the state unchanged, but 0 must become some other state.
    MathClass::seedFromValue(zero, 0);
    EXPECT_EQ(a.uValue, 12345u);
    EXPECT_NE(zero.uValue, 0u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(MathClass::nextRandom(a), MathClass::nextRandom(b));
}

}  // namespace
}  // namespace tolvane
