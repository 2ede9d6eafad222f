/*
 * Turns the bytes of an XML property list into a PropertyValue tree, or into one error message.
 * The input is first brought to checked UTF-8, then a parser walks it once from front to back,
 * moving a single position through the text. Open containers sit on an explicit stack instead of
 * in recursive calls: a start tag pushes a frame or reads a whole scalar, and an end tag pops a
 * frame and hands its value to the one below. Each parsing step returns false after recording a
 * fault, and the callers pass that straight up, so parsing stops at the first fault.
 */
#include "host/found/PropertyListReader.h"

#include "host/found/FileBytes.h"
#include "host/found/TextDecoding.h"

#include <charconv>
#include <cmath>
#include <vector>


namespace host {

namespace {

// Plist, Dict and Array are the kinds that can be open on the stack. The others are read
// completely while their start tag is handled, so they never get a frame.
enum class PlistElement {
    Plist,
    Dict,
    Array,
    Key,
    String,
    Integer,
    Real,
    True,
    False,
    Date,
    Data,
    Unknown,
};

// The comparison is exact, so "Dict" is as unknown as any foreign name.
PlistElement plistElementNamed(std::string_view name) {
    struct Named {
        std::string_view name;
        PlistElement element;
    };
    static constexpr Named kElements[] = {
        {"plist", PlistElement::Plist},     {"dict", PlistElement::Dict},   {"array", PlistElement::Array},
        {"key", PlistElement::Key},         {"string", PlistElement::String}, {"integer", PlistElement::Integer},
        {"real", PlistElement::Real},       {"true", PlistElement::True},   {"false", PlistElement::False},
        {"date", PlistElement::Date},       {"data", PlistElement::Data},
    };
    for (const Named& entry : kElements) {
        if (entry.name == name) {
            return entry.element;
        }
    }
    return PlistElement::Unknown;
}

// One open container of the document.
struct PlistFrame {
    // Decides which of the fields below are in use: `items` for an array, `entries` with `key` and
    // `hasKey` for a dictionary, `value` and `hasValue` for the plist element.
    PlistElement element;  // Plist, Dict or Array
    PropertyValue::Array items;
    PropertyValue::Dictionary entries;
    std::string key;
    // A separate flag because an empty key is legal, so an empty `key` cannot stand for "no key
    // read yet".
    bool hasKey = false;
    bool hasValue = false;  // the plist element's one value
    PropertyValue value;
};

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Looser than XML's own name rule: a digit may come first and any byte from 0x80 up is taken.
// Element names are still compared with the known ones afterwards, and attribute names are not
// used.
bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

std::string_view trimXmlSpace(std::string_view text) {
    while (!text.empty() && isXmlSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isXmlSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Parses one document and is then spent, since parse() moves the result out. The bottom frame of
// the stack is the plist element, and the frames above it are dictionaries and arrays. `m_result`
// is filled only when that bottom frame closes, so an empty stack with a result means that the
// root is complete.
class PlistParser {
public:
    explicit PlistParser(std::string_view text) : m_text(text) {}

    std::optional<PropertyValue> parse();
    const std::string& error() const { return m_error; }

private:
    struct Tag {
        std::string_view name;
        bool closing = false;      // </name>
        bool selfClosing = false;  // <name/>
    };

    bool fail(const std::string& why);
    bool atEnd() const { return m_pos >= m_text.size(); }
    bool startsWith(std::string_view prefix) const { return m_text.substr(m_pos, prefix.size()) == prefix; }
    bool skipPast(std::string_view terminator, const char* what);
    bool skipMarkup(bool* skipped);
    bool skipSpaceAndMarkup();
    bool skipDoctype();
    bool readTag(Tag& tag);
    bool readText(std::string_view endName, std::string& out);
    bool appendReference(std::string& out);
    bool expectEmptyContent(std::string_view name);
    bool handleStartTag(const Tag& tag);
    bool handleEndTag(const Tag& tag);
    bool attach(PropertyValue value);
    bool closeFrame();
    bool scalarValue(PlistElement element, std::string_view text, PropertyValue& out);

    // A view only: the caller keeps the text alive while the parser is used, and tag names are
    // views into it as well.
    std::string_view m_text;
    size_t m_pos = 0;
    std::vector<PlistFrame> m_stack;
    std::optional<PropertyValue> m_result;
    std::string m_error;
    // Holds the text of the scalar being read and is overwritten by the next one, so whatever is
    // kept must be copied out of it.
    std::string m_scratch;
};

// Keeps the first message only, and returns false so that callers can report and leave in one
// statement. The line is counted from the current position, so the position must be where the
// fault should be shown before this is called.
bool PlistParser::fail(const std::string& why) {
    if (m_error.empty()) {
        size_t line = 1;
        const size_t end = m_pos < m_text.size() ? m_pos : m_text.size();
        for (size_t i = 0; i < end; ++i) {
            line += m_text[i] == '\n';
        }
        m_error = "line " + std::to_string(line) + ": " + why;
    }
    return false;
}

bool PlistParser::skipPast(std::string_view terminator, const char* what) {
    const size_t at = m_text.find(terminator, m_pos);
    if (at == std::string_view::npos) {
        // Moving to the end makes the message name the last line of the text.
        m_pos = m_text.size();
        return fail(std::string("unterminated ") + what);
    }
    m_pos = at + terminator.size();
    return true;
}

// Skips one comment, processing instruction or DOCTYPE at the position;
// *skipped tells whether there was one.
bool PlistParser::skipMarkup(bool* skipped) {
    *skipped = true;
    if (startsWith("<!--")) {
        // The opener is stepped over before the search, so that the dashes of "<!-->" cannot serve
        // as the end of the comment too.
        m_pos += 4;
        return skipPast("-->", "comment");
    }
    if (startsWith("<?")) {
        m_pos += 2;
        return skipPast("?>", "processing instruction");
    }
    if (startsWith("<!DOCTYPE")) {
        return skipDoctype();
    }
    *skipped = false;
    return true;
}

bool PlistParser::skipDoctype() {
    // Accepted only ahead of the root element: a frame on the stack means that the root is open,
    // and a result means that it has closed.
    if (!m_stack.empty() || m_result) {
        return fail("DOCTYPE inside the document");
    }
    // Quoted identifiers may hold '>'; an internal subset is not accepted, so
    // no entity can be declared.
    m_pos += 9;
    while (!atEnd()) {
        const char c = m_text[m_pos];
        if (c == '"' || c == '\'') {
            // Only the same kind of quote closes the identifier, so the other kind may appear
            // inside it.
            const size_t close = m_text.find(c, m_pos + 1);
            if (close == std::string_view::npos) {
                break;
            }
            m_pos = close + 1;
            continue;
        }
        if (c == '[') {
            return fail("DOCTYPE with an internal subset");
        }
        ++m_pos;
        if (c == '>') {
            return true;
        }
    }
    return fail("unterminated DOCTYPE");
}

// Returns true at the end of the text, at character data, or at a '<' that opens something else;
// the caller has to tell these apart. False means a fault that is already recorded.
bool PlistParser::skipSpaceAndMarkup() {
    for (;;) {
        while (!atEnd() && isXmlSpace(m_text[m_pos])) {
            ++m_pos;
        }
        if (atEnd() || m_text[m_pos] != '<') {
            return true;
        }
        bool skipped = false;
        if (!skipMarkup(&skipped)) {
            return false;
        }
        if (!skipped) {
            return true;
        }
    }
}

// At '<' of a start or end tag: its name and form. Attributes are checked for
// their shape and otherwise ignored.
bool PlistParser::readTag(Tag& tag) {
    // Steps over the '<' that the caller has already seen. On success the position is just behind
    // the '>'.
    ++m_pos;
    tag = Tag{};
    if (!atEnd() && m_text[m_pos] == '/') {
        tag.closing = true;
        ++m_pos;
    }
    const size_t nameStart = m_pos;
    while (!atEnd() && isNameChar(m_text[m_pos])) {
        ++m_pos;
    }
    tag.name = m_text.substr(nameStart, m_pos - nameStart);
    if (tag.name.empty()) {
        return fail("malformed tag");
    }
    for (;;) {
        while (!atEnd() && isXmlSpace(m_text[m_pos])) {
            ++m_pos;
        }
        if (atEnd()) {
            return fail("unclosed tag <" + std::string(tag.name) + ">");
        }
        const char c = m_text[m_pos];
        if (c == '>') {
            ++m_pos;
            return true;
        }
        // The slash must touch the '>', and an end tag cannot be self-closing, so "</a/>" falls
        // through to the malformed tag below.
        if (c == '/' && !tag.closing && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '>') {
            tag.selfClosing = true;
            m_pos += 2;
            return true;
        }
        // An end tag may have blanks after its name but no attributes.
        if (tag.closing || !isNameChar(c)) {
            return fail("malformed tag <" + std::string(tag.name) + ">");
        }
        while (!atEnd() && isNameChar(m_text[m_pos])) {
            ++m_pos;
        }
        while (!atEnd() && isXmlSpace(m_text[m_pos])) {
            ++m_pos;
        }
        if (atEnd() || m_text[m_pos] != '=') {
            return fail("malformed attribute in <" + std::string(tag.name) + ">");
        }
        ++m_pos;
        while (!atEnd() && isXmlSpace(m_text[m_pos])) {
            ++m_pos;
        }
        if (atEnd() || (m_text[m_pos] != '"' && m_text[m_pos] != '\'')) {
            return fail("malformed attribute in <" + std::string(tag.name) + ">");
        }
        // Looks for the same quote character that opened the value, so a '>' or the other quote
        // inside it does not end the tag.
        const size_t close = m_text.find(m_text[m_pos], m_pos + 1);
        if (close == std::string_view::npos) {
            m_pos = m_text.size();
            return fail("unclosed tag <" + std::string(tag.name) + ">");
        }
        if (m_text.substr(m_pos, close - m_pos).find('<') != std::string_view::npos) {
            return fail("'<' in an attribute value");
        }
        m_pos = close + 1;
    }
}

// At '&': one entity or character reference, appended as UTF-8.
bool PlistParser::appendReference(std::string& out) {
    const size_t semicolon = m_text.find(';', m_pos);
    // The longest reference is "&#x10FFFF;" with leading zeros allowed; 32 is plenty.
    if (semicolon == std::string_view::npos || semicolon - m_pos > 32) {
        return fail("malformed entity reference");
    }
    const std::string_view name = m_text.substr(m_pos + 1, semicolon - m_pos - 1);
    m_pos = semicolon + 1;
    struct Predefined {
        std::string_view name;
        char value;
    };
    static constexpr Predefined kPredefined[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''},
    };
    for (const Predefined& entity : kPredefined) {
        if (entity.name == name) {
            out.push_back(entity.value);
            return true;
        }
    }
    // The size test comes first so that name[1] below exists. "&#;" is refused here, while "&#x;"
    // gets through and fails on its missing digits.
    if (name.size() < 2 || name[0] != '#') {
        return fail("unknown entity &" + std::string(name) + ";");
    }
    // For "&#x41;" the name is "#x41", the digits are "41", and base 16 gives 65, the letter A.
    // Only a lower-case 'x' selects base 16.
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    uint32_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
    // from_chars stops at the first character that is not a digit, so `end` must be checked as
    // well to refuse "12z". Numbers beyond 32 bits come back as an error in `ec`. Zero is refused
    // here as a NUL byte in the text is refused by read().
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || value == 0 ||
        value > 0x10FFFF || isSurrogateCodePoint(value)) {
        return fail("bad character reference &" + std::string(name) + ";");
    }
    appendUtf8(out, value);
    return true;
}

// The character data of an element up to its end tag `</endName>`, with
// references resolved, CDATA sections copied and comments left out. Any other
// markup inside is a fault.
bool PlistParser::readText(std::string_view endName, std::string& out) {
    out.clear();
    for (;;) {
        // Plain runs are copied in one piece up to the next byte that needs treatment. Each branch
        // below moves the position past what it handled, or the loop would not advance.
        const size_t stop = m_text.find_first_of("<&\r", m_pos);
        if (stop == std::string_view::npos) {
            m_pos = m_text.size();
            return fail("unclosed <" + std::string(endName) + ">");
        }
        out.append(m_text.substr(m_pos, stop - m_pos));
        m_pos = stop;
        const char c = m_text[m_pos];
        if (c == '\r') {
            // Line ends read as one line feed, as in any XML text.
            out.push_back('\n');
            m_pos += startsWith("\r\n") ? 2 : 1;
            continue;
        }
        if (c == '&') {
            if (!appendReference(out)) {
                return false;
            }
            continue;
        }
        if (startsWith("<![CDATA[")) {
            const size_t begin = m_pos + 9;
            if (!skipPast("]]>", "CDATA section")) {
                return false;
            }
            // skipPast has left the position behind the 3-byte terminator. For "<![CDATA[a<b]]>"
            // starting at 0, `begin` is 9 and the position 15, so 15 - 3 - 9 copies the 3 bytes
            // "a<b".
            out.append(m_text.substr(begin, m_pos - 3 - begin));
            continue;
        }
        if (startsWith("<!--")) {
            m_pos += 4;
            if (!skipPast("-->", "comment")) {
                return false;
            }
            continue;
        }
        if (startsWith("<?")) {
            m_pos += 2;
            if (!skipPast("?>", "processing instruction")) {
                return false;
            }
            continue;
        }
        Tag tag;
        const size_t tagStart = m_pos;
        if (!readTag(tag)) {
            return false;
        }
        if (!tag.closing || tag.name != endName) {
            // The tag was already read and may span lines, so the position goes back for the
            // message to name the line on which it starts.
            m_pos = tagStart;
            return fail("unexpected <" + std::string(tag.closing ? "/" : "") + std::string(tag.name) +
                        "> inside <" + std::string(endName) + ">");
        }
        return true;
    }
}

// Lets <true></true> stand for <true/>. Blanks, comments and processing instructions in between
// are tolerated, and the end tag is consumed by readText.
bool PlistParser::expectEmptyContent(std::string_view name) {
    if (!readText(name, m_scratch)) {
        return false;
    }
    if (!trimXmlSpace(m_scratch).empty()) {
        return fail("text inside <" + std::string(name) + ">");
    }
    return true;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t year, unsigned month, unsigned day) {
    // January and February count as the end of the previous year, which puts the leap day last and
    // keeps it from shifting the months after it. For 1970-01-01 the year becomes 1969.
    year -= month <= 2;
    // Division truncates toward zero, so negative years are moved down first. January of year 0
    // becomes year -1, and (-1 - 399) / 400 gives era -1 with year 399 in it.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    // March is month 0 here. For January the number is 10, so (153 * 10 + 2) / 5 is 306 and
    // 1970-01-01 is day 306 of its year.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 1970-01-01, era 4 gives 584388 and the day of the era is 135080; their sum is 719468, so
    // the result is 0.
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

bool parseIsoDate(std::string_view text, PropertyValue::Date& out) {
    // YYYY-MM-DDTHH:MM:SSZ
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z') {
        return false;
    }
    auto field = [&](size_t at, size_t length, unsigned& value) {
        const auto [end, ec] = std::from_chars(text.data() + at, text.data() + at + length, value);
        // All characters of the field must be used. Parsing into an unsigned also refuses a minus
        // sign, so "-1" is no month.
        return ec == std::errc() && end == text.data() + at + length;
    };
    unsigned year, month, day, hour, minute, second;
    if (!field(0, 4, year) || !field(5, 2, month) || !field(8, 2, day) || !field(11, 2, hour) ||
        !field(14, 2, minute) || !field(17, 2, second)) {
        return false;
    }
    static constexpr unsigned kDaysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month range is tested before the month indexes the table. February has 29 in the table,
    // so the 29th needs the leap year test of its own. A second of 60 is refused.
    if (month < 1 || month > 12 || day < 1 || day > kDaysInMonth[month - 1] || (month == 2 && day == 29 && !leap) ||
        hour > 23 || minute > 59 || second > 59) {
        return false;
    }
    const int64_t days = daysFromCivil(year, month, day);
    // The days are 64-bit, so the sum is too: 1970-01-02T00:00:01Z gives 1 * 86400 + 1 = 86401.
    out.secondsSince1970 = static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second);
    return true;
}

// Collects 6 bits per symbol and emits a byte whenever 8 are there. Blanks are skipped anywhere
// because the data may be wrapped over lines. On failure `out` may already hold some bytes, which
// the caller must discard.
bool decodeBase64(std::string_view text, PropertyValue::Bytes& out) {
    uint32_t bits = 0;
    int bitCount = 0;
    int padding = 0;
    size_t symbols = 0;
    for (char c : text) {
        int value;
        if (c >= 'A' && c <= 'Z') {
            value = c - 'A';
        } else if (c >= 'a' && c <= 'z') {
            value = c - 'a' + 26;
        } else if (c >= '0' && c <= '9') {
            value = c - '0' + 52;
        } else if (c == '+') {
            value = 62;
        } else if (c == '/') {
            value = 63;
        } else if (c == '=') {
            ++padding;
            ++symbols;
            continue;
        } else if (isXmlSpace(c)) {
            continue;
        } else {
            return false;
        }
        if (padding > 0) {
            return false;  // data after the padding
        }
        ++symbols;
        bits = bits << 6 | static_cast<uint32_t>(value);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            // Bits already emitted stay in the upper part of `bits`, and the cast cuts them off.
            // For "TQ==" the values 19 and 16 make 1232 with 12 bits; 1232 >> 4 is 77, and the 4
            // bits left over are dropped.
            out.push_back(static_cast<uint8_t>(bits >> bitCount));
        }
    }
    // Padding counts as symbols, so the total must be a multiple of four. "TQ==" passes with 4
    // symbols, "TQ" fails with 2, and empty text is valid and gives no bytes.
    return symbols % 4 == 0 && padding <= 2;
}

