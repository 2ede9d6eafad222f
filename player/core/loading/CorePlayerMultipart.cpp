// The multipart body check of requests that carry a body supplied by content:
// a multipart body must have a valid boundary, delimiters at line starts,
// well-formed part headers, no nested multipart content and no file upload.
// The body is untrusted and not NUL-terminated: every match and split works
// on (pointer, length) and never reads past the length.
#include "player/core/CorePlayer.h"

#include "player/foundation/numeric/HexDigits.h"
#include "vm/values/regexp/PcreAdapter.h"

#include <cstring>
#include <strings.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using tolvane::PcrePattern;

// A pattern that could not be used (unknown flag letter, compile failure).
constexpr int32_t kMultipartPatternError = -2;

// Flag letters as pattern options; -1 for a letter that is not one.
int multipartOptions(const char* flags)
{
    int options = 0;
    for (const char* f = flags; *f; ++f) {
        switch (*f) {
        case 'i': options |= PcrePattern::kCaseless; break;
        case 'm': options |= PcrePattern::kMultiline; break;
        case 's': options |= PcrePattern::kDotAll; break;
        case 'x': options |= PcrePattern::kExtended; break;
        default: return -1;
        }
    }
    return options;
}

std::unique_ptr<PcrePattern> compileMultipartPattern(const char* pattern, const char* flags)
{
    const int options = multipartOptions(flags);
    if (options < 0)
        return nullptr;
    return std::unique_ptr<PcrePattern>(PcrePattern::compile(pattern, options));
}

// One match from start: negative on error, 0 for no match, else the number of
// offset pairs set (groups plus one).
int32_t runMultipartMatch(const PcrePattern& pattern, const char* subject, size_t length, size_t start,
                          std::vector<int>& offsets)
{
    const int result = pattern.exec(subject, length, start, offsets);
    if (result == -1)
        return 0;
    return result;
}

// A pattern whose text does not change, compiled once on first use.
struct MultipartPatternSlot {
    const char* text;
    const char* flags;
    std::once_flag once;
    std::unique_ptr<PcrePattern> compiled;
};

const PcrePattern* fixedMultipartPattern(MultipartPatternSlot& slot)
{
    std::call_once(slot.once, [&slot] { slot.compiled = compileMultipartPattern(slot.text, slot.flags); });
    return slot.compiled.get();
}

int32_t matchMultipart(const PcrePattern* pattern, const char* subject, size_t length, std::vector<int>& offsets)
{
    if (!pattern)
        return kMultipartPatternError;
    return runMultipartMatch(*pattern, subject, length, 0, offsets);
}

int32_t matchMultipart(const PcrePattern* pattern, const char* subject, size_t length)
{
    std::vector<int> offsets;
    return matchMultipart(pattern, subject, length, offsets);
}

int32_t matchMultipart(MultipartPatternSlot& slot, const char* subject, size_t length, std::vector<int>& offsets)
{
    return matchMultipart(fixedMultipartPattern(slot), subject, length, offsets);
}

int32_t matchMultipart(MultipartPatternSlot& slot, const char* subject, size_t length)
{
    return matchMultipart(fixedMultipartPattern(slot), subject, length);
}

int32_t matchMultipart(const std::string& pattern, const char* flags, const char* subject, size_t length,
                       std::vector<int>& offsets)
{
    auto compiled = compileMultipartPattern(pattern.c_str(), flags);
    return matchMultipart(compiled.get(), subject, length, offsets);
}

int32_t matchMultipart(const std::string& pattern, const char* flags, const char* subject, size_t length)
{
    std::vector<int> offsets;
    return matchMultipart(pattern, flags, subject, length, offsets);
}

// Group n of the last match as a string (empty when the group took no part).
std::string multipartGroup(const char* subject, const std::vector<int>& offsets, int group)
{
    const size_t at = static_cast<size_t>(group) * 2;
    if (at + 1 >= offsets.size() || offsets[at] < 0)
        return std::string();
    return std::string(subject + offsets[at], static_cast<size_t>(offsets[at + 1] - offsets[at]));
}

