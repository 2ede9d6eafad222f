// Locale-aware string comparison over ICU's collators. The flags word maps
// onto ICU's attributes: case-insensitive is the secondary strength,
// diacritic-insensitive the primary strength (with the case level when case
// still counts), numeric the numeric collation. Width-insensitive compares
// fold the full-width and half-width forms first (at the tertiary strength
// ICU keeps them apart).
#include "api/globalization/platform/PlatformLocale.h"

#include <unicode/coll.h>
#include <unicode/tblcoll.h>
#include <unicode/ucol.h>
#include <unicode/unorm2.h>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <memory>
#include <new>
#include <string>

namespace tolvane {

struct PlatformCollator {
    UCollator* collator = nullptr;
    // The same collator as ICU's rule-based class, called without the C
    // layer and the virtual dispatch; null if ICU ever answers another kind.
    const icu::RuleBasedCollator* rules = nullptr;
    bool foldWidth = false;
};

namespace platformcollation {

namespace {

// The full-width signs U+FFE0..U+FFE6 and their ordinary forms.
constexpr char16_t kFullWidthSigns[] = {0x00A2, 0x00A3, 0x00AC, 0x00AF, 0x00A6, 0x00A5, 0x20A9};

char16_t narrowForm(char16_t c, const UNormalizer2* compatibility)
{
    if (c >= 0xFF01 && c <= 0xFF5E)
        return static_cast<char16_t>(c - 0xFEE0);
    if (c == 0x3000)
        return 0x0020;
    if (c >= 0xFFE0 && c <= 0xFFE6)
        return kFullWidthSigns[c - 0xFFE0];
    // The half-width katakana, hangul and symbols: their compatibility
    // mapping is the one full-width character.
    if (compatibility && ((c >= 0xFF61 && c <= 0xFFDC) || (c >= 0xFFE8 && c <= 0xFFEE))) {
        UChar mapped[4];
        UErrorCode error = U_ZERO_ERROR;
        const int32_t length = unorm2_getDecomposition(compatibility, c, mapped, 4, &error);
        if (U_SUCCESS(error) && length == 1)
            return mapped[0];
    }
    return c;
}

void foldWidth(const uint16_t* units, int32_t length, std::u16string& out)
{
    UErrorCode error = U_ZERO_ERROR;
    const UNormalizer2* compatibility = unorm2_getNFKCInstance(&error);
    if (U_FAILURE(error))
        compatibility = nullptr;
    out.resize(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i)
        out[static_cast<size_t>(i)] = narrowForm(static_cast<char16_t>(units[i]), compatibility);
}

}  // namespace

bool hasLocaleAwareComparison()
{
    return true;
}

PlatformCollator* open(const PlatformLocale* locale, uint32_t flags)
{
    UErrorCode error = U_ZERO_ERROR;
    UCollator* collator = ucol_open(platformlocale::icuId(locale), &error);
    if (U_FAILURE(error) || !collator)
        return nullptr;
    UColAttributeValue strength = UCOL_TERTIARY;
    if (flags & kCompareDiacriticInsensitive) {
        strength = UCOL_PRIMARY;
        if (!(flags & kCompareCaseInsensitive))
            ucol_setAttribute(collator, UCOL_CASE_LEVEL, UCOL_ON, &error);
    } else if (flags & kCompareCaseInsensitive) {
        strength = UCOL_SECONDARY;
    }
    ucol_setAttribute(collator, UCOL_STRENGTH, strength, &error);
    if (flags & kCompareNumerically)
        ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &error);
    if (U_FAILURE(error)) {
        ucol_close(collator);
        return nullptr;
    }
    auto* made = new (std::nothrow) PlatformCollator;
    if (!made) {
        ucol_close(collator);
        return nullptr;
    }
    made->collator = collator;
    made->rules = dynamic_cast<const icu::RuleBasedCollator*>(icu::Collator::fromUCollator(collator));
    made->foldWidth = (flags & kCompareWidthInsensitive) != 0;
    return made;
}

void close(PlatformCollator* collator)
{
    if (!collator)
        return;
    ucol_close(collator->collator);
    delete collator;
}

int32_t compare(PlatformCollator* collator, const uint16_t* first, int32_t firstLength, const uint16_t* second,
                int32_t secondLength, bool* failed)
{
    *failed = false;
    const UChar* a = reinterpret_cast<const UChar*>(first);
    const UChar* b = reinterpret_cast<const UChar*>(second);
    UCollationResult result;
    if (collator->foldWidth) {
        std::u16string foldedFirst;
        std::u16string foldedSecond;
        try {
            foldWidth(first, firstLength, foldedFirst);
            foldWidth(second, secondLength, foldedSecond);
        } catch (const std::bad_alloc&) {
            *failed = true;
            return 0;
        }
        result = ucol_strcoll(collator->collator, foldedFirst.data(), firstLength, foldedSecond.data(), secondLength);
    } else {
        result = ucol_strcoll(collator->collator, a, firstLength, b, secondLength);
    }
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

namespace {

// ICU's three results are already -1, 0 and 1.
static_assert(UCOL_LESS == -1 && UCOL_EQUAL == 0 && UCOL_GREATER == 1);
inline int32_t resultSign(UCollationResult result)
{
    return static_cast<int32_t>(result);
}

// The texts of a compare are read in blocks of 16 bytes. A block that runs
// past the text's end is read whole only when it lies inside the page of
// its first byte, a byte of the text (such a read cannot fault; the bytes
// beyond the end are masked off and never used), else copied out byte by
// byte. Pages are taken as 4 KB, the smallest any system maps.
constexpr int32_t kBlockBytes = 16;
constexpr uintptr_t kPageBytes = 4096;

inline bool blockStaysInPage(const void* at)
{
    return (reinterpret_cast<uintptr_t>(at) & (kPageBytes - 1)) <= kPageBytes - kBlockBytes;
}

// Names up to this many units are widened on the stack (in whole blocks,
// hence the room for one more).
constexpr int32_t kStackUnits = 128;
constexpr int32_t kStackRoom = kStackUnits + kBlockBytes;

#if defined(__SSE2__)

// The block at `at` of which `left` bytes belong to the text, copied out
// when reading it whole could leave the page.
__attribute__((noinline)) __m128i copyBlock(const uint8_t* at, int32_t left)
{
    alignas(16) uint8_t copy[kBlockBytes] = {};
    for (int32_t i = 0; i < left; ++i)
        copy[i] = at[i];
    return _mm_load_si128(reinterpret_cast<const __m128i*>(copy));
}

// The 16 bytes at `at`, which the caller knows to be readable: the text's
// own or inside its page. The address checker does not look at this read:
// the bytes it reads past the text's end are never used.
__attribute__((no_sanitize_address)) inline __m128i loadBlock(const uint8_t* at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

inline __m128i readBlock(const uint8_t* at, int32_t left)
{
    if ((left >= kBlockBytes) | blockStaysInPage(at))
        return loadBlock(at);
    return copyBlock(at, left);
}

// Widens the 16-byte block into out (16 units); the units before its first
// NUL or its first `left` (0 to 16), whichever comes first.
inline int32_t widenShortBlock(__m128i block, int32_t left, UChar* out)
{
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(block, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(block, zero));
    // Bits 16 and up are always set: a whole block stops at its end.
    const uint32_t stops =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, zero))) | (~uint32_t{0} << left);
    return __builtin_ctz(stops);
}

// widenShortBlock for a block of a longer text: `left` may exceed 16.
inline int32_t widenBlock(__m128i block, int32_t left, UChar* out)
{
    return widenShortBlock(block, left < kBlockBytes ? left : kBlockBytes, out);
}

// Widens 8-bit text up to its length or its first NUL into out (room for
// the length rounded up to whole blocks). The count widened.
int32_t widenUpToTerminator(const uint8_t* chars, int32_t length, UChar* out)
{
    for (int32_t done = 0; done < length; done += kBlockBytes) {
        const int32_t left = length - done;
        const int32_t count = widenBlock(readBlock(chars + done, left), left, out + done);
        if (count < kBlockBytes)
            return done + count;
    }
    return length;
}

// The units of UTF-16 text before its first U+0000 (its length without one).
int32_t unitsUpToTerminator(const uint16_t* units, int32_t length)
{
    const __m128i zero = _mm_setzero_si128();
    constexpr int32_t kBlockUnits = kBlockBytes / 2;
    for (int32_t done = 0; done < length; done += kBlockUnits) {
        const int32_t left = length - done;
        const __m128i block =
            readBlock(reinterpret_cast<const uint8_t*>(units + done), left >= kBlockUnits ? kBlockBytes : 2 * left);
        // Two mask bits a unit; a unit is U+0000 when both of its bytes are.
        uint32_t zeroBytes = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi16(block, zero)));
        if (left < kBlockUnits)
            zeroBytes |= ~uint32_t{0} << (2 * left);
        if (zeroBytes)
            return done + __builtin_ctz(zeroBytes) / 2;
    }
    return length;
}