bool parseReal(std::string_view text, double& out) {
    bool negative = false;
    // from_chars takes a '-' but no '+', so the sign is removed by hand. A second sign is refused
    // here, because from_chars would otherwise read "+-1" as -1.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
            return false;
        }
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (text.empty() || end != text.data() + text.size() ||
        (ec != std::errc() && ec != std::errc::result_out_of_range)) {
        return false;
    }
    // from_chars leaves `out` unchanged on a range error, so the value is chosen from the sign of
    // the exponent: 1e999 becomes infinity and 1e-999 becomes zero.
    if (ec == std::errc::result_out_of_range) {
        // Too large overflows to infinity; too small underflows to zero.
        const bool huge = text.find_first_of("eE") == std::string_view::npos ||
                          text.substr(text.find_first_of("eE") + 1).find('-') == std::string_view::npos;
        out = huge ? HUGE_VAL : 0.0;
    }
    if (negative) {
        out = -out;
    }
    return true;
}

bool PlistParser::scalarValue(PlistElement element, std::string_view text, PropertyValue& out) {
    switch (element) {
    // Strings keep their blanks; integers, reals and dates are trimmed, and base64 skips blanks by
    // itself.
    case PlistElement::String: out = PropertyValue(std::string(text)); return true;
    case PlistElement::Integer: {
        text = trimXmlSpace(text);
        std::string_view digits = text;
        if (!digits.empty() && digits.front() == '+') {
            digits.remove_prefix(1);
        }
        int64_t value = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // The last test refuses "+-5", which would pass as -5 once the '+' is gone. A value beyond
        // 64 bits sets `ec` and is refused, not clamped.
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
            (digits.front() == '-' && text.front() == '+')) {
            return fail("bad integer \"" + std::string(text.substr(0, 40)) + "\"");
        }
        out = PropertyValue(value);
        return true;
    }
    case PlistElement::Real: {
        text = trimXmlSpace(text);
        double value = 0;
        if (!parseReal(text, value)) {
            return fail("bad real \"" + std::string(text.substr(0, 40)) + "\"");
        }
        out = PropertyValue(value);
        return true;
    }
    case PlistElement::Date: {
        PropertyValue::Date date;
        if (!parseIsoDate(trimXmlSpace(text), date)) {
            return fail("bad date \"" + std::string(text.substr(0, 40)) + "\"");
        }
        out = PropertyValue(date);
        return true;
    }
    case PlistElement::Data: {
        PropertyValue::Bytes bytes;
        if (!decodeBase64(text, bytes)) {
            return fail("bad base64 data");
        }
        out = PropertyValue(std::move(bytes));
        return true;
    }
    default: return fail("internal: not a scalar");
    }
}

