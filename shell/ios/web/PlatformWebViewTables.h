// The platform web view's fixed tables, which need no browser engine: the
// schemes a navigation may use and the repair of a URL text that does not
// parse as it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace webview {

// The index of a URL scheme: "http" 0, "https" 1, "file" 2, "data" 3,
// "javascript" 4, "about" 5, "tel" 6, "sms" 7, "app" 8, "app-storage" 9
// (letter case ignored); kUnlistedScheme for any other (and for none).
inline constexpr int32_t kUnlistedScheme = 1000;
inline constexpr int32_t kJavascriptScheme = 4;
// Navigations inside the view may use the schemes up to this index.
inline constexpr int32_t kLastNavigableScheme = 5;
int32_t schemeIndex(std::string_view scheme);
// The scheme of a URL text: what precedes its first ':' when that is a
// scheme name (a letter, then letters, digits, '+', '-' and '.'); empty
// otherwise.
std::string_view urlScheme(std::string_view url);

// A URL text made parsable: the part up to and including the first "://"
// stays; of the rest, the part from the first of "/?#" on is percent-escaped
// (UTF-8) except for the characters in leaveUnescaped; of what precedes it
// the user part (up to and including the first '@') and the port part (from
// the first ':' on) stay, and the host between them is converted to its
// ASCII form (IDNA; a host that does not convert stays as it was).
std::string repairUrlString(std::string_view url, std::string_view leaveUnescaped);

// The texts of the two load errors.
inline constexpr const char* kLoadErrorText = "StageWebView encountered an error during the load operation.";
inline constexpr const char* kUnsupportedProtocolText = "The protocol is not supported.:";
inline constexpr int32_t kLoadErrorId = 3228;
inline constexpr int32_t kUnsupportedProtocolId = 3229;
// "The protocol is not supported.: " followed by the URL.
std::string unsupportedProtocolMessage(std::string_view url);

}  // namespace webview
