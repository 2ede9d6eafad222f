/*
 * Implements the classic String constructor, String.fromCharCode and the String instance methods
 * behind one dispatcher. dispatch handles the two calls that need no receiver text first, then
 * converts the receiver to a StringRep16 and switches on the method index. Positions are held as
 * 64-bit integers and clamped before setSubstring narrows them to int. indexOf, lastIndexOf and
 * split share UnitSearch for finding text, and some methods change behaviour at
 * kLastLegacyVersion. A call that cannot be served leaves the result as the caller set it.
 */
#include "player/classic/natives/ClassicStringNatives.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/classic/natives/NativeArguments.h"
#include "player/foundation/text/StringRep16.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using classicnatives::argument;
using classicnatives::hasArgument;
using classicnatives::integerOf;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// An empty run counts as ASCII.
bool isAscii(const uint16_t* units, int n) {
    for (int i = 0; i < n; ++i) {
        if (units[i] >= 0x80) {
            return false;
        }
    }
    return true;
}

// A needle found in a text, forwards or backwards, in time linear in both
// (a prefix-function automaton), with the answer of a scan that tries each
// position in turn and compares the units there.
class UnitSearch {
public:
    UnitSearch(const uint16_t* needle, int n, bool backwards) : m_n(n), m_backwards(backwards), m_fail(n + 1, 0) {
        m_needle.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            m_needle[static_cast<size_t>(i)] = needle[backwards ? n - 1 - i : i];
        }
        // m_fail[j] is the length of the longest proper prefix of the first j needle units that is
        // also their suffix; for "abab" the table is 0, 0, 0, 1, 2. It has n + 1 entries because
        // it is indexed by the number of matched units, not by position. For a backward search it
        // is built over the reversed needle.
        for (int i = 1, k = 0; i < n; ++i) {
            while (k > 0 && m_needle[static_cast<size_t>(i)] != m_needle[static_cast<size_t>(k)]) {
                k = m_fail[static_cast<size_t>(k)];
            }
            if (m_needle[static_cast<size_t>(i)] == m_needle[static_cast<size_t>(k)]) {
                ++k;
            }
            m_fail[static_cast<size_t>(i + 1)] = k;
        }
    }

    // Forwards: the first start position p >= from with p + n <= length.
    // Backwards: the last start p <= from. -1 when none.
    int64_t find(const uint16_t* text, int64_t length, int64_t from) const {
        // An empty needle matches at the start position itself, which the caller must already have
        // limited to the text.
        if (m_n == 0) {
            return m_backwards ? std::min(from, length) : from;
        }
        if (!m_backwards) {
            int k = 0;
            for (int64_t i = from; i < length; ++i) {
                k = advance(k, text[i]);
                if (k == m_n) {
                    return i - m_n + 1;
                }
            }
            return -1;
        }
        // Backwards: the needle reversed against the text read from the
        // last unit a match at from could cover.
        int k = 0;
        // For "ab" in "abab" from 2, the scan starts at unit 3: "b" then "a" complete the reversed
        // needle at unit 2, which is the start of the match. Because the text is read downwards,
        // the index where the match completes is already its first unit.
        for (int64_t i = std::min(from + m_n - 1, length - 1); i >= 0; --i) {
            k = advance(k, text[i]);
            if (k == m_n) {
                return i;
            }
        }
        return -1;
    }

private:
    int advance(int k, uint16_t unit) const {
        // After a mismatch the state falls back to the next shorter prefix that still fits, so no
        // text unit is read twice. The k == m_n test comes first because a complete match has no
        // next needle unit to compare.
        while (k > 0 && (k == m_n || m_needle[static_cast<size_t>(k)] != unit)) {
            k = m_fail[static_cast<size_t>(k)];
        }
        if (k < m_n && m_needle[static_cast<size_t>(k)] == unit) {
            ++k;
        }
        return k;
    }

    int m_n;
    bool m_backwards;
    std::vector<uint16_t> m_needle;
    std::vector<int> m_fail;
};

