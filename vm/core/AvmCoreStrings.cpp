// The string intern table: open addressing over counted slots in ordinary
// memory, with deleted markers left by presweep for strings the marking did
// not reach.
#include "vm/core/AvmCore.h"

#include "vm/gc/GC.h"
#include "vm/gc/RCObject.h"
#include "vm/gc/SystemAlloc.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringNumbers.h"
#include "vm/values/strings/UtfConversion.h"

#include <algorithm>
#include <cassert>
#include <charconv>

namespace tolvane {

using Krgc::GC;

namespace {

// h = (h >> 28) ^ (h << 4) ^ c over the code units, on signed 32-bit words
// (the right shift is arithmetic).
template <class Unit>
uint32_t hashUnits(const Unit* units, int32_t length)
{
    int32_t hash = 0;
    for (int32_t i = 0; i < length; ++i)
        hash = (hash >> 28) ^ static_cast<int32_t>(static_cast<uint32_t>(hash) << 4) ^ static_cast<int32_t>(units[i]);
    return static_cast<uint32_t>(hash);
}

uint32_t hashText(const CodeUnitView& text)
{
    return text.visit([](const auto* units, int32_t length) { return hashUnits(units, length); });
}

uint32_t hashString(const String* string)
{
    return hashText(string->view());
}

// The first slot of a hash: bit 31 cleared, then masked.
int32_t firstSlot(uint32_t hash, int32_t capacity)
{
    return static_cast<int32_t>(hash & 0x7FFFFFFF & static_cast<uint32_t>(capacity - 1));
}

// The slot after probe number k: steps of 7, 8, 9 and so on.
int32_t nextSlot(int32_t slot, uint32_t k, int32_t capacity)
{
    return static_cast<int32_t>((static_cast<uint32_t>(slot) + 7 + k) & static_cast<uint32_t>(capacity - 1));
}

String* slotString(uintptr_t slot)
{
    return slot > AvmCore::kDeletedSlot ? reinterpret_cast<String*>(slot) : nullptr;
}

}  // namespace

// ---- The table

uintptr_t* AvmCore::allocInternTable(int32_t capacity)
{
    assert(capacity > 0 && (capacity & (capacity - 1)) == 0);
    const size_t words = static_cast<size_t>(capacity) + 1;
    auto* block = static_cast<uintptr_t*>(Krgc::systemAlloc(words * sizeof(uintptr_t), Krgc::kSystemAllocZero));
    block[0] = static_cast<uintptr_t>(capacity);
    return block + 1;
}

void AvmCore::freeInternTable(void* slots)
{
    Krgc::systemFree(static_cast<uintptr_t*>(slots) - 1);
}

int32_t AvmCore::firstEmptySlot(const uintptr_t* slots, int32_t capacity, uint32_t hash)
{
    int32_t slot = firstSlot(hash, capacity);
    for (uint32_t k = 0; slots[slot]; slot = nextSlot(slot, k++, capacity)) {
    }
    return slot;
}

template <class Equal>
int32_t AvmCore::findStringSlot(uint32_t hash, Equal equal)
{
    // Live entries and deleted markers together stay below four fifths of the
    // slots; a table mostly full of markers is cleaned at the same size.
    if (int64_t{5} * (int64_t{stringCount} + deletedCount + 1) > int64_t{4} * stringCapacity)
        rehashStrings(2 * stringCount > stringCapacity ? stringCapacity * 2 : stringCapacity);

    int32_t deletedSlot = -1;
    int32_t slot = firstSlot(hash, stringCapacity);
    for (uint32_t k = 0;; slot = nextSlot(slot, k++, stringCapacity)) {
        const uintptr_t entry = strings[slot];
        if (entry == 0)
            return deletedSlot >= 0 ? deletedSlot : slot;
        if (entry == kDeletedSlot) {
            if (deletedSlot < 0)
                deletedSlot = slot;
            continue;
        }
        if (equal(reinterpret_cast<const String*>(entry)))
            return slot;
    }
}

int32_t AvmCore::findStringInternSlot(const String* string)
{
    return findStringSlot(hashString(string), [string](const String* entry) { return String::equals(entry, string); });
}

int32_t AvmCore::findStringInternSlotUtf16(const uint16_t* units, int32_t count)
{
    if (count < 0)
        count = wideStringLength(units);
    return findStringSlot(hashUnits(units, count),
                          [units, count](const String* entry) { return entry->equalsUtf16(units, count); });
}

int32_t AvmCore::findStringInternSlotLatin1(const char* chars, int32_t length)
{
    if (length < 0)
        length = strlenChecked(chars);
    const auto* bytes = reinterpret_cast<const uint8_t*>(chars);
    return findStringSlot(hashUnits(bytes, length),
                          [chars, length](const String* entry) { return entry->equalsLatin1(chars, length); });
}

String* AvmCore::internedStringAt(int32_t slot) const
{
    assert(slot >= 0 && slot < stringCapacity);
    return slotString(strings[slot]);
}

String* AvmCore::enterInternedString(int32_t slot, String* string)
{
    assert(slot >= 0 && slot < stringCapacity && strings[slot] <= kDeletedSlot);
    if (strings[slot] == kDeletedSlot)
        --deletedCount;
    ++stringCount;
    string->setInterned();
    Krgc::storeCountedNoBarrier(&strings[slot], reinterpret_cast<uintptr_t>(string));
    return string;
}

void AvmCore::rehashStrings(int32_t capacity)
{
    uintptr_t* oldSlots = strings;
    const int32_t oldCapacity = stringCapacity;
    uintptr_t* slots = allocInternTable(capacity);
    strings = slots;
    stringCapacity = capacity;
    deletedCount = 0;
    for (int32_t i = 0; i < oldCapacity; ++i) {
        if (String* string = slotString(oldSlots[i]))
            Krgc::storeCountedNoBarrier(&slots[firstEmptySlot(slots, capacity, hashString(string))], oldSlots[i]);
    }
    for (int32_t i = oldCapacity - 1; i >= 0; --i)
        Krgc::storeCountedNoBarrier(&oldSlots[i], 0);
    freeInternTable(oldSlots);
}

void AvmCore::sweepInternedStrings()
{
    if (!strings)
        return;
    for (int32_t i = 0; i < stringCapacity; ++i) {
        String* string = slotString(strings[i]);
        if (!string || GC::isMarked(string))
            continue;
        Krgc::storeCountedNoBarrier(&strings[i], kDeletedSlot);
        ++deletedCount;
        --stringCount;
    }
}

void AvmCore::releaseInternedStrings()
{
    for (int32_t i = stringCapacity - 1; i >= 0; --i) {
        if (strings[i] > kDeletedSlot)
            Krgc::storeCountedNoBarrier(&strings[i], 0);
        strings[i] = 0;
    }
    freeInternTable(strings);
    strings = nullptr;
}

// ---- Interning

String* AvmCore::internString(String* string)
{
    assert(string);
    if (string->isInterned())
        return string;
    int32_t slot = findStringInternSlot(string);
    if (String* found = internedStringAt(slot))
        return found;
    // The table must not keep a larger master text alive. Detaching may
    // allocate, and a collection may then change or move the table.
    const uintptr_t* table = strings;
    string->detachFromMaster();
    if (strings != table || strings[slot] > kDeletedSlot) {
        slot = findStringInternSlot(string);
        if (String* found = internedStringAt(slot))
            return found;
    }
    return enterInternedString(slot, string);
}

String* AvmCore::enterCreatedString(int32_t slot, const uintptr_t* table, String* created)
{
    // The creators answer their cached strings, which are interned.
    if (created->isInterned())
        return created;
    // Creating the string may have run a collection (which may clean the
    // table) or an interning of its own: the slot is found again when the
    // table moved or the slot was taken. A fresh string needs no detaching.
    if (strings != table || strings[slot] > kDeletedSlot)
        return internString(created);
    return enterInternedString(slot, created);
}

String* AvmCore::internStringAtom(Atom atom)
{
    assert(isStringAtom(atom) && !atomIsNull(atom));
    return internString(static_cast<String*>(atomPointer(atom)));
}

String* AvmCore::internUtf16(const uint16_t* units, int32_t count)
{
    if (count < 0)
        count = wideStringLength(units);
    const int32_t slot = findStringInternSlotUtf16(units, count);
    if (String* found = internedStringAt(slot))
        return found;
    const uintptr_t* table = strings;
    return enterCreatedString(slot, table, newStringFromUtf16Ex(units, count, String::kAutoWidth, false, false));
}

String* AvmCore::internLatin1(const char* chars, int32_t length)
{
    if (length < 0)
        length = strlenChecked(chars);
    const int32_t slot = findStringInternSlotLatin1(chars, length);
    if (String* found = internedStringAt(slot))
        return found;
    const uintptr_t* table = strings;
    return enterCreatedString(slot, table, newStringFromLatin1(chars, length, String::kAutoWidth, false));
}

String* AvmCore::internUtf8(const uint8_t* bytes, int32_t length, bool isConstant, bool strict)
{
    String* string = decodeUtf8ToString(bytes, length, String::kAutoWidth, isConstant, strict);
    return string ? internString(string) : nullptr;
}

String* AvmCore::internConstantCString(const char* text)
{
    const int32_t length = strlenChecked(text);
    // A name already interned is answered without making a string first:
    // native code asks for the same event types and names over and over.
    const int32_t slot = findStringInternSlotLatin1(text, length);
    if (String* found = internedStringAt(slot))
        return found;
    // The cached empty and one-character strings come back interned.
    const uintptr_t* table = strings;
    return enterCreatedString(slot, table, newStringFromLatin1(text, length, String::kWidth8, /*isConstant=*/true));
}

String* AvmCore::internSubstring(String* string, int32_t start, int32_t end)
{
    start = std::clamp(start, 0, string->length());
    end = std::clamp(end, start, string->length());
    if (start == 0 && end == string->length())
        return internString(string);
    const int32_t length = end - start;
    const int32_t slot =
        string->is8Bit()
            ? findStringInternSlotLatin1(reinterpret_cast<const char*>(string->chars8() + start), length)
            : findStringInternSlotUtf16(string->chars16() + start, length);
    if (String* found = internedStringAt(slot))
        return found;
    // A substring is dependent on its master: internString detaches it.
    return internString(string->substringByIndex(start, end));
}

String* AvmCore::internIntString(int32_t value)
{
    char text[12];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
    assert(result.ec == std::errc());
    return internLatin1(text, static_cast<int32_t>(result.ptr - text));
}

String* AvmCore::uintToString(uint32_t value)
{
    if (value <= static_cast<uint32_t>(INT32_MAX))
        return internIntString(static_cast<int32_t>(value));
    return internDouble(static_cast<double>(value));
}

String* AvmCore::internDouble(double value)
{
    return internString(formatDouble(this, value, 0, 15));
}

String* AvmCore::internUriWithoutApiMarker(String* uri)
{
    const int32_t length = uri->length();
    if (length == 0)
        return uri;
    const uint32_t last = uri->charCodeAt(length - 1);
    if (last < 0xE000 || last > 0xF8FF)
        return uri;
    return internSubstring(uri, 0, length - 1);
}

String* AvmCore::findInternedUtf8(const char* bytes, int32_t length)
{
    const auto* utf8 = reinterpret_cast<const uint8_t*>(bytes);
    if (length < 0)
        length = strlenChecked(bytes);
    const int32_t count = utf8ToUtf16(utf8, length, nullptr, 0, /*strict=*/true);
    // Invalid UTF-8 has no interned string.
    if (count < 0)
        return nullptr;

    const size_t bufferBytes = (static_cast<size_t>(count) + 1) * sizeof(uint16_t);
    uint16_t stackBuffer[kMaxStackTextBytes / sizeof(uint16_t)];
    GC::AllocaRecord record;
    uint16_t* units = stackBuffer;
    if (bufferBytes > sizeof stackBuffer)
        units = static_cast<uint16_t*>(gc->allocaPush(bufferBytes, record));
    utf8ToUtf16(utf8, length, units, count, /*strict=*/true);
    units[count] = 0;

    const int32_t slot = findStringInternSlotUtf16(units, count);
    String* found = internedStringAt(slot);
    if (units != stackBuffer)
        gc->allocaPopTo(record.previousTop);
    return found;
}

}  // namespace tolvane
