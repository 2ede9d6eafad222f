/*
 * Parses locale names into records, reads components and keywords back out of them, and resolves a
 * requested locale against a process-wide registry of the platform's locales. Parsing normalises
 * the name inside the record and stores components as offset and length into it, so readers slice
 * the name and need it to stay unchanged. Resolution scores the request against the registry
 * entries and returns a copy of the best one, a new record that adds the request's keywords, or
 * the platform default. The enumerator walks the same registry and reports the entries that
 * resolve to themselves. Functions that take a status clear it on entry, and records they hand out
 * belong to the caller, who ends them with closeLocaleRecord.
 */
#include "api/globalization/LocaleServices.h"

#include "api/globalization/LocaleTables.h"
#include "api/globalization/platform/PlatformLocale.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// ---- Status

void raiseStatus(GlobalizationStatus* status, int32_t code)
{
    if (!status || code == 0)
        return;
    // Zero gives way to any code, even a negative one; after that the larger code wins. Starting
    // from 0, raising -2 gives -2, raising 7 then gives 7, and another -2 leaves 7 in place.
    if (*status != 0 && *status >= code)
        return;
    *status = code;
}

bool isFailureStatus(const GlobalizationStatus* status)
{
    // A missing status counts as a failure, and negative codes do not.
    return !status || *status > 0;
}

const char* statusName(int32_t code)
{
    switch (code) {
    case kStatusNoError: return "noError";
    case kStatusUsingFallbackWarning: return "usingFallbackWarning";
    case kStatusUsingDefaultWarning: return "usingDefaultWarning";
    case kStatusUnexpectedToken: return "unexpectedToken";
    case kStatusPatternSyntaxError: return "patternSyntaxError";
    case kStatusParseError: return "parseError";
    case kStatusInvalidAttrValue: return "invalidAttrValue";
    case kStatusIllegalArgumentError: return "illegalArgumentError";
    case kStatusNumberOverflowError: return "numberOverflowError";
    case kStatusInvalidCharFound: return "invalidCharFound";
    case kStatusTruncatedCharFound: return "truncatedCharFound";
    case kStatusIndexOutOfBoundsError: return "indexOutOfBoundsError";
    case kStatusPlatformAPIFailed: return "platformAPIFailed";
    case kStatusUnsupportedError: return "unsupportedError";
    case kStatusBufferOverflowError: return "bufferOverflowError";
    case kStatusMemoryAllocationError: return "memoryAllocationError";
    default: return "errorCodeUnknown";
    }
}

