#include "vm/values/regexp/PcreAdapter.h"

#include "vm/gc/SystemAlloc.h"

#include <pcre.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>

namespace tolvane {

namespace {

int pcreOptions(int options)
{
    int result = 0;
    if (options & PcrePattern::kCaseless)
        result |= PCRE_CASELESS;
    if (options & PcrePattern::kMultiline)
        result |= PCRE_MULTILINE;
    if (options & PcrePattern::kDotAll)
        result |= PCRE_DOTALL;
    if (options & PcrePattern::kExtended)
        result |= PCRE_EXTENDED;
    if (options & PcrePattern::kUtf8)
        result |= PCRE_UTF8;
    return result;
}

// Each thread matches JIT code on a stack of its own, made on first use and
// freed when the thread ends.
struct JitStackHolder {
    pcre_jit_stack* stack = nullptr;
    ~JitStackHolder()
    {
        if (stack)
            pcre_jit_stack_free(stack);
    }
};

pcre_jit_stack* threadJitStack(void*)
{
    thread_local JitStackHolder holder;
    if (!holder.stack)
        holder.stack = pcre_jit_stack_alloc(32 * 1024, PcrePattern::kJitStackLimit);
    // Null makes PCRE use its small machine-stack area instead.
    return holder.stack;
}

// The machine stack one level of an interpreted match takes: PCRE answers
// this query with the negated frame size.
size_t interpreterFrameSize()
{
    static const size_t size = [] {
        const int answer = pcre_exec(nullptr, nullptr, nullptr, -999, -999, 0, nullptr, 0);
        return answer < -100 ? static_cast<size_t>(-answer) : size_t{1024};
    }();
    return size;
}

std::atomic<bool> s_jitDisabled{false};

// PCRE's memory comes from the system allocator through our hooks, which may
// fail: on a shortage PCRE gets null and reports no memory (a pattern that
// does not compile, a match that fails). Nothing raises inside PCRE's frames
// and nothing takes the abort path.
void* pcreAllocate(size_t size)
{
    return Krgc::systemAlloc(size, Krgc::kSystemAllocCanFail);
}

void pcreRelease(void* memory)
{
    Krgc::systemFreeIfSet(memory);
}

// Installed by the first compile, before PCRE allocates anything.
bool installMemoryHooks()
{
    pcre_malloc = &pcreAllocate;
    pcre_free = &pcreRelease;
    return true;
}

// Stack kept free below an interpreted match for the frames around it.
constexpr uintptr_t kStackGuard = 64 * 1024;

uintptr_t threadStackLow()
{
    thread_local const uintptr_t low = [] {
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) != 0)
            return uintptr_t{0};
        void* address = nullptr;
        size_t size = 0;
        pthread_attr_getstack(&attributes, &address, &size);
        pthread_attr_destroy(&attributes);
        return reinterpret_cast<uintptr_t>(address);
    }();
    return low;
}

}  // namespace

unsigned long PcrePattern::recursionLimitAbove(uintptr_t stackFloor)
{
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    const uintptr_t floor = std::max(stackFloor, threadStackLow() + kStackGuard);
    return recursionLimitForStack(here > floor ? here - floor : 0);
}

void PcrePattern::setJitDisabled(bool disabled)
{
    s_jitDisabled = disabled;
}

bool PcrePattern::jitAvailable()
{
    int jit = 0;
    return pcre_config(PCRE_CONFIG_JIT, &jit) == 0 && jit != 0;
}

