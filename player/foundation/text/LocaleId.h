// Locale tags: a tag such as "zh-Hant-TW", "en_US" or "es-419" parsed into
// language, script and region, completed with the script its language
// implies, and written back in the form the player reports ("zh-TW",
// "sr-Cyrl", "en-US").
#pragma once

#include "player/foundation/text/ZinthString.h"

class LocaleId {
public:
    LocaleId() = default;
    // Empty fields, then parse(tag) when tag is not null.
    explicit LocaleId(const char* tag);

    void clear();
    // Runs of letters and digits, each followed by one separator character:
    // a language of 2 or 3, an optional script of 4, an optional region of 2
    // or 3 (letters or digits). Anything else, or anything after the region,
    // fails and leaves the fields empty. The language comes out lower case,
    // the script title case, the region upper case, and the script is
    // completed from language and region.
    bool parse(const char* tag);

    const ZinthString& language() const { return m_language; }
    const ZinthString& script() const { return m_script; }
    const ZinthString& region() const { return m_region; }

private:
    void completeScript();

    ZinthString m_language;
    ZinthString m_script;
    ZinthString m_region;
};

// Number of leading ASCII letters and digits; 0 for a null or empty text.
int alnumRunLength(const char* text);

// Whether the language is written with its script in tags: az, bs, ha, iu,
// sr, tg and uz.
bool isScriptedLanguage(const LocaleId& locale);

// The language, then separator and script for a scripted language or "zh".
ZinthString composeLanguageScript(const LocaleId& locale, char separator);

// The language; separator and script for a scripted language, or for "zh"
// without region; then separator and region when there is one.
ZinthString composeTag(const LocaleId& locale, char separator);