namespace {

// ---- Characters (ASCII only)

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isAsciiAlnum(char c)
{
    return isAsciiLetter(c) || isAsciiDigit(c);
}
char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char asciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
bool isLocaleDelimiter(char c)
{
    return c == ';' || c == ',' || c == '=' || c == '@' || c == '-' || c == '_';
}

// ---- Tokens

enum CharClass : uint8_t { kClassNone = 0, kClassLetters = 1, kClassDigits = 2, kClassMixed = 3 };

// A run of letters and digits in the name, with the delimiter before it. The class of the first
// character is kept apart from the union of the others: "1abc" has digits first and letters after.
// A one-character token leaves otherClass at kClassNone, which no classification row accepts.
struct LocaleToken {
    char delimiter = 0;  // 0: none
    int32_t start = 0;
    int32_t length = 0;
    uint8_t firstClass = kClassNone;
    uint8_t otherClass = kClassNone;
};

// Reads the token at pos (moving pos past it); false when it would be empty.
// With normalise, "," becomes ";" and "_" becomes "-" in the name.
bool readLocaleToken(char* name, int32_t& pos, LocaleToken& token, bool normalise)
{
    // The reset and the step over a delimiter happen even when no text follows, so after a false
    // return pos may have moved. Any other character, such as the "." in "en_US.UTF-8", gives an
    // empty token and so ends the parse with the tail left as it is.
    token = LocaleToken();
    char c = name[pos];
    if (isLocaleDelimiter(c)) {
        if (normalise && c == ',')
            name[pos] = c = ';';
        if (normalise && c == '_')
            name[pos] = c = '-';
        token.delimiter = c;
        ++pos;
    }
    token.start = pos;
    while (isAsciiAlnum(name[pos])) {
        const uint8_t cls = isAsciiDigit(name[pos]) ? kClassDigits : kClassLetters;
        if (pos == token.start)
            token.firstClass = cls;
        else
            token.otherClass |= cls;
        ++pos;
    }
    token.length = pos - token.start;
    return token.length > 0;
}

enum TokenComponent : uint8_t {
    kTokenLanguage,
    kTokenScript,
    kTokenRegion,
    kTokenVariant,
    kTokenKeywordKey,
    kTokenKeywordValue,
};

// One rule of the name grammar: what the token must look like, which component it is, and the
// state that follows. A row applies in any state up to maxState, which is what lets optional
// components be skipped: in "en-US" the language leads to state 1, and the region row, open up to
// state 2, then matches without a script.
struct ClassificationRow {
    int32_t maxState;
    char delimiter;
    int32_t minLength;
    int32_t maxLength;
    uint8_t firstClass;
    uint8_t otherClass;
    TokenComponent component;
    int32_t nextState;
};

// The order matters, because the first matching row wins. In state 1 the token "-US" fits both the
// two-letter region row and the variant row for 1 to 20 letters, so the region row has to come
// first. States 4 and 5 belong to the keyword section: 5 follows a key and 4 follows a value.
const ClassificationRow kClassificationRows[] = {
    {0, 0, 2, 8, kClassLetters, kClassLetters, kTokenLanguage, 1},
    {1, '-', 4, 4, kClassLetters, kClassLetters, kTokenScript, 2},
    {2, '-', 2, 2, kClassLetters, kClassLetters, kTokenRegion, 3},
    {2, '-', 3, 3, kClassDigits, kClassDigits, kTokenRegion, 3},
    {3, '-', 5, 8, kClassLetters, kClassLetters, kTokenVariant, 3},
    {3, '-', 4, 4, kClassDigits, kClassLetters, kTokenVariant, 3},
    {3, '-', 1, 20, kClassLetters, kClassLetters, kTokenVariant, 3},
    {3, '@', 1, 20, kClassLetters, kClassLetters, kTokenKeywordKey, 5},
    {4, ';', 1, 20, kClassLetters, kClassLetters, kTokenKeywordKey, 5},
    {5, '=', 1, 20, kClassLetters, kClassLetters, kTokenKeywordValue, 4},
    {5, '=', 1, 20, kClassDigits, kClassDigits, kTokenKeywordValue, 4},
    {5, '=', 1, 20, kClassLetters, kClassMixed, kTokenKeywordValue, 4},
};

const ClassificationRow* classifyToken(const LocaleToken& token, int32_t state)
{
    for (const ClassificationRow& row : kClassificationRows) {
        if (state <= row.maxState && token.delimiter == row.delimiter && token.length >= row.minLength &&
            token.length <= row.maxLength && token.firstClass == row.firstClass && token.otherClass == row.otherClass)
            return &row;
    }
    return nullptr;
}

void lowerInPlace(char* text, int32_t length)
{
    for (int32_t i = 0; i < length; ++i)
        text[i] = asciiLower(text[i]);
}
void upperInPlace(char* text, int32_t length)
{
    for (int32_t i = 0; i < length; ++i)
        text[i] = asciiUpper(text[i]);
}

std::string_view componentText(const LocaleRecord* record, const LocaleComponent& component)
{
    // The view points into the record's name, is not null-terminated, and is valid no longer than
    // the record.
    if (!component.present())
        return {};
    return std::string_view(record->name + component.offset, static_cast<size_t>(component.length));
}

// A component as a fixed buffer of that capacity would read it: empty when it
// does not fit.
std::string_view bounded(std::string_view text, size_t capacity)
{
    // The added one is the terminator: a capacity of 4 admits "419" but turns a four-character
    // text into an empty one.
    return text.size() + 1 > capacity ? std::string_view() : text;
}

// The script, explicit or derived.
std::string_view effectiveScript(const LocaleRecord* record)
{
    const std::string_view script = componentText(record, record->script);
    return !script.empty() ? script : std::string_view(record->derivedScript);
}
std::string_view effectiveRegion(const LocaleRecord* record)
{
    const std::string_view region = componentText(record, record->region);
    return !region.empty() ? region : std::string_view(record->derivedRegion);
}

void storeShort(char* field, size_t capacity, std::string_view text)
{
    // An empty or oversized text leaves the field as it was, so the field must already hold a
    // valid string.
    if (text.empty() || text.size() + 1 > capacity)
        return;
    std::memcpy(field, text.data(), text.size());
    field[text.size()] = 0;
}

// Fills the derived script and region from the tables. The script comes first because the region
// is then looked up for that script. The explicit spans are not changed, and the derived fields
// may differ from them; scoreLocaleMatch uses that difference to tell whether an explicit region
// is the expected one.
void deriveLikelySubtags(LocaleRecord* record)
{
    const std::string_view language = bounded(componentText(record, record->language), 12);
    const std::string_view explicitScript = bounded(componentText(record, record->script), 6);
    const std::string_view explicitRegion = bounded(componentText(record, record->region), 4);
    const localetables::LikelySubtags* likely = localetables::likelySubtags(language);

    std::string_view script;
    // An explicit region decides the script, even when the name has an explicit script too;
    // effectiveScript still prefers the explicit one when reading. Without a table row for the
    // pair, the language's likely script is taken, and failing that the text stays empty.
    if (!explicitRegion.empty()) {
        const char* byRegion = localetables::scriptForLanguageAndRegion(language, explicitRegion);
        script = byRegion ? byRegion : likely ? likely->script : "";
    } else {
        script = !explicitScript.empty() ? explicitScript : likely ? std::string_view(likely->script) : "";
    }
    storeShort(record->derivedScript, sizeof record->derivedScript, script);

    std::string_view region;
    // Once a script is known, the explicit region is not consulted, so the derived region is the
    // one expected for language and script, not a repeat of the name's own.
    if (!script.empty()) {
        const char* byScript = localetables::regionForLanguageAndScript(language, script);
        region = byScript ? byScript : likely ? likely->region : "";
    } else {
        region = !explicitRegion.empty() ? explicitRegion : likely ? std::string_view(likely->region) : "";
    }
    storeShort(record->derivedRegion, sizeof record->derivedRegion, region);
}

// ---- Keywords: the section from the first key, "key=value" steps separated
// by ";" (a value runs over letters, digits and "-").

struct KeywordStep {
    // Offsets into the record's name, not into the keyword section.
    int32_t keyStart = 0;
    int32_t keyLength = 0;
    // The character after the key: '=' when a value follows.
    char after = 0;
    // Stays -1 when no "=" follows the key; "key=" gives a valid start with length 0.
    int32_t valueStart = -1;
    int32_t valueLength = 0;
};

// Scans the keyword section afresh for each use, borrowing the record's name, so the record must
// outlive the walk. It starts at the section's offset but ignores its recorded length, and stops
// by the characters it meets. That matters for "calendar=civil-arabic": the parser stops after
// "civil", since no row takes a "-" token in state 4, while the walk reads the whole value.
class KeywordWalk {
public:
    explicit KeywordWalk(const LocaleRecord* record)
        : m_name(record->name)
        , m_pos(record->keywords.present() ? record->keywords.offset : -1)
    {
    }

