// Locale-aware string comparison over ICU's collators. The flags word maps
// onto ICU's attributes: case-insensitive is the secondary strength,
// diacritic-insensitive the primary strength (with the case level when case
// still counts), numeric the numeric collation. Width-insensitive compares
// fold the full-width and half-width forms first (at the tertiary strength
// ICU keeps them apart).
#include "api/globalization/platform/PlatformLocale.h"

#include <unicode/ucol.h>
#include <unicode/unorm2.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace tolvane {

struct PlatformCollator {
    UCollator* collator = nullptr;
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

// The 8-bit characters of a text up to its first NUL widened to UTF-16:
// into the stack buffer when they fit, else onto the heap. The count
// widened; -1 when memory ran out.
constexpr int32_t kStackUnits = 64;

int32_t widenLatin1(const CollationText& text, UChar (&stack)[kStackUnits], std::unique_ptr<UChar[]>& heap,
                    const UChar** units)
{
    const auto* chars = static_cast<const uint8_t*>(text.chars);
    const int32_t length = text.length;
    UChar* out = stack;
    if (length > kStackUnits) {
        heap.reset(new (std::nothrow) UChar[static_cast<size_t>(length)]);
        if (!heap)
            return -1;
        out = heap.get();
    }
    *units = out;
    int32_t count = 0;
    for (; count < length; ++count) {
        const uint8_t c = chars[count];
        if (c == 0)
            break;
        out[count] = c;
    }
    return count;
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

int32_t compareTexts(PlatformCollator* collator, const CollationText& first, const CollationText& second,
                     bool* failed)
{
    *failed = false;
    if (first.ascii && second.ascii) {
        const auto* a = static_cast<const char*>(first.chars);
        const auto* b = static_cast<const char*>(second.chars);
        const void* aEnd = std::memchr(a, 0, static_cast<size_t>(first.length));
        const void* bEnd = std::memchr(b, 0, static_cast<size_t>(second.length));
        const int32_t aLength = aEnd ? static_cast<int32_t>(static_cast<const char*>(aEnd) - a) : first.length;
        const int32_t bLength = bEnd ? static_cast<int32_t>(static_cast<const char*>(bEnd) - b) : second.length;
        UErrorCode error = U_ZERO_ERROR;
        const UCollationResult result = ucol_strcollUTF8(collator->collator, a, aLength, b, bLength, &error);
        if (U_FAILURE(error)) {
            *failed = true;
            return 0;
        }
        return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
    }
    UChar firstStack[kStackUnits];
    UChar secondStack[kStackUnits];
    std::unique_ptr<UChar[]> firstHeap;
    std::unique_ptr<UChar[]> secondHeap;
    const UChar* a = static_cast<const UChar*>(first.chars);
    const UChar* b = static_cast<const UChar*>(second.chars);
    int32_t aLength = first.length;
    int32_t bLength = second.length;
    if (!first.wide)
        aLength = widenLatin1(first, firstStack, firstHeap, &a);
    if (!second.wide)
        bLength = widenLatin1(second, secondStack, secondHeap, &b);
    if (aLength < 0 || bLength < 0) {
        *failed = true;
        return 0;
    }
    // Folding changes only characters of U+3000 and above: an 8-bit side
    // has none, a UTF-16 side is folded as compare folds it.
    if (collator->foldWidth)
        return compare(collator, reinterpret_cast<const uint16_t*>(a), aLength, reinterpret_cast<const uint16_t*>(b),
                       bLength, failed);
    const UCollationResult result = ucol_strcoll(collator->collator, a, aLength, b, bLength);
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

}  // namespace platformcollation
}  // namespace tolvane
