// The URL text functions the URL records, the loaders and the policy-file
// code share: resolving relative URLs, native paths as URL text, host and
// port reading, dot-dot reduction, the canonical comparison key, and the
// small escape and path checks of the policy-file code. All work on 8-bit
// NUL-terminated text.
#pragma once

#include "player/foundation/text/LegacyText.h"

#include <cstdint>

class ZinthString;

// Whether a byte starts a two-byte character of the system code page. The
// system code page is single-byte, so the branches that take a lead byte and
// its trail byte together never run; they stay so that double-byte text is handled whole.
constexpr bool isLeadByte(uint8_t byte) {
    return isLegacyLeadByte(byte);
}

// A new text (Krgc::systemAlloc; the caller frees it): relative resolved
// against base (null counts as empty). With hierarchical, the base's last
// segment and one more per leading "../" are removed.
char* resolveUrlText(const char* base, const char* relative, bool hierarchical);

// URLs are copied; native paths (a ':' anywhere, or a leading '\') become
// "file:///" and the escaped path; any other text gets "file://" in front.
// encoding 1: the text is UTF-8.
void pathToUrlText(const char* text, ZinthString& out, int encoding, bool keepQueryCharacters);

// The host up to ':', '/' or the end, and the decimal port after a ':' (-1
// when none is written; values beyond 32 bits saturate at 2^31 - 1). Both
// return the position just after the host and port.
const char* parseHostAndPort(const char* text, ZinthString& host, int32_t& port);
// The same after skipping a user-information part ("name:password@").
const char* parseAuthority(const char* text, ZinthString& host, int32_t& port);

// The URL with its ".." segments (also written %2E%2E) removed. False for a
// URL without "://", with more than 99 segments, or that climbs above its
// host.
bool normalizeDotDotSegments(const char* url, ZinthString& out);

// Spaces, tabs, CRs and LFs trimmed from both ends and inner spaces escaped
// as %20; a new text, null for null.
char* trimUrlAndEscapeSpaces(const char* text);

// The key under which URLs are compared: query and fragment cut, a lower-case
// prefix, runs of separators written once. False for null.
bool canonicalUrlText(const char* url, ZinthString& out);

// "http://h:80/x" as "http://h/x" (and https with 443); other texts copied.
void stripDefaultPort(const char* url, ZinthString& out);

// Whether a path climbs above its start by ".." segments, counting the
// escaped and overlong forms of dots and separators. With strict, any ".."
// segment counts and a '?' ends the scan.
bool urlPathClimbsAboveRoot(const char* path, bool strict);

// A byte of 0x80 or above before the first '?'.
bool hasNonAsciiBeforeQuery(const char* text);

// %2E and %2F (either case) as '.' and '/'.
void decodeDotAndSlashEscapes(const char* text, ZinthString& out);

// Decodes one character or escape of URL-encoded text at cursor into out and
// returns the cursor after what was consumed (the cursor itself at the end).
// Below version 6, with rawBytes, or for a one-byte character: "%" and two
// hexadecimal digits give that byte (a "%" without two valid digits stays a
// plain character); a decoded 0 is kept as its escape with keepNul or from
// version 9, else appended (which ends the text); with keepSpecials a
// decoded "+", "&", "=" or "%" keeps its escape and "+" stays "+", otherwise
// "+" is a space; with multiByte a run of escapes is converted as one system
// code page text. From version 6 a multi-byte UTF-8 character is copied
// whole.
const char* urlDecodeComponent(const char* cursor, ZinthString& out, int version, bool rawBytes, bool keepNul,
                               bool keepSpecials, bool multiByte);

// The text decoded (version 10 rules, NULs kept as escapes), one trailing
// "/" removed, then escaped again in the standard form.
void normalizeURLText(ZinthString& out, const char* text);
// Whether two URL texts differ once normalized (ASCII case ignored).
bool urlTextsDiffer(const char* first, const char* second);