    bool next(KeywordStep& step)
    {
        if (m_pos < 0)
            return false;
        // The section offset already points at the first key, so a separator is required from the
        // second step on. At the end of the name the character is 0, which ends the walk without
        // moving, and further calls answer false as well.
        if (!m_first) {
            const char c = m_name[m_pos];
            if (c != ';' && c != ',' && c != '@')
                return false;
            ++m_pos;
        }
        m_first = false;
        step = KeywordStep();
        step.keyStart = m_pos;
        while (isAsciiAlnum(m_name[m_pos]))
            ++m_pos;
        step.keyLength = m_pos - step.keyStart;
        // A separator with no key after it, like a trailing ";", ends the walk; the position of -1
        // makes that final.
        if (step.keyLength == 0) {
            m_pos = -1;
            return false;
        }
        step.after = m_name[m_pos];
        if (step.after == '=') {
            ++m_pos;
            step.valueStart = m_pos;
            while (isAsciiAlnum(m_name[m_pos]) || m_name[m_pos] == '-')
                ++m_pos;
            step.valueLength = m_pos - step.valueStart;
        }
        return true;
    }

private:
    const char* m_name;
    int32_t m_pos;
    bool m_first = true;
};

// The value of key in the record (empty when the key or its value is
// missing, or when it does not fit a buffer of capacity).
std::string_view keywordValueOf(const LocaleRecord* record, std::string_view key, size_t capacity, bool* found)
{
    KeywordWalk walk(record);
    KeywordStep step;
    while (walk.next(step)) {
        // The comparison is exact and the first match wins, so a repeated key hides its later
        // values. The parser has lowered the keys it classified, which means key must be given in
        // lower case.
        if (std::string_view(record->name + step.keyStart, static_cast<size_t>(step.keyLength)) != key)
            continue;
        // Set before the value is examined: a key with no value, or one too long for capacity, is
        // found yet returns empty text.
        if (found)
            *found = true;
        if (step.valueStart < 0 || step.valueLength == 0)
            return {};
        return bounded(std::string_view(record->name + step.valueStart, static_cast<size_t>(step.valueLength)),
                       capacity);
    }
    if (found)
        *found = false;
    return {};
}

// Delivers text through the buffer convention.
int32_t deliverText(std::string_view text, char* buffer, int32_t capacity, GlobalizationStatus* status)
{
    // A null buffer is accepted with capacity 0 only, which asks for the size needed.
    if ((!buffer && capacity != 0) || capacity < 0) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return 0;
    }
    // Emptied before the size check, so a caller that ignores an overflow reads an empty string
    // and not old contents.
    if (buffer && capacity > 0)
        buffer[0] = 0;
    // The count includes the terminator. For "en" a capacity of 0 returns 3, a capacity of 2
    // reports an overflow and returns 0, and a capacity of 3 writes the text and returns 3.
    const int32_t needed = static_cast<int32_t>(text.size()) + 1;
    if (capacity == 0)
        return needed;
    if (capacity < needed) {
        raiseStatus(status, kStatusBufferOverflowError);
        return 0;
    }
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!text.empty())
        std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = 0;
    return needed;
}

LocaleRecord* newLocaleRecord()
{
    // Returns null where a plain new would throw; the callers turn that into
    // kStatusMemoryAllocationError.
    return new (std::nothrow) LocaleRecord();
}

}  // namespace

// ---- Records

void parseLocaleRecord(LocaleRecord* record)
{
    // Expects a record whose spans are still unset, since the variant and keyword spans are
    // extended from whatever they already hold.
    if (!record)
        return;
    char* name = record->name;
    const int32_t nameLength = static_cast<int32_t>(strnlen(name, kLocaleNameCapacity - 1));
    name[nameLength] = 0;
    int32_t state = 0;
    int32_t pos = 0;
    LocaleToken token;
    // With no leading token, as in an empty name, the whole text counts as the language.
    if (!readLocaleToken(name, pos, token, true)) {
        record->language = {0, nameLength};
    } else {
        do {
            const ClassificationRow* row = classifyToken(token, state);
            if (!row) {
                // Before the keyword section, a token that fits no row makes the whole name one
                // opaque language in lower case. "i-default" ends up so: "i" is a single letter,
                // no row takes it, and the language becomes all 9 characters. Inside the section
                // the components found so far stand and only the parse stops.
                if (state <= 3) {
                    record->language = {0, nameLength};
                    lowerInPlace(name, nameLength);
                }
                break;
            }
            char* text = name + token.start;
            switch (row->component) {
            case kTokenLanguage:
                record->language = {token.start, token.length};
                lowerInPlace(text, token.length);
                break;
            case kTokenScript:
                record->script = {token.start, token.length};
                lowerInPlace(text, token.length);
                // Scripts are written with one capital, so "LATN" and "latn" both become "Latn"
                // and compare equal later.
                text[0] = asciiUpper(text[0]);
                break;
            case kTokenRegion:
                record->region = {token.start, token.length};
                upperInPlace(text, token.length);
                break;
            case kTokenVariant:
                // Several variant tokens share one span, and the added 1 is the delimiter between
                // them: in "sl-rozaj-biske" the span starts as 5 characters and grows to 5 + 1 + 5
                // = 11, read as "ROZAJ-BISKE".
                if (!record->variant.present())
                    record->variant = {token.start, token.length};
                else
                    record->variant.length += 1 + token.length;
                upperInPlace(text, token.length);
                break;
            case kTokenKeywordKey:
                // Keys are lowered but values keep their case, so a comparison of values is
                // case-sensitive.
                lowerInPlace(text, token.length);
                [[fallthrough]];
            case kTokenKeywordValue:
                if (!record->keywords.present())
                    record->keywords = {token.start, 0};
                // Measured from the first key to the end of the latest token, without the "@". For
                // "en@calendar=japanese" the offset is 3 and the length reaches 8 after the key
                // and 8 + 1 + 8 = 17 after the value.
                record->keywords.length = token.start + token.length - record->keywords.offset;
                break;
            }
            state = row->nextState;
        } while (readLocaleToken(name, pos, token, true));
    }
    // Last, because the table lookups read the finished spans in their normalised case.
    deriveLikelySubtags(record);
}