#else

int32_t widenUpToTerminator(const uint8_t* chars, int32_t length, UChar* out)
{
    int32_t count = 0;
    for (; count < length && chars[count] != 0; ++count)
        out[count] = chars[count];
    return count;
}

int32_t unitsUpToTerminator(const uint16_t* units, int32_t length)
{
    int32_t count = 0;
    while (count < length && units[count] != 0)
        ++count;
    return count;
}

#endif

// One side of a compare as UTF-16 units up to its first U+0000: UTF-16 text
// as it is, 8-bit text widened into stack (room kStackRoom) or, when longer,
// into heap. False when memory ran out.
bool readSide(const CollationText& text, UChar* stack, std::unique_ptr<UChar[]>& heap, const UChar** units,
              int32_t* length)
{
    if (text.wide) {
        *units = static_cast<const UChar*>(text.chars);
        *length = unitsUpToTerminator(static_cast<const uint16_t*>(text.chars), text.length);
        return true;
    }
    UChar* out = stack;
    if (text.length > kStackUnits) {
        heap.reset(new (std::nothrow) UChar[static_cast<size_t>(text.length) + kBlockBytes]);
        if (!heap)
            return false;
        out = heap.get();
    }
    *units = out;
    *length = widenUpToTerminator(static_cast<const uint8_t*>(text.chars), text.length, out);
    return true;
}

