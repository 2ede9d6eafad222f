// The load-redirect guard on POSIX signals: which faults it takes, which it
// passes to the action installed before it, the loads it can redirect, and a
// redirected load that finds every other register as it left them.
#include "vm/core/LoadRedirGuard.h"

#include <gtest/gtest.h>

#include <setjmp.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace tolvane {
namespace {

#if defined(__x86_64__)

thread_local sigjmp_buf* t_recover = nullptr;
std::atomic<int> s_previousCalls{0};
std::atomic<int> s_previousCode{0};

// The action installed before the guard handler: records the fault and
// resumes the test after it.
void previousAction(int, siginfo_t* info, void*)
{
    ++s_previousCalls;
    s_previousCode = info->si_code;
    siglongjmp(*t_recover, 1);
}

// A load whose base register is rax: the form the guard redirects.
__attribute__((noinline)) uint64_t loadThroughRax(uintptr_t address)
{
    uint64_t value;
    asm volatile("movq (%%rax), %%rcx" : "=c"(value) : "a"(address) : "memory");
    return value;
}

// Whether the load faulted past the guard (the previous action took it).
bool loadReachesPreviousAction(uintptr_t address, uint64_t& value)
{
    sigjmp_buf recover;
    t_recover = &recover;
    if (sigsetjmp(recover, 1))
        return true;
    value = loadThroughRax(address);
    return false;
}

// Redirects a fault at byte 8k of its region to words[k].
class WordGuard final : public LoadRedirGuard {
public:
    uintptr_t resolve(uintptr_t address) override
    {
        ++resolves;
        return reinterpret_cast<uintptr_t>(&words[(address - regionStart) / sizeof(uint64_t)]);
    }

    uint64_t words[4] = {0x1234, 0x5678, 0x9ABC, 0xDEF0};
    int resolves = 0;
};

class LoadRedirGuardTest : public testing::Test {
protected:
    void SetUp() override
    {
        struct sigaction action {};
        action.sa_sigaction = previousAction;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        ASSERT_EQ(sigaction(SIGSEGV, &action, &m_original), 0);
        ASSERT_TRUE(startGuardHandler());
        s_previousCalls = 0;
        ASSERT_TRUE(guard.reserveRegion(sizeof guard.words));
    }
    void TearDown() override
    {
        stopGuardHandler();
        sigaction(SIGSEGV, &m_original, nullptr);
    }

