/*
 * Sorts URLs by scheme and rewrites URL texts so that they can be parsed. Nothing here keeps
 * state: the scheme functions read a fixed list, and the repair cuts the text into parts, changes
 * the host and the path, and joins the parts in their old order.
 */
#include "shell/ios/web/PlatformWebViewTables.h"

#include "host/found/Paths.h"
#include "host/ui/TextInput.h"
#include "player/foundation/text/CStringMatch.h"
#include "player/foundation/text/HostNameToAscii.h"

#include <array>
#include <cctype>

namespace webview {

namespace {

// The position is the result, and kJavascriptScheme and kLastNavigableScheme depend on it, so new
// schemes belong at the end.
constexpr std::array<std::string_view, 10> kSchemes = {"http", "https", "file", "data", "javascript",
                                                       "about", "tel", "sms", "app", "app-storage"};

}  // namespace

int32_t schemeIndex(std::string_view scheme)
{
    // Copied because the comparison takes a C string and a string_view need not end in NUL.
    const std::string name(scheme);
    for (size_t i = 0; i < kSchemes.size(); ++i) {
        if (name.size() == kSchemes[i].size() && equalsNoCase(name.c_str(), kSchemes[i].data()))
            return static_cast<int32_t>(i);
    }
    return kUnlistedScheme;
}

std::string_view urlScheme(std::string_view url)
{
    const size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
        return {};
    for (size_t i = 1; i < colon; ++i) {
        // Converted to unsigned because isalnum is undefined for negative char values, which UTF-8
        // bytes can be.
        const auto c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return {};
    }
    return url.substr(0, colon);
}

std::string repairUrlString(std::string_view url, std::string_view leaveUnescaped)
{
    std::string_view scheme;
    std::string_view rest = url;
    if (const size_t mark = url.find("://"); mark != std::string_view::npos) {
        scheme = url.substr(0, mark + 3);
        rest = url.substr(mark + 3);
    }
    std::string path;
    // Cut off first, so that an '@' or ':' in the path is not taken for the user or port mark.
    if (const size_t start = rest.find_first_of("/?#"); start != std::string_view::npos) {
        path = host::Paths::addingPercentEscapes(rest.substr(start), leaveUnescaped);
        rest = rest.substr(0, start);
    }
    std::string_view user;
    // Goes before the port search: in "me:x@host:80" the first colon stays with the user and only
    // ":80" becomes the port.
    if (const size_t at = rest.find('@'); at != std::string_view::npos) {
        user = rest.substr(0, at + 1);
        rest = rest.substr(at + 1);
    }
    std::string_view port;
    if (const size_t colon = rest.find(':'); colon != std::string_view::npos) {
        port = rest.substr(colon);
        rest = rest.substr(0, colon);
    }
    std::string hostName(rest);
    const std::u16string units = host::utf16FromUtf8(rest);
    if (!units.empty() && units.size() <= static_cast<size_t>(kMaxHostUnits)) {
        char ascii[kMaxHostBytes];
        // Holds the room in the buffer going in and the length written coming out.
        int length = kMaxHostBytes;
        if (domainToAscii(reinterpret_cast<const uint16_t*>(units.data()), static_cast<int>(units.size()), ascii,
                          &length) == 0)
            hostName.assign(ascii, static_cast<size_t>(length));
    }
    std::string out(scheme);
    out += user;
    out += hostName;
    out += port;
    out += path;
    return out;
}

std::string unsupportedProtocolMessage(std::string_view url)
{
    std::string out = kUnsupportedProtocolText;
    out += ' ';
    out += url;
    return out;
}

}  // namespace webview