// The pieces between the matches of a pattern, the possibly empty ones
// before the first and after the last included. Negative on error.
int32_t splitMultipart(const PcrePattern* compiled, const char* subject, size_t length,
                       std::vector<std::string>& pieces)
{
    if (!compiled)
        return kMultipartPatternError;
    std::vector<int> offsets;
    size_t pieceStart = 0;
    size_t searchFrom = 0;
    while (searchFrom <= length) {
        const int32_t found = runMultipartMatch(*compiled, subject, length, searchFrom, offsets);
        if (found < 0)
            return found;
        if (found == 0)
            break;
        const size_t matchStart = static_cast<size_t>(offsets[0]);
        const size_t matchEnd = static_cast<size_t>(offsets[1]);
        if (matchEnd == matchStart) {
            // An empty match splits nothing; move on by one byte.
            searchFrom = matchEnd + 1;
            continue;
        }
        pieces.emplace_back(subject + pieceStart, matchStart - pieceStart);
        pieceStart = matchEnd;
        searchFrom = matchEnd;
    }
    pieces.emplace_back(subject + pieceStart, length - pieceStart);
    return 1;
}

// A boundary made safe for use inside a pattern: letters, digits and "_" as
// they are, other printable characters escaped with a backslash, every other
// byte as \xHH.
std::string escapeMultipartBoundary(const std::string& boundary)
{
    std::string out;
    out.reserve(boundary.size() * 2);
    for (unsigned char c : boundary) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') {
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c <= 0x7E) {
            out += '\\';
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hexDigitChar(c >> 4);
            out += hexDigitChar(c);
        }
    }
    return out;
}

// A pattern with its one %s replaced by the escaped boundary.
std::string withBoundary(const char* pattern, const char* escapedBoundary)
{
    std::string text(pattern);
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, escapedBoundary);
    return text;
}


// The body split at its delimiter lines (the escaped boundary's): false
// unless it gives a preamble, at least one part and an epilogue.
bool splitMultipartBody(const std::string& escaped, const char* text, int32_t length, std::vector<std::string>& pieces)
{
    const int32_t split =
        splitMultipart(compileMultipartPattern(
                           withBoundary(R"( ( \x0D\x0A )?  -- %s  ( -- )?  [\ \t]*  ( \x0D\x0A )? )", escaped.c_str())
                               .c_str(),
                           "sx")
                           .get(),
                       text, static_cast<size_t>(length), pieces);
    return split >= 0 && pieces.size() >= 3;
}

// The patterns of the checks that do not depend on the boundary.
MultipartPatternSlot kUnquotedBoundary{
    R"( ; \s* boundary \s* = \s*  ( [\'\+\-\.0-9A-Z\_a-z]{1,70} )  ( ; | $ ) )", "ix", {}, nullptr};
