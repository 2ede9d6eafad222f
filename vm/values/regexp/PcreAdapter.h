// The one place that calls PCRE (the classic 8-bit API, UTF-8 capable).
//
// A compiled pattern owns its PCRE code and study data. Matching sizes its
// output vector from the capture count and runs under a recursion limit, so
// a pattern that backtracks without end fails instead of exhausting the
// stack. No C++ exception ever crosses PCRE's frames: nothing here throws
// while PCRE runs.
#pragma once

#include <cstddef>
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
        kUtf8 = 16,
    };
    // The recursion limit of every match.
    static constexpr unsigned long kRecursionLimit = 10000;

    // Compiles a NUL-terminated pattern; null when PCRE refuses it (the
    // message and offset go to the optional outputs).
    static PcrePattern* compile(const char* pattern, int options, const char** error = nullptr,
                                int* errorOffset = nullptr);
    ~PcrePattern();
    PcrePattern(const PcrePattern&) = delete;
    PcrePattern& operator=(const PcrePattern&) = delete;

    // The number of capturing groups.
    int captureCount() const { return m_captureCount; }

    // Matches subject[0, length) from start. On a match the offsets of the
    // whole match and of every group (-1 for a group that took no part) fill
    // offsets as pairs and the result is the number of pairs set; -1 means no
    // match, other negative values are PCRE's errors (the recursion limit
    // among them).
    int exec(const char* subject, size_t length, size_t start, std::vector<int>& offsets) const;

private:
    PcrePattern(void* code, void* extra, int captureCount);

    void* m_code;
    void* m_extra;
    int m_captureCount;
};

}  // namespace tolvane
