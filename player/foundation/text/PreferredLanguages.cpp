/*
 * Builds the language list from the environment on the first call and keeps it in a heap object
 * until it is released. The object's destructor clears the flag that marks the list as cached, so
 * a release makes the next call read the environment again. Each computation also hands the
 * release function to the registrar, if one is installed.
 */
#include "player/foundation/text/PreferredLanguages.h"

#include "player/foundation/text/LocaleId.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// The computed list with the process-wide flag it sets, released at shutdown.
struct CachedResult {
    ZinthString result;
    bool* cachedFlag;

    // Keeps the flag and the pointer in step: if the flag stayed true after a release,
    // preferredLanguages would read through a null pointer.
    ~CachedResult() { *cachedFlag = false; }
};

bool g_cached = false;
CachedResult* g_cachedResult = nullptr;
CacheReleaseRegistrar g_registrar = nullptr;

constexpr char kDefaultLanguage[] = "en";
constexpr char kEntrySeparator = ':';
constexpr char kListSeparator = ';';

// A variable that is set but empty counts as unset, so the search goes on to the next one.
bool isSet(const char* value) {
    return value && value[0] != '\0';
}

// The environment's ordered language list, colon-separated.
const char* platformLanguageList() {
    if (const char* language = std::getenv("LANGUAGE"); isSet(language)) {
        return language;
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(name); isSet(value)) {
            return value;
        }
    }
    return nullptr;
}

// The platform's canonical form of one locale name: "pt_BR.UTF-8@euro" gives
// "pt-BR"; the names of the C locale give nothing.
ZinthString canonicalLocaleName(const char* entry, int length) {
    // The entry is not terminated at length, so ':' is among the stop characters to keep the scan
    // out of the next entry: "pt_BR.UTF-8:en" stops at 5.
    const int end = static_cast<int>(std::strcspn(entry, ".@:"));
    ZinthString name;
    name.assign(entry, end < length ? end : length);
    if (name.equalsCString("C") || name.equalsCString("POSIX")) {
        return ZinthString();
    }
    ZinthString canonical;
    for (int i = 0; i < name.length(); ++i) {
        const char c = name.buffer()[i];
        canonical.appendChar(c == '_' ? '-' : c);
    }
    return canonical;
}

ZinthString computePreferredLanguages() {
    ZinthString result;
    const char* list = platformLanguageList();
    while (list && *list != '\0') {
        const int length = static_cast<int>(std::strcspn(list, ":"));
        const ZinthString name = canonicalLocaleName(list, length);
        LocaleId locale;
        if (name.length() > 0 && locale.parse(name.buffer())) {
            // Written only once an entry has parsed, so skipped entries leave no stray separators.
            if (result.length() > 0) {
                result.appendChar(kListSeparator);
            }
            const ZinthString tag = composeTag(locale, '-');
            result.appendN(tag.buffer(), tag.length());
        }
        list += length;
        // Steps over the separator even after an empty entry, so "fr::de" moves on instead of
        // looping.
        if (*list == kEntrySeparator) {
            ++list;
        }
    }
    if (result.length() == 0) {
        result = kDefaultLanguage;
    }
    return result;
}

}  // namespace

ZinthString preferredLanguages() {
    if (!g_cached) {
        g_cachedResult = new CachedResult{computePreferredLanguages(), &g_cached};
        g_cached = true;
        if (g_registrar)
            g_registrar(&releasePreferredLanguagesCache);
    }
    return g_cachedResult->result;
}

// Harmless when nothing is cached, since deleting null does nothing.
void releasePreferredLanguagesCache() {
    delete g_cachedResult;
    g_cachedResult = nullptr;
}

// Takes effect at the next computation; a list that is already cached is not registered with the
// new registrar.
void setPreferredLanguagesRegistrar(CacheReleaseRegistrar registrar) {
    g_registrar = registrar;
}