LocaleRecord* openLocaleRecord(const char* name, GlobalizationStatus* status)
{
    // Without a status nothing is opened, not even a default record.
    if (!status)
        return nullptr;
    *status = 0;
    LocaleRecord* record = newLocaleRecord();
    if (!record) {
        raiseStatus(status, kStatusMemoryAllocationError);
        return nullptr;
    }
    const char* source = name ? name : kDefaultLocaleName;
    const size_t length = strnlen(source, kLocaleNameCapacity);
    // Strictly less, so the copy of length + 1 bytes always includes the terminator.
    if (length < kLocaleNameCapacity) {
        std::memcpy(record->name, source, length + 1);
    } else {
        // An overlong name is not cut but left out, and the record is still returned along with
        // the error. The caller therefore has a record to close even under a failure status. The
        // flag lets defaultFor raise the same error again later.
        record->nameRefused = true;
        raiseStatus(status, kStatusIllegalArgumentError);
    }
    parseLocaleRecord(record);
    return record;
}

LocaleRecord* copyLocaleRecord(const LocaleRecord* record, GlobalizationStatus* status)
{
    if (!status)
        return nullptr;
    // Copying a missing record yields a record for the default name, which resolveServiceLocales
    // relies on.
    if (!record)
        return openLocaleRecord(kDefaultLocaleName, status);
    *status = 0;
    LocaleRecord* copy = newLocaleRecord();
    if (!copy) {
        raiseStatus(status, kStatusMemoryAllocationError);
        return nullptr;
    }
    *copy = *record;
    // The struct assignment has just duplicated the handle's pointer. It is cleared before the
    // real copy is attempted, as otherwise two records would release the same platform locale.
    copy->platformLocale = nullptr;
    if (record->platformLocale) {
        copy->platformLocale = platformlocale::copy(record->platformLocale);
        if (!copy->platformLocale) {
            // A plain delete is enough, since the copy holds no platform locale at this point.
            delete copy;
            raiseStatus(status, kStatusMemoryAllocationError);
            return nullptr;
        }
    }
    return copy;
}

void closeLocaleRecord(LocaleRecord* record)
{
    // Null is accepted, so error paths and closeServiceLocalePair can close without checking.
    if (!record)
        return;
    platformlocale::release(record->platformLocale);
    delete record;
}

int32_t getLocaleComponent(const LocaleRecord* record, int32_t type, char* buffer, int32_t capacity,
                           GlobalizationStatus* status)
{
    if (!status)
        return 0;
    *status = 0;
    if (!record) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return 0;
    }
    std::string_view text;
    switch (type) {
    case kLocaleComponentName: text = std::string_view(record->name); break;
    case kLocaleComponentLanguage: text = componentText(record, record->language); break;
    case kLocaleComponentScript: text = componentText(record, record->script); break;
    case kLocaleComponentDerivedScript: text = std::string_view(record->derivedScript); break;
    case kLocaleComponentRegion: text = componentText(record, record->region); break;
    case kLocaleComponentDerivedRegion: text = std::string_view(record->derivedRegion); break;
    case kLocaleComponentVariant: text = componentText(record, record->variant); break;
    default:
        // This branch does not reach deliverText, so it has to empty the buffer itself.
        if (buffer && capacity > 0)
            buffer[0] = 0;
        raiseStatus(status, kStatusIllegalArgumentError);
        return 0;
    }
    return deliverText(text, buffer, capacity, status);
}

int32_t getLocaleName(const LocaleRecord* record, char* buffer, int32_t capacity, GlobalizationStatus* status)
{
    return getLocaleComponent(record, kLocaleComponentName, buffer, capacity, status);
}

int32_t getLocaleLanguage(const LocaleRecord* record, char* buffer, int32_t capacity, GlobalizationStatus* status)
{
    return getLocaleComponent(record, kLocaleComponentLanguage, buffer, capacity, status);
}

int32_t getLocaleVariant(const LocaleRecord* record, char* buffer, int32_t capacity, GlobalizationStatus* status)
{
    return getLocaleComponent(record, kLocaleComponentVariant, buffer, capacity, status);
}

int32_t getLocaleDerivedRegion(const LocaleRecord* record, char* buffer, int32_t capacity,
                               GlobalizationStatus* status)
{
    return getLocaleComponent(record, kLocaleComponentDerivedRegion, buffer, capacity, status);
}

int32_t getLocaleScript(const LocaleRecord* record, char* buffer, int32_t capacity, GlobalizationStatus* status)
{
    if (record && record->script.length > 0)
        return getLocaleComponent(record, kLocaleComponentScript, buffer, capacity, status);
    // The derived script stands in for a missing explicit one, and the warning tells the caller
    // so, even if the derived text is empty. It must be raised after the call, which clears the
    // status on entry. With a null record the illegal-argument code stays alone.
    const int32_t result = getLocaleComponent(record, kLocaleComponentDerivedScript, buffer, capacity, status);
    if (record)
        raiseStatus(status, kStatusUsingFallbackWarning);
    return result;
}

