// The parts of an http or https URL that cookies and connections need,
// read with the transport's own URL parser so that both agree on them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host {

struct UrlParts {
    // "http" or "https", in lower case.
    std::string scheme;
    // In lower case; an IPv6 address without its brackets.
    std::string host;
    int port = 0;
    // The path, "/" when the URL has none; without the query.
    std::string path;

    bool isSecure() const { return scheme == "https"; }
    bool hostIsAddress() const;
};

// Null for anything but an absolute http or https URL with a host.
std::optional<UrlParts> parseHttpUrl(std::string_view url);

// The absolute URL a reference (a redirect's Location: absolute, or relative
// to the base) names against an absolute base, as the transport resolves
// it; null when either cannot be read.
std::optional<std::string> resolveUrlReference(std::string_view base, std::string_view reference);

}  // namespace host
