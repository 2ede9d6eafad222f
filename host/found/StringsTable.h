// String tables (".strings" files): the localized texts of a bundle.
//
// The format is a list of `"key" = "value";` entries with C comments
// (`/* */` and `//`), in UTF-16 either way round (with or without a
// byte-order mark) or in UTF-8 (with or without one). Quoted strings take the
// escapes \" \\ \' \a \b \f \n \r \t \v, \U with up to four hexadecimal digits
// (a surrogate pair as two of them) and up to three octal digits; any other
// escaped character stands for itself. Keys and values may also be written
// unquoted (letters, digits and _ $ + / : . -). `"key";` maps a key to
// itself. The last entry may lack its ';' when its value is quoted (the
// closing quote shows the value is whole). A repeated key keeps its last
// value.
//
// A table is read whole or not at all: a file cut short (inside a string or
// comment, or after '='), malformed text encoding, or anything else out of
// place gives no table and the reason.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace host {

class StringsTable {
public:
    using Entries = std::map<std::string, std::string, std::less<>>;

    static constexpr size_t kMaxFileBytes = size_t{16} << 20;

    static std::optional<StringsTable> parse(std::string_view bytes, std::string* error = nullptr);
    static std::optional<StringsTable> readFile(const std::string& path, std::string* error = nullptr);

    // The value of a key; null when the table has none.
    const std::string* find(std::string_view key) const;
    size_t size() const { return m_entries.size(); }
    const Entries& entries() const { return m_entries; }

    bool operator==(const StringsTable&) const = default;

private:
    Entries m_entries;
};

}  // namespace host