int32_t getLocaleRegion(const LocaleRecord* record, char* buffer, int32_t capacity, GlobalizationStatus* status)
{
    if (record && record->region.length > 0)
        return getLocaleComponent(record, kLocaleComponentRegion, buffer, capacity, status);
    // Same order as in getLocaleScript: read the derived value first, then add the warning.
    const int32_t result = getLocaleComponent(record, kLocaleComponentDerivedRegion, buffer, capacity, status);
    if (record)
        raiseStatus(status, kStatusUsingFallbackWarning);
    return result;
}

int32_t getKeywordCount(const LocaleRecord* record, GlobalizationStatus* status)
{
    if (!status)
        return 0;
    *status = 0;
    if (!record) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return 0;
    }
    // Counts by the same walk getKeywordName uses, so the indices 0 to count - 1 are the ones it
    // accepts.
    KeywordWalk walk(record);
    KeywordStep step;
    int32_t count = 0;
    while (walk.next(step))
        ++count;
    return count;
}

int32_t getKeywordName(const LocaleRecord* record, int32_t index, char* buffer, int32_t capacity,
                       GlobalizationStatus* status)
{
    if (!status)
        return 0;
    *status = 0;
    if (!record) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return 0;
    }
    if (buffer && capacity > 0)
        buffer[0] = 0;
    KeywordWalk walk(record);
    KeywordStep step;
    // The index is a position in the walk, and each call starts from the first key again. A
    // negative index matches no step and ends as out of bounds, like one that is too large.
    for (int32_t i = 0; walk.next(step); ++i) {
        if (i == index)
            return deliverText(std::string_view(record->name + step.keyStart, static_cast<size_t>(step.keyLength)),
                               buffer, capacity, status);
    }
    raiseStatus(status, kStatusIndexOutOfBoundsError);
    return 0;
}

int32_t getKeywordValue(const LocaleRecord* record, const char* key, char* buffer, int32_t capacity,
                        GlobalizationStatus* status)
{
    if (!status)
        return 0;
    *status = 0;
    // A null buffer is refused here whatever the capacity, so unlike the other readers this one
    // offers no size query.
    if (!key || !record || !buffer || capacity < 0) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return 0;
    }
    if (capacity > 0)
        buffer[0] = 0;
    const std::string_view wanted(key);
    KeywordWalk walk(record);
    KeywordStep step;
    while (walk.next(step)) {
        if (std::string_view(record->name + step.keyStart, static_cast<size_t>(step.keyLength)) != wanted)
            continue;
        // A key that ends the name, as in "en@calendar", is reported as out of bounds, just like
        // an absent key. With any other character but "=" after it, or with nothing after the "=",
        // the report is an unexpected token.
        if (step.after == 0) {
            raiseStatus(status, kStatusIndexOutOfBoundsError);
            return 0;
        }
        if (step.after != '=' || step.valueLength == 0) {
            raiseStatus(status, kStatusUnexpectedToken);
            return 0;
        }
        // The value is letters, digits and "-" ("civil-arabic" is one value);
        // a value the buffer cannot hold leaves it empty.
        if (capacity <= step.valueLength)
            return 0;
        // The guard above has already dealt with a value that does not fit: it leaves the status
        // at 0 and returns 0, so no overflow code comes from here.
        return deliverText(std::string_view(record->name + step.valueStart, static_cast<size_t>(step.valueLength)),
                           buffer, capacity, status);
    }
    raiseStatus(status, kStatusIndexOutOfBoundsError);
    return 0;
}

int32_t getCharacterOrientation(const LocaleRecord* record, GlobalizationStatus* status)
{
    if (!status)
        return 0;
    *status = 0;
    // A missing record is answered as left to right without an error, unlike in the other readers.
    if (!record)
        return kOrientationLeftToRight;
    // The direction depends on the script alone, explicit or derived. A table answer of 0 means
    // the script has no entry and is read as left to right.
    const int32_t orientation = localetables::characterOrientation(bounded(effectiveScript(record), 6));
    return orientation ? orientation : kOrientationLeftToRight;
}

// ---- Scoring and resolution

int32_t scoreLocaleMatch(const LocaleRecord* a, const LocaleRecord* b, const char* keyword,
                         GlobalizationStatus* status)
{
    if (!status)
        return 0;
    *status = 0;
    if (!a || !b) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return 0;
    }
    // The language is decisive: no other agreement can lift a pair above 0 when it differs.
    if (bounded(componentText(a, a->language), 56) != bounded(componentText(b, b->language), 56))
        return 0;
    const std::string_view key = keyword ? std::string_view(keyword) : std::string_view();
    const bool userInterface = key == kUserInterfaceKeyword;
    // The points added below sum to at most 0x3E00. With different scripts the total therefore
    // stays at 0xBF00 before the keyword tally, under the 0xC000 that findBestLocale and the
    // ranking demand; with equal scripts it starts at 0xC100, above it.
    int32_t score = bounded(effectiveScript(a), 6) == bounded(effectiveScript(b), 6) ? 0xC100 : 0x8100;
    if (bounded(effectiveRegion(a), 4) == bounded(effectiveRegion(b), 4))
        score += 0x2000;
    // Only b's region earns points of its own, so the score is not symmetric. Callers pass the
    // wanted locale as a and the candidate as b, and swapping them can change the result.
    const bool aHasRegion = bounded(componentText(a, a->region), 4).size() > 0;
    const bool bHasRegion = bounded(componentText(b, b->region), 4).size() > 0;
    if (!userInterface && bHasRegion)
        score += 0x1000;
    if (bounded(componentText(a, a->variant), 50) == bounded(componentText(b, b->variant), 50))
        score += 0x400;
    // For the user interface keyword it only counts whether both names state a region or both omit
    // it.
    if (userInterface) {
        if (aHasRegion == bHasRegion)
            score += 0x800;
    } else {
        // Together with the 0x1000 above, a candidate that names its expected region gains 0x1800,
        // one that names another region 0x1000, and one that names none 0x800.
        if (!bHasRegion || bounded(componentText(b, b->region), 4) == std::string_view(b->derivedRegion))
            score += 0x800;
        if (!key.empty()) {
            bool bHas = false;
            const std::string_view bValue = keywordValueOf(b, key, 50, &bHas);
            // The check of bHas is needed because two missing keywords both read as empty and
            // would otherwise count as equal.
            if (bHas && keywordValueOf(a, key, 50, nullptr) == bValue)
                score += 0x200;
        }
    }
    // Each keyword of each side moves the score by one. A value both share is met twice and adds
    // 2, while a keyword only one side has takes away 1. Such small steps separate candidates that
    // are otherwise equal; the 0x100 in the base score leaves room for the subtractions.
    for (const LocaleRecord* side : {a, b}) {
        KeywordWalk walk(side);
        KeywordStep step;
        while (walk.next(step)) {
            const std::string_view name =
                bounded(std::string_view(side->name + step.keyStart, static_cast<size_t>(step.keyLength)), 50);
            score += keywordValueOf(a, name, 50, nullptr) == keywordValueOf(b, name, 50, nullptr) ? 1 : -1;
        }
    }
    return score;
}