inline int32_t compareUnits(PlatformCollator* collator, const UChar* a, int32_t aLength, const UChar* b,
                            int32_t bLength)
{
    if ((aLength == 0) | (bLength == 0))
        return (aLength != 0) - (bLength != 0);
    UErrorCode error = U_ZERO_ERROR;
    if (collator->rules)
        return resultSign(collator->rules->icu::RuleBasedCollator::compare(a, aLength, b, bLength, error));
    return resultSign(icu::Collator::fromUCollator(collator->collator)->compare(a, aLength, b, bLength, error));
}

}  // namespace

namespace {

// compareTexts beyond two short 8-bit names: either side UTF-16, long or
// folded.
__attribute__((noinline)) int32_t compareLongTexts(PlatformCollator* collator, CollationText first,
                                                   CollationText second)
{
    UChar firstStack[kStackRoom];
    UChar secondStack[kStackRoom];
    std::unique_ptr<UChar[]> firstHeap;
    std::unique_ptr<UChar[]> secondHeap;
    const UChar* a = nullptr;
    const UChar* b = nullptr;
    int32_t aLength = 0;
    int32_t bLength = 0;
    if (!readSide(first, firstStack, firstHeap, &a, &aLength) ||
        !readSide(second, secondStack, secondHeap, &b, &bLength))
        return kCompareFailed;
    // Folding the width changes only characters of U+3000 and above, which
    // 8-bit text has none of.
    if (collator->foldWidth && (first.wide || second.wide) && aLength > 0 && bLength > 0) {
        bool failed = false;
        const int32_t result = compare(collator, reinterpret_cast<const uint16_t*>(a), aLength,
                                       reinterpret_cast<const uint16_t*>(b), bLength, &failed);
        return failed ? kCompareFailed : result;
    }
    return compareUnits(collator, a, aLength, b, bLength);
}

}  // namespace

static_assert(kShortNarrowUnits == kBlockBytes, "a short 8-bit text is one block");

namespace {

// compareShortNarrow when a block could leave its first byte's page (the
// text ends within 16 bytes of a page's end), and every pair without SSE2.
__attribute__((noinline)) int32_t compareShortNarrowAtPageEnd(PlatformCollator* collator, const uint8_t* first,
                                                              int32_t firstLength, const uint8_t* second,
                                                              int32_t secondLength)
{
    UChar a[kBlockBytes];
    UChar b[kBlockBytes];
#if defined(__SSE2__)
    const int32_t aLength = widenShortBlock(readBlock(first, firstLength), firstLength, a);
    const int32_t bLength = widenShortBlock(readBlock(second, secondLength), secondLength, b);
#else
    const int32_t aLength = widenUpToTerminator(first, firstLength, a);
    const int32_t bLength = widenUpToTerminator(second, secondLength, b);
#endif
    return compareUnits(collator, a, aLength, b, bLength);
}

}  // namespace

int32_t compareShortNarrow(PlatformCollator* collator, const uint8_t* first, int32_t firstLength,
                           const uint8_t* second, int32_t secondLength)
{
#if defined(__SSE2__)
    // An empty text reads this block instead of its own address, which may
    // be null.
    alignas(kBlockBytes) static const uint8_t kNoText[kBlockBytes] = {};
    first = firstLength ? first : kNoText;
    second = secondLength ? second : kNoText;
    // Both blocks inside their pages, nearly always: read whole, nothing
    // called before the collator.
    if (!(blockStaysInPage(first) & blockStaysInPage(second)))
        return compareShortNarrowAtPageEnd(collator, first, firstLength, second, secondLength);
    UChar a[kBlockBytes];
    UChar b[kBlockBytes];
    const int32_t aLength = widenShortBlock(loadBlock(first), firstLength, a);
    const int32_t bLength = widenShortBlock(loadBlock(second), secondLength, b);
    return compareUnits(collator, a, aLength, b, bLength);
#else
    return compareShortNarrowAtPageEnd(collator, first, firstLength, second, secondLength);
#endif
}

int32_t compareTexts(PlatformCollator* collator, CollationText first, CollationText second)
{
    // Two 8-bit names of one block each, the common case: one read of each,
    // no loop.
    if (!(first.wide | second.wide) & (first.length <= kShortNarrowUnits) & (second.length <= kShortNarrowUnits))
        return compareShortNarrow(collator, static_cast<const uint8_t*>(first.chars), first.length,
                                  static_cast<const uint8_t*>(second.chars), second.length);
    return compareLongTexts(collator, first, second);
}

}  // namespace platformcollation
}  // namespace tolvane
