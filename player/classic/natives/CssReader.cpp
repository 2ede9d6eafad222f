/*
 * Reads style sheet text in one forward pass over a null-terminated string. readRules builds no
 * tree: it hands selectors, the end of each selector group and declarations to the sink as it
 * meets them, so calls made before a failure are not taken back. The dialect flags decide where a
 * text may end and how names are read. Font family lists and hex colours have their own readers,
 * which work on a single value's text.
 */
#include "player/classic/natives/CssReader.h"

#include "player/classic/natives/NativeArguments.h"
#include "player/classic/natives/TextFormatRecord.h"

namespace {

bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

const char* skipBlanks(const char* p) {
    while (CssReader::isBlank(*p)) {
        ++p;
    }
    return p;
}

// font-size becomes fontSize: a "-" followed by a character goes, and that
// character is raised when it is a lower-case ASCII letter. A "-" at the
// end goes too when the dialect says so.
std::string camelCase(const char* begin, const char* end, bool dropTrailingHyphen) {
    std::string out;
    out.reserve(static_cast<size_t>(end - begin));
    for (const char* p = begin; p < end; ++p) {
        // The character after a hyphen is copied without being tested as a hyphen itself: "a--b"
        // gives "a-b", and "-x-y" gives "XY".
        if (*p != '-') {
            out += *p;
        } else if (p + 1 < end) {
            ++p;
            out += (*p >= 'a' && *p <= 'z') ? static_cast<char>(*p - 'a' + 'A') : *p;
        } else if (!dropTrailingHyphen) {
            out += *p;
        }
    }
    return out;
}

}  // namespace

// For "a, b { font-size: 12 }" the sink gets selector "a", selector "b", selectorsEnd, then
// declaration "fontSize" with "12 ". The value keeps its trailing blank. Selector and value are
// views into text, so they last only as long as it does.
bool CssReader::readRules(const char* text, const Dialect& dialect, Sink& sink) {
    const char* p = text;
    for (;;) {
        // Selectors, separated by commas, up to "{".
        p = skipCssSpace(p);
        if (!*p) {
            return true;
        }
        // The count starts again for each rule. A selector past the limit fails before the sink
        // sees it, and the sink can stop the reading by returning false.
        for (int count = 1;; ++count) {
            const char* name = p;
            while (*p && !isBlank(*p) && *p != '{' && *p != ',') {
                ++p;
            }
            if (count > kMaxSelectors || !sink.selector(std::string_view(name, static_cast<size_t>(p - name)))) {
                return false;
            }
            p = skipCssSpace(p);
            if (*p == ',') {
                p = skipCssSpace(p + 1);
                // This success comes without selectorsEnd, so the sink may be left with an
                // unfinished group.
                if (!*p && dialect.openEnds) {
                    return true;
                }
                continue;
            }
            // Blanks do not join selectors: "p em {" fails here at the "e".
            if (*p != '{') {
                return false;
            }
            ++p;
            break;
        }
        sink.selectorsEnd();
        // Declarations up to "}".
        for (;;) {
            // Tested before blanks are skipped. Blanks after a declaration have already been
            // passed by the skip at the bottom of the loop, so "a{b:c; " ends here with success.
            if (!*p && dialect.openEnds) {
                return true;
            }
            p = dialect.commentsBeforeNames ? skipCssSpace(p) : skipBlanks(p);
            if (*p == '}') {
                ++p;
                break;
            }
            if (!*p) {
                return false;
            }
            const char* name = p;
            while (*p && !isBlank(*p) && *p != ':') {
                ++p;
            }
            const char* nameEnd = p;
            p = skipCssSpace(p);
            if (*p != ':') {
                return false;
            }
            p = skipCssSpace(p + 1);
            const char* value = p;
            // A line end closes a value just as ";" does, so declarations on separate lines need
            // no semicolon.
            while (*p && *p != '}' && *p != ';' && !isLineEnd(*p)) {
                ++p;
            }
            // A text that ends inside a value fails whatever came before.
            if (!*p) {
                return false;
            }
            const std::string_view valueText(value, static_cast<size_t>(p - value));
            // Only ";" is consumed. A "}" stays in place for the next turn of the loop, which
            // needs it to close the block.
            if (*p == ';') {
                ++p;
            }
            sink.declaration(camelCase(name, nameEnd, dialect.dropTrailingHyphen), valueText);
            if (dialect.openEnds) {
                p = skipCssSpace(p);
            }
        }
    }
}

// Gives a comma-separated list without quotes or the blanks before entries: Arial, "Times", serif
// becomes "Arial,Times,_serif".
std::string CssReader::readFontFamilies(const char* text, bool tabAfterQuote) {
    static constexpr struct {
        const char* generic;
        const char* mapped;
    } kGenericFamilies[] = {{"sans-serif", "_sans"}, {"serif", "_serif"}, {"mono", "_typewriter"}};
    std::string joined;
    const auto add = [&](std::string_view entry) {
        // Dropping empty entries, as between two commas, keeps empty names out of the result.
        if (entry.empty()) {
            return;
        }
        for (const auto& family : kGenericFamilies) {
            if (classicnatives::equalsWordIgnoringCase(entry, family.generic)) {
                entry = family.mapped;
                break;
            }
        }
        if (!joined.empty()) {
            joined += ',';
        }
        joined += entry;
    };
    const char* p = text;
    for (;;) {
        p = skipBlanks(p);
        if (!*p) {
            break;
        }
        if (*p == '"') {
            // An unclosed quote takes the rest of the text, commas included, as one entry.
            const char* begin = ++p;
            while (*p && *p != '"') {
                ++p;
            }
            const std::string_view entry(begin, static_cast<size_t>(p - begin));
            if (*p == '"') {
                ++p;
            }
            // Without tabAfterQuote a tab here counts as text after the quote and so ends the
            // list.
            while (*p == ' ' || isLineEnd(*p) || (tabAfterQuote && *p == '\t')) {
                ++p;
            }
            // Text after a quoted entry ends the list without it.
            if (*p && *p != ',') {
                break;
            }
            add(entry);
        } else {
            // An unquoted entry runs to the comma and keeps any blanks before it.
            const char* begin = p;
            while (*p && *p != ',') {
                ++p;
            }
            add(std::string_view(begin, static_cast<size_t>(p - begin)));
        }
        if (!*p) {
            break;
        }
        ++p;
    }
    return joined;
}

CssReader::HexColor CssReader::readHexColor(const char* text) {
    // Null text or text without "#" returns this as it stands, with rest pointing at the start.
    HexColor color{false, 0, 0, text};
    if (!text || text[0] != '#') {
        return color;
    }
    color.hash = true;
    const char* p = text + 1;
    // At most six digits are taken, so value stays within 0xFFFFFF. Short forms are not expanded:
    // "#F80" gives 3 digits and value 0xF80, and "#1234567" leaves rest at "7". The caller has to
    // look at digits and rest to judge the form.
    for (; color.digits < 6; ++p, ++color.digits) {
        const char c = *p;
        uint32_t digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        } else {
            break;
        }
        color.value = color.value * 16 + digit;
    }
    color.rest = p;
    return color;
}
