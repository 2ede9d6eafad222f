// The one place that calls PCRE (the classic 8-bit API, UTF-8 capable).
//
// A compiled pattern owns its PCRE code and study data, JIT-compiled where
// the library offers it. Matching sizes its output vector from the capture
// count and runs under a match limit and a recursion limit, so a pattern that
// backtracks without end fails instead of exhausting the stack; the JIT runs
// on a stack of its own per thread. No C++ exception ever crosses PCRE's
// frames: nothing here throws while PCRE runs.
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
    // The recursion limit of a match that names none.
    static constexpr unsigned long kRecursionLimit = 10000;
    // The backtracking budget of every match (PCRE's own default): a pattern
    // that backtracks without end stops here, and only this failure reads
    // as no match.
    static constexpr unsigned long kMatchLimit = 10000000;
    // The most a thread's own JIT stack may grow to; enough for subjects of
    // some ten thousand repetitions.
    static constexpr int kJitStackLimit = 1 << 20;
    // A deeper JIT match runs again on a stack of its own that grows up to
    // this size (reserved at once, its pages taken as the match reaches
    // them; a few megabytes of subject for a group repeated per character).
    static constexpr size_t kDeepJitStackLimit = size_t{512} << 20;
    // A deeper interpreted match runs again on a thread of its own whose
    // stack may reach this size (reserved the same way; the interpreter
    // takes about a kilobyte of it per repetition of a group).
    static constexpr size_t kDeepStackLimit = size_t{2} << 30;
    // The pattern items a deep match may try, over all its starts: a few
    // megabytes of subject matched by a group per character take a few
    // tens of millions; a search that fails from every start of a long
    // subject stops here and reads as no match.
    static constexpr uint64_t kDeepMatchBudget = 40000000;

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
    // match, other negative values are PCRE's errors (the match, recursion
    // and JIT stack limits among them). recursionLimit bounds the depth of
    // an interpreted match on the caller's stack; with deepRetry, a match
    // that runs out of that room (or of the thread's JIT stack) runs again
    // on a stack of its own (kDeepStackLimit, kDeepJitStackLimit), and
    // answers the recursion or JIT stack limit only when that runs out too.
    int exec(const char* subject, size_t length, size_t start, std::vector<int>& offsets,
             unsigned long recursionLimit = kRecursionLimit, bool deepRetry = false) const;
    // Whether an exec result means the match ran out of stack (as opposed to
    // no match, or the backtracking budget of kMatchLimit).
    static bool isStackExhausted(int result);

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
