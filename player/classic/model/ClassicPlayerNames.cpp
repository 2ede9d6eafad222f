// The player's intern table: one UTF-16 string per text, compared by pointer
// everywhere in the classic model. The table holds its strings weakly (the
// collector hook drops the unmarked ones), the index-name cache remembers the
// names of small integers, and every entered name is linked to its folded
// (lower-case) twin.
#include "player/classic/model/ClassicPlayer.h"

#include "player/foundation/numeric/ClassicNumberParsing.h"
#include "player/foundation/numeric/ClassicNumberPrinting.h"
#include "player/foundation/text/LegacyText.h"
#include "player/foundation/text/StringRep16.h"
#include "player/foundation/text/UtfConversion.h"
#include "vm/gc/GC.h"
#include "vm/gc/SystemAlloc.h"
#include "vm/values/strings/StringUtf16Buffer.h"

#include <cstring>

namespace {

// A slot word is the string's address with the low three bits of its first
// unit: a probe compares texts only where those bits match the key's.
constexpr uintptr_t kSlotTagMask = 7;
constexpr uint32_t kFirstProbeStep = 7;
// Texts of up to this many bytes decode into a buffer on the stack.
constexpr int kLocalTextUnits = 256;
// Content of this version and older makes code-page strings.
constexpr int kLastCodePageVersion = 5;
constexpr int kUnicodeVersion = 6;

const char* const kConstantNameTexts[ClassicPlayer::kConstantNameCount] = {
    "",          "null",      "undefined", "boolean",    "string",          "object",       "movieclip",
    "function",  "number",    "false",     "true",       "callee",          "caller",       "prototype",
    "this",      "super",     "Object",    "constructor", "__proto__",      "arguments",    "__constructor__",
    "Function",  "__resolve", "length",    "scroll",     "$version",        "_global",      "_parent",
    "hitArea",   "_root",     "maxscroll", "_listeners", "deleteStream",    "closeStream",
    "$deleteMe",
};

// Event numbers 0 to 25; number 17 has no event and holds the empty name.
const char* const kEventNameTexts[ClassicPlayer::kEventNameCount] = {
    "onLoad",       "onEnterFrame",   "onUnload",    "onMouseMove",    "onMouseDown",    "onMouseUp",
    "onKeyDown",    "onKeyUp",        "onData",      "onInitialize",   "onPress",        "onRelease",
    "onReleaseOutside", "onRollOver", "onRollOut",   "onDragOver",     "onDragOut",      "",
    "onConstruct",  "onChanged",      "onScroller",  "onLoadStart",    "onLoadComplete", "onLoadError",
    "onLoadProgress", "onLoadInit",
};

bool isPureAscii(const uint16_t* units) {
    for (; *units; ++units) {
        if (*units >= 0x80) {
            return false;
        }
    }
    return true;
}

StringRep16* stringOfSlot(uintptr_t word) {
    return reinterpret_cast<StringRep16*>(word & ~kSlotTagMask);
}

// The stored string equals the key unit for unit, and either carries the
// key's code-page mark or both texts are pure ASCII.
bool internedEquals(StringRep16* stored, const uint16_t* text, bool codePage) {
    const uint16_t* units = stored->chars();
    if (!units) {
        return false;
    }
    const int length = stored->length();
    for (int i = 0; i < length; ++i) {
        if (units[i] != text[i]) {
            return false;
        }
    }
    if (text[length] != 0) {
        return false;
    }
    const bool storedCodePage = stored->codePage() == StringRep16::kLegacyCodePage;
    return storedCodePage == codePage || isPureAscii(text);
}

}  // namespace

int32_t ClassicPlayer::hashName16(const uint16_t* text) {
    // h = (h >> 28, arithmetic) ^ (h << 4) ^ unit, on 32-bit words.
    uint32_t h = 0;
    for (; *text; ++text) {
        h = static_cast<uint32_t>(static_cast<int32_t>(h) >> 28) ^ (h << 4) ^ *text;
    }
    return static_cast<int32_t>(h);
}

namespace {

// The first slot of a name's probe. The name hash keeps the character
// nibbles of short names in its low bits, so decimal names ("0" to "99999",
// the elements of every array) would use ten of each sixteen values of every
// nibble and crowd into a few runs; the multiply spreads them over the table.
uint32_t firstInternSlot(int32_t hash, uint32_t mask) {
    uint32_t mixed = (static_cast<uint32_t>(hash) & 0x7FFFFFFF) * 0x9E3779B1u;
    mixed ^= mixed >> 15;
    return mixed & mask;
}

}  // namespace

