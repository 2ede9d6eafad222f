// The constant data of the virtual machine's case mapping: one table per
// direction for the code units 0x00 to 0xFE, and one sorted table of
// (key, value) pairs per direction for the units that no range rule covers.
//
// The search tables are written as runs: every step-th unit from first to
// last maps to itself plus delta. They are expanded into sorted pairs when
// the program is compiled; the expansion checks the counts and the order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tolvane {

struct CasePair {
    uint16_t key;
    uint16_t value;
};

namespace caseTables {

// ---- Latin-1

// 0x00 to 0xFE. 0xFF is absent: its upper case lies outside Latin-1 and
// comes from the search table.
inline constexpr size_t kLatin1Units = 0xFF;

// Upper case: 0x61 to 0x7A and 0xE0 to 0xFE except 0xF7 lose 0x20; every other
// unit stays (U+00B5 and U+00DF among them: their upper cases need other
// scripts or two characters).
constexpr std::array<uint8_t, kLatin1Units> makeLatin1Upper()
{
    std::array<uint8_t, kLatin1Units> table{};
    for (size_t u = 0; u < kLatin1Units; ++u) {
        const bool lower = (u >= 0x61 && u <= 0x7A) || (u >= 0xE0 && u <= 0xFE && u != 0xF7);
        table[u] = static_cast<uint8_t>(lower ? u - 0x20 : u);
    }
    return table;
}

// Lower case: 0x41 to 0x5A and 0xC0 to 0xDE except 0xD7 gain 0x20.
constexpr std::array<uint8_t, kLatin1Units> makeLatin1Lower()
{
    std::array<uint8_t, kLatin1Units> table{};
    for (size_t u = 0; u < kLatin1Units; ++u) {
        const bool upper = (u >= 0x41 && u <= 0x5A) || (u >= 0xC0 && u <= 0xDE && u != 0xD7);
        table[u] = static_cast<uint8_t>(upper ? u + 0x20 : u);
    }
    return table;
}

inline constexpr std::array<uint8_t, kLatin1Units> kLatin1Upper = makeLatin1Upper();
inline constexpr std::array<uint8_t, kLatin1Units> kLatin1Lower = makeLatin1Lower();

// ---- Search tables

struct CaseRun {
    uint16_t first;
    uint16_t last;
    uint16_t step;
    int32_t delta;
};

// One unit mapped to one value.
constexpr CaseRun single(uint16_t key, uint16_t value)
{
    return {key, key, 1, int32_t{value} - key};
}

// Every step-th unit of first..last moved by delta.
constexpr CaseRun run(uint16_t first, uint16_t last, uint16_t step, int32_t delta)
{
    return {first, last, step, delta};
}

template <size_t N>
constexpr size_t pairCount(const CaseRun (&runs)[N])
{
    size_t count = 0;
    for (const CaseRun& r : runs)
        count += (r.last - r.first) / r.step + 1;
    return count;
}

// Expands the runs, which must come in ascending order of their units, into
// pairs sorted by key; a run out of order or a mapping off the 16-bit range
// stops the compilation.
template <size_t Count, size_t N>
constexpr std::array<CasePair, Count> expand(const CaseRun (&runs)[N])
{
    std::array<CasePair, Count> pairs{};
    size_t next = 0;
    for (const CaseRun& r : runs) {
        if ((r.last - r.first) % r.step != 0)
            throw "a run must end on a step";
        for (uint32_t key = r.first; key <= r.last; key += r.step) {
            const int32_t value = static_cast<int32_t>(key) + r.delta;
            if (value < 0 || value > 0xFFFF)
                throw "a mapping must stay a 16-bit unit";
            if (next > 0 && pairs[next - 1].key >= key)
                throw "keys must ascend";
            pairs[next++] = {static_cast<uint16_t>(key), static_cast<uint16_t>(value)};
        }
    }
    if (next != Count)
        throw "the count must match";
    return pairs;
}

// Lower case to upper case for units the range rules leave out.
inline constexpr CaseRun kUpperRuns[] = {
    single(0x00FF, 0x0178), single(0x0131, 0x0049), run(0x0133, 0x0137, 2, -1), run(0x017A, 0x017E, 2, -1),
    single(0x017F, 0x0053), run(0x0183, 0x0185, 2, -1), single(0x0188, 0x0187), single(0x018C, 0x018B),
    single(0x0192, 0x0191), single(0x0195, 0x01F6), single(0x0199, 0x0198), run(0x01A1, 0x01A5, 2, -1),
    single(0x01A8, 0x01A7), single(0x01AD, 0x01AC), single(0x01B0, 0x01AF), run(0x01B4, 0x01B6, 2, -1),
    single(0x01B9, 0x01B8), single(0x01BD, 0x01BC), single(0x01BF, 0x01F7), single(0x01C5, 0x01C4),
    single(0x01C6, 0x01C4), single(0x01C8, 0x01C7), single(0x01C9, 0x01C7), single(0x01CB, 0x01CA),
    single(0x01CC, 0x01CA), run(0x01CE, 0x01DC, 2, -1), single(0x01DD, 0x018E), run(0x01DF, 0x01EF, 2, -1),
    single(0x01F2, 0x01F1), single(0x01F3, 0x01F1), single(0x01F5, 0x01F4), run(0x01F9, 0x01FF, 2, -1),
    single(0x0253, 0x0181), single(0x0254, 0x0186), single(0x0256, 0x0189), single(0x0257, 0x018A),
    single(0x0259, 0x018F), single(0x025B, 0x0190), single(0x0260, 0x0193), single(0x0263, 0x0194),
    single(0x0268, 0x0197), single(0x0269, 0x0196), single(0x026F, 0x019C), single(0x0272, 0x019D),
    single(0x0275, 0x019F), single(0x0280, 0x01A6), single(0x0283, 0x01A9), single(0x0288, 0x01AE),
    single(0x028A, 0x01B1), single(0x028B, 0x01B2), single(0x0292, 0x01B7), single(0x0345, 0x0399),
    single(0x03AC, 0x0386), single(0x03AD, 0x0388), single(0x03AE, 0x0389), single(0x03AF, 0x038A),
    single(0x03CC, 0x038C), single(0x03CD, 0x038E), single(0x03CE, 0x038F), single(0x03D0, 0x0392),
    single(0x03D1, 0x0398), single(0x03D5, 0x03A6), single(0x03D6, 0x03A0), single(0x03F0, 0x039A),
    single(0x03F1, 0x03A1), single(0x03F2, 0x03A3), single(0x03F5, 0x0395), run(0x04C2, 0x04C4, 2, -1),
    single(0x04C8, 0x04C7), single(0x04CC, 0x04CB), single(0x1E9B, 0x1E60), run(0x1F40, 0x1F45, 1, 8),
    run(0x1F51, 0x1F57, 2, 8), run(0x1F60, 0x1F67, 1, 8), single(0x1F70, 0x1FBA), single(0x1F71, 0x1FBB),
    run(0x1F72, 0x1F75, 1, 0x1FC8 - 0x1F72), single(0x1F76, 0x1FDA), single(0x1F77, 0x1FDB),
    single(0x1F78, 0x1FF8), single(0x1F79, 0x1FF9), single(0x1F7A, 0x1FEA), single(0x1F7B, 0x1FEB),
    single(0x1F7C, 0x1FFA), single(0x1F7D, 0x1FFB), run(0x1F80, 0x1F87, 1, 8), run(0x1F90, 0x1F97, 1, 8),
    run(0x1FA0, 0x1FA7, 1, 8), run(0x1FB0, 0x1FB1, 1, 8), single(0x1FB3, 0x1FBC), single(0x1FBE, 0x0399),
    single(0x1FC3, 0x1FCC), run(0x1FD0, 0x1FD1, 1, 8), run(0x1FE0, 0x1FE1, 1, 8), single(0x1FE5, 0x1FEC),
    single(0x1FF3, 0x1FFC),
};

// Upper case to lower case for units the range rules leave out.
inline constexpr CaseRun kLowerRuns[] = {
    single(0x0130, 0x0069), run(0x0132, 0x0136, 2, 1), single(0x0178, 0x00FF), run(0x0179, 0x017D, 2, 1),
    single(0x0181, 0x0253), run(0x0182, 0x0184, 2, 1), single(0x0186, 0x0254), single(0x0187, 0x0188),
    single(0x0189, 0x0256), single(0x018A, 0x0257), single(0x018B, 0x018C), single(0x018E, 0x01DD),
    single(0x018F, 0x0259), single(0x0190, 0x025B), single(0x0191, 0x0192), single(0x0193, 0x0260),
    single(0x0194, 0x0263), single(0x0196, 0x0269), single(0x0197, 0x0268), single(0x0198, 0x0199),
    single(0x019C, 0x026F), single(0x019D, 0x0272), single(0x019F, 0x0275), run(0x01A0, 0x01A4, 2, 1),
    single(0x01A6, 0x0280), single(0x01A7, 0x01A8), single(0x01A9, 0x0283), single(0x01AC, 0x01AD),
    single(0x01AE, 0x0288), single(0x01AF, 0x01B0), single(0x01B1, 0x028A), single(0x01B2, 0x028B),
    run(0x01B3, 0x01B5, 2, 1), single(0x01B7, 0x0292), single(0x01B8, 0x01B9), single(0x01BC, 0x01BD),
    single(0x01C4, 0x01C6), single(0x01C5, 0x01C6), single(0x01C7, 0x01C9), single(0x01C8, 0x01C9),
    single(0x01CA, 0x01CC), run(0x01CB, 0x01DB, 2, 1), run(0x01DE, 0x01EE, 2, 1), single(0x01F1, 0x01F3),
    run(0x01F2, 0x01F4, 2, 1), single(0x01F6, 0x0195), single(0x01F7, 0x01BF), run(0x01F8, 0x01FE, 2, 1),
    single(0x0386, 0x03AC), single(0x0388, 0x03AD), single(0x0389, 0x03AE), single(0x038A, 0x03AF),
    single(0x038C, 0x03CC), single(0x038E, 0x03CD), single(0x038F, 0x03CE), single(0x03F4, 0x03B8),
    run(0x04C1, 0x04C3, 2, 1), single(0x04C7, 0x04C8), single(0x04CB, 0x04CC), run(0x1F48, 0x1F4D, 1, -8),
    run(0x1F59, 0x1F5F, 2, -8), run(0x1F68, 0x1F6F, 1, -8), run(0x1F88, 0x1F8F, 1, -8), run(0x1F98, 0x1F9F, 1, -8),
    run(0x1FA8, 0x1FAF, 1, -8), run(0x1FB8, 0x1FB9, 1, -8), single(0x1FBA, 0x1F70), single(0x1FBB, 0x1F71),
    single(0x1FBC, 0x1FB3), run(0x1FC8, 0x1FCB, 1, 0x1F72 - 0x1FC8), single(0x1FCC, 0x1FC3),
    run(0x1FD8, 0x1FD9, 1, -8), single(0x1FDA, 0x1F76), single(0x1FDB, 0x1F77), run(0x1FE8, 0x1FE9, 1, -8),
    single(0x1FEA, 0x1F7A), single(0x1FEB, 0x1F7B), single(0x1FEC, 0x1FE5), single(0x1FF8, 0x1F78),
    single(0x1FF9, 0x1F79), single(0x1FFA, 0x1F7C), single(0x1FFB, 0x1F7D), single(0x1FFC, 0x1FF3),
    single(0x2126, 0x03C9), single(0x212A, 0x006B), single(0x212B, 0x00E5),
};

// The counts of the expanded runs; a unit that a range rule decides (U+00B5,
// U+03C2) needs no pair, since the table is searched after the range rules.
inline constexpr size_t kUpperSearchPairs = 165;
inline constexpr size_t kLowerSearchPairs = 157;
static_assert(pairCount(kUpperRuns) == kUpperSearchPairs);
static_assert(pairCount(kLowerRuns) == kLowerSearchPairs);

inline constexpr std::array<CasePair, kUpperSearchPairs> kUpperSearch = expand<kUpperSearchPairs>(kUpperRuns);
inline constexpr std::array<CasePair, kLowerSearchPairs> kLowerSearch = expand<kLowerSearchPairs>(kLowerRuns);

}  // namespace caseTables
}  // namespace tolvane
