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
    // The backtracking budget of every match (PCRE's own default).
    static constexpr unsigned long kMatchLimit = 10000000;
    // The most a thread's JIT stack may grow to.
    static constexpr int kJitStackLimit = 1 << 20;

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
    // an interpreted match.
    int exec(const char* subject, size_t length, size_t start, std::vector<int>& offsets,
             unsigned long recursionLimit = kRecursionLimit) const;

    // The recursion limit that keeps an interpreted match within stackBytes
    // of machine stack (at least 1).
    static unsigned long recursionLimitForStack(size_t stackBytes);
    // The recursion limit of a match started by the caller: the stack room
    // between the caller's frame and the higher of stackFloor and the
    // thread's own stack end (less a guard for the frames around the match).
    static unsigned long recursionLimitAbove(uintptr_t stackFloor);

private:
    PcrePattern(void* code, void* extra, int captureCount, bool jit);

    void* m_code;
    void* m_extra;
    int m_captureCount;
    bool m_jit;
};

}  // namespace tolvane