LocaleRecord* openDefaultLocale(const char* service, GlobalizationStatus* status)
{
    if (!status)
        return nullptr;
    *status = 0;
    // The current identifier as ASCII, at most 199 characters.
    char ascii[kLocaleNameCapacity];
    size_t length = 0;
    for (char c : platformlocale::currentIdentifier()) {
        if (length + 1 >= sizeof ascii)
            break;
        // A multi-byte character becomes one "?" per byte. Since "?" is neither a delimiter nor a
        // letter or digit, parsing ends there.
        ascii[length++] = (static_cast<unsigned char>(c) < 0x80) ? c : '?';
    }
    ascii[length] = 0;
    LocaleRecord* record = openLocaleRecord(ascii, status);
    if (!record)
        return nullptr;
    // The collation service gets a record without a platform locale; any other service, or none,
    // requires one, and failing to create it fails the call.
    if (!service || std::strcmp(service, kCollationService) != 0) {
        record->platformLocale = platformlocale::create(record->name);
        if (!record->platformLocale) {
            closeLocaleRecord(record);
            raiseStatus(status, kStatusMemoryAllocationError);
            return nullptr;
        }
    }
    return record;
}

namespace {

// The name of the best entry with the request's keyword section, its
// calendar alias replaced (and an unknown calendar cut when the platform has
// only the classic ones).
std::string bestNameWithKeywords(const LocaleRecord* best, const LocaleRecord* requested)
{
    std::string result(best->name);
    // The keyword offset points at the first key, so one step back takes in the "@" as well: for
    // "en@calendar=japanese" the section starts at 2. The caller has made sure that keywords are
    // present.
    const int32_t sectionStart = requested->keywords.offset > 0 ? requested->keywords.offset - 1 : 0;
    const std::string_view section(requested->name + sectionStart);
    // A section that would overflow a record's name is left out whole, not cut in the middle.
    if (result.size() + section.size() < kLocaleNameCapacity)
        result.append(section);

    char calendar[kLocaleNameCapacity];
    // The lookup's status is kept local: a request without a calendar is normal and must not reach
    // the caller as an error.
    GlobalizationStatus private_status = 0;
    getKeywordValue(requested, "calendar", calendar, sizeof calendar, &private_status);
    if (private_status != 0 || calendar[0] == 0)
        return result;
    const std::string written = std::string("calendar=") + calendar;
    const size_t at = result.find(written);
    // Happens when the section was too long to be appended above.
    if (at == std::string::npos)
        return result;
    if (const char* target = localetables::calendarAliasTarget(calendar)) {
        std::string replaced = result;
        replaced.replace(at, written.size(), std::string("calendar=") + target);
        // If the alias target would make the name too long, the calendar stays as written.
        if (replaced.size() < kLocaleNameCapacity)
            result = replaced;
    } else if (!platformlocale::hasExtendedCalendars() && !localetables::isClassicCalendar(calendar)) {
        const size_t keywordsAt = result.find('@');
        if (keywordsAt != std::string::npos && at > keywordsAt) {
            // Cutting "calendar=x" can leave a stray separator in three places: "th@;a1=b1" loses
            // its ";" after the "@", "th@a1=b1;" loses the one at the end, and "th@a1=b1;;c1=d1"
            // loses one of the pair. A name left as "th@" loses its "@" below.
            result.erase(at, written.size());
            // The separator left behind by the cut.
            if (at < result.size() && result[at] == ';' && result[at - 1] == '@')
                result.erase(at, 1);
            else if (result[at - 1] == ';')
                result.erase(at - 1, 1);
            if (!result.empty() && result.back() == '@')
                result.pop_back();
        }
    }
    return result;
}

LocaleRecord* defaultFor(const LocaleRecord* requested, const char* service, GlobalizationStatus* status)
{
    // openDefaultLocale clears the status it receives, so it gets its own and the result is merged
    // into the caller's.
    GlobalizationStatus opened = 0;
    LocaleRecord* record = openDefaultLocale(service, &opened);
    raiseStatus(status, opened);
    // The default record is still returned, but the caller also learns that the requested name was
    // too long to be used.
    if (requested->nameRefused)
        raiseStatus(status, kStatusIllegalArgumentError);
    return record;
}

}  // namespace