uint32_t ClassicPlayer::findInternSlot(const uint16_t* text, int32_t hash, bool codePage) {
    // Four fifths full counting tombstones: doubled while the live strings
    // need it, else rebuilt at the same size, which drops the tombstones.
    if (5 * (uint64_t{m_internCount} + m_internDeleted + 1) > 4 * uint64_t{m_internCapacity}) {
        rehashInternTable(m_internCapacity < 2 * uint64_t{m_internCount} ? 2 * m_internCapacity : m_internCapacity);
    }
    const uint32_t mask = m_internCapacity - 1;
    uint32_t index = firstInternSlot(hash, mask);
    uint32_t step = kFirstProbeStep;
    const uintptr_t tag = text[0] & kSlotTagMask;
    int64_t tombstone = -1;
    for (;;) {
        const uintptr_t word = m_internTable[index];
        if (word == kEmptySlot) {
            return tombstone >= 0 ? static_cast<uint32_t>(tombstone) : index;
        }
        if (word == kTombstone) {
            if (tombstone < 0) {
                tombstone = index;
            }
        } else if ((word & kSlotTagMask) == tag && internedEquals(stringOfSlot(word), text, codePage)) {
            return index;
        }
        index = (index + step) & mask;
        ++step;
    }
}

void ClassicPlayer::insertInterned(uint32_t slot, StringRep16* s) {
    const uint16_t* units = s->chars();
    if (m_internTable[slot] == kTombstone) {
        --m_internDeleted;
    }
    m_internTable[slot] = reinterpret_cast<uintptr_t>(s) | (units[0] & kSlotTagMask);
    ++m_internCount;
    int32_t integer = 0;
    if (parseIntegerRadix16(units, &integer, 10, true)) {
        m_internIntegers[s] = integer;
    }
    // May enter the lower-case copy, which is why the slot was filled first.
    StringRep16::lowerCaseForm(this, s);
}

void ClassicPlayer::rehashInternTable(uint32_t capacity) {
    uintptr_t* const old = m_internTable;
    const uint32_t oldCapacity = m_internCapacity;
    m_internTable = static_cast<uintptr_t*>(Krgc::systemAlloc(capacity * sizeof(uintptr_t), Krgc::kSystemAllocZero));
    m_internCapacity = capacity;
    m_internDeleted = 0;
    const uint32_t mask = capacity - 1;
    for (uint32_t i = 0; i < oldCapacity; ++i) {
        const uintptr_t word = old[i];
        if (word <= kTombstone) {
            continue;
        }
        uint32_t index = firstInternSlot(hashName16(stringOfSlot(word)->chars()), mask);
        uint32_t step = kFirstProbeStep;
        while (m_internTable[index] != kEmptySlot) {
            index = (index + step) & mask;
            ++step;
        }
        m_internTable[index] = word;
    }
    Krgc::systemFree(old);
}

ScriptAtom ClassicPlayer::internUnits(const uint16_t* text, bool codePage) {
    if (!text || text[0] == 0) {
        return emptyName();
    }
    const uint32_t slot = findInternSlot(text, hashName16(text), codePage);
    if (m_internTable[slot] > kTombstone) {
        return ScriptAtom::name(stringOfSlot(m_internTable[slot]));
    }
    StringRep16* s = StringRep16::createFromUtf16(this, text, codePage ? kLastCodePageVersion : kUnicodeVersion);
    insertInterned(slot, s);
    return ScriptAtom::name(s);
}

StringRep16* ClassicPlayer::internStringRep(StringRep16* s) {
    if (!s || s->isEmpty()) {
        return emptyStringRep16();
    }
    const uint16_t* units = s->chars();
    if (!units) {
        // A rope that could not be made flat has no text to compare.
        return s;
    }
    const bool codePage = s->codePage() == StringRep16::kLegacyCodePage;
    const uint32_t slot = findInternSlot(units, hashName16(units), codePage);
    if (m_internTable[slot] > kTombstone) {
        return stringOfSlot(m_internTable[slot]);
    }
    insertInterned(slot, s);
    return s;
}

ScriptAtom ClassicPlayer::internString16(const uint16_t* text) {
    return internUnits(text, currentVersion() <= kLastCodePageVersion);
}

