/*
 * Turns name/value pairs into request header text in two stages. buildRequestHeaders reads the
 * pairs from a classic array object and passes them to composeRequestHeaders, which checks, merges
 * and orders them without touching the script model. Whether a toplevel was given decides how a
 * refusal is handled: with one the build stops and an error is thrown, without one the pair is
 * dropped. The finished text is copied into a system-allocated buffer for the caller.
 */
#include "player/core/classic/ClassicRequestHeaders.h"

#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/core/CorePlayer.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/SystemAlloc.h"
#include "vm/values/errors/ErrorClass.h"

#include <cstring>
#include <strings.h>
#include <unordered_map>


namespace {

// Accepts space to tilde, so a carriage return or line feed in a value cannot begin another header
// line. Bytes are taken as unsigned so that UTF-8 bytes from 0x80 up compare as large and are
// refused. Empty text passes.
bool printable(const std::string& text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

// Changes only A to Z, independent of the locale.
std::string lowerCase(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

// A classic value's text when it is a string (plain or interned).
bool stringText(CorePlayer* player, ScriptAtom value, std::string* out)
{
    if (!value.isStringType())
        return false;
    // The converted text belongs to this local, so it is copied out before the local goes. A null
    // conversion becomes an empty string, which composeRequestHeaders later skips.
    const Krgc::SystemText text(player->atomToNewCString(value));
    *out = text.get() ? text.get() : "";
    return true;
}

// The whole name is checked: a zero byte inside it is refused like any
// other control character.
bool allowedName(const std::string& name, CHTTPHeaderFilter* filter)
{
    if (name.empty())
        return false;
    // The underscore is replaced only in this copy, for the comparison; the header is still sent
    // as spelled. Content_Length is thus compared as Content-Length and refused.
    std::string copy = name;
    for (char& c : copy) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x21 || u > 0x7E || c == ':')
            return false;
        if (c == '_')
            c = '-';
    }
    // A filter replaces the refused list entirely: a name on that list is allowed if the filter
    // lets it through.
    if (filter)
        return !filter->shouldFilterHTTPHeader(copy.c_str());
    for (const char* refused : refusedRequestHeaders) {
        if (strcasecmp(copy.c_str(), refused) == 0)
            return false;
    }
    return true;
}

} // namespace

bool isAllowedRequestHeaderName(const char* name, CHTTPHeaderFilter* filter)
{
    return name && allowedName(name, filter);
}

RequestHeaderText composeRequestHeaders(const std::vector<std::pair<std::string, std::string>>& pairs,
                                        const char* contentType, CHTTPHeaderFilter* filter, bool stopAtRefusal)
{
    RequestHeaderText result;
    const auto refuse = [&](const std::string& text) {
        result.errorId = kRequestHeaderRefused;
        result.refused = text;
        result.text.clear();
        return result;
    };
    // Entries in order of first appearance; written in reverse.
    std::vector<std::pair<std::string, std::string>> entries;
    // Maps a lower-case name to its index in the entries; an index stays valid when the vector
    // grows.
    std::unordered_map<std::string, size_t> positions;
    for (const auto& [name, value] : pairs) {
        // Empty names and values are skipped silently, even when refusals stop the build.
        if (name.empty() || value.empty())
            continue;
        // The value is checked before the name, so when both are bad the value is the one
        // reported.
        if (!printable(value)) {
            if (stopAtRefusal)
                return refuse(value);
            continue;
        }
        if (!allowedName(name, filter)) {
            if (stopAtRefusal)
                return refuse(name);
            continue;
        }
        // Looked up by the lower-case name: content may send many.
        const auto [at, added] = positions.try_emplace(lowerCase(name), entries.size());
        if (added)
            entries.emplace_back(name, value);
        else
            entries[at->second].second = value;
    }
    std::string type = kDefaultRequestContentType;
    if (contentType && *contentType) {
        if (printable(contentType)) {
            type = contentType;
            result.contentTypeFromArgument = true;
        } else if (stopAtRefusal) {
            return refuse(contentType);
        }
    }
    std::string lines;
    // For the pairs A:1, B:2, a:3 the entries are A:3 and B:2, and the lines come out as "B: 2"
    // and then "A: 3".
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        // This entry becomes the first line instead of a header line, and overrides the argument.
        // Both contentType flags can then be true.
        if (strcasecmp(it->first.c_str(), "Content-Type") == 0) {
            type = it->second;
            result.contentTypeFromHeader = true;
            continue;
        }
        lines += "\r\n";
        lines += it->first;
        lines += ": ";
        lines += it->second;
    }
    result.text = type + lines;
    return result;
}

// The caller owns the returned buffer and frees it with the system allocator; it is null when the
// allocation fails.
char* buildRequestHeaders(CorePlayer* player, const char* contentType, ScriptObject* headers,
                          tolvane::Toplevel* toplevel, CHTTPHeaderFilter* filter, bool* contentTypeSet)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    if (headers) {
        const int64_t length = headers->getLength();
        // Names sit at even indexes and values after them. With a length of 5 the pairs 0-1 and
        // 2-3 are read and element 4 is ignored.
        for (int64_t i = 0; i + 1 < length; i += 2) {
            ScriptVariable* name = headers->findVariableByCString(std::to_string(i).c_str());
            ScriptVariable* value = headers->findVariableByCString(std::to_string(i + 1).c_str());
            std::string nameText, valueText;
            // A pair with a missing or non-string half is left out before the checks, so it raises
            // no error even with a toplevel.
            if (!name || !value || !stringText(player, name->m_value.atom(), &nameText) ||
                !stringText(player, value->m_value.atom(), &valueText))
                continue;
            pairs.emplace_back(std::move(nameText), std::move(valueText));
        }
    }
    const RequestHeaderText built = composeRequestHeaders(pairs, contentType, filter, toplevel != nullptr);
    if (built.errorId && toplevel) {
        tolvane::String* text = toplevel->core()->newStringFromUtf8(
            reinterpret_cast<const uint8_t*>(built.refused.data()), static_cast<int32_t>(built.refused.size()), false);
        tolvane::ErrorClass::throwError(toplevel->argumentErrorClass(), kRequestHeaderRefused, text);
    }
    // Stays false when the default content type was used.
    if (contentTypeSet)
        *contentTypeSet = built.contentTypeFromArgument || built.contentTypeFromHeader;
    auto* out = static_cast<char*>(Krgc::systemAlloc(built.text.size() + 1, 0));
    if (out)
        std::memcpy(out, built.text.c_str(), built.text.size() + 1);
    return out;
}
