/*
 * Turns the bytes of a string table into a sorted map of keys to values. StringsTable::parse first
 * converts the bytes to checked UTF-8, then runs a one-pass StringsParser over that text. The
 * parser's methods share one position, m_pos, and each leaves it just past what it took; blanks
 * and comments are skipped between tokens by parse, not by the string readers. A false from a
 * method means that m_error is set, and it is handed straight up, where the partly filled table is
 * dropped.
 */
#include "host/found/StringsTable.h"

#include "host/found/FileBytes.h"
#include "host/found/TextDecoding.h"
#include "player/foundation/numeric/HexDigits.h"

namespace host {

namespace {

// The slash belongs to this set, so comments are recognized only between tokens: a//b is one
// unquoted string, while // in front of a token starts a comment.
bool isUnquotedStringChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
}

class StringsParser {
public:
    explicit StringsParser(std::string_view text) : m_text(text) {}

    bool parse(StringsTable::Entries& entries);
    const std::string& error() const { return m_error; }

private:
    bool fail(const std::string& why);
    bool atEnd() const { return m_pos >= m_text.size(); }
    bool skipSpaceAndComments();
    bool readString(std::string& out, bool* quoted = nullptr);
    bool readQuoted(std::string& out);
    bool readEscape(std::string& out, uint32_t& pendingHighSurrogate);

    std::string_view m_text;
    size_t m_pos = 0;
    std::string m_error;
};

bool StringsParser::fail(const std::string& why) {
    if (m_error.empty()) {
        size_t line = 1;
        for (size_t i = 0; i < m_pos && i < m_text.size(); ++i) {
            line += m_text[i] == '\n';
        }
        m_error = "line " + std::to_string(line) + ": " + why;
    }
    return false;
}

bool StringsParser::skipSpaceAndComments() {
    for (;;) {
        while (!atEnd()) {
            const char c = m_text[m_pos];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++m_pos;
            } else if (m_text.substr(m_pos, 3) == "\xEF\xBB\xBF") {
                m_pos += 3;  // a stray byte-order mark counts as a blank
            } else {
                break;
            }
        }
        // At the end of the text substr gives an empty view rather than throwing, because m_pos
        // never passes the size.
        if (m_text.substr(m_pos, 2) == "//") {
            const size_t newline = m_text.find('\n', m_pos);
            m_pos = newline == std::string_view::npos ? m_text.size() : newline + 1;
            continue;
        }
        if (m_text.substr(m_pos, 2) == "/*") {
            const size_t close = m_text.find("*/", m_pos + 2);
            if (close == std::string_view::npos) {
                m_pos = m_text.size();
                return fail("unterminated comment");
            }
            m_pos = close + 2;
            continue;
        }
        return true;
    }
}

// Expects m_pos on the first character of the string, with blanks already skipped. A quoted string
// may be empty; an unquoted one needs at least one character, which is how stray punctuation is
// caught.
bool StringsParser::readString(std::string& out, bool* quoted) {
    out.clear();
    if (atEnd()) {
        return fail("string expected at the end of the text");
    }
    if (quoted) {
        *quoted = m_text[m_pos] == '"';
    }
    if (m_text[m_pos] == '"') {
        return readQuoted(out);
    }
    const size_t start = m_pos;
    while (!atEnd() && isUnquotedStringChar(m_text[m_pos])) {
        ++m_pos;
    }
    if (m_pos == start) {
        return fail(std::string("unexpected '") + m_text[m_pos] + "'");
    }
    out.assign(m_text.substr(start, m_pos - start));
    return true;
}

// Decodes one escape, with m_pos just behind the backslash. A high surrogate writes nothing yet:
// it waits in pendingHigh, where 0 means none, and the next thing read must be the \U escape of
// its low half. Text, a closing quote or another escape in between is a failure, here or in
// readQuoted.
bool StringsParser::readEscape(std::string& out, uint32_t& pendingHigh) {
    if (atEnd()) {
        return fail("unterminated string");
    }
    const char c = m_text[m_pos++];
    if (c == 'U') {
        uint32_t value = 0;
        int digits = 0;
        // Stops at the first character that is not a hexadecimal digit, so \U41G gives "A"
        // followed by a plain G.
        while (digits < 4 && !atEnd() && hexDigitValue(m_text[m_pos]) >= 0) {
            value = value << 4 | static_cast<uint32_t>(hexDigitValue(m_text[m_pos]));
            ++m_pos;
            ++digits;
        }
        if (digits == 0) {
            return fail("\\U without hexadecimal digits");
        }
        if (value >= 0xD800 && value <= 0xDBFF) {
            if (pendingHigh) {
                return fail("unpaired surrogate escape");
            }
            pendingHigh = value;
            return true;
        }
        if (value >= 0xDC00 && value <= 0xDFFF) {
            if (!pendingHigh) {
                return fail("unpaired surrogate escape");
            }
            // Each half carries ten bits: \UD83D\UDE00 gives 0x10000 + (0x3D << 10) + 0x200, which
            // is U+1F600.
            appendUtf8(out, 0x10000 + ((pendingHigh - 0xD800) << 10) + (value - 0xDC00));
            pendingHigh = 0;
            return true;
        }
        if (pendingHigh) {
            return fail("unpaired surrogate escape");
        }
        appendUtf8(out, value);
        return true;
    }
    if (pendingHigh) {
        return fail("unpaired surrogate escape");
    }
    // The octal number is a code point, not a raw byte, which keeps the output valid UTF-8: \101
    // gives "A", and \351 gives U+00E9 as two bytes. The largest, \777, is U+01FF.
    if (c >= '0' && c <= '7') {
        uint32_t value = static_cast<uint32_t>(c - '0');
        for (int digits = 1; digits < 3 && !atEnd() && m_text[m_pos] >= '0' && m_text[m_pos] <= '7'; ++digits) {
            value = value << 3 | static_cast<uint32_t>(m_text[m_pos] - '0');
            ++m_pos;
        }
        appendUtf8(out, value);
        return true;
    }
    switch (c) {
    case 'a': out.push_back('\a'); break;
    case 'b': out.push_back('\b'); break;
    case 'f': out.push_back('\f'); break;
    case 'n': out.push_back('\n'); break;
    case 'r': out.push_back('\r'); break;
    case 't': out.push_back('\t'); break;
    case 'v': out.push_back('\v'); break;
    default:
        // \" \' \\ and any other character stand for themselves; a multibyte
        // character is copied whole.
        --m_pos;
        do {
            out.push_back(m_text[m_pos++]);
        } while (!atEnd() && (static_cast<unsigned char>(m_text[m_pos]) & 0xC0) == 0x80);
        break;
    }
    return true;
}

