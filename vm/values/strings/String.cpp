/*
 * Builds, joins, slices and compares strings, using the buffer layouts the class describes to
 * avoid copying. An append first looks for free room behind the used part of a buffer and answers
 * a dependent string over the longer range; without room it copies both parts into a new dynamic
 * string with spare capacity. Substrings share their base's characters, and the conversion
 * functions later give such a string a buffer of its own. An allocation may run a collection that
 * changes where characters lie, so code that allocates resolves character addresses afterwards.
 * Numeric parses leave their result in the flag word and, for strings that are not dependent, in
 * m_extra.
 */
#include "vm/values/strings/String.h"

#include "vm/core/StringCoreBase.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/values/tables/AtomWriteBarrier.h"
#include "vm/values/strings/PrintWriter.h"
#include "vm/values/strings/StringCreation.h"
#include "vm/values/strings/UtfConversion.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace tolvane {
namespace {

using Krgc::GC;

// Largest copy done byte by byte: eight 16-bit characters (16 bytes) take the loop, nine (18
// bytes) go to memcpy.
constexpr size_t kShortCopyBytes = 16;

// Copies count characters of srcWidth into a buffer of dstWidth, widening
// 8-bit characters into a 16-bit buffer.
void copyChars(void* dst, int32_t dstWidth, const void* src, int32_t srcWidth, int32_t count)
{
    assert(dstWidth >= srcWidth);
    if (count <= 0)
        return;
    if (dstWidth == srcWidth) {
        // The width constants are 0 and 1, so shifting by the width turns a character count into
        // bytes: 5 characters take 5 or 10 bytes.
        const size_t bytes = static_cast<size_t>(count) << dstWidth;
        // Appends are mostly short: a call to the library's copy costs more
        // than the bytes.
        if (bytes <= kShortCopyBytes) {
            for (size_t i = 0; i < bytes; ++i)
                static_cast<uint8_t*>(dst)[i] = static_cast<const uint8_t*>(src)[i];
            return;
        }
        std::memcpy(dst, src, bytes);
        return;
    }
    auto* wide = static_cast<uint16_t*>(dst);
    const auto* narrow = static_cast<const uint8_t*>(src);
    for (int32_t i = 0; i < count; ++i)
        wide[i] = narrow[i];
}

// Reads one character without a count to check, so the caller must have at least one.
uint32_t firstChar(const void* chars, int32_t width)
{
    return width ? *static_cast<const uint16_t*>(chars) : *static_cast<const uint8_t*>(chars);
}

StringCoreBase* stringCoreOf(const String* string)
{
    return StringCoreBase::of(GC::GetGC(string));
}

// The bytes a buffer of at least chars characters needs: the collector hands
// out no empty objects.
size_t bufferBytes(int64_t chars, int32_t width)
{
    return std::max<size_t>(static_cast<size_t>(chars) << width, 1);
}

// Reads a canonical decimal number of at most kMaxDigits digits without a
// leading zero (except "0" itself) while it stays below limit; false
// otherwise.
constexpr int32_t kMaxIndexDigits = 10;

// Leaves value untouched on failure. With the array index limit, "4294967294" is accepted, while
// "4294967295" reaches the limit on its last digit and is refused; "007" fails on its leading zero
// and the empty text on its length.
bool parseCanonicalDecimal(const String* string, uint64_t limit, uint64_t& value)
{
    const int32_t length = string->length();
    if (length == 0 || length > kMaxIndexDigits)
        return false;
    if (length > 1 && string->charCodeAt(0) == '0')
        return false;
    uint64_t accumulator = 0;
    for (int32_t i = 0; i < length; ++i) {
        const uint32_t c = string->charCodeAt(i);
        if (c < '0' || c > '9')
            return false;
        // Ten digits at most stay far below 2^64, so the accumulator cannot wrap before the limit
        // test sees it.
        accumulator = accumulator * 10 + (c - '0');
        if (accumulator >= limit)
            return false;
    }
    value = accumulator;
    return true;
}

// Array indices lie below 2^32 - 1; integer keys below 2^28.
constexpr uint64_t kArrayIndexLimit = 0xFFFFFFFF;
constexpr uint64_t kStringIntegerKeyLimit = uint64_t{1} << (kIntegerAtomBits - 1);

}  // namespace

