#include "player/security/OSXFileManager.h"

#include "player/foundation/numeric/HexDigits.h"
#include "player/foundation/text/CStringMatch.h"
#include "player/foundation/text/ZinthString.h"

#include <cstring>

bool OSXFileManager::resolveUrl(const char*, ZinthString&)
{
    return false;
}

bool OSXFileManager::urlToPath(const char* url, ZinthString& out, bool lowerCase, bool decodeEscapes)
{
    if (!url || !*url) {
        out.clear();
        return false;
    }
    ZinthString text(url);
    if (lowerCase)
        text.toLowerCase();
    if (const char* rest = matchPrefixNoCase(text.buffer(), "file://")) {
        const char* path = std::strchr(rest, '/');
        ZinthString result("");
        for (const char* p = path ? path : ""; *p;) {
            uint8_t byte = 0;
            if (decodeEscapes && *p == '%' && p[1] != '\0' && decodeHexPair(p[1], p[2], &byte) == 2 && byte != 0) {
                result.appendChar(static_cast<char>(byte));
                p += 3;
            } else {
                result.appendChar(*p++);
            }
        }
        text = result;
    } else {
        ZinthString resolved;
        if (resolveUrl(text.buffer(), resolved)) {
            text = resolved;
            if (lowerCase)
                text.toLowerCase();
        }
    }
    if (text.length() > 0 && text.buffer()[text.length() - 1] == '/')
        text.truncate(text.length() - 1);
    out = text;
    return true;
}
