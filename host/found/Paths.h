// Paths of the user's folders and the path and URL text operations the
// shell uses.
//
// Folders follow the XDG base-directory rules: the application-support
// directory is $XDG_DATA_HOME (else ~/.local/share), the configuration
// directory $XDG_CONFIG_HOME (else ~/.config); a variable that is unset,
// empty or not an absolute path is ignored, as the rules say. The home
// directory is $HOME, else the password database's entry for the user.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host {

class Paths {
public:
    static std::string homeDirectory();
    // The process's current directory; empty when it cannot be read (removed).
    static std::string currentDirectory();
    static std::string applicationSupportDirectory();
    static std::string configDirectory();

    // The path in its standard form: a leading "~" or "~user" expanded, empty
    // and "." components dropped, a trailing '/' dropped, and in absolute
    // paths ".." taken back one component (never above "/"); ".." stays in
    // relative paths. Resolved by the text alone, never by following links.
    static std::string standardizePath(std::string_view path);

    static std::string appendingPathComponent(std::string_view path, std::string_view component);
    // The path without its last component ("/a/b" gives "/a", "/a" gives "/",
    // "a" gives "").
    static std::string deletingLastPathComponent(std::string_view path);
    static std::string lastPathComponent(std::string_view path);
    // The extension of the last component, without its dot; empty when none
    // (a leading dot, as in ".profile", is not one).
    static std::string pathExtension(std::string_view path);
    static std::string deletingPathExtension(std::string_view path);

    // Percent escaping of URL text, as the platform's escaping with UTF-8
    // does: ASCII letters, digits and - . _ ~ ! $ & ' ( ) * + , / : ; = ? @
    // stay as they are, and so do the characters of `leaveUnescaped`; every
    // other byte (the blank, " # % < > [ \ ] ^ ` { | }, controls, DEL and each
    // byte of a non-ASCII character) becomes '%' and two upper-case
    // hexadecimal digits.
    static std::string addingPercentEscapes(std::string_view text, std::string_view leaveUnescaped = {});
    // Every %XX replaced by its byte. None when an escape is malformed ('%'
    // without two hexadecimal digits) or the bytes are not well-formed UTF-8.
    static std::optional<std::string> replacingPercentEscapes(std::string_view text);
};

}  // namespace host