LocaleRecord* findBestLocale(const LocaleRecord* requested, const char* service, GlobalizationStatus* status)
{
    if (!status)
        return nullptr;
    *status = 0;
    if (!requested) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return nullptr;
    }
    // Has to come before registryCount, which answers 0 until the registry is built.
    ensureLocaleRegistry();
    if (requested->name[0] == 0)
        return defaultFor(requested, service, status);

    const LocaleRecord* best = nullptr;
    int32_t bestScore = 0;
    const int32_t count = registryCount();
    for (int32_t i = 0; i < count; ++i) {
        const LocaleRecord* entry = registryAt(i);
        GlobalizationStatus scored = 0;
        // The service name doubles as the keyword to score, so an entry stating the request's
        // value for it ranks higher.
        const int32_t score = scoreLocaleMatch(requested, entry, service, &scored);
        // The first entry is taken whatever its score, and the strict comparison keeps the
        // earliest of equals.
        if (!best || score > bestScore) {
            best = entry;
            bestScore = score;
        }
    }
    // Below 0xC000 the language or the script differs, which is no usable match. An empty registry
    // takes this way too.
    if (!best || bestScore < 0xC000) {
        LocaleRecord* record = defaultFor(requested, service, status);
        raiseStatus(status, kStatusUsingDefaultWarning);
        return record;
    }
    if (!requested->keywords.present()) {
        LocaleRecord* copy = copyLocaleRecord(best, status);
        // Under 0xE400 the match is loose, for instance in another region, and the caller is
        // warned. The warning follows the copy because copyLocaleRecord resets the status.
        if (copy && bestScore < 0xE400)
            raiseStatus(status, kStatusUsingFallbackWarning);
        return copy;
    }
    std::string name;
    try {
        // The string work can throw, and the failure is turned into a status here so that no
        // exception leaves the function.
        name = bestNameWithKeywords(best, requested);
    } catch (const std::bad_alloc&) {
        raiseStatus(status, kStatusMemoryAllocationError);
        return nullptr;
    }
    LocaleRecord* record = openLocaleRecord(name.c_str(), status);
    if (!record)
        return nullptr;
    // The new record needs a platform locale made from the combined name, as the registry entry's
    // own was made without the request's keywords.
    record->platformLocale = platformlocale::create(record->name);
    if (!record->platformLocale) {
        closeLocaleRecord(record);
        raiseStatus(status, kStatusMemoryAllocationError);
        return nullptr;
    }
    *status = 0;
    return record;
}

bool resolveServiceLocales(ServiceLocalePair* pair, const LocaleRecord* requested, const char* service,
                           GlobalizationStatus* status)
{
    if (!status)
        return false;
    *status = 0;
    if (!pair) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return false;
    }
    // The pair is overwritten, not closed, so it must not own records on entry. On return it holds
    // both records or neither.
    pair->actual = nullptr;
    pair->requested = copyLocaleRecord(requested, status);
    if (!pair->requested)
        return false;
    // Both resolvers clear the status they are given; a separate one keeps whatever the copy above
    // has raised, such as for the requested record.
    GlobalizationStatus resolved = 0;
    // No request, or the default name, goes straight to the platform's current locale without a
    // registry search, and so without the default warning that a failed search adds.
    if (!requested || std::strcmp(requested->name, kDefaultLocaleName) == 0)
        pair->actual = openDefaultLocale(service, &resolved);
    else
        pair->actual = findBestLocale(requested, service, &resolved);
    raiseStatus(status, resolved);
    if (!pair->actual) {
        closeLocaleRecord(pair->requested);
        pair->requested = nullptr;
        return false;
    }
    return true;
}

LocaleRecord* getServiceLocale(const ServiceLocalePair* pair, int32_t type, GlobalizationStatus* status)
{
    if (!status)
        return nullptr;
    *status = 0;
    if (!pair || type < 0 || type > 2) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return nullptr;
    }
    // Type 2 selects the requested locale, 0 and 1 the actual one. The caller receives a copy to
    // close, and the pair keeps its own records.
    return copyLocaleRecord(type == 2 ? pair->requested : pair->actual, status);
}

void closeServiceLocalePair(ServiceLocalePair* pair)
{
    if (!pair)
        return;
    closeLocaleRecord(pair->actual);
    closeLocaleRecord(pair->requested);
    // Cleared so that closing the same pair again does nothing.
    pair->actual = nullptr;
    pair->requested = nullptr;
}

// ---- Registry: built once under a lock; readers that find it built read it
// without one (it changes again only at the process's teardown).

namespace {

// The lock serialises building and teardown. The built flag publishes entries to readers, who take
// no lock, so entries must not be changed while the flag is set. The vector holds raw pointers
// that it owns and closes in releaseLocaleRegistry.
struct LocaleRegistryState {
    std::mutex lock;
    std::atomic<bool> built{false};
    std::vector<LocaleRecord*> entries;
    std::atomic<int32_t> buildCount{0};
};

LocaleRegistryState& localeRegistry()
{
    // Allocated on first use and never deleted, so code that runs during static destruction can
    // still reach it. The language makes this initialisation happen once even when threads race
    // for it.
    static LocaleRegistryState* state = new LocaleRegistryState();
    return *state;
}

constexpr size_t kRegistryGrowth = 50;
constexpr size_t kIdentifierBuffer = 1024;

}  // namespace

