/*
 * Looks up the user's folders in the environment and the password database, and edits path and URL
 * text. The XDG lookups fall back on the home directory, which itself falls back on the password
 * entry, and standardizePath uses the same two sources to expand "~". No state is kept between
 * calls. The home and current directory lookups report failure as an empty string, while the text
 * functions work on the characters alone and do not check that a path exists.
 */
#include "host/found/Paths.h"

#include "host/found/TextDecoding.h"
#include "player/foundation/numeric/HexDigits.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace host {

namespace {

// A variable the XDG rules accept: set, non-empty and absolute.
const char* absoluteEnvironmentPath(const char* name) {
    const char* value = std::getenv(name);
    // The first-byte test also turns down a set but empty variable, whose first byte is the
    // terminating NUL.
    return value && value[0] == '/' ? value : nullptr;
}

// Looks up `name`, or the user running the process when it is null. The strings of the entry point
// into `buffer`, so the directory has to be copied into the returned string before the buffer is
// freed.
std::string homeOfUser(const char* name) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    const int status = name ? getpwnam_r(name, &entry, buffer.data(), buffer.size(), &found)
                            : getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    // An unknown user is reported as status 0 with `found` null, so both are tested. An entry too
    // large for the buffer gives a nonzero status and ends here too.
    if (status != 0 || !found || !found->pw_dir) {
        return {};
    }
    return found->pw_dir;
}

bool isUnescapedUrlByte(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
        return true;
    }
    // '%' is not in the set, so text that already holds escapes is escaped again: "%20" becomes
    // "%2520".
    static constexpr std::string_view kKept = "-._~!$&'()*+,/:;=?@";
    return kKept.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string Paths::homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && home[0] != '\0') {
        return home;
    }
    return homeOfUser(nullptr);
}

std::string Paths::currentDirectory() {
    std::vector<char> buffer(256);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size())) {
            return buffer.data();
        }
        // Only ERANGE means that the buffer was too small. The size doubles from 256 bytes; a 1
        // MiB buffer still passes this test, so the last try is made with 2 MiB.
        if (errno != ERANGE || buffer.size() > (size_t{1} << 20)) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string Paths::applicationSupportDirectory() {
    if (const char* data = absoluteEnvironmentPath("XDG_DATA_HOME")) {
        return standardizePath(data);
    }
    return appendingPathComponent(homeDirectory(), ".local/share");
}

std::string Paths::configDirectory() {
    if (const char* config = absoluteEnvironmentPath("XDG_CONFIG_HOME")) {
        return standardizePath(config);
    }
    return appendingPathComponent(homeDirectory(), ".config");
}

std::string Paths::standardizePath(std::string_view path) {
    if (path.empty()) {
        return {};
    }
    std::string expanded;
    if (path.front() == '~') {
        const size_t slash = path.find('/');
        // In "~user/x" the slash is at 5, so 4 bytes from index 1 give "user". In "~/x" the name
        // is empty and the current user's home is taken.
        const std::string_view user = path.substr(1, slash == std::string_view::npos ? path.npos : slash - 1);
        const std::string home = user.empty() ? homeDirectory() : homeOfUser(std::string(user).c_str());
        // When no home is found the "~" stays, and the path is then treated as a relative one.
        if (!home.empty()) {
            expanded = home;
            if (slash != std::string_view::npos) {
                expanded.append(path.substr(slash));
            }
            // From here `path` and the components cut from it are views into `expanded`, which
            // must stay unchanged until the result is built.
            path = expanded;
        }
    }
    const bool absolute = path.front() == '/';
    std::vector<std::string_view> components;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view component = path.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".") {
            continue;
        }
        // For "/a/../../b" the first ".." removes "a", the second finds nothing to remove, and the
        // result is "/b".
        if (component == ".." && absolute) {
            if (!components.empty()) {
                components.pop_back();
            }
            continue;
        }
        components.push_back(component);
    }
    std::string result = absolute ? "/" : "";
    for (size_t i = 0; i < components.size(); ++i) {
        if (i > 0) {
            result.push_back('/');
        }
        result.append(components[i]);
    }
    if (result.empty()) {
        result = ".";  // a relative path of "." components only
    }
    return result;
}

// Slashes at the front of `component` are dropped, and one is inserted only when `path` does not
// already end in one. An empty `path` gets none, so "" and "/b" give "b".
std::string Paths::appendingPathComponent(std::string_view path, std::string_view component) {
    std::string result(path);
    while (!component.empty() && component.front() == '/') {
        component.remove_prefix(1);
    }
    if (component.empty()) {
        return result;
    }
    if (!result.empty() && result.back() != '/') {
        result.push_back('/');
    }
    result.append(component);
    return result;
}

std::string Paths::deletingLastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return {};
    }
    if (slash == 0) {
        return "/";
    }
    return std::string(path.substr(0, slash));
}

std::string Paths::lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    const size_t slash = path.rfind('/');
    // A single '/' left after the trimming is the root, which counts as its own last component.
    if (slash == std::string_view::npos || path.size() == 1) {
        return std::string(path);
    }
    return std::string(path.substr(slash + 1));
}

std::string Paths::pathExtension(std::string_view path) {
    const std::string last = lastPathComponent(path);
    const size_t dot = last.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == last.size()) {
        return {};
    }
    return last.substr(dot + 1);
}

std::string Paths::deletingPathExtension(std::string_view path) {
    const std::string extension = pathExtension(path);
    if (extension.empty()) {
        return std::string(path);
    }
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    // pathExtension ignores trailing slashes, so they had to go before counting: "/a/b.txt/" is
    // trimmed to 8 bytes, and 8 - 3 - 1 keeps "/a/b".
    return std::string(path.substr(0, path.size() - extension.size() - 1));
}

std::string Paths::addingPercentEscapes(std::string_view text, std::string_view leaveUnescaped) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The caller's set applies to ASCII only; matching single bytes of a multi-byte character
        // could leave part of it unescaped.
        if (isUnescapedUrlByte(byte) || (byte < 0x80 && leaveUnescaped.find(c) != std::string_view::npos)) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(hexDigitChar(byte >> 4));
            // The byte is passed unmasked, so this relies on hexDigitChar using only the low four
            // bits.
            out.push_back(hexDigitChar(byte));
        }
    }
    return out;
}

std::optional<std::string> Paths::replacingPercentEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both digits must lie inside the text: "%4" has size 2 and fails at i = 0, while "%41"
        // has size 3 and goes on.
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        uint8_t byte = 0;
        if (decodeHexPair(static_cast<unsigned char>(text[i + 1]), static_cast<unsigned char>(text[i + 2]), &byte) != 2) {
            return std::nullopt;
        }
        out.push_back(static_cast<char>(byte));
        i += 2;
    }
    // Checked on the finished output, because one character may be spread over several escapes, as
    // in "%C3%A9".
    if (!isWellFormedUtf8(out)) {
        return std::nullopt;
    }
    return out;
}

}  // namespace host