MultipartPatternSlot kQuotedBoundary{
    R"( ; \s* boundary \s* = \s*  " ( [\ \'\(\)\+\,\-\.\/0-9\:\=\?A-Z\_a-z]{1,70} ) "  ( ; | $ ) )", "ix", {},
    nullptr};
MultipartPatternSlot kBareCarriageReturn{R"( \x0D (?! \x0A) )", "sx", {}, nullptr};
MultipartPatternSlot kBareLineFeed{R"( (?<! \x0D) \x0A )", "sx", {}, nullptr};
MultipartPatternSlot kPartWithoutHeaders{R"( ^ \x0D\x0A )", "sx", {}, nullptr};
MultipartPatternSlot kPartHeaderBlock{R"( ^ ( .+? \x0D\x0A )  ( \x0D\x0A | $ ) )", "sx", {}, nullptr};
MultipartPatternSlot kFoldedLineStart{R"(  \x0D\x0A [\ \t]+ )", "sx", {}, nullptr};
MultipartPatternSlot kLineWithoutColon{R"( \x0D\x0A [^\:\x0D\x0A]+ \x0D\x0A )", "sx", {}, nullptr};
MultipartPatternSlot kLineEnd{"\\x0D\\x0A", "s", {}, nullptr};
MultipartPatternSlot kMultipartWord{"multipart", "i", {}, nullptr};
MultipartPatternSlot kContentDispositionLine{R"( ^ \s* Content-Disposition \s* : \s* ( .* ) )", "ix", {}, nullptr};
MultipartPatternSlot kFilenameWord{"filename", "i", {}, nullptr};

}  // namespace

int32_t CoreLoadingPart::extractMultipartBoundary(const char* contentType, std::string& boundary)
{
    if (!contentType)
        return 0;
    const size_t length = std::strlen(contentType);
    std::vector<int> offsets;
    int32_t found = matchMultipart(kUnquotedBoundary, contentType, length, offsets);
    if (found < 0)
        return found;
    if (found > 0) {
        boundary = multipartGroup(contentType, offsets, 1);
        return 1;
    }
    found = matchMultipart(kQuotedBoundary,
        contentType, length, offsets);
    if (found <= 0)
        return found;
    std::string quoted = multipartGroup(contentType, offsets, 1);
    if (quoted.empty() || quoted.back() == ' ')
        return 0;
    boundary = std::move(quoted);
    return 1;
}

int32_t CoreLoadingPart::checkLineEnds(const char* text, int32_t length)
{
    if (!text || length <= 0)
        return 1;
    const size_t size = static_cast<size_t>(length);
    int32_t found = matchMultipart(kBareCarriageReturn, text, size);
    if (found != 0)
        return found < 0 ? found : 0;
    found = matchMultipart(kBareLineFeed, text, size);
    if (found != 0)
        return found < 0 ? found : 0;
    return 1;
}

int32_t CoreLoadingPart::checkMultipartDelimiters(const char* body, int32_t length, const char* escapedBoundary,
                                             const char* boundary)
{
    const size_t size = static_cast<size_t>(length < 0 ? 0 : length);
    std::vector<int> offsets;
    // A delimiter that does not start a line.
    int32_t found =
        matchMultipart(withBoundary(R"( (?<= [^\x0D\x0A] ) -- %s )", escapedBoundary).c_str(), "sx", body, size,
                       offsets);
    if (found < 0)
        return found;
    if (found > 0) {
        const bool allDashes = boundary && *boundary && std::strspn(boundary, "-") == std::strlen(boundary);
        const int start = offsets[0];
        const bool afterLineAndDash =
            start >= 3 && body[start - 3] == '\r' && body[start - 2] == '\n' && body[start - 1] == '-';
        if (!allDashes || !afterLineAndDash)
            return 0;
    }
    // The first delimiter followed on its line by text must be the closing one.
    found = matchMultipart(withBoundary(R"( -- %s ( [\ \t]* [^\x0D\x0A\ \t]+ ) )", escapedBoundary).c_str(), "sx",
                           body, size, offsets);
    if (found < 0)
        return found;
    if (found > 0 && multipartGroup(body, offsets, 1) != "--")
        return 0;
    // Nothing but blanks may follow the closing delimiter on its line.
    found = matchMultipart(withBoundary(R"( -- %s -- [\ \t]* [^\x0D\x0A\ \t]+ )", escapedBoundary).c_str(), "sx",
                           body, size);
    if (found < 0)
        return found;
    return found > 0 ? 0 : 1;
}

int32_t CoreLoadingPart::checkMultipartPart(const char* part, int32_t length)
{
    const size_t size = static_cast<size_t>(length < 0 ? 0 : length);
    int32_t found = matchMultipart(kPartWithoutHeaders, part, size);
    if (found < 0)
        return found;
    if (found > 0)
        return 1;
    std::vector<int> offsets;
    found = matchMultipart(kPartHeaderBlock, part, size, offsets);
    if (found <= 0)
        return found;
    const std::string headers = multipartGroup(part, offsets, 1);
    const int32_t lineEnds = checkLineEnds(headers.data(), static_cast<int32_t>(headers.size()));
    if (lineEnds != 1)
        return lineEnds;

    // Continuation lines joined to their header with one space.
    std::string unfolded;
    {
        std::vector<std::string> pieces;
        const int32_t split =
            splitMultipart(fixedMultipartPattern(kFoldedLineStart), headers.data(), headers.size(), pieces);
        if (split < 0)
            return split;
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (i)
                unfolded += ' ';
            unfolded += pieces[i];
        }
    }
    found = matchMultipart(kLineWithoutColon, unfolded.data(), unfolded.size());
    if (found != 0)
        return found < 0 ? found : 0;

    std::vector<std::string> lines;
    const int32_t split = splitMultipart(fixedMultipartPattern(kLineEnd), unfolded.data(), unfolded.size(), lines);
    if (split < 0)
        return split;
    for (const std::string& line : lines) {
        found = matchMultipart(kMultipartWord, line.data(), line.size());
        if (found != 0)
            return found < 0 ? found : 0;
        found = matchMultipart(kContentDispositionLine, line.data(), line.size(),
                               offsets);
        if (found < 0)
            return found;
        if (found > 0) {
            const std::string value = multipartGroup(line.data(), offsets, 1);
            found = matchMultipart(kFilenameWord, value.data(), value.size());
            if (found != 0)
                return found < 0 ? found : 0;
        }
    }
    return 1;
}