// Gives a finished value to the innermost open container. Scalars and closed containers both end
// up here, so the rules of one value per plist and one key per dictionary value are enforced in
// this place.
bool PlistParser::attach(PropertyValue value) {
    if (m_stack.empty()) {
        return fail("value outside <plist>");
    }
    PlistFrame& top = m_stack.back();
    switch (top.element) {
    case PlistElement::Plist:
        if (top.hasValue) {
            return fail("a second value in <plist>");
        }
        top.value = std::move(value);
        top.hasValue = true;
        return true;
    case PlistElement::Array: top.items.push_back(std::move(value)); return true;
    case PlistElement::Dict:
        if (!top.hasKey) {
            return fail("dictionary value without a key");
        }
        // A repeated key replaces the earlier value, so the last one wins.
        top.entries.insert_or_assign(std::move(top.key), std::move(value));
        // A moved-from string has no specified content, so the key is cleared explicitly.
        top.key.clear();
        top.hasKey = false;
        return true;
    default: return fail("internal: not a container");
    }
}

bool PlistParser::closeFrame() {
    // The frame leaves the stack before its value is attached, so that attach() finds the parent
    // on top and not the container itself. The caller guarantees a non-empty stack.
    PlistFrame frame = std::move(m_stack.back());
    m_stack.pop_back();
    switch (frame.element) {
    case PlistElement::Plist:
        if (!frame.hasValue) {
            return fail("<plist> without a value");
        }
        m_result = std::move(frame.value);
        return true;
    case PlistElement::Array: return attach(PropertyValue(std::move(frame.items)));
    case PlistElement::Dict:
        // A key still waiting at the end tag never got its value.
        if (frame.hasKey) {
            return fail("dictionary key \"" + frame.key.substr(0, 40) + "\" without a value");
        }
        return attach(PropertyValue(std::move(frame.entries)));
    default: return fail("internal: not a container");
    }
}