    WordGuard guard;

private:
    struct sigaction m_original {};
};

TEST_F(LoadRedirGuardTest, LoadAtRegionStartIsRedirectedAndAtRegionEndIsNot)
{
    uint64_t value = 0;
    EXPECT_FALSE(loadReachesPreviousAction(guard.regionStart, value));
    EXPECT_EQ(value, 0x1234u);
    EXPECT_FALSE(loadReachesPreviousAction(guard.regionStart + 3 * sizeof(uint64_t), value));
    EXPECT_EQ(value, 0xDEF0u);
    EXPECT_EQ(guard.resolves, 2);
    EXPECT_EQ(guard.faultAddress, guard.regionStart + 3 * sizeof(uint64_t));
    EXPECT_EQ(s_previousCalls, 0);

    // regionEnd lies in the same inaccessible page, outside the region.
    EXPECT_TRUE(loadReachesPreviousAction(guard.regionEnd, value));
    EXPECT_EQ(s_previousCalls, 1);
    EXPECT_EQ(s_previousCode, SEGV_ACCERR);
    EXPECT_EQ(guard.resolves, 2);
}

TEST_F(LoadRedirGuardTest, FaultsOfOtherThreadsAndMappingFaultsGoToThePreviousAction)
{
    bool reached = false;
    std::thread other([&] {
        uint64_t value = 0;
        reached = loadReachesPreviousAction(guard.regionStart, value);
    });
    other.join();
    EXPECT_TRUE(reached);
    EXPECT_EQ(guard.resolves, 0);

    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* gone = mmap(nullptr, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(gone, MAP_FAILED);
    munmap(gone, page);
    uint64_t value = 0;
    EXPECT_TRUE(loadReachesPreviousAction(reinterpret_cast<uintptr_t>(gone), value));
    EXPECT_EQ(s_previousCode, SEGV_MAPERR);
    EXPECT_EQ(s_previousCalls, 2);
}

TEST_F(LoadRedirGuardTest, UninstalledGuardTakesNothing)
{
    guard.uninstall();
    uint64_t value = 0;
    EXPECT_TRUE(loadReachesPreviousAction(guard.regionStart, value));
    EXPECT_EQ(guard.resolves, 0);
}

struct Registers {
    uint64_t base, loaded, rbx, rdx, rsi, rdi, r8, r9, r10, r11, carry, xmm1;
};

// Sets known values in many registers, the carry flag and xmm1, loads
// through rax at address and stores what every register holds afterwards.
__attribute__((noinline)) void loadKeepingRegisters(uintptr_t address, Registers* out)
{
    register Registers* outRegister asm("r13") = out;
    asm volatile(
        "movq $0x1111111111111111, %%rbx\n\t"
        "movq $0x2222222222222222, %%rdx\n\t"
        "movq $0x3333, %%rsi\n\t"
        "movq $0x4444, %%rdi\n\t"
        "movq $0x5555, %%r8\n\t"
        "movq $0x6666, %%r9\n\t"
        "movq $0x7777, %%r10\n\t"
        "movq $0x8888, %%r11\n\t"
        "movq $0, %%r12\n\t"
        "movq %%rbx, %%xmm1\n\t"
        "stc\n\t"
        "movq (%%rax), %%rcx\n\t"
        "setc %%r12b\n\t"
        "movq %%rax, 0(%%r13)\n\t"
        "movq %%rcx, 8(%%r13)\n\t"
        "movq %%rbx, 16(%%r13)\n\t"
        "movq %%rdx, 24(%%r13)\n\t"
        "movq %%rsi, 32(%%r13)\n\t"
        "movq %%rdi, 40(%%r13)\n\t"
        "movq %%r8, 48(%%r13)\n\t"
        "movq %%r9, 56(%%r13)\n\t"
        "movq %%r10, 64(%%r13)\n\t"
        "movq %%r11, 72(%%r13)\n\t"
        "movq %%r12, 80(%%r13)\n\t"
        "movq %%xmm1, 88(%%r13)\n\t"
        :
        : "a"(address), "r"(outRegister)
        : "rbx", "rcx", "rdx", "rsi", "rdi", "r8", "r9", "r10", "r11", "r12", "xmm1", "memory", "cc");
}

TEST_F(LoadRedirGuardTest, RedirectedLoadSeesEveryOtherRegisterUnchanged)
{
    Registers r{};
    loadKeepingRegisters(guard.regionStart + sizeof(uint64_t), &r);
    EXPECT_EQ(r.base, reinterpret_cast<uintptr_t>(&guard.words[1]));
    EXPECT_EQ(r.loaded, 0x5678u);
    EXPECT_EQ(r.rbx, 0x1111111111111111u);
    EXPECT_EQ(r.rdx, 0x2222222222222222u);
    EXPECT_EQ(r.rsi, 0x3333u);
    EXPECT_EQ(r.rdi, 0x4444u);
    EXPECT_EQ(r.r8, 0x5555u);
    EXPECT_EQ(r.r9, 0x6666u);
    EXPECT_EQ(r.r10, 0x7777u);
    EXPECT_EQ(r.r11, 0x8888u);
    EXPECT_EQ(r.carry, 1u);
    EXPECT_EQ(r.xmm1, 0x1111111111111111u);
    EXPECT_EQ(guard.resolves, 1);
}

#endif

TEST(LoadRedirDecodeTest, OnlyRegisterIndirectLoadsAreRedirectable)
{
    struct Case {
        uint8_t code[4];
        int32_t base;
    };
    const Case cases[] = {
        {{0x8B, 0x08}, 0},              // mov ecx, [rax]
        {{0x48, 0x8B, 0x0B}, 3},        // mov rcx, [rbx]
        {{0x49, 0x8B, 0x00}, 8},        // mov rax, [r8]
        {{0x4D, 0x8B, 0x3F}, 15},       // mov r15, [r15]
        {{0x8B, 0x04, 0x24}, -1},       // SIB byte
        {{0x8B, 0x05, 0x10}, -1},       // RIP-relative
        {{0x41, 0x8B, 0x04, 0x24}, -1}, // [r12] needs a SIB byte
        {{0x8B, 0x48, 0x08}, -1},       // displacement (mod 01)
        {{0x89, 0x08}, -1},             // a store
        {{0x66, 0x8B, 0x08}, -1},       // an operand-size prefix
    };
    for (const Case& c : cases)
        EXPECT_EQ(redirectableLoadBaseRegister(c.code), c.base) << int(c.code[0]) << " " << int(c.code[1]);
}

}  // namespace
}  // namespace tolvane
