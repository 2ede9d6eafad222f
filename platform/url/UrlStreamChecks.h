// The URL rules a stream applies to the URL that answers and to the targets
// of its redirects: scripting schemes, the derived texts of a final URL, the
// comparison of a final URL with the requested one and the origin test of a
// redirect that carries extra headers. Plain functions over texts: the
// classic streams' security checks and the script streams use the same.
#pragma once

#include <string>

class SecurityPlayerServices;
class UrlResolution;

// Whether the text's scheme runs script: the part before the first ":"
// (none: false) with only its letters and digits kept is longer than five
// characters and ends with "script", or begins with "data" or "qxcommand"
// (ASCII case ignored).
bool isScriptUrlScheme(const char* urlText);

// Whether the URL text and the URL differ once both are URL-decoded, lose a
// trailing "/" and are normalised, compared without regard to letter case.
bool urlsDiffer(const char* urlText, const UrlResolution& url);

// Whether a redirect target stays on the origin of the URL as opened: the
// target begins with "http://", "https://", "ftp://" or "rtmp://" (ASCII case
// ignored) or parses as a network file path, and both texts reduced to their
// domain by the player are equal (ASCII case ignored).
bool isSameOriginRedirect(SecurityPlayerServices* security, const char* targetText, const char* openedText);

// Whether the path of a URL text (after its scheme and authority, up to its
// query or fragment; a text without "//" is its own path) climbs above its
// root, escaped separators and dots counted.
bool urlTextPathClimbsAboveRoot(const std::string& urlText);

// The two texts made from the URL that answered a request:
//   check: the URL the checks run on; show: the URL messages name.
// When the requested URL has a query, the answer's own query is cut (that is
// the shown text) and the requested query is appended to the checked text.
// An "mhtml:" answer (any case) names the part after the prefix up to a "!".
struct FinalUrlTexts {
    std::string check;
    std::string show;
};
FinalUrlTexts deriveFinalUrlTexts(const char* responseText, const char* requestedText);