PcrePattern* PcrePattern::compile(const char* pattern, int options, const char** error, int* errorOffset)
{
    static const bool hooksInstalled = installMemoryHooks();
    (void)hooksInstalled;
    const char* message = nullptr;
    int offset = 0;
    pcre* code = pcre_compile(pattern, pcreOptions(options), &message, &offset, nullptr);
    if (error)
        *error = message;
    if (errorOffset)
        *errorOffset = offset;
    if (!code)
        return nullptr;
    int captures = 0;
    if (pcre_fullinfo(code, nullptr, PCRE_INFO_CAPTURECOUNT, &captures) != 0) {
        pcre_free(code);
        return nullptr;
    }
    const bool wantJit = !(options & kNoJit) && !s_jitDisabled && jitAvailable();
    const char* studyError = nullptr;
    pcre_extra* extra = pcre_study(code, (wantJit ? PCRE_STUDY_JIT_COMPILE : 0) | PCRE_STUDY_EXTRA_NEEDED,
                                   &studyError);
    if (!extra) {
        pcre_free(code);
        return nullptr;
    }
    int jitSize = 0;
    const bool jit = wantJit && pcre_fullinfo(code, extra, PCRE_INFO_JITSIZE, &jitSize) == 0 && jitSize > 0;
    if (jit)
        pcre_assign_jit_stack(extra, &threadJitStack, nullptr);
    extra->flags |= PCRE_EXTRA_MATCH_LIMIT | PCRE_EXTRA_MATCH_LIMIT_RECURSION;
    extra->match_limit = kMatchLimit;
    extra->match_limit_recursion = kRecursionLimit;
    auto* result = new (std::nothrow) PcrePattern(code, extra, captures, jit);
    if (!result) {
        pcre_free_study(extra);
        pcre_free(code);
    }
    return result;
}

PcrePattern::PcrePattern(void* code, void* extra, int captureCount, bool jit)
    : m_code(code)
    , m_extra(extra)
    , m_captureCount(captureCount)
    , m_jit(jit)
{
}

PcrePattern::~PcrePattern()
{
    pcre_free_study(static_cast<pcre_extra*>(m_extra));
    pcre_free(m_code);
}

std::vector<PcrePattern::NamedGroup> PcrePattern::namedGroups() const
{
    std::vector<NamedGroup> groups;
    const auto* code = static_cast<const pcre*>(m_code);
    int count = 0;
    int entrySize = 0;
    const unsigned char* table = nullptr;
    if (pcre_fullinfo(code, nullptr, PCRE_INFO_NAMECOUNT, &count) != 0 || count <= 0
        || pcre_fullinfo(code, nullptr, PCRE_INFO_NAMEENTRYSIZE, &entrySize) != 0
        || pcre_fullinfo(code, nullptr, PCRE_INFO_NAMETABLE, &table) != 0 || !table)
        return groups;
    groups.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const unsigned char* entry = table + static_cast<ptrdiff_t>(i) * entrySize;
        // The group number, big-endian, then the name.
        groups.push_back({(entry[0] << 8) | entry[1], reinterpret_cast<const char*>(entry + 2)});
    }
    return groups;
}

int PcrePattern::exec(const char* subject, size_t length, size_t start, std::vector<int>& offsets,
                      unsigned long recursionLimit) const
{
    if (length > INT_MAX || start > length)
        return PCRE_ERROR_BADOFFSET;
    // PCRE uses the last third of the vector as scratch space.
    offsets.assign(static_cast<size_t>(m_captureCount + 1) * 3, -1);
    pcre_extra extra = *static_cast<const pcre_extra*>(m_extra);
    extra.match_limit_recursion = recursionLimit;
    // Subjects of UTF-8 patterns are valid by contract (see kUtf8).
    const int options = PCRE_NO_UTF8_CHECK;
    const int result = pcre_exec(static_cast<const pcre*>(m_code), &extra, subject, static_cast<int>(length),
                                 static_cast<int>(start), options, offsets.data(), static_cast<int>(offsets.size()));
    offsets.resize(static_cast<size_t>(m_captureCount + 1) * 2);
    // A result of 0 would mean the vector was too small, which its size rules out.
    return result;
}

unsigned long PcrePattern::recursionLimitForStack(size_t stackBytes)
{
    // Half the room: frames of the match's own callees and PCRE's
    // bookkeeping around the recursion take the rest.
    const size_t levels = stackBytes / 2 / interpreterFrameSize();
    if (levels < 1)
        return 1;
    return levels > kMatchLimit ? kMatchLimit : static_cast<unsigned long>(levels);
}

}  // namespace tolvane