void ensureLocaleRegistry()
{
    LocaleRegistryState& registry = localeRegistry();
    // This acquire pairs with the release store at the end of the build: a thread that sees true
    // also sees the finished entries.
    if (registry.built.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> hold(registry.lock);
    // Another thread may have finished the build while this one waited for the lock, and a second
    // build would append every entry again. Relaxed is enough because the mutex already orders the
    // accesses.
    if (registry.built.load(std::memory_order_relaxed))
        return;
    std::vector<std::string> identifiers;
    try {
        identifiers = platformlocale::availableIdentifiers();
    } catch (const std::bad_alloc&) {
        // The flag stays false, so the next call tries again; until then readers find an empty
        // registry.
        return;
    }
    for (const std::string& identifier : identifiers) {
        char ascii[kIdentifierBuffer];
        size_t length = 0;
        for (char c : identifier) {
            if (length + 1 >= sizeof ascii)
                break;
            ascii[length++] = (static_cast<unsigned char>(c) < 0x80) ? c : '?';
        }
        ascii[length] = 0;
        GlobalizationStatus status = 0;
        LocaleRecord* record = openLocaleRecord(ascii, &status);
        if (!record)
            continue;
        // The handle is not checked: an entry without one can still be scored, and
        // copyLocaleRecord then leaves the copy's handle null.
        record->platformLocale = platformlocale::create(ascii);
        try {
            if (registry.entries.size() == registry.entries.capacity())
                registry.entries.reserve(registry.entries.capacity() + kRegistryGrowth);
            registry.entries.push_back(record);
        } catch (const std::bad_alloc&) {
            // The record is not in the vector yet, so it is closed here. The build goes on with
            // the next identifier and may end with fewer entries than the platform listed.
            closeLocaleRecord(record);
        }
    }
    registry.buildCount.fetch_add(1, std::memory_order_relaxed);
    // Must be the last step, since from here on other threads read the entries without the lock.
    registry.built.store(true, std::memory_order_release);
}

int32_t registryCount()
{
    LocaleRegistryState& registry = localeRegistry();
    if (!registry.built.load(std::memory_order_acquire))
        return 0;
    return static_cast<int32_t>(registry.entries.size());
}

const LocaleRecord* registryAt(int32_t index)
{
    LocaleRegistryState& registry = localeRegistry();
    // Null for an index past the end is also how nextEnumeratedLocale notices that it is done. A
    // pointer returned here is borrowed and lasts until releaseLocaleRegistry.
    if (!registry.built.load(std::memory_order_acquire) || index < 0 ||
        static_cast<size_t>(index) >= registry.entries.size())
        return nullptr;
    return registry.entries[static_cast<size_t>(index)];
}

void releaseLocaleRegistry()
{
    LocaleRegistryState& registry = localeRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    // The lock keeps builders out but not readers, so the caller must make sure that no thread
    // still uses an entry or an enumerator. With the flag cleared, a later ensureLocaleRegistry
    // builds the registry anew.
    registry.built.store(false, std::memory_order_release);
    for (LocaleRecord* record : registry.entries)
        closeLocaleRecord(record);
    registry.entries.clear();
    registry.entries.shrink_to_fit();
}

int32_t localeRegistryBuildCount()
{
    return localeRegistry().buildCount.load(std::memory_order_relaxed);
}

// ---- Enumeration

LocaleEnumerator* openLocaleEnumerator(const char* service, GlobalizationStatus* status)
{
    if (!status)
        return nullptr;
    *status = 0;
    ensureLocaleRegistry();
    auto* enumerator = new (std::nothrow) LocaleEnumerator();
    if (!enumerator) {
        raiseStatus(status, kStatusMemoryAllocationError);
        return nullptr;
    }
    // Only the pointer is stored, so the service name must outlive the enumerator.
    enumerator->service = service;
    return enumerator;
}

bool nextEnumeratedLocale(LocaleEnumerator* enumerator, GlobalizationStatus* status)
{
    if (!status)
        return false;
    *status = 0;
    if (!enumerator) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return false;
    }
    enumerator->current = nullptr;
    // A negative index means that nothing has been read yet; otherwise the search resumes after
    // the entry reported last.
    enumerator->index = enumerator->index < 0 ? 0 : enumerator->index + 1;
    while (!enumerator->current) {
        const LocaleRecord* entry = registryAt(enumerator->index);
        if (!entry) {
            // Parks the index at the end, so further calls find no entry and report the same
            // status instead of starting over.
            enumerator->index = registryCount();
            raiseStatus(status, kStatusIndexOutOfBoundsError);
            return false;
        }
        ServiceLocalePair pair;
        GlobalizationStatus resolved = 0;
        const bool filled = resolveServiceLocales(&pair, entry, enumerator->service, &resolved);
        if (!filled && resolved == kStatusMemoryAllocationError) {
            // Retrying the same entry could loop for ever: the enumeration ends.
            closeServiceLocalePair(&pair);
            enumerator->index = registryCount();
            raiseStatus(status, kStatusMemoryAllocationError);
            return false;
        }
        // An entry is reported only if the service resolves it to its own name; one that is better
        // served by another entry, or by the default, is passed over. What is kept is the
        // registry's pointer and not the pair's copy, which is closed just below.
        if (filled && std::strcmp(pair.actual->name, entry->name) == 0)
            enumerator->current = entry;
        else
            ++enumerator->index;
        closeServiceLocalePair(&pair);
    }
    return true;
}

LocaleRecord* copyEnumeratedLocale(const LocaleEnumerator* enumerator, GlobalizationStatus* status)
{
    if (!status)
        return nullptr;
    *status = 0;
    // True before the first step and after the end, when there is no current entry to copy.
    if (!enumerator || !enumerator->current) {
        raiseStatus(status, kStatusIllegalArgumentError);
        return nullptr;
    }
    return copyLocaleRecord(enumerator->current, status);
}

void closeLocaleEnumerator(LocaleEnumerator* enumerator)
{
    // The current entry belongs to the registry, so only the enumerator itself is freed.
    delete enumerator;
}

}  // namespace tolvane