void abortStringTooLarge()
{
    Krgc::GCHeap::instance()->abortObjectTooLarge();
}

int32_t strlenChecked(const char* text)
{
    const size_t length = std::strlen(text);
    if (length > static_cast<size_t>(INT32_MAX))
        abortStringTooLarge();
    return static_cast<int32_t>(length);
}

// ---- Creation

String* String::allocate(GC* gc, int32_t length, uint32_t flags)
{
    return new (gc, GC::kZero) String(length, flags);
}

void String::setBuffer(const void* buffer)
{
    GC::writeBarrierInObject(GC::GetGC(this), this, &m_buffer, buffer);
}

// Does the size arithmetic in 64 bits, so that a sum or shift that leaves the int32 range aborts
// instead of wrapping. The buffer is allocated before the string object, because the object's
// flags record how much room the buffer really has.
String* String::createDynamic(GC* gc, const void* chars, int32_t length, int32_t width, bool sevenBit, int32_t extra)
{
    assert(width == kWidth8 || width == kWidth16);
    const int64_t total = int64_t{length} + extra;
    if (length < 0 || extra < 0 || total > INT32_MAX || (total << width) > INT32_MAX)
        abortStringTooLarge();

    void* buffer = gc->alloc(bufferBytes(total, width), GC::kCanFail);
    if (!buffer) {
        // Less room, and an allocation that cannot come back empty-handed.
        extra = std::min(extra, kFallbackRoomBytes >> width);
        buffer = gc->alloc(bufferBytes(int64_t{length} + extra, width), 0);
    }
    // Uses the size the collector gave, not the size requested. For 3 characters of 16 bits with
    // extra 5, the request is 16 bytes; if it yields exactly that, capacity is 8 and charsLeft 5,
    // and a larger block adds to the room.
    const int64_t capacity = static_cast<int64_t>(GC::Size(buffer) >> width);
    // The room is a 23-bit field; a larger buffer just offers less of it.
    const auto charsLeft = static_cast<uint32_t>(std::min<int64_t>(capacity - length, kMaxCharsLeft));
    const uint32_t flags = static_cast<uint32_t>(width) | (width == kWidth8 && sevenBit ? uint32_t{kSevenBit} : 0u)
                           | (kDynamic << kKindShift) | (charsLeft << kCharsLeftShift);
    String* string = allocate(gc, length, flags);
    string->setBuffer(buffer);
    if (chars && length > 0)
        std::memcpy(buffer, chars, static_cast<size_t>(length) << width);
    return string;
}

// Stores the address without copying, so the characters must stay valid for as long as the string
// refers to them.
String* String::createStatic(GC* gc, const void* chars, int32_t length, int32_t width, bool sevenBit)
{
    assert(width == kWidth8 || width == kWidth16);
    assert(length >= 0);
    const uint32_t flags = static_cast<uint32_t>(width) | (width == kWidth8 && sevenBit ? uint32_t{kSevenBit} : 0u)
                           | (kStatic << kKindShift);
    String* string = allocate(gc, length, flags);
    string->setBuffer(chars);
    return string;
}

// The base must own or directly reference its characters: chars() and owner() then need to follow
// one master only. The counted reference in m_extra keeps that master, and with it the buffer,
// alive.
String* String::createDependent(String* base, int32_t start, int32_t length, uint32_t flags)
{
    assert(!base->isDependent());
    GC* gc = GC::GetGC(base);
    String* string = allocate(gc, length, static_cast<uint32_t>(base->width()) | (kDependent << kKindShift) | flags);
    // Kept as a byte offset rather than an address, so the string still finds its text after its
    // master has been given a different buffer.
    string->m_buffer = static_cast<uintptr_t>(start) << base->width();
    GC::writeBarrierCountedInObject(gc, string, &string->m_extra, reinterpret_cast<uintptr_t>(base));
    return string;
}