bool PlistParser::handleStartTag(const Tag& tag) {
    const PlistElement element = plistElementNamed(tag.name);
    switch (element) {
    case PlistElement::Unknown: return fail("unknown element <" + std::string(tag.name) + ">");
    case PlistElement::Plist:
        if (!m_stack.empty() || m_result) {
            return fail("a second <plist>");
        }
        if (tag.selfClosing) {
            return fail("<plist> without a value");
        }
        m_stack.push_back(PlistFrame{element, {}, {}, {}, false, false, {}});
        return true;
    case PlistElement::Dict:
    case PlistElement::Array:
        if (m_stack.empty()) {
            return fail("value outside <plist>");
        }
        // An empty container goes straight to its parent without a frame, so it does not count
        // toward the depth limit.
        if (tag.selfClosing) {
            return element == PlistElement::Dict ? attach(PropertyValue(PropertyValue::Dictionary{}))
                                                 : attach(PropertyValue(PropertyValue::Array{}));
        }
        // The plist frame is on the stack too, so a size of kMaxDepth + 1 means that kMaxDepth
        // containers are already open and this one would be too many.
        if (m_stack.size() > PropertyListReader::kMaxDepth) {
            return fail("nesting deeper than " + std::to_string(PropertyListReader::kMaxDepth));
        }
        // attach() makes this check and the next one too, but only once the container closes.
        // Testing here reports the fault at the opening tag, before any of the content is read.
        if (m_stack.back().element == PlistElement::Dict && !m_stack.back().hasKey) {
            return fail("dictionary value without a key");
        }
        if (m_stack.back().element == PlistElement::Plist && m_stack.back().hasValue) {
            return fail("a second value in <plist>");
        }
        m_stack.push_back(PlistFrame{element, {}, {}, {}, false, false, {}});
        return true;
    case PlistElement::Key: {
        if (m_stack.empty() || m_stack.back().element != PlistElement::Dict) {
            return fail("<key> outside a dictionary");
        }
        PlistFrame& dict = m_stack.back();
        if (dict.hasKey) {
            return fail("dictionary key \"" + dict.key.substr(0, 40) + "\" without a value");
        }
        dict.key.clear();
        // Reads straight into the frame. The reference stays valid because readText does not touch
        // the stack. The key is not trimmed, and <key/> gives an empty key.
        if (!tag.selfClosing && !readText("key", dict.key)) {
            return false;
        }
        dict.hasKey = true;
        return true;
    }
    case PlistElement::True:
    case PlistElement::False:
        if (!tag.selfClosing && !expectEmptyContent(tag.name)) {
            return false;
        }
        return attach(PropertyValue(element == PlistElement::True));
    default: {
        // string, integer, real, date, data
        if (tag.selfClosing) {
            m_scratch.clear();
        } else if (!readText(tag.name, m_scratch)) {
            return false;
        }
        PropertyValue value;
        // The scalar is converted before attach() checks its place, so a bad number in a wrong
        // place is reported as a bad number.
        if (!scalarValue(element, m_scratch, value)) {
            return false;
        }
        return attach(std::move(value));
    }
    }
}