ScriptAtom ClassicPlayer::internCStringForVersion(const char* text, int version) {
    if (!text || text[0] == '\0') {
        return emptyName();
    }
    const size_t length = std::strlen(text);
    if (version <= kLastCodePageVersion) {
        // widenCodePageText: a lead byte of a double-byte system code page
        // (isLegacyLeadByte, the player's isLeadByte) and its trail make one
        // unit, every other byte its own.
        uint16_t* units = legacyBytesToNewUtf16(text, 0, static_cast<int>(length));
        const ScriptAtom atom = internUnits(units, true);
        Krgc::systemFree(units);
        return atom;
    }
    uint16_t local[kLocalTextUnits];
    uint16_t* units = local;
    if (length >= kLocalTextUnits) {
        units = static_cast<uint16_t*>(Krgc::systemAlloc((length + 1) * sizeof(uint16_t)));
    }
    int count = utf8ToUtf16Buffer(reinterpret_cast<const uint8_t*>(text), static_cast<int>(length), units,
                                  static_cast<int>(length));
    // A sequence cut short at the end is dropped with a zero unit it counts.
    if (count > 0 && units[count - 1] == 0) {
        --count;
    }
    units[count] = 0;
    const ScriptAtom atom = internUnits(units, false);
    if (units != local) {
        Krgc::systemFree(units);
    }
    return atom;
}

ScriptAtom ClassicPlayer::internCString(const char* text, int version) {
    return internCStringForVersion(text, version);
}

ScriptAtom ClassicPlayer::internName(const char* text) {
    return internCStringForVersion(text, rootMovieVersion());
}

ScriptAtom ClassicPlayer::internString(tolvane::String* s) {
    if (!s) {
        return emptyName();
    }
    const tolvane::StringUtf16Buffer units(s);
    if (units.length() == 0) {
        return emptyName();
    }
    return internString16(units.units());
}

ScriptAtom ClassicPlayer::internIndexName(int32_t index) {
    if (index >= m_indexNameCount) {
        const int64_t grown = int64_t{m_indexNameCount} * 5 / 4;
        if (index < grown && index <= kMaxCachedIndex) {
            auto* names = static_cast<uintptr_t*>(
                Krgc::systemAlloc(static_cast<size_t>(grown) * sizeof(uintptr_t), Krgc::kSystemAllocZero));
            std::memcpy(names, m_indexNames, static_cast<size_t>(m_indexNameCount) * sizeof(uintptr_t));
            Krgc::systemFree(m_indexNames);
            m_indexNames = names;
            m_indexNameCount = static_cast<int32_t>(grown);
        }
    }
    const bool cached = index >= 0 && index < m_indexNameCount;
    if (cached && m_indexNames[index]) {
        return ScriptAtom::name(reinterpret_cast<StringRep16*>(m_indexNames[index]));
    }
    uint16_t text[kIntTextCapacity];
    intToUtf16(index, text, 10);
    const ScriptAtom name = internString16(text);
    if (cached) {
        m_indexNames[index] = name.pointerValue();
    }
    return name;
}

StringRep16* ClassicPlayer::cachedIndexName(int32_t index) const {
    return index >= 0 && index < m_indexNameCount ? reinterpret_cast<StringRep16*>(m_indexNames[index]) : nullptr;
}

ScriptAtom ClassicPlayer::internNumberName(double value) {
    uint16_t text[kNumberTextCapacity];
    formatNumber16(value, text, 0, kClassicPrecision);
    return internString16(text);
}

bool ClassicPlayer::cachedIndexOf(ScriptAtom name, int32_t* out) const {
    if (name.kind() != ScriptAtom::kName) {
        return false;
    }
    const auto found = m_internIntegers.find(name.stringValue());
    if (found == m_internIntegers.end()) {
        return false;
    }
    *out = found->second;
    return true;
}

void ClassicPlayer::sweepInternTable() {
    for (uint32_t i = 0; i < m_internCapacity; ++i) {
        const uintptr_t word = m_internTable[i];
        if (word <= kTombstone || Krgc::GC::isMarked(stringOfSlot(word))) {
            continue;
        }
        m_internIntegers.erase(stringOfSlot(word));
        m_internTable[i] = kTombstone;
        ++m_internDeleted;
        --m_internCount;
    }
    for (int32_t i = 0; i < m_indexNameCount; ++i) {
        if (m_indexNames[i] && !Krgc::GC::isMarked(reinterpret_cast<void*>(m_indexNames[i]))) {
            m_indexNames[i] = 0;
        }
    }
}

void ClassicPlayer::internConstantNames() {
    // The names are ASCII: the code-page mark does not change which string
    // they find. No hook may be asked yet (the player is being built).
    const auto intern = [this](const char* text) {
        uint16_t units[kLocalTextUnits];
        widenAscii(text, units);
        return internUnits(units, false);
    };
    m_rooted.constantNames[kNameEmpty] = ScriptAtom::name(m_rooted.emptyString);
    for (int i = kNameEmpty + 1; i < kConstantNameCount; ++i) {
        m_rooted.constantNames[i] = intern(kConstantNameTexts[i]);
    }
    for (int i = 0; i < kEventNameCount; ++i) {
        m_rooted.eventNames[i] = intern(kEventNameTexts[i]);
    }
}