// Releases by kind: only a dynamic string frees a buffer, and only a dependent one holds a
// reference in m_extra. In the other kinds m_extra is a plain number and must not be released as a
// reference.
String::~String()
{
    switch (kind()) {
    case kDynamic:
        if (m_buffer)
            GC::freeObject(reinterpret_cast<void*>(m_buffer));
        break;
    case kDependent:
        clearCountedWord(&m_extra);
        break;
    case kStatic:
        break;
    }
    m_buffer = 0;
    m_extra = 0;
    m_length = 0;
    m_flags = 0;
}

String* String::getMaster() const
{
    return isDependent() ? reinterpret_cast<String*>(m_extra) : nullptr;
}

int32_t String::bufferCapacity() const
{
    // Only a dynamic string's m_buffer is the start of a collector object whose size can be asked
    // for.
    if (!isDynamic())
        return 0;
    return static_cast<int32_t>(GC::Size(reinterpret_cast<const void*>(m_buffer)) >> width());
}

uint64_t String::bytesUsed() const
{
    uint64_t bytes = sizeof(String);
    if (isDynamic())
        bytes += GC::Size(reinterpret_cast<const void*>(m_buffer));
    return bytes;
}

PrintWriter& String::printDiagnostic(PrintWriter& out) const
{
    return out.writeChar('"').writeString(this).writeChar('"');
}

// ---- Concatenation

int32_t String::roomForAppend(int32_t charWidth)
{
    // 8-bit characters can go into a 16-bit buffer, not the reverse.
    if (width() < charWidth)
        return 0;
    String* buffered = owner();
    // Covers a static string and a dependent string over a static master: neither has writable
    // room behind its text.
    if (buffered->isStatic())
        return 0;
    // Once an append has used the room, this string no longer ends at the used part. Take "ab"
    // with 30 characters left: appending "c" leaves 29 and a usedExtra of 1, so a second append to
    // "ab" gets 0 here and cannot overwrite the "c".
    if (isDynamic())
        return usedExtra() == 0 ? charsLeft() : 0;
    // A dependent string grows in place only when it ends where the buffer's
    // used part ends: the characters behind it are free.
    const int64_t end = int64_t{characterOffset()} + m_length;
    // Continuing that example, "abc" ends at 3, which equals the owner's length 2 plus usedExtra
    // 1, so it may go on growing into the 29 free characters.
    if (end == int64_t{buffered->m_length} + buffered->usedExtra())
        return buffered->charsLeft();
    return 0;
}

// Answers this string for a count of zero or less, and a cached string where an empty one gains a
// single character. Otherwise it either extends the shared buffer in place or copies everything
// into a new one. The receiver keeps its text in both cases, so callers must use the returned
// string.
String* String::appendChars(String* other, const void* const* chars, int32_t count, int32_t charWidth)
{
    if (count <= 0)
        return this;
    if (m_length == 0 && count == 1) {
        StringCoreBase* core = stringCoreOf(this);
        if (String* cached = core ? core->cachedOneCharString(firstChar(*chars, charWidth)) : nullptr)
            return cached;
    }
    if (m_length < 0 || int64_t{m_length} + count > INT32_MAX)
        abortStringTooLarge();
    const int32_t newLength = m_length + count;

    // The source may lie in this same buffer, as when a string is appended to itself. It then ends
    // at or before the used end where writing starts, so the two ranges do not overlap.
    if (roomForAppend(charWidth) >= count) {
        String* buffered = owner();
        const int32_t start = characterOffset();
        auto* end = reinterpret_cast<uint8_t*>(buffered->m_buffer) + (static_cast<size_t>(start + m_length) << width());
        copyChars(end, width(), *chars, charWidth, count);
        // Takes the room from the owner, so other strings sharing the buffer see the new used end.
        // The count never exceeds charsLeft, so the subtraction cannot borrow from the bits below
        // the field.
        buffered->m_flags -= static_cast<uint32_t>(count) << kCharsLeftShift;
        // Passes no seven-bit flag, since the appended characters have not been examined.
        return createDependent(buffered, start, newLength, 0);
    }

    // A new length of 15 gives capacity 32 and 17 spare characters; a new length of 40 gives
    // capacity 80 and 40 spare. Repeated appends to the latest result therefore seldom copy the
    // earlier text.
    const int64_t capacity = newLength < kMinAppendCapacity ? kMinAppendCapacity : int64_t{newLength} * 2;
    if (capacity > INT32_MAX)
        abortStringTooLarge();
    const auto extra = static_cast<int32_t>(std::min<int64_t>(capacity - newLength, kMaxAppendRoom));
    // Takes the wider of the two widths, so copyChars only ever has to widen.
    const int32_t resultWidth = std::max(width(), charWidth);
    String* result = createDynamic(GC::GetGC(this), nullptr, newLength, resultWidth, false, extra);

    // The allocation may have run a collection that gave static strings
    // buffers of their own: read both addresses afresh.
    auto* out = reinterpret_cast<uint8_t*>(result->m_buffer);
    copyChars(out, resultWidth, this->chars(), width(), m_length);
    // With no string object to ask, the caller's pointer is read again through its address, which
    // lets an update made during the allocation be seen.
    const void* appended = other ? other->chars() : *chars;
    copyChars(out + (static_cast<size_t>(m_length) << resultWidth), resultWidth, appended, charWidth, count);
    return result;
}