// The units of s, or an empty text.
const uint16_t* unitsOf(StringRep16* s) {
    // The shared zero unit lets callers read element 0 without a null check, as split does with
    // its separator. lengthOf reports 0 in the same cases, so the two agree.
    static const uint16_t kNone = 0;
    const uint16_t* units = s ? s->chars() : nullptr;
    return units ? units : &kNone;
}
int lengthOf(StringRep16* s) {
    return s && s->chars() ? s->length() : 0;
}

// Whether a needle can equal a range of s at all: texts of the legacy code
// page and Unicode texts agree only on ASCII.
bool canMatch(StringRep16* s, StringRep16* needle) {
    return s->codePage() == needle->codePage() || isAscii(unitsOf(needle), lengthOf(needle));
}

// indexOf and lastIndexOf.
void search(NativeCallInfo* call, StringRep16* s, bool last) {
    ClassicPlayer* player = call->player;
    StringRep16* needle = player->atomToStringRep16(call->argv[0]);
    const int64_t length = lengthOf(s);
    const int64_t n = lengthOf(needle);
    // Negative when the needle is longer than the text, in which case both branches below give -1.
    const int64_t lastStart = length - n;
    int64_t from = last ? lastStart : 0;
    if (hasArgument(call, 1)) {
        from = integerOf(player, call->argv[1]);
    }
    int64_t found = -1;
    // An empty needle matches whatever the code pages are. Testing n first also keeps a null
    // needle, whose length is 0, out of canMatch.
    if (n == 0 || canMatch(s, needle)) {
        const UnitSearch searcher(unitsOf(needle), static_cast<int>(n), last);
        if (!last) {
            const int64_t first = std::max<int64_t>(from, 0);
            // A negative start is raised to 0, but one past the last possible start finds nothing:
            // in "abc" an empty needle is found at 3 from 3, and not at all from 5.
            found = first <= lastStart ? searcher.find(unitsOf(s), length, first) : -1;
        } else {
            // A start beyond the last possible one is lowered to it, while a negative start finds
            // nothing.
            const int64_t first = std::min(lastStart, from);
            found = first >= 0 ? searcher.find(unitsOf(s), length, first) : -1;
        }
    }
    call->result.setInt(static_cast<int32_t>(found), player);
}

void setSubstring(NativeCallInfo* call, StringRep16* s, int64_t start, int64_t end) {
    call->result.setString(StringRep16::substring(call->player, s, static_cast<int>(start), static_cast<int>(end)));
}

// The limits are clamped before they are ordered. With length 5, (4, 2) becomes (2, 4), but a
// start at or past the length empties the range instead of being swapped: (5, 2) becomes (0, 0).
void substringClamp(int64_t length, int64_t* start, int64_t* end) {
    if (*end < 0) {
        *end = 0;
    } else if (*end > length) {
        *end = length;
    }
    if (*start < 0) {
        *start = 0;
    } else if (*start >= length) {
        *start = 0;
        *end = 0;
    }
    if (*end < *start) {
        std::swap(*start, *end);
    }
}