bool PlistParser::handleEndTag(const Tag& tag) {
    if (m_stack.empty()) {
        return fail("unexpected </" + std::string(tag.name) + ">");
    }
    const PlistElement open = m_stack.back().element;
    // End tags of scalars are consumed by readText, so only containers can match here. An unknown
    // name never matches, since no frame has that kind.
    if (plistElementNamed(tag.name) != open) {
        return fail("mismatched </" + std::string(tag.name) + ">");
    }
    return closeFrame();
}

std::optional<PropertyValue> PlistParser::parse() {
    for (;;) {
        if (!skipSpaceAndMarkup()) {
            return std::nullopt;
        }
        if (atEnd()) {
            break;
        }
        // Character data is legal only inside scalars and keys, which are read whole by their
        // start tag, so text met here is misplaced.
        if (m_text[m_pos] != '<') {
            fail(m_stack.empty() ? "text outside <plist>" : "text outside a value");
            return std::nullopt;
        }
        if (startsWith("<!")) {
            fail("unexpected markup");  // CDATA or a declaration where a value belongs
            return std::nullopt;
        }
        Tag tag;
        if (!readTag(tag)) {
            return std::nullopt;
        }
        // Goes on while the root is open or has not been seen yet. Once it has closed, blanks,
        // comments and processing instructions may still follow, but any further tag is a fault.
        if (!m_stack.empty() || !m_result) {
            if (!(tag.closing ? handleEndTag(tag) : handleStartTag(tag))) {
                return std::nullopt;
            }
            continue;
        }
        fail(tag.closing ? "unexpected </" + std::string(tag.name) + ">" : "a second root element");
        return std::nullopt;
    }
    // The text ended with containers open. The innermost one is named, as it is the first that
    // lacks its end tag.
    if (!m_stack.empty()) {
        fail("unclosed <" + std::string(m_stack.back().element == PlistElement::Plist   ? "plist"
                                        : m_stack.back().element == PlistElement::Dict ? "dict"
                                                                                       : "array") +
             ">");
        return std::nullopt;
    }
    if (!m_result) {
        fail("no <plist>");
        return std::nullopt;
    }
    // A member is not moved implicitly on return, so without std::move the whole tree would be
    // copied.
    return std::move(m_result);
}

}  // namespace