String* String::append(String* other)
{
    if (!other || other->isEmpty())
        return this;
    const void* chars = other->chars();
    return appendChars(other, &chars, other->m_length, other->width());
}

// Answering b for an empty a avoids the copy that append would make when an empty string receives
// several characters.
String* String::concat(String* a, String* b)
{
    assert(b);
    if (!a || a->isEmpty())
        return b;
    const void* chars = b->chars();
    return a->appendChars(b, &chars, b->m_length, b->width());
}

// ---- Substrings and kinds

String* String::substringByIndex(int32_t start, int32_t end)
{
    start = std::clamp(start, 0, m_length);
    end = std::clamp(end, 0, m_length);
    // Also catches an empty string, whose clamped range is always its whole text.
    if (start == 0 && end == m_length)
        return this;
    if (end <= start)
        return emptyResult();
    if (end == start + 1) {
        StringCoreBase* core = stringCoreOf(this);
        if (String* cached = core ? core->cachedOneCharString(charCodeAt(start)) : nullptr)
            return cached;
    }
    String* base = this;
    // Moves the range into the master's coordinates so that the result depends on the master
    // directly. Characters 2 to 4 of a string at offset 5 become 7 to 9 of the master.
    if (isDependent()) {
        start += characterOffset();
        end += characterOffset();
        base = getMaster();
    }
    return createDependent(base, start, end - start, base->m_flags & kSevenBit);
}

String* String::emptyResult() const
{
    StringCoreBase* core = stringCoreOf(this);
    if (core && core->emptyString)
        return core->emptyString;
    // emptyText has static storage duration, so a static string can refer to it without a copy.
    return createStatic(GC::GetGC(this), emptyText, 0, kWidth8, true);
}

String* String::oneCharString(uint16_t unit) const
{
    StringCoreBase* core = stringCoreOf(this);
    assert(core && "a new string needs the core");
    if (String* cached = core->cachedOneCharString(unit))
        return cached;
    return newStringFromUtf16Ex(core, &unit, 1, kAutoWidth, false, false);
}

// Keeps the visible text and the remaining flags. Dependents of a converted static master stay
// valid, because they resolve their offsets through the master's current buffer. The charsLeft
// bits of a static or dependent string are zero, so the new buffer offers no room for in-place
// appends.
void String::convertToDynamic()
{
    GC* gc = GC::GetGC(this);
    void* buffer = gc->alloc(bufferBytes(m_length, width()), 0);
    // A collection run by the allocation may have done this already.
    if (isDynamic()) {
        GC::freeObject(buffer);
        return;
    }
    // Must come before the master is released and the kind changes: chars() needs both to find the
    // old text, and dropping the reference may let the master go.
    std::memcpy(buffer, chars(), static_cast<size_t>(m_length) << width());
    if (isDependent())
        clearCountedWord(&m_extra);
    m_flags = (m_flags & ~uint32_t{kKindMask}) | (kDynamic << kKindShift);
    setBuffer(buffer);
}