void split(NativeCallInfo* call, StringRep16* s) {
    ClassicPlayer* player = call->player;
    call->result.setNewArray(player);
    if (!call->result.isObject()) {
        return;
    }
    ScriptObject* parts = call->result.objectValue();
    // The old splitting rules need both an old version and a calling thread whose timeline has a
    // movie link; otherwise the newer rules apply.
    const bool legacy = player->currentVersion() <= ClassicStringNatives::kLastLegacyVersion && call->thread &&
                        player->timelineHasMovieLink(call->thread);
    const bool hasSeparator = hasArgument(call, 0);
    StringRep16* separator = hasSeparator ? player->atomToStringRep16(call->argv[0]) : nullptr;
    const int64_t length = lengthOf(s);
    if (length == 0) {
        // An empty text gives one empty element, or an empty Array when the separator is given and
        // empty. This is settled before the limit argument is looked at.
        if (!(hasSeparator && lengthOf(separator) == 0)) {
            parts->appendElement(ScriptAtom::string(player->emptyStringRep16()), 0);
        }
        return;
    }
    // The whole text becomes the only element in opposite cases: under the newer rules when the
    // separator is absent, under the old ones when it is empty. An absent separator under the old
    // rules means a comma, set below.
    if ((!legacy && !hasSeparator) || (legacy && hasSeparator && lengthOf(separator) == 0)) {
        parts->appendElement(ScriptAtom::string(s), 0);
        return;
    }
    if (!hasSeparator) {
        ScriptAtom comma;
        comma.setCString(player, ",", player->currentVersion());
        separator = comma.stringValue();
    }
    const bool limited = hasArgument(call, 1);
    const int64_t limit = limited ? integerOf(player, call->argv[1]) : 0;
    int64_t appended = 0;
    auto append = [&](int64_t from, int64_t to) {
        // A false return ends the split at once. A limit of 0 or less therefore leaves the Array
        // empty.
        if (limited && appended >= limit) {
            return false;
        }
        parts->appendElement(ScriptAtom::string(StringRep16::substring(player, s, static_cast<int>(from),
                                                                       static_cast<int>(to))),
                             0);
        ++appended;
        return true;
    };
    const uint16_t* units = unitsOf(s);
    const int64_t n = lengthOf(separator);
    if (legacy) {
        // One unit is compared at each position: a longer separator never
        // matches.
        const bool single = n == 1 && canMatch(s, separator);
        const uint16_t unit = unitsOf(separator)[0];
        int64_t q = 0;
        for (int64_t p = 0; p <= length; ++p) {
            // p runs up to length itself so that the last piece is appended too; testing p ==
            // length first keeps units[p] inside the text. "a," gives "a" and then an empty piece.
            if (p == length || (single && units[p] == unit)) {
                if (!append(q, p)) {
                    return;
                }
                q = p + 1;
            }
        }
        return;
    }
    // Under the newer rules an empty separator splits the text into single units. It must be
    // handled here, since the loop below advances by n and would not end with n at 0.
    if (n == 0) {
        for (int64_t p = 0; p < length; ++p) {
            if (!append(p, p + 1)) {
                return;
            }
        }
        return;
    }
    const bool matchable = canMatch(s, separator);
    const UnitSearch searcher(unitsOf(separator), static_cast<int>(n), false);
    int64_t q = 0;
    // The bound includes length, so a separator at the very end is followed by an empty last
    // piece. Without a further match, end is length and q moves past it, which ends the loop.
    while (q <= length) {
        const int64_t match = matchable ? searcher.find(units, length, q) : -1;
        const int64_t end = match < 0 ? length : match;
        if (!append(q, end)) {
            return;
        }
        q = end + n;
    }
}

void fromCharCode(NativeCallInfo* call) {
    ClassicPlayer* player = call->player;
    const int version = player->currentVersion();
    const int n = call->argc;
    if (version > ClassicStringNatives::kLastLegacyVersion) {
        // The extra zero unit keeps the buffer non-empty when there are no arguments. Codes keep
        // their low 16 bits, so 65601 gives 65.
        std::vector<uint16_t> codes(static_cast<size_t>(n) + 1, 0);
        for (int i = 0; i < n; ++i) {
            codes[static_cast<size_t>(i)] = static_cast<uint16_t>(integerOf(player, call->argv[i]));
        }
        call->result.setString(StringRep16::createFromUtf16N(player, codes.data(), n, version));
        return;
    }
    std::string bytes;
    for (int i = 0; i < n; ++i) {
        const auto code = static_cast<uint16_t>(integerOf(player, call->argv[i]));
        // A code above 0xFF is written as two bytes, high byte first: 0x8140 becomes 0x81, 0x40.
        if (code > 0xFF) {
            bytes.push_back(static_cast<char>(code >> 8));
        }
        bytes.push_back(static_cast<char>(code & 0xFF));
    }
    // The text ends at the first zero byte.
    call->result.setString(StringRep16::createFromCString(player, bytes.c_str(), version));
}