std::optional<PropertyValue> PropertyListReader::read(std::string_view bytes, std::string* error) {
    size_t bomLength = 0;
    // Declared out here because `text` may view it until parsing is done.
    std::string decoded;
    std::string_view text = bytes;
    // The encoding comes from the bytes alone. An encoding named in the XML declaration has no
    // effect, since the parser skips that as a processing instruction.
    if (detectTextEncoding(bytes, &bomLength) != TextEncoding::Utf8) {
        std::optional<std::string> utf8 = decodeTextToUtf8(bytes);
        if (!utf8) {
            if (error) {
                *error = "malformed UTF-16";
            }
            return std::nullopt;
        }
        decoded = std::move(*utf8);
        text = decoded;
    } else {
        text.remove_prefix(bomLength);
        // Checked before parsing, so the parser can compare single bytes: its syntax characters
        // are ASCII and cannot occur inside a multi-byte character.
        if (!isWellFormedUtf8(text)) {
            if (error) {
                *error = "malformed UTF-8";
            }
            return std::nullopt;
        }
    }
    if (text.find('\0') != std::string_view::npos) {
        if (error) {
            *error = "NUL character in the document";
        }
        return std::nullopt;
    }
    PlistParser parser(text);
    std::optional<PropertyValue> value = parser.parse();
    // The caller's string is written only on failure and may be null.
    if (!value && error) {
        *error = parser.error();
    }
    return value;
}

std::optional<PropertyValue> PropertyListReader::readFile(const std::string& path, std::string* error) {
    // The size limit is applied while loading. The same error pointer goes to both steps, and
    // read() is reached only when loading succeeded.
    std::optional<std::string> bytes = readWholeFile(path, kMaxFileBytes, error);
    if (!bytes) {
        return std::nullopt;
    }
    return read(*bytes, error);
}

}  // namespace host