bool StringsParser::readQuoted(std::string& out) {
    ++m_pos;  // the opening quote
    uint32_t pendingHigh = 0;
    for (;;) {
        // Searching bytes is enough, since every byte of a multibyte UTF-8 character is 0x80 or
        // above and cannot match a quote or a backslash.
        const size_t stop = m_text.find_first_of("\"\\", m_pos);
        if (stop == std::string_view::npos) {
            m_pos = m_text.size();
            return fail("unterminated string");
        }
        // Plain text stands between the waiting high surrogate and the next escape, so the pair
        // can no longer be completed.
        if (pendingHigh && stop != m_pos) {
            return fail("unpaired surrogate escape");
        }
        out.append(m_text.substr(m_pos, stop - m_pos));
        m_pos = stop + 1;
        if (m_text[stop] == '"') {
            if (pendingHigh) {
                return fail("unpaired surrogate escape");
            }
            return true;
        }
        if (!readEscape(out, pendingHigh)) {
            return false;
        }
    }
}

// Entries go into the map as they are read, so after a failure it holds the ones before the fault
// and the caller must discard it. A text of blanks and comments alone succeeds with no entries.
bool StringsParser::parse(StringsTable::Entries& entries) {
    std::string key;
    std::string value;
    for (;;) {
        if (!skipSpaceAndComments()) {
            return false;
        }
        if (atEnd()) {
            return true;
        }
        if (!readString(key)) {
            return false;
        }
        if (!skipSpaceAndComments()) {
            return false;
        }
        if (atEnd()) {
            return fail("'=' or ';' expected after \"" + key.substr(0, 40) + "\"");
        }
        if (m_text[m_pos] == ';') {
            ++m_pos;
            entries.insert_or_assign(key, key);
            continue;
        }
        if (m_text[m_pos] != '=') {
            return fail("'=' or ';' expected after \"" + key.substr(0, 40) + "\"");
        }
        ++m_pos;
        bool quoted = false;
        if (!skipSpaceAndComments() || !readString(value, &quoted)) {
            return false;
        }
        if (!skipSpaceAndComments()) {
            return false;
        }
        if (atEnd() && !quoted) {
            // Only a closing quote shows that a value at the very end is whole.
            return fail("unquoted value of \"" + key.substr(0, 40) + "\" without ';' at the end");
        }
        // Between entries the semicolon is required even after a quoted value: "a" = "b" "c" =
        // "d"; fails at "c".
        if (!atEnd()) {
            if (m_text[m_pos] != ';') {
                return fail("';' expected after the value of \"" + key.substr(0, 40) + "\"");
            }
            ++m_pos;
        }
        entries.insert_or_assign(std::move(key), std::move(value));
        key.clear();
        value.clear();
    }
}

}  // namespace

std::optional<StringsTable> StringsTable::parse(std::string_view bytes, std::string* error) {
    const std::optional<std::string> text = decodeTextToUtf8(bytes);
    if (!text) {
        if (error) {
            *error = "malformed text encoding";
        }
        return std::nullopt;
    }
    StringsTable table;
    // The parser only views the text, which must outlive it; the entries are copies, so the table
    // does not depend on it afterwards.
    StringsParser parser(*text);
    if (!parser.parse(table.m_entries)) {
        if (error) {
            *error = parser.error();
        }
        return std::nullopt;
    }
    return table;
}

std::optional<StringsTable> StringsTable::readFile(const std::string& path, std::string* error) {
    const std::optional<std::string> bytes = readWholeFile(path, kMaxFileBytes, error);
    if (!bytes) {
        return std::nullopt;
    }
    return parse(*bytes, error);
}

const std::string* StringsTable::find(std::string_view key) const {
    const auto it = m_entries.find(key);
    return it == m_entries.end() ? nullptr : &it->second;
}

}  // namespace host
