/*
 * Runs formatted patterns over byte strings to match, split and replace, and escapes text for use
 * inside such patterns. The public variadic functions open their argument list and hand it to
 * compileFormatted, directly or through splitFormatted, which builds the pattern anew on each
 * call. Splitting is the shared core: regexReplace splits the subject into owned pieces and joins
 * them with the replacement. Nothing is cached between calls, so results live in what the caller
 * passes in or receives.
 */
#include "shell/ios/platform/RegexUtilities.h"

#include "player/foundation/text/ZinthString.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

using tolvane::PcrePattern;

namespace {

bool isEmptyPatternText(const char* text)
{
    return !text || !*text;
}

// The PCRE options of the letters; -1 for a letter that is none.
int optionsOfLetters(const char* letters)
{
    // Null or empty letters give 0, and a repeated letter changes nothing because the bits are
    // or-ed. "im" gives kCaseless | kMultiline.
    int options = 0;
    for (const char* letter = letters; letter && *letter; ++letter) {
        switch (*letter) {
        case 'i': options |= PcrePattern::kCaseless; break;
        case 'm': options |= PcrePattern::kMultiline; break;
        case 's': options |= PcrePattern::kDotAll; break;
        case 'x': options |= PcrePattern::kExtended; break;
        default: return -1;
        }
    }
    return options;
}

std::unique_ptr<PcrePattern> compileFormatted(const char* patternFormat, const char* letters, va_list args)
{
    const int options = optionsOfLetters(letters);
    // Refused before the arguments are read, so an unknown letter costs no formatting.
    if (options < 0 || !patternFormat)
        return nullptr;
    ZinthString pattern;
    pattern.appendFormatV(patternFormat, args);
    // compile gets a pointer without a length, so a raw NUL byte would end the pattern early;
    // regexEscape writes that byte as \x00. An empty ZinthString may have no buffer, hence the ""
    // in its place.
    return std::unique_ptr<PcrePattern>(PcrePattern::compile(pattern.buffer() ? pattern.buffer() : "", options));
}

int splitWith(const PcrePattern& pattern, const char* subject, size_t length, zpcre_string_list& pieces)
{
    std::vector<int> offsets;
    size_t pieceStart = 0;
    size_t searchAt = 0;
    // The stack room is measured once: asking the thread for it on every
    // match would cost more than the matches.
    const unsigned long recursionLimit = PcrePattern::recursionLimitAbove(0);
    // The bound includes length itself, so a pattern that matches at the very end is still tried
    // there. Splitting "a," at "," finds the match 1..2, adds "a", searches once more at 2, finds
    // nothing and adds the empty last piece: 2 pieces.
    while (searchAt <= length) {
        // The whole subject goes in with a start offset, not a shortened copy, so anchors and
        // lookbehind still see the bytes before searchAt and the offsets count from the subject's
        // start.
        const int result = pattern.exec(subject, length, searchAt, offsets, recursionLimit);
        // -1 means no match and ends the loop normally; anything lower is a PCRE error. Pieces
        // found before the error stay in the list, so a caller must go by the returned -1 and not
        // by the list's count.
        if (result < -1)
            return -1;
        if (result == -1)
            break;
        const size_t matchStart = static_cast<size_t>(offsets[0]);
        const size_t matchEnd = static_cast<size_t>(offsets[1]);
        pieces.append(subject + pieceStart, matchStart - pieceStart);
        pieceStart = matchEnd;
        // An empty match would be found again at the same place.
        searchAt = matchEnd == matchStart ? matchEnd + 1 : matchEnd;
        if (searchAt > length)
            return static_cast<int>(pieces.count());
    }
    pieces.append(subject + pieceStart, length - pieceStart);
    return static_cast<int>(pieces.count());
}

int splitFormatted(const char* subject, size_t length, const char* patternFormat, const char* options,
                   zpcre_string_list* pieces, va_list args)
{
    if (!pieces)
        return -1;
    // Checked before the subject and the pattern, so an empty subject may be null and its pattern
    // is not even compiled.
    if (length == 0) {
        pieces->append(nullptr, 0);
        return 1;
    }
    if (!subject || isEmptyPatternText(patternFormat))
        return -1;
    std::unique_ptr<PcrePattern> pattern = compileFormatted(patternFormat, options, args);
    if (!pattern)
        return -1;
    return splitWith(*pattern, subject, length, *pieces);
}

}  // namespace

std::string zpcre_string_list::text(size_t index) const
{
    const zpcre_string& piece = at(index);
    return piece.data ? std::string(piece.data.get(), piece.length) : std::string();
}

void zpcre_string_list::append(const char* bytes, size_t length)
{
    // Capacity goes 0, 10, 20, 40: the larger of the step and the present capacity is added.
    // m_capacity is what was asked of the vector and is kept apart from the vector's own figure.
    if (m_items.size() == m_capacity) {
        // Room for 10 at first, then doubled: a step of 10 for ever would
        // copy the list again every 10 pieces, quadratic in a large split.
        m_capacity += std::max(kCapacityStep, m_capacity);
        m_items.reserve(m_capacity);
    }
    auto piece = std::make_unique<zpcre_string>();
    // An empty piece keeps null data and length 0, which also lets callers pass a null pointer
    // with length 0. Readers test data before using it.
    if (length > 0) {
        piece->data = std::make_unique<char[]>(length);
        std::memcpy(piece->data.get(), bytes, length);
        piece->length = length;
    }
    m_items.push_back(std::move(piece));
}

