// The regular-expression helpers of the player's text parsing (multipart
// bodies and their headers): escaping text for literal use in a pattern,
// compiling a pattern given as a format of the player's own format language
// (ZinthString::appendFormatV) with option letters, matching a byte string,
// taking captured groups, splitting at every match and replacing every match.
// Every PCRE call goes through the VM's PcreAdapter; subjects are bytes
// (pointer and length, never read past it, NUL bytes allowed).
//
// Answers: -1 for invalid arguments or a failure; lengths are byte counts.
// A match vector is sized from the pattern's capture count. A split never
// stops advancing: after an empty match the next search starts one byte
// further, and once that passes the subject's end the split is over.
#pragma once

#include "vm/values/regexp/PcreAdapter.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class ZinthString;

// Offsets of the whole match and of every group as PCRE fills them, and the
// number of pairs the match set.
struct RegexMatchVector {
    std::vector<int> offsets;
    int count = 0;
};

// One piece of a split string: owned bytes (none for an empty piece).
struct zpcre_string {
    std::unique_ptr<char[]> data;
    size_t length = 0;
};

// The pieces of a split, owned; room for 10 at first, doubled when full.
class zpcre_string_list {
public:
    static constexpr size_t kCapacityStep = 10;

    size_t count() const { return m_items.size(); }
    size_t capacity() const { return m_capacity; }
    const zpcre_string& at(size_t index) const { return *m_items.at(index); }
    std::string text(size_t index) const;
    // Appends a copy of the bytes.
    void append(const char* bytes, size_t length);
    void clear();

private:
    std::vector<std::unique_ptr<zpcre_string>> m_items;
    size_t m_capacity = 0;
};

// Letters, digits and "_" as they are; other printable ASCII after a
// backslash; every other byte as "\x" and two upper-case hex digits. 1, or
// -1 for a null text or destination (length 0 clears the destination: 1).
int regexEscape(const char* text, size_t length, ZinthString* destination);
// The option letters i (caseless), m (multiline), s (dot matches newline)
// and x (extended); null for any other letter or a pattern PCRE refuses.
std::unique_ptr<tolvane::PcrePattern> regexCompile(const char* patternFormat, const char* options, ...);
// Groups plus one on a match (the vector's count), 0 for none (and for a
// subject of length 0, whatever the pattern), -1 on an error.
int regexMatch(const char* subject, size_t length, const char* patternFormat, const char* options,
               RegexMatchVector* match, ...);
// The text of group `index` of a match: its length, or -1 (no such group, a
// group that took no part or matched nothing).
int regexSubstring(const char* subject, const RegexMatchVector* match, int index, std::string* result);
// The pieces between the matches, the ones before the first and after the
// last included: their number, or -1. A subject of length 0 is one empty
// piece.
int regexSplit(const char* subject, size_t length, const char* patternFormat, const char* options,
               zpcre_string_list* pieces, ...);
// Every match replaced by the replacement: the number of replacements, or
// -1. A subject of length 0 gives an empty result and 0.
int regexReplace(const char* subject, size_t length, const char* patternFormat, const char* options,
                 const char* replacement, size_t replacementLength, std::string* result, ...);
