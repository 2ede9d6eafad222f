/*
 * Checks a URL against a short list of schemes and a few rules of form, then hands it to the
 * opener program through a replaceable process starter.
 */
#include "host/ui/XdgUrlOpener.h"

#include <array>

namespace host {

namespace {

constexpr std::array<std::string_view, 3> kAllowedSchemes = {"http", "https", "mailto"};

// Folds ASCII letters only, so the comparison does not depend on the locale.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

XdgUrlOpener::XdgUrlOpener(std::shared_ptr<ProcessStarter> starter)
    : m_starter(starter ? std::move(starter) : std::make_shared<SpawnProcessStarter>()) {}

bool XdgUrlOpener::isAllowed(std::string_view url) {
    for (const char c : url) {
        // Unsigned, so that bytes from 0x80 up do not turn negative and fail the control-character
        // test.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) {
            return false;
        }
    }
    const size_t colon = url.find(':');
    // Something must follow the colon: "mailto:" alone is refused.
    if (colon == std::string_view::npos || colon + 1 >= url.size()) {
        return false;
    }
    const std::string_view scheme = url.substr(0, colon);
    bool allowed = false;
    for (const std::string_view name : kAllowedSchemes) {
        allowed = allowed || equalsIgnoringCase(scheme, name);
    }
    if (!allowed) {
        return false;
    }
    // A web URL names a host: "//" and at least one character after it.
    if (!equalsIgnoringCase(scheme, "mailto")) {
        const std::string_view rest = url.substr(colon + 1);
        return rest.size() > 2 && rest.substr(0, 2) == "//" && rest[2] != '/';
    }
    return true;
}

bool XdgUrlOpener::openUrl(const std::string& url, const std::string&) {
    if (!isAllowed(url)) {
        return false;
    }
    // The URL travels as one argument of its own, and after the check it begins with a listed
    // scheme, so it cannot start with a dash like an option.
    return m_starter->start({kOpenerProgram, url});
}

}  // namespace host
