/*
 * Checks a request before it is sent and gives the lookups and text forms of header fields.
 * checkHttpRequest() goes through method, URL, header fields and stated length in that order and
 * returns the first problem as text. Its character tests work on bytes and ASCII only, so the
 * process locale has no influence. The same case-blind comparison serves header names, field
 * lookup and the URL's scheme.
 */
#include "host/net/HttpMessage.h"

#include <array>
#include <cstdlib>
#include <string_view>

namespace host {

namespace {

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// RFC 9110 token characters, as a table of all 256 byte values.
constexpr std::array<bool, 256> makeTokenCharacters()
{
    std::array<bool, 256> table{};
    for (int c = '0'; c <= '9'; ++c)
        table[static_cast<size_t>(c)] = true;
    for (int c = 'a'; c <= 'z'; ++c)
        table[static_cast<size_t>(c)] = true;
    for (int c = 'A'; c <= 'Z'; ++c)
        table[static_cast<size_t>(c)] = true;
    // The set holds no separators, so a name with a blank, a colon or a quote is not a token.
    for (const char c : std::string_view("!#$%&'*+-.^_`|~"))
        table[static_cast<unsigned char>(c)] = true;
    return table;
}

constexpr std::array<bool, 256> kTokenCharacters = makeTokenCharacters();

bool isTokenCharacter(unsigned char c)
{
    return kTokenCharacters[c];
}

bool isToken(std::string_view text)
{
    if (text.empty())
        return false;
    // Read as unsigned char, because a byte such as 0xE9 could be negative as a plain char and
    // would index outside the table.
    for (unsigned char c : text) {
        if (!isTokenCharacter(c))
            return false;
    }
    return true;
}

bool hasLineBreakOrNul(std::string_view text)
{
    // One pass (a search for any of a set looks for each character in turn).
    for (const char c : text) {
        if (c == '\r' || c == '\n' || c == '\0')
            return true;
    }
    return false;
}

// The size test comes first, so that a text shorter than the prefix fails instead of being
// compared in part.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && headerNamesEqual(text.substr(0, prefix.size()), prefix);
}

}  // namespace

bool headerNamesEqual(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

// With duplicate names the earliest one wins. The pointer leads into the list and is good only
// while the list is unchanged.
const HttpHeaderField* findHeaderField(const HttpHeaderList& fields, std::string_view name)
{
    for (const HttpHeaderField& field : fields) {
        if (headerNamesEqual(field.name, name))
            return &field;
    }
    return nullptr;
}

int64_t HttpRequest::bodyLength() const
{
    // A body source takes precedence over `body`, even when both are set.
    if (bodySource)
        return bodySource->length();
    return static_cast<int64_t>(body.size());
}

std::string checkHttpRequest(const HttpRequest& request)
{
    if (!isToken(request.method))
        return "the method is not a token";
    if (!startsWithIgnoringCase(request.url, "http://") && !startsWithIgnoringCase(request.url, "https://"))
        return "the URL is not an http or https URL";
    if (hasLineBreakOrNul(request.url) || request.url.find(' ') != std::string::npos)
        return "the URL holds a blank, a line break or a NUL";
    for (const HttpHeaderField& field : request.headers) {
        if (!isToken(field.name))
            return "the header name \"" + field.name + "\" is not a token";
        if (hasLineBreakOrNul(field.value))
            return "the value of \"" + field.name + "\" holds a line break or a NUL";
    }
    if (const HttpHeaderField* length = findHeaderField(request.headers, "Content-Length")) {
        const std::string& text = length->value;
        // At most 18 digits are taken, so the largest value, 999999999999999999, fits in 64 bits
        // and strtoll cannot overflow. Signs and blanks are refused; leading zeros pass, so "007"
        // matches a body of 7 bytes.
        if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
            return "the Content-Length field is not a decimal number";
        const int64_t stated = std::strtoll(text.c_str(), nullptr, 10);
        const int64_t actual = request.bodyLength();
        // A source of unknown length reports -1, and no stated length can agree with that.
        if (actual < 0 || stated != actual)
            return "the Content-Length field does not match the body";
    }
    return {};
}

std::string HttpResponseHead::location() const
{
    const HttpHeaderField* found = field("Location");
    // A missing field and one with an empty value look the same to the caller.
    return found ? found->value : std::string();
}

// Neither the status line nor the closing blank line is included; a head without fields gives an
// empty string.
std::string HttpResponseHead::fieldsText() const
{
    std::string text;
    for (const HttpHeaderField& field : fields) {
        text += field.name;
        text += ": ";
        text += field.value;
        text += "\r\n";
    }
    return text;
}

}  // namespace host
