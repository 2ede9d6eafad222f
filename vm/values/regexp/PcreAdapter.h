// The one place that calls PCRE (the classic 8-bit API, UTF-8 capable).
//
// A compiled pattern owns its PCRE code and study data, JIT-compiled where
// the library offers it. Matching sizes its output vector from the capture
// count and runs under a match limit and a recursion limit, so a pattern that
// backtracks without end fails instead of exhausting the stack; the JIT runs
// on a stack of its own per thread. No C++ exception ever crosses PCRE's
// frames: nothing here throws while PCRE runs.
//
// The JIT and the interpreter give the same answers. The interpreter of this
// PCRE build recurses on the machine stack (it has no heap-recursion mode),
// about a kilobyte per repetition of a group, where the JIT takes some 32
// bytes of its own stack; so a match too deep for the first attempt's stack
// runs again, in either engine, under limits both engines meet at the same
// point: the pattern items its deep attempts try, and how far one attempt
// reaches past its start (both seen through a callout before every item).
// Within them the match is found; past them the result is a limit error,
// never a silent no-match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tolvane {

class PcrePattern {
public:
    enum Option : int {
        kCaseless = 1,
        kMultiline = 2,
        kDotAll = 4,
        // Blanks and #-comments in the pattern are ignored.
        kExtended = 8,
        // Pattern and subjects are UTF-8; subjects are taken as valid (every
        // caller encodes them with the project's encoder, which writes no
        // surrogate values).
        kUtf8 = 16,
        // Interpreted even where the JIT is available.
        kNoJit = 32,
    };
    // exec's recursion limit by default: the one recursionLimitAbove(0)
    // gives on the calling thread, main or worker.
    static constexpr unsigned long kRecursionLimitFromStack = 0;
    // The backtracking budget of a match from one start (PCRE's own
    // default): a pattern that backtracks without end stops here.
    static constexpr unsigned long kMatchLimit = 10000000;
    // The most a thread's own JIT stack may grow to. The interpreter's first
    // attempt takes half of an 8 MiB main-thread stack at a kilobyte a
    // level; at 32 bytes a level this lets the JIT's first attempt reach
    // about as deep, so both engines go on to the deep retry together.
    static constexpr int kJitStackLimit = 128 << 10;
    // The deep retry's limits, the same for both engines. An attempt that
    // reaches more than kDeepSpanLimit subject bytes past its start ends the
    // match with the recursion limit; the items tried by attempts that reach
    // past kShallowSpan (the first attempt ran shorter ones without any
    // budget) spend kDeepMatchBudget, over all starts, and its end is the
    // match limit (a search that fails from every start of a long subject
    // would otherwise take quadratic time).
    static constexpr int kDeepSpanLimit = 256 << 10;
    static constexpr int kShallowSpan = 1 << 10;
    static constexpr uint64_t kDeepMatchBudget = 40000000;
    // The interpreter's retry runs on a thread of its own whose stack may
    // reach this size (reserved, its pages taken as the match reaches them):
    // room for four levels per byte of kDeepSpanLimit at the frame size this
    // PCRE reports, with recursionLimitForStack's margin.
    static constexpr size_t kDeepStackLimit = size_t{1} << 30;
    // The JIT's retry runs on a stack of its own of up to this size (reserved
    // the same way), far more than kDeepSpanLimit needs.
    static constexpr size_t kDeepJitStackLimit = size_t{64} << 20;

    // Compiles a NUL-terminated pattern; null when PCRE refuses it (the
    // message and offset go to the optional outputs) or memory runs out.
    static PcrePattern* compile(const char* pattern, int options, const char** error = nullptr,
                                int* errorOffset = nullptr);
    ~PcrePattern();
    PcrePattern(const PcrePattern&) = delete;
    PcrePattern& operator=(const PcrePattern&) = delete;

    // The number of capturing groups.
    int captureCount() const { return m_captureCount; }
    // Whether matches run JIT-compiled code.
    bool usesJit() const { return m_jit; }
    // Whether this PCRE offers a JIT at all.
    static bool jitAvailable();
    // Turns the JIT off (or back on) for the patterns compiled afterwards,
    // process-wide: the tests run their tables both ways with it.
    static void setJitDisabled(bool disabled);

    // A named group: its number and its name (UTF-8, NUL-terminated, owned by
    // the pattern).
    struct NamedGroup {
        int number;
        const char* name;
    };
    // The pattern's name table, in PCRE's order (by name).
    std::vector<NamedGroup> namedGroups() const;

    // Matches subject[0, length) from start. On a match the offsets of the
    // whole match and of every group (-1 for a group that took no part) fill
    // offsets as pairs and the result is the number of pairs set; -1 means no
    // match, other negative values are PCRE's errors (the limits among them,
    // isLimitHit). recursionLimit bounds the depth of an interpreted match
    // on the caller's stack (kRecursionLimitFromStack: all the calling
    // thread can give); with deepRetry, a match that runs out of that room
    // (or of the thread's JIT stack) runs again on a stack of its own under
    // the deep retry's limits.
    int exec(const char* subject, size_t length, size_t start, std::vector<int>& offsets,
             unsigned long recursionLimit = kRecursionLimitFromStack, bool deepRetry = false) const;
    // Whether an exec result means the match ran out of stack (as opposed to
    // no match, or the backtracking budget of kMatchLimit).
    static bool isStackExhausted(int result);
    // Whether an exec result is one of the limits (stack, depth, backtracking
    // or the deep retry's): the match was given up, not found absent.
    static bool isLimitHit(int result);

    // The recursion limit that keeps an interpreted match within stackBytes
    // of machine stack (at least 1).
    static unsigned long recursionLimitForStack(size_t stackBytes);
    // The recursion limit of a match started by the caller: the stack room
    // between the caller's frame and the higher of stackFloor and the
    // thread's own stack end (less a guard for the frames around the match).
    static unsigned long recursionLimitAbove(uintptr_t stackFloor);

private:
    PcrePattern(void* code, void* extra, int captureCount, bool jit);

    int execOnce(const char* subject, int length, int start, std::vector<int>& offsets,
                 unsigned long recursionLimit, void* jitStack, uint64_t* budget) const;
    int execOnOwnStack(const char* subject, int length, int start, std::vector<int>& offsets,
                       uint64_t* budget) const;
    // The form of the deep retry, compiled on its first use: the same
    // pattern with a callout before every item, which spends the budget.
    bool makeCountedForm() const;

    void* m_code;
    void* m_extra;
    int m_captureCount;
    bool m_jit;
    std::string m_source;
    int m_options = 0;
    mutable std::mutex m_countedLock;
    mutable void* m_countedCode = nullptr;
    mutable void* m_countedExtra = nullptr;
    mutable bool m_countedRefused = false;
};

}  // namespace tolvane