int32_t CoreLoadingPart::checkMultipartBody(const char* contentType, const uint8_t* body, int32_t length)
{
    if (length == 0)
        return 0;
    if (!contentType || !*contentType || !body || length < 0)
        return 1;
    const int32_t multipart = matchMultipart(kMultipartWord, contentType, std::strlen(contentType));
    if (multipart < 0)
        return 1;
    if (multipart == 0)
        return 0;
    std::string boundary;
    if (extractMultipartBoundary(contentType, boundary) < 1)
        return 1;
    const std::string escaped = escapeMultipartBoundary(boundary);
    const char* text = reinterpret_cast<const char*>(body);
    if (checkMultipartDelimiters(text, length, escaped.c_str(), boundary.c_str()) < 1)
        return 1;
    std::vector<std::string> pieces;
    if (!splitMultipartBody(escaped, text, length, pieces))
        return 1;
    for (size_t i = 1; i + 1 < pieces.size(); ++i) {
        if (checkMultipartPart(pieces[i].data(), static_cast<int32_t>(pieces[i].size())) != 1)
            return 1;
    }
    return 0;
}

namespace {

// The value of a parameter (name="value" or name=value) of a
// Content-Disposition header, ASCII case of the name ignored; false when
// the parameter is absent.
bool dispositionParameter(const std::string& header, const char* name, std::string& value)
{
    const size_t nameLength = std::strlen(name);
    for (size_t at = 0; at + nameLength < header.size(); ++at) {
        if (at > 0 && header[at - 1] != ';' && header[at - 1] != ' ' && header[at - 1] != '\t')
            continue;
        if (strncasecmp(header.c_str() + at, name, nameLength) != 0 || header[at + nameLength] != '=')
            continue;
        size_t start = at + nameLength + 1;
        if (start < header.size() && header[start] == '"') {
            const size_t end = header.find('"', start + 1);
            if (end == std::string::npos)
                return false;
            value = header.substr(start + 1, end - start - 1);
            return true;
        }
        const size_t end = header.find_first_of("; \t", start);
        value = header.substr(start, end == std::string::npos ? std::string::npos : end - start);
        return true;
    }
    return false;
}

// One part: its header block up to the blank line, then its value. False
// when it has no header block or no Content-Disposition with a name.
bool readMultipartPart(const std::string& part, coreplayer::MultipartVariables::Part& out)
{
    const size_t headEnd = part.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        return false;
    bool named = false;
    size_t lineStart = 0;
    while (lineStart < headEnd) {
        size_t lineEnd = part.find("\r\n", lineStart);
        if (lineEnd == std::string::npos || lineEnd > headEnd)
            lineEnd = headEnd;
        const std::string line = part.substr(lineStart, lineEnd - lineStart);
        const size_t colon = line.find(':');
        if (colon != std::string::npos && strncasecmp(line.c_str(), "Content-Disposition", colon) == 0 &&
            colon == std::strlen("Content-Disposition")) {
            const std::string header = line.substr(colon + 1);
            named = dispositionParameter(header, "name", out.name);
            dispositionParameter(header, "filename", out.fileName);
        }
        lineStart = lineEnd + 2;
    }
    if (!named)
        return false;
    out.value = part.substr(headEnd + 4);
    return true;
}

}  // namespace

int32_t CoreLoadingPart::decodeMultipartParts(const char* contentType, const uint8_t* body, int32_t length,
                                              coreplayer::MultipartVariables* variables)
{
    if (length == 0)
        return 0;
    if (!contentType || !body || length < 0)
        return 1;
    if (matchMultipart(kMultipartWord, contentType, std::strlen(contentType)) <= 0)
        return 1;
    std::string boundary;
    if (extractMultipartBoundary(contentType, boundary) < 1)
        return 1;
    const std::string escaped = escapeMultipartBoundary(boundary);
    std::vector<std::string> pieces;
    if (!splitMultipartBody(escaped, reinterpret_cast<const char*>(body), length, pieces))
        return 1;
    int32_t result = 0;
    for (size_t i = 1; i + 1 < pieces.size(); ++i) {
        coreplayer::MultipartVariables::Part part;
        if (!readMultipartPart(pieces[i], part)) {
            result = 1;
            continue;
        }
        if (variables)
            variables->parts.push_back(std::move(part));
    }
    return result;
}

bool CoreLoadingPart::isRestrictedMultipartUpload(const char* contentType, const uint8_t* body, int32_t length)
{
    if (!contentType || !body || length <= 0)
        return false;
    return checkMultipartBody(contentType, body, length) != 0;
}
