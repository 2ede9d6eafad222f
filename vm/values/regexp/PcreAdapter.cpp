#include "vm/values/regexp/PcreAdapter.h"

#include "vm/gc/SystemAlloc.h"

#include <pcre.h>

#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <mutex>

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

// The callout of the counted form, before every pattern item whichever
// engine runs it: an attempt that reaches past the span limit ends the match
// as the recursion limit does; an item of an attempt past the shallow span
// spends one step of the budget, and an exhausted budget ends the match as
// the backtracking limit does.
int countStep(pcre_callout_block* block)
{
    const int span = block->current_position - block->start_match;
    if (span > PcrePattern::kDeepSpanLimit)
        return PCRE_ERROR_RECURSIONLIMIT;
    if (span <= PcrePattern::kShallowSpan)
        return 0;
    auto* left = static_cast<uint64_t*>(block->callout_data);
    if (!left || *left == 0)
        return PCRE_ERROR_MATCHLIMIT;
    --*left;
    return 0;
}

// Installed by the first compile, before PCRE allocates anything.
bool installMemoryHooks()
{
    pcre_malloc = &pcreAllocate;
    pcre_free = &pcreRelease;
    pcre_callout = &countStep;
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

namespace {

// The code and study data of one compiled form of a pattern; the JIT is
// used where asked for and the library offers it.
struct CompiledForm {
    pcre* code = nullptr;
    pcre_extra* extra = nullptr;
    bool jit = false;
};

bool compileForm(const char* pattern, int options, bool wantJit, CompiledForm& out, const char** error,
                 int* errorOffset)
{
    const char* message = nullptr;
    int offset = 0;
    pcre* code = pcre_compile(pattern, options, &message, &offset, nullptr);
    if (error)
        *error = message;
    if (errorOffset)
        *errorOffset = offset;
    if (!code)
        return false;
    const char* studyError = nullptr;
    pcre_extra* extra = pcre_study(code, (wantJit ? PCRE_STUDY_JIT_COMPILE : 0) | PCRE_STUDY_EXTRA_NEEDED,
                                   &studyError);
    if (!extra) {
        pcre_free(code);
        return false;
    }
    int jitSize = 0;
    const bool jit = wantJit && pcre_fullinfo(code, extra, PCRE_INFO_JITSIZE, &jitSize) == 0 && jitSize > 0;
    if (jit)
        pcre_assign_jit_stack(extra, &threadJitStack, nullptr);
    // Every match sets its own recursion limit; until then the least.
    extra->flags |= PCRE_EXTRA_MATCH_LIMIT | PCRE_EXTRA_MATCH_LIMIT_RECURSION;
    extra->match_limit = PcrePattern::kMatchLimit;
    extra->match_limit_recursion = 1;
    out = CompiledForm{code, extra, jit};
    return true;
}

void freeForm(void* code, void* extra)
{
    if (extra)
        pcre_free_study(static_cast<pcre_extra*>(extra));
    if (code)
        pcre_free(code);
}

}  // namespace

PcrePattern* PcrePattern::compile(const char* pattern, int options, const char** error, int* errorOffset)
{
    static const bool hooksInstalled = installMemoryHooks();
    (void)hooksInstalled;
    const bool wantJit = !(options & kNoJit) && !s_jitDisabled && jitAvailable();
    CompiledForm form;
    if (!compileForm(pattern, pcreOptions(options), wantJit, form, error, errorOffset))
        return nullptr;
    int captures = 0;
    if (pcre_fullinfo(form.code, nullptr, PCRE_INFO_CAPTURECOUNT, &captures) != 0) {
        freeForm(form.code, form.extra);
        return nullptr;
    }
    auto* result = new (std::nothrow) PcrePattern(form.code, form.extra, captures, form.jit);
    if (!result) {
        freeForm(form.code, form.extra);
        return nullptr;
    }
    result->m_source = pattern;
    result->m_options = options;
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
    freeForm(m_code, m_extra);
    freeForm(m_countedCode, m_countedExtra);
}

bool PcrePattern::makeCountedForm() const
{
    std::lock_guard<std::mutex> lock(m_countedLock);
    if (m_countedCode)
        return true;
    if (m_countedRefused)
        return false;
    CompiledForm form;
    if (!compileForm(m_source.c_str(), pcreOptions(m_options) | PCRE_AUTO_CALLOUT, m_jit, form, nullptr, nullptr)
        || form.jit != m_jit) {
        freeForm(form.code, form.extra);
        m_countedRefused = true;
        return false;
    }
    m_countedExtra = form.extra;
    m_countedCode = form.code;
    return true;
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

int PcrePattern::execOnce(const char* subject, int length, int start, std::vector<int>& offsets,
                          unsigned long recursionLimit, void* jitStack, uint64_t* budget) const
{
    // PCRE uses the last third of the vector as scratch space.
    offsets.assign(static_cast<size_t>(m_captureCount + 1) * 3, -1);
    // The counted form (its callout spends the budget) when a budget is given.
    const auto* code = static_cast<const pcre*>(budget ? m_countedCode : m_code);
    pcre_extra extra = *static_cast<const pcre_extra*>(budget ? m_countedExtra : m_extra);
    extra.match_limit_recursion = recursionLimit;
    if (budget) {
        extra.flags |= PCRE_EXTRA_CALLOUT_DATA;
        extra.callout_data = budget;
    }
    // Subjects of UTF-8 patterns are valid by contract (see kUtf8).
    const int options = PCRE_NO_UTF8_CHECK;
    const int result =
        jitStack ? pcre_jit_exec(code, &extra, subject, length, start, options, offsets.data(),
                                 static_cast<int>(offsets.size()), static_cast<pcre_jit_stack*>(jitStack))
                 : pcre_exec(code, &extra, subject, length, start, options, offsets.data(),
                             static_cast<int>(offsets.size()));
    offsets.resize(static_cast<size_t>(m_captureCount + 1) * 2);
    // A result of 0 would mean the vector was too small, which its size rules out.
    return result;
}

namespace {

// One interpreted match on a thread of its own, whose stack is reserved
// without backing: only the pages the recursion reaches are ever taken.
struct DeepMatch {
    const PcrePattern* pattern;
    int (*run)(const PcrePattern*, DeepMatch&);
    const char* subject;
    int length;
    int start;
    std::vector<int>* offsets;
    unsigned long recursionLimit;
    uint64_t* budget;
    int result;
};

void* runDeepMatch(void* context)
{
    auto* match = static_cast<DeepMatch*>(context);
    match->result = match->run(match->pattern, *match);
    return nullptr;
}

}  // namespace

int PcrePattern::execOnOwnStack(const char* subject, int length, int start, std::vector<int>& offsets,
                                uint64_t* budget) const
{
    // A smaller reservation where the system refuses the large one.
    size_t size = kDeepStackLimit;
    void* stack = MAP_FAILED;
    for (; size >= (size_t{64} << 20); size /= 2) {
        stack = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK,
                     -1, 0);
        if (stack != MAP_FAILED)
            break;
    }
    if (stack == MAP_FAILED)
        return PCRE_ERROR_RECURSIONLIMIT;
    DeepMatch match{this,
                    [](const PcrePattern* pattern, DeepMatch& m) {
                        return pattern->execOnce(m.subject, m.length, m.start, *m.offsets, m.recursionLimit,
                                                 nullptr, m.budget);
                    },
                    subject,
                    length,
                    start,
                    &offsets,
                    recursionLimitForStack(size - kStackGuard),
                    budget,
                    PCRE_ERROR_RECURSIONLIMIT};
    pthread_attr_t attributes;
    pthread_t thread;
    bool ran = false;
    if (pthread_attr_init(&attributes) == 0) {
        if (pthread_attr_setstack(&attributes, stack, size) == 0
            && pthread_create(&thread, &attributes, &runDeepMatch, &match) == 0) {
            pthread_join(thread, nullptr);
            ran = true;
        }
        pthread_attr_destroy(&attributes);
    }
    munmap(stack, size);
    return ran ? match.result : PCRE_ERROR_RECURSIONLIMIT;
}

int PcrePattern::exec(const char* subject, size_t length, size_t start, std::vector<int>& offsets,
                      unsigned long recursionLimit, bool deepRetry) const
{
    if (length > INT_MAX || start > length)
        return PCRE_ERROR_BADOFFSET;
    const auto size = static_cast<int>(length);
    const auto from = static_cast<int>(start);
    if (recursionLimit == kRecursionLimitFromStack)
        recursionLimit = recursionLimitAbove(0);
    int result = execOnce(subject, size, from, offsets, recursionLimit, nullptr, nullptr);
    if (!deepRetry || !isStackExhausted(result) || !makeCountedForm())
        return result;
    // The deep match runs again under the callout's limits, the same for
    // both engines: the larger stack lets a long repetition finish within
    // the span limit, and the budget, counted across every start, keeps a
    // search that goes deep from every start of a long subject (quadratic
    // work) from running for hours.
    uint64_t budget = kDeepMatchBudget;
    if (result == PCRE_ERROR_JIT_STACKLIMIT && m_jit) {
        // The stack is reserved whole and grows into the reservation as the
        // match needs it; it goes when the match ends.
        pcre_jit_stack* stack = pcre_jit_stack_alloc(kJitStackLimit, static_cast<int>(kDeepJitStackLimit));
        if (stack) {
            result = execOnce(subject, size, from, offsets, recursionLimit, stack, &budget);
            pcre_jit_stack_free(stack);
        }
    } else if (result == PCRE_ERROR_RECURSIONLIMIT && !m_jit) {
        result = execOnOwnStack(subject, size, from, offsets, &budget);
    }
    return result;
}

bool PcrePattern::isStackExhausted(int result)
{
    return result == PCRE_ERROR_RECURSIONLIMIT || result == PCRE_ERROR_JIT_STACKLIMIT;
}

bool PcrePattern::isLimitHit(int result)
{
    return isStackExhausted(result) || result == PCRE_ERROR_MATCHLIMIT;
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