void String::detachFromMaster()
{
    if (!isDependent())
        return;
    // The slack is 24 characters at 8 bits and 12 at 16 bits. Over an 8-bit master of 100, a
    // string of 75 gets its own buffer and one of 76 stays dependent.
    if (m_length < getMaster()->m_length - (kDetachSlackBytes >> width()))
        convertToDynamic();
}

void String::makeDynamicIfWithin(const void* base, size_t size)
{
    // The subtraction is unsigned, so an address below base wraps to a huge value and one
    // comparison tests both ends. A dependent string is converted wherever its master's characters
    // lie.
    if (isDependent() || (isStatic() && m_buffer - reinterpret_cast<uintptr_t>(base) < size))
        convertToDynamic();
}

// ---- Numeric keys

bool String::parseArrayIndex(uint32_t& value)
{
    if (m_flags & kNotArrayIndex)
        return false;
    // Either flag will do, since an integer key is also an array index and both caches keep the
    // same value in m_extra.
    if (m_flags & (kIntegerKeyCached | kArrayIndexCached)) {
        value = static_cast<uint32_t>(m_extra);
        return true;
    }
    uint64_t parsed = 0;
    if (!parseCanonicalDecimal(this, kArrayIndexLimit, parsed)) {
        // Text that is no array index cannot be the smaller integer key either, so one failed
        // parse settles both questions for good.
        m_flags |= kNotIntegerKey | kNotArrayIndex;
        return false;
    }
    // Text such as "4000000000" is a valid index but too large for an integer key; the flag spares
    // integerKeyAtom a parse.
    if (parsed >= kStringIntegerKeyLimit)
        m_flags |= kNotIntegerKey;
    // A dependent string's m_extra is its master.
    if (!isDependent()) {
        m_extra = parsed;
        m_flags |= kArrayIndexCached;
    }
    value = static_cast<uint32_t>(parsed);
    return true;
}

// Reached from integerKeyAtom when neither flag it tests is set. A dependent string caches only a
// failure, as m_extra is taken by its master, so a successful parse is repeated on each call.
Atom String::parseIntegerKeyAtom()
{
    uint64_t parsed = 0;
    if (!parseCanonicalDecimal(this, kStringIntegerKeyLimit, parsed)) {
        // The text may still be an array index (4000000000 is one).
        m_flags |= kNotIntegerKey;
        return 0;
    }
    if (!isDependent()) {
        m_extra = parsed;
        m_flags |= kIntegerKeyCached;
    }
    return integerToAtom(static_cast<int32_t>(parsed));
}

// ---- Equality

namespace {

// The nested visits pick the unit type of each side separately, so 8-bit and 16-bit text compare
// by unit value. The inner length can be ignored because the lengths already match.
bool sameText(const CodeUnitView& left, const CodeUnitView& right)
{
    if (left.length() != right.length())
        return false;
    return left.visit([&](auto* a, int32_t length) {
        return right.visit([&](auto* b, int32_t) { return sameUnits(a, b, length); });
    });
}

}  // namespace

// Two null pointers are equal, and null differs from every string, the empty one included.
bool String::equals(const String* a, const String* b)
{
    if (a == b)
        return true;
    if (!a || !b || a->m_length != b->m_length)
        return false;
    // With equal widths, equal text means equal bytes, so the buffers can be compared directly.
    if (a->width() == b->width())
        return std::memcmp(a->chars(), b->chars(), static_cast<size_t>(a->m_length) << a->width()) == 0;
    return sameText(a->view(), b->view());
}

bool String::equalsLatin1(const char* text, int32_t length) const
{
    // Any negative length, not only -1, means the text is measured up to its terminator.
    if (length < 0)
        length = strlenChecked(text);
    return sameText(view(), CodeUnitView(reinterpret_cast<const uint8_t*>(text), length));
}

bool String::equalsUtf16(const uint16_t* units, int32_t length) const
{
    if (length < 0)
        length = wideStringLength(units);
    return sameText(view(), CodeUnitView(units, length));
}

}  // namespace tolvane
