/*
 * Parses a locale tag into language, script and region, and writes it back in a normal form. The
 * parser is a small state machine: the length of each alphanumeric run and the current state
 * select a rule, which names the field to fill and the next state. Letter case is then normalised
 * and the script completed from language and region. The compose functions rely on that completed
 * script and decide by language whether to show it.
 */
#include "player/foundation/text/LocaleId.h"

#include "player/foundation/text/CaseFolding.h"

#include <cctype>
#include <cstring>
#include <initializer_list>

namespace {

bool is(const ZinthString& field, const char* text) {
    // Lengths are compared first, so two empty texts match without a call to equalsCString.
    return field.length() == static_cast<int>(std::strlen(text)) && (field.length() == 0 || field.equalsCString(text));
}

bool isAnyOf(const ZinthString& field, std::initializer_list<const char*> texts) {
    for (const char* text : texts) {
        if (is(field, text)) {
            return true;
        }
    }
    return false;
}

enum class Field { Language, Script, Region };

// What a run of a given length does in a given state: the first rule whose
// length and state fit applies.
struct ParseRule {
    int runLength;
    // 0 is the start, 1 follows a language, 2 a script and 3 a region.
    int state;
    Field field;
    int nextState;
};

// "zh-Hant-TW" has runs of 2, 4 and 2: language moves to state 1, script to 2, region to 3. No
// rule starts from state 3, so another run after the region fails the parse.
constexpr ParseRule kParseRules[] = {
    {2, 0, Field::Language, 1}, {3, 0, Field::Language, 1}, {2, 2, Field::Region, 3}, {3, 2, Field::Region, 3},
    {2, 1, Field::Region, 3},   {3, 1, Field::Region, 3},   {4, 1, Field::Script, 2},
};

void appendField(ZinthString& out, char separator, const ZinthString& field) {
    if (field.length() > 0) {
        out.appendChar(separator);
        out.appendN(field.buffer(), field.length());
    }
}

const ParseRule* ruleFor(int runLength, int state) {
    for (const ParseRule& rule : kParseRules) {
        if (rule.runLength == runLength && rule.state == state) {
            return &rule;
        }
    }
    return nullptr;
}

}  // namespace

LocaleId::LocaleId(const char* tag) {
    if (tag) {
        parse(tag);
    }
}

void LocaleId::clear() {
    m_language.clear();
    m_script.clear();
    m_region.clear();
}

int alnumRunLength(const char* text) {
    int n = 0;
    // The cast is needed because isalnum is undefined for negative values, which a plain char may
    // hold.
    while (text && text[n] != '\0' && std::isalnum(static_cast<unsigned char>(text[n]))) {
        ++n;
    }
    return n;
}

bool LocaleId::parse(const char* tag) {
    clear();
    if (!tag) {
        return false;
    }
    int state = 0;
    for (const char* p = tag; *p != '\0';) {
        const int n = alnumRunLength(p);
        if (n == 0) {
            // A separator right after another one ends the tag.
            break;
        }
        const ParseRule* rule = ruleFor(n, state);
        if (!rule) {
            clear();
            return false;
        }
        ZinthString& field = rule->field == Field::Language ? m_language
                             : rule->field == Field::Script ? m_script
                                                            : m_region;
        field.assign(p, n);
        state = rule->nextState;
        p += n;
        // Exactly one character is skipped, whatever it is, so '-', '_' and '.' all separate.
        // "en_US.UTF-8" therefore fails at "UTF", a third run after the region.
        if (*p != '\0') {
            ++p;
        }
    }
    // The language is still empty only when no run was read, as for an empty tag or one that
    // begins with a separator.
    if (m_language.length() == 0) {
        clear();
        return false;
    }
    m_language.toLowerCase();
    m_script.toLowerCase();
    if (m_script.length() > 0) {
        ZinthString titled;
        // Only the first letter is raised, the rest being lower case by now: "HANT" becomes
        // "hant", then "Hant".
        titled.appendChar(static_cast<char>(foldToUpper(static_cast<uint8_t>(m_script.buffer()[0]))));
        titled.appendN(m_script.buffer() + 1, m_script.length() - 1);
        m_script = titled;
    }
    m_region.toUpperCase();
    // This comes after the case changes because it compares against lower-case languages and
    // upper-case regions.
    completeScript();
    return true;
}

// For some languages the region overrides a script given in the tag: "zh-Hant-CN" ends up with
// Hans, while "zh-Hant" keeps Hant. Where no region rule applies, a default fills in only a
// missing script. Mongolian and Punjabi have no default, so without a listed region their script
// stays as parsed, possibly empty.
void LocaleId::completeScript() {
    const bool noScript = m_script.length() == 0;
    if (noScript && isAnyOf(m_language, {"az", "bs", "sr", "tg", "uz"})) {
        m_script = "Cyrl";
    } else if (noScript && is(m_language, "iu")) {
        m_script = "Cans";
    }
    if (is(m_language, "ha")) {
        if (isAnyOf(m_region, {"GH", "NE"}) || m_script.length() == 0) {
            m_script = "Latn";
        }
    } else if (is(m_language, "zh")) {
        if (isAnyOf(m_region, {"CN", "SG"})) {
            m_script = "Hans";
        } else if (isAnyOf(m_region, {"TW", "HK", "MO"})) {
            m_script = "Hant";
        } else if (m_script.length() == 0) {
            m_script = "Hans";
        }
    } else if (is(m_language, "mn")) {
        if (is(m_region, "CN")) {
            m_script = "Mong";
        } else if (is(m_region, "SG")) {
            m_script = "Cyrl";
        }
    } else if (is(m_language, "pa")) {
        if (is(m_region, "PK")) {
            m_script = "Arab";
        } else if (is(m_region, "IN")) {
            m_script = "Guru";
        }
    }
}

bool isScriptedLanguage(const LocaleId& locale) {
    return isAnyOf(locale.language(), {"az", "bs", "ha", "iu", "sr", "tg", "uz"});
}

ZinthString composeLanguageScript(const LocaleId& locale, char separator) {
    ZinthString out(locale.language());
    // A parsed "zh-TW" gives "zh-Hant" here, whereas composeTag gives "zh-TW".
    if (isScriptedLanguage(locale) || is(locale.language(), "zh")) {
        appendField(out, separator, locale.script());
    }
    return out;
}

ZinthString composeTag(const LocaleId& locale, char separator) {
    ZinthString out(locale.language());
    // For Chinese the script is shown only when no region is there to imply it: "zh" becomes
    // "zh-Hans", but "zh-Hant-TW" becomes "zh-TW". A scripted language shows both, as in
    // "sr-Cyrl-RS".
    const bool chineseWithoutRegion = is(locale.language(), "zh") && locale.region().length() == 0;
    if (isScriptedLanguage(locale) || chineseWithoutRegion) {
        appendField(out, separator, locale.script());
    }
    appendField(out, separator, locale.region());
    return out;
}
