#pragma once

// Builds ABC 46.16 blocks with method bodies for parser and verifier tests.
// Pools deduplicate where the format allows (private namespaces and raw
// multinames never do); tables keep the order of the calls.  Counts, the
// version and the raw bytes can be set wrong on purpose (see BlockCorruption.h).

#include "tests/support/abc/AbcSpecs.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace abctest {

// The sections of a block in their order; each begins with its count.
enum class Section : uint8_t {
    IntPool, UIntPool, DoublePool, StringPool, NamespacePool, NsSetPool, MultinamePool,
    Methods, Metadata, Classes, Scripts, Bodies,
};
constexpr size_t kSectionCount = static_cast<size_t>(Section::Bodies) + 1;

struct BuiltBlock {
    std::vector<uint8_t> bytes;
    std::array<size_t, kSectionCount> sections {};  // offset of each section's count
    std::vector<size_t> codeOffsets;               // offset of each body's first code byte

    size_t offsetOf(Section s) const { return sections[static_cast<size_t>(s)]; }
};

class AbcBuilder {
public:
    // Constant pools; each returns the entry's index (entry 0 is implicit).
    uint32_t intConst(int32_t value);
    uint32_t uintConst(uint32_t value);
    uint32_t doubleConst(double value);  // by bit pattern: 0.0 and -0.0 are two entries
    uint32_t string(std::string_view text);
    uint32_t ns(NsKind kind, std::string_view uri);
    uint32_t packageNs(std::string_view uri = "") { return ns(NsKind::Package, uri); }
    uint32_t privateNs(std::string_view uri);  // always a new entry
    uint32_t nsSet(const std::vector<uint32_t>& namespaces);
    uint32_t qname(uint32_t nsIndex, uint32_t nameIndex);
    // QName in a package namespace ("" for the public one).
    uint32_t qname(std::string_view package, std::string_view name);
    uint32_t typeName(uint32_t base, uint32_t param);
    // Any multiname entry, as given: always a new entry.
    uint32_t multiname(const MultinameSpec& spec);

    // Tables; each returns the entry's index.
    uint32_t method(const MethodSpec& spec);
    uint32_t metadata(uint32_t name, const std::vector<std::pair<uint32_t, uint32_t>>& items);
    uint32_t addClass(const ClassSpec& spec);
    uint32_t script(const ScriptSpec& spec);
    uint32_t body(const BodySpec& spec);

    // Deliberate faults: a version word and counts that do not tell the truth.
    void setVersion(uint16_t minor, uint16_t major);
    void overrideCount(Section section, uint32_t count);

    BuiltBlock build() const;
    std::vector<uint8_t> bytes() const { return build().bytes; }

private:
    template<typename Key>
    static uint32_t intern(std::map<Key, uint32_t>& index, const Key& key, size_t& count);
    template<typename T>
    static uint32_t internValue(std::vector<T>& entries, std::map<T, uint32_t>& index, T value);

    std::vector<int32_t> m_ints;
    std::vector<uint32_t> m_uints;
    std::vector<double> m_doubles;
    std::vector<std::string> m_strings;
    std::vector<std::pair<NsKind, uint32_t>> m_namespaces;
    std::vector<std::vector<uint32_t>> m_nsSets;
    std::vector<MultinameSpec> m_multinames;
    std::map<int32_t, uint32_t> m_intIndex;
    std::map<uint32_t, uint32_t> m_uintIndex;
    std::map<uint64_t, uint32_t> m_doubleIndex;
    std::map<std::string, uint32_t, std::less<>> m_stringIndex;
    std::map<std::pair<uint8_t, uint32_t>, uint32_t> m_nsIndex;
    std::map<std::vector<uint32_t>, uint32_t> m_nsSetIndex;
    std::map<std::tuple<uint8_t, uint32_t, uint32_t>, uint32_t> m_multinameIndex;

    std::vector<MethodSpec> m_methods;
    std::vector<std::pair<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>>> m_metadata;
    std::vector<ClassSpec> m_classes;
    std::vector<ScriptSpec> m_scripts;
    std::vector<BodySpec> m_bodies;

    uint16_t m_minor = kMinorVersion;
    uint16_t m_major = kMajorVersion;
    std::array<std::optional<uint32_t>, kSectionCount> m_countOverrides;
};

}  // namespace abctest