void constructString(NativeCallInfo* call) {
    ClassicPlayer* player = call->player;
    StringRep16* text =
        call->argc > 0 ? player->atomToStringRep16(call->argv[0]) : player->emptyStringRep16();
    // Called as a function, String only converts its argument and does not touch the receiver.
    if (!call->isConstructor) {
        call->result.setString(text);
        return;
    }
    ScriptObject* obj = classicnatives::thisObject(call);
    if (!obj) {
        return;
    }
    // The object holds the text itself, and the kind set next is what valueOf checks before it
    // answers.
    obj->setNativeGCObject(text);
    obj->setKind(ScriptObject::kKindString);
    ScriptAtom length;
    length.setInt(lengthOf(text), player);
    obj->setVariable(player->constantName(ClassicPlayer::kNameLength), length,
                     ScriptVariable::kHidden | ScriptVariable::kNotDeletable);
}

}  // namespace

void ClassicStringNatives::dispatch(NativeCallInfo* call) {
    ClassicPlayer* player = call->player;
    const uintptr_t method = call->methodIndex;
    if (method == kConstructor) {
        constructString(call);
        return;
    }
    if (method == kFromCharCode) {
        fromCharCode(call);
        return;
    }
    if (method > kFromCharCode) {
        return;
    }
    // valueOf refuses objects that are not String objects, whereas toString converts any receiver.
    // Primitive receivers pass this test.
    if (method == kValueOf && call->thisAtom.isObject() &&
        call->thisAtom.objectValue()->kind() != ScriptObject::kKindString) {
        return;
    }
    StringRep16* s = player->atomToStringRep16(call->thisAtom);
    const int64_t length = lengthOf(s);
    switch (method) {
    case kToString:
    case kValueOf:
        call->result.setString(s);
        break;
    case kToUpperCase:
        call->result.setString(StringRep16::toUpperCase(s));
        break;
    case kToLowerCase:
        call->result.setString(StringRep16::toLowerCase(s));
        break;
    case kCharAt: {
        const int64_t i = call->argc > 0 ? integerOf(player, call->argv[0]) : 0;
        // An index outside the text gives an empty string, not undefined.
        if (i < 0 || i >= length) {
            call->result.setString(player->emptyStringRep16());
        } else {
            setSubstring(call, s, i, i + 1);
        }
        break;
    }
    case kCharCodeAt: {
        const int32_t i = call->argc > 0 ? integerOf(player, call->argv[0]) : 0;
        double code = 0;
        // Only an empty text with an index of 0 or more is decided here, by version; every other
        // index, even one out of range, is left to charCodeAt.
        if (length > 0 || i < 0) {
            code = s->charCodeAt(i);
        } else {
            code = player->currentVersion() > kLastLegacyVersion ? kNaN : 0;
        }
        call->result.setDouble(code, player);
        break;
    }
    case kConcat: {
        // A text longer than a string can hold is refused as the Array
        // natives refuse a result they cannot hold: the call's result stays
        // as the caller set it.
        StringRep16* text = s;
        for (uint32_t i = 0; i < call->argc; ++i) {
            if (!StringRep16::append(text, player->atomToStringRep16(call->argv[i]))) {
                return;
            }
        }
        call->result.setString(text);
        break;
    }
    case kIndexOf:
    case kLastIndexOf:
        if (call->argc > 0) {
            search(call, s, method == kLastIndexOf);
        }
        break;
    case kSlice:
    case kSubstring:
    case kSubstr: {
        if (call->argc == 0) {
            break;
        }
        int64_t start = integerOf(player, call->argv[0]);
        int64_t end = hasArgument(call, 1) ? integerOf(player, call->argv[1]) : length;
        // The second argument of substr is a count, and a negative start counts from the end: with
        // length 5, substr(-3, 2) gives start 2 and end 4. Without a count, end becomes start +
        // length, which can lie past the text until clampSlice has run.
        if (method == kSubstr) {
            if (start < 0) {
                start = std::max<int64_t>(length + start, 0);
            }
            end = start + end;
        }
        if (method == kSubstring) {
            substringClamp(length, &start, &end);
        } else {
            classicnatives::clampSlice(length, &start, &end);
        }
        setSubstring(call, s, start, end);
        break;
    }
    case kSplit:
        split(call, s);
        break;
    default:
        break;
    }
}