void zpcre_string_list::clear()
{
    m_items.clear();
    m_items.shrink_to_fit();
    m_capacity = 0;
}

int regexEscape(const char* text, size_t length, ZinthString* destination)
{
    if (length == 0) {
        if (destination)
            destination->clear();
        return 1;
    }
    if (!text || !destination)
        return -1;
    static constexpr char kHex[] = "0123456789ABCDEF";
    destination->clear();
    for (size_t i = 0; i < length; ++i) {
        // Unsigned, because a negative char would fail the range tests wrongly and give a negative
        // index into kHex below.
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        const bool word = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                          byte == '_';
        if (word) {
            destination->appendChar(static_cast<char>(byte));
        } else if (byte >= 0x20 && byte <= 0x7E) {
            destination->appendChar('\\');
            // A backslash before punctuation makes it literal in PCRE, as "." becomes "\.".
            // Letters and digits must not get one, since "\d" or "\1" has a meaning of its own. A
            // space is escaped too and so survives the x option.
            destination->appendChar(static_cast<char>(byte));
        } else {
            // Two digits in each case, so a digit that follows in the text is not drawn into the
            // escape: byte 0x0A before "1" gives "\x0A1".
            const char escaped[] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
            destination->appendN(escaped, 4);
        }
    }
    return 1;
}

std::unique_ptr<PcrePattern> regexCompile(const char* patternFormat, const char* options, ...)
{
    va_list args;
    va_start(args, options);
    std::unique_ptr<PcrePattern> pattern = compileFormatted(patternFormat, options, args);
    va_end(args);
    return pattern;
}

int regexMatch(const char* subject, size_t length, const char* patternFormat, const char* options,
               RegexMatchVector* match, ...)
{
    if (length == 0)
        return 0;
    if (!subject || !match || isEmptyPatternText(patternFormat))
        return -1;
    va_list args;
    va_start(args, match);
    std::unique_ptr<PcrePattern> pattern = compileFormatted(patternFormat, options, args);
    va_end(args);
    if (!pattern)
        return -1;
    // exec fills the offsets in place. The count is set further down on a match alone, so after 0
    // or -1 a reused vector still holds the count of its earlier match.
    const int result = pattern->exec(subject, length, 0, match->offsets);
    if (result < -1)
        return -1;
    if (result <= 0)
        return 0;
    match->count = result;
    return result;
}

int regexSubstring(const char* subject, const RegexMatchVector* match, int index, std::string* result)
{
    if (!subject || !match || !result || match->count <= 0 || index < 0 || index >= match->count)
        return -1;
    // Pairs lie flat in the vector: group 1 has its start at offsets[2] and its end at offsets[3].
    // A group that took no part has the start -1, which the next test refuses before it can become
    // a pointer offset.
    const size_t at = static_cast<size_t>(index) * 2;
    if (at + 1 >= match->offsets.size() || match->offsets[at] < 0)
        return -1;
    const int start = match->offsets[at];
    const int end = match->offsets[at + 1];
    if (end <= start)
        return -1;
    // Reached only for a group with text; on -1 the result keeps what it held. The subject must be
    // the one that was matched, since the offsets are applied to it without a length check.
    result->assign(subject + start, static_cast<size_t>(end - start));
    return end - start;
}

int regexSplit(const char* subject, size_t length, const char* patternFormat, const char* options,
               zpcre_string_list* pieces, ...)
{
    va_list args;
    va_start(args, pieces);
    const int count = splitFormatted(subject, length, patternFormat, options, pieces, args);
    va_end(args);
    return count;
}

int regexReplace(const char* subject, size_t length, const char* patternFormat, const char* options,
                 const char* replacement, size_t replacementLength, std::string* result, ...)
{
    if (!result)
        return -1;
    if (length == 0) {
        result->clear();
        return 0;
    }
    if (!subject || !replacement || isEmptyPatternText(patternFormat))
        return -1;
    zpcre_string_list pieces;
    va_list args;
    va_start(args, result);
    const int count = splitFormatted(subject, length, patternFormat, options, &pieces, args);
    va_end(args);
    // A successful split has at least one piece, so the unsigned count() - 1 below cannot wrap.
    if (count < 1)
        return -1;
    size_t total = 0;
    for (size_t i = 0; i < pieces.count(); ++i)
        total += pieces.at(i).length;
    // n pieces have n - 1 matches between them. "a,b" with "," replaced by "--" needs 1 + 1 + 1 *
    // 2 = 4 bytes, and the answer is 1 replacement.
    total += (pieces.count() - 1) * replacementLength;
    // Built apart from result and moved in at the end, so a failed split leaves the caller's
    // string alone and the replacement is still readable if it points into that string.
    std::string joined;
    joined.reserve(total);
    for (size_t i = 0; i < pieces.count(); ++i) {
        if (i > 0)
            joined.append(replacement, replacementLength);
        const zpcre_string& piece = pieces.at(i);
        if (piece.data)
            joined.append(piece.data.get(), piece.length);
    }
    *result = std::move(joined);
    return count - 1;
}
