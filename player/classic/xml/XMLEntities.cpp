/*
 * Turns entity references in a text value into characters in one pass from left to right. Ordinary
 * units go straight to an output buffer, and each '&' is paired with the next ';' so that the body
 * between them can be tried as a character reference or against a table of names. Whatever does
 * not decode is copied as written. The finished buffer becomes a new string, while a missing
 * player, string or character data hands back the argument itself.
 */
#include "player/classic/xml/XMLEntities.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/foundation/text/StringBuffer16.h"
#include "player/foundation/text/StringRep16.h"
#include "player/foundation/text/TextEncoding.h"
#include "player/foundation/text/UtfConversion.h"
#include "player/foundation/text/XMLReferences.h"
#include "vm/gc/SystemAlloc.h"

#include <cstring>

namespace {

struct NamedEntity {
    const char* name;
    uint16_t unit;
};
constexpr NamedEntity kNamedEntities[] = {
    {"amp", '&'}, {"apos", '\''}, {"gt", '>'}, {"lt", '<'}, {"nbsp", 0x00A0}, {"quot", '"'},
};

// The length test comes first, so "am" does not match "amp" and the loop cannot run past the name.
// Case counts: "AMP" matches nothing.
bool bodyIs(const uint16_t* body, int32_t length, const char* name) {
    if (static_cast<size_t>(length) != std::strlen(name)) {
        return false;
    }
    for (int32_t i = 0; i < length; ++i) {
        if (body[i] != static_cast<unsigned char>(name[i])) {
            return false;
        }
    }
    return true;
}

// The characters of a character reference's code taken as one or two bytes
// of the system code page (none when they convert to nothing).
void appendCodePageCharacters(int32_t code, StringBuffer16& out) {
    uint8_t bytes[2];
    const int count = xmlscan::referenceBytes(code, bytes);
    // One element more than bytes holds, so the text stays zero-terminated after two copied bytes.
    char text[3] = {};
    std::memcpy(text, bytes, static_cast<size_t>(count));
    char* utf8 = textToNewUtf8(text, kEncodingSystemCodePage);
    uint16_t* units = utf8 ? utf8ToNewUtf16(utf8) : nullptr;
    for (const uint16_t* u = units; u && *u; ++u) {
        out.appendUnit(*u);
    }
    Krgc::systemFreeIfSet(units);
    Krgc::systemFreeIfSet(utf8);
}

}  // namespace

StringRep16* decodeXMLEntities(ClassicPlayer* player, StringRep16* s) {
    if (!player || !s) {
        return s;
    }
    const int version = player->currentVersion();
    const bool codePage = version > 5 && player->useCodePage();
    const uint16_t* units = s->chars();
    const int32_t length = s->length();
    if (!units) {
        return s;
    }
    StringBuffer16 out(length);
    // The position of the next ';' at or after the current '&' (length when
    // none follows). Every '&' before it shares one look-ahead, so a text
    // made of '&' alone is decoded in one pass.
    int32_t semicolon = -1;
    int32_t i = 0;
    while (i < length) {
        const uint16_t c = units[i];
        if (c != '&') {
            out.appendUnit(c);
            ++i;
            continue;
        }
        // The found position is kept until i reaches it. In "&&amp;" the first '&' finds ';' at 5
        // and its body "&amp" matches nothing; the second reuses 5 with the body "amp", giving
        // "&&".
        if (semicolon <= i) {
            semicolon = i + 1;
            while (semicolon < length && units[semicolon] != ';') {
                ++semicolon;
            }
        }
        if (semicolon >= length) {
            out.appendUnit('&');
            ++i;
            continue;
        }
        const uint16_t* body = units + i + 1;
        const int32_t bodyLength = semicolon - i - 1;
        bool replaced = false;
        if (bodyLength > 0 && body[0] == '#') {
            int32_t code = 0;
            if (xmlscan::parseCharacterReference(body, static_cast<size_t>(bodyLength), &code)) {
                if (codePage) {
                    appendCodePageCharacters(code, out);
                } else {
                    out.appendUnit(static_cast<uint16_t>(code));
                }
                replaced = true;
            }
        } else {
            for (const NamedEntity& entity : kNamedEntities) {
                if (bodyIs(body, bodyLength, entity.name)) {
                    out.appendUnit(entity.unit);
                    replaced = true;
                    break;
                }
            }
        }
        if (replaced) {
            // Going on behind the ';' means decoded output is not read again: "&amp;lt;" becomes
            // "&lt;" and not '<'.
            i = semicolon + 1;
        } else {
            // Just the '&' is passed over, because the rejected body may itself hold the '&' of a
            // valid reference.
            out.appendUnit('&');
            ++i;
        }
    }
    return StringRep16::createFromUtf16N(player, out.items(), out.count(), version);
}
