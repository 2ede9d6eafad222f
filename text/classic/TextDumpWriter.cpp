/*
 * Walks a composed line and appends its XML to out: first the glyphs, graphics and embedded runs,
 * then the clusters. dumpLine drives the walk from a stack of open lines. The top one sets
 * originX, originY and rotation, which transform reads to bring a nested line's positions into the
 * coordinates of the outermost line. depth is shared as well: the tag writers only indent by it,
 * and the walk raises and lowers it around each element.
 */
#include "text/classic/TextDumpWriter.h"

#include "player/swf/SCharacter.h"
#include "text/classic/CTETextServices.h"
#include "text/services/fonts/tykFont.h"
#include "text/services/fonts/tykRegistry.h"
#include "text/services/layout/tykGlyphLine.h"
#include "text/services/layout/tykPositioning.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// A device font's name is cut to this many bytes of UTF-8.
constexpr size_t kDeviceNameBytes = 99;
// What an embedded font without a name of its own is called.
constexpr const char* kUnnamedFont = "Builtin-Notdef";
constexpr const char* kReplacement = "\xEF\xBF\xBD";

// UTF-16 to UTF-8 (an unpaired surrogate becomes U+FFFD), cut at a
// character boundary to at most limit bytes.
std::string utf8OfUtf16(const uint16_t* units, uint32_t length, size_t limit)
{
    std::string text;
    for (uint32_t i = 0; i < length; ++i) {
        uint32_t c = units[i];
        // A high surrogate joins the next unit only if that unit exists and is a low one: D83D
        // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of i passes the low
        // half, which would otherwise be read again as unpaired.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        char bytes[4];
        size_t n = 0;
        if (c < 0x80) {
            bytes[n++] = static_cast<char>(c);
        } else if (c < 0x800) {
            bytes[n++] = static_cast<char>(0xC0 | (c >> 6));
            bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            bytes[n++] = static_cast<char>(0xE0 | (c >> 12));
            bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            bytes[n++] = static_cast<char>(0xF0 | (c >> 18));
            bytes[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
        }
        // Tested before the append, so a character goes in whole or not at all: with 98 bytes
        // written and a limit of 99, a two-byte character ends the loop and the result stays at
        // 98. Stopping here, not skipping, keeps the result a prefix of the name.
        if (text.size() + n > limit)
            break;
        text.append(bytes, n);
    }
    return text;
}

// The length of the well-formed UTF-8 sequence at s (0 when it is not one).
size_t utf8Sequence(const unsigned char* s, size_t left)
{
    // Read before left is looked at, so the caller must have at least one byte; the loop condition
    // in textAttribute ensures that.
    const unsigned char b = s[0];
    size_t n = 0;
    uint32_t c = 0;
    if (b < 0x80)
        return 1;
    // C0 and C1 are left out because they could only start overlong forms of ASCII, which is why
    // the overlong test below has no two-byte case.
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        c = b & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the string counts as malformed, and the loop below stays
    // within left.
    if (left < n)
        return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((s[k] & 0xC0) != 0x80)
            return 0;
        c = c << 6 | (s[k] & 0x3F);
    }
    // E0 80 80 decodes to 0, below 0x800, and is refused; ED A0 80 gives the surrogate 0xD800; F4
    // 90 80 80 gives 0x110000, past the last code point.
    const bool overlong = (n == 3 && c < 0x800) || (n == 4 && c < 0x10000);
    if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return n;
}

}  // namespace

namespace tyk {

// Writes to out on success only. The name handed over is the request's own pointer, not a copy,
// and must be read with nameLength.
bool tykDeviceFontInfo(TextServicesContext* services, const tykFont* font, tykDeviceFontRecord* out)
{
    if (!services || !font || !out || tykFontFormatWord(font) == 0)
        return false;
    tykFontRequest request{};
    // lookupServices is asked only when the registry does not know the font.
    if (!tykRegistryFontRequest(services->registry, font, &request) &&
        !tykRegistryFontRequest(services->lookupServices, font, &request))
        return false;
    *out = tykDeviceFontRecord{request.name, request.nameLength, request.bold != 0, request.italic != 0};
    return true;
}

}  // namespace tyk

std::string TextDumpWriter::number(int32_t fixed)
{
    // Widened to 64 bits so that the lowest int32_t can be negated. The sign is printed separately
    // because a small negative value has the whole part 0: -1 becomes -0.00048828125.
    const int64_t v = fixed;
    const uint64_t magnitude = static_cast<uint64_t>(v < 0 ? -v : v);
    // 1/2048 is 48828125 × 10^-11: the fraction is exact in 11 digits.
    char text[48];
    // The low 11 bits are the fraction: -5120 has the magnitude parts 2 and 1024, and 1024 *
    // 48828125 = 50000000000, so the text is -2.50000000000. Small fractions need the zero
    // padding, and the largest, 2047 * 48828125, still fits 11 digits.
    std::snprintf(text, sizeof text, "%s%llu.%011llu", v < 0 ? "-" : "",
                  static_cast<unsigned long long>(magnitude >> 11),
                  static_cast<unsigned long long>((magnitude & 0x7FF) * 48828125ull));
    return text;
}

// Only an indent and the text as given, so it serves closing tags too. It leaves depth alone; the
// caller has to change it.
void TextDumpWriter::openTag(const char* text)
{
    for (int32_t i = 0; i < depth; ++i)
        out += "  ";
    out += text;
}

void TextDumpWriter::append(const char* text)
{
    out += text;
}

// Meant for values built in this class (numbers, y or n, colours), which hold no quote or
// ampersand. A font's name has to go through textAttribute instead.
void TextDumpWriter::attribute(const char* name, const std::string& value)
{
    out += ' ';
    out += name;
    out += "='";
    out += value;
    out += '\'';
}

void TextDumpWriter::integerAttribute(const char* name, int32_t value)
{
    attribute(name, std::to_string(value));
}

void TextDumpWriter::textAttribute(const char* name, const std::string& value)
{
    out += ' ';
    out += name;
    out += "='";
    const auto* bytes = reinterpret_cast<const unsigned char*>(value.data());
    for (size_t i = 0; i < value.size();) {
        // i stands at the start of a character here, and each branch moves it on itself, since the
        // loop header does not.
        const unsigned char c = bytes[i];
        switch (c) {
        case '&': out += "&amp;"; ++i; continue;
        case '<': out += "&lt;"; ++i; continue;
        case '>': out += "&gt;"; ++i; continue;
        case '\'': out += "&apos;"; ++i; continue;
        case '"': out += "&quot;"; ++i; continue;
        default: break;
        }
        if (c < 0x20 || c == 0x7F) {
            // Tab, line feed and carriage return as references (an attribute
            // would otherwise turn them into blanks); the other control
            // characters cannot appear in the document at all.
            if (c == '\t' || c == '\n' || c == '\r') {
                char reference[8];
                std::snprintf(reference, sizeof reference, "&#%d;", c);
                out += reference;
            } else {
                out += kReplacement;
            }
            ++i;
            continue;
        }
        const size_t n = utf8Sequence(bytes + i, value.size() - i);
        // Only the one bad byte is replaced and reading resumes at the next: C3 41 gives U+FFFD
        // and then A, so text after a broken sequence is kept.
        if (n == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        out.append(value, i, n);
        i += n;
    }
    out += '\'';
}

void TextDumpWriter::flagAttribute(const char* name, bool value)
{
    attribute(name, value ? "y" : "n");
}

void TextDumpWriter::colourAttribute(const char* name, uint32_t argb)
{
    char text[16];
    // Zero padded to eight digits, so a clear alpha still shows: 0x00FF8000 is written as
    // #00FF8000.
    std::snprintf(text, sizeof text, "#%08X", argb);
    attribute(name, text);
}

void TextDumpWriter::rotationAttribute(const char* name, uint32_t turns)
{
    // One turn is 270 degrees because y is negated when written: under rotation 1, transform sends
    // (1, 0) to (0, 1), which the dump shows as (0, -1). The mask keeps the index inside the
    // table.
    static constexpr int32_t kDegrees[4] = {0, 270, 180, 90};
    integerAttribute(name, kDegrees[turns & 3]);
}

void TextDumpWriter::numberAttribute(const char* name, int32_t fixed)
{
    attribute(name, number(fixed));
}

void TextDumpWriter::transform(int32_t x, int32_t y, int32_t* outX, int32_t* outY) const
{
    // The point is turned about the line's origin, then shifted by it: with origin (100, 50) and
    // rotation 1, (10, 4) becomes (100 - 4, 50 + 10) = (96, 60).
    switch (rotation & 3) {
    case 0: *outX = originX + x, *outY = originY + y; break;
    case 1: *outX = originX - y, *outY = originY + x; break;
    case 2: *outX = originX - x, *outY = originY - y; break;
    default: *outX = originX + y, *outY = originY - x; break;
    }
}

void TextDumpWriter::lineHead(int32_t ascent, int32_t descent)
{
    openTag("<line");
    numberAttribute("ascent", ascent);
    // Negated so that a descent below the baseline is written as a positive number: -512 gives
    // 0.25000000000.
    numberAttribute("descent", -descent);
    rotationAttribute("rotation", rotation);
    append(">\n");
}

void TextDumpWriter::glyph(tyk::tykFont* font, uint32_t glyphId, int32_t size, uint32_t colour, int32_t x, int32_t y,
                           uint32_t glyphRotation, TextServicesContext* services)
{
    int32_t px = 0, py = 0;
    transform(x, y, &px, &py);
    const uint32_t turned = tyk::tykCombineRotation(rotation, glyphRotation);
    openTag("<glyph");
    const bool embedded = tyk::tykFontFormatWord(font) == 0;
    flagAttribute("isEmbedded", embedded);
    std::string name;
    bool bold = false, italic = false;
    if (embedded) {
        // An embedded font carries its character record as user data. Without a record the name
        // stays empty and both flags n; a record lacking a name gets kUnnamedFont.
        if (const auto* record = static_cast<const SCharacter*>(tyk::tykFontUserData(font))) {
            const char* own = record->m_type == SCharacter::kFont ? record->u.font.cffName : nullptr;
            name = own && *own ? own : kUnnamedFont;
            bold = (record->u.font.flags & SCharacter::kFontBoldFlag) != 0;
            italic = (record->u.font.flags & SCharacter::kFontItalicFlag) != 0;
        }
    } else {
        tyk::tykDeviceFontRecord info{};
        // A device font that cannot be looked up still gets its glyph element, with an empty name
        // and both flags n.
        if (tyk::tykDeviceFontInfo(services, font, &info)) {
            name = utf8OfUtf16(info.name, info.nameLength, kDeviceNameBytes);
            bold = info.bold;
            italic = info.italic;
        }
    }
    textAttribute("fontName", name);
    flagAttribute("isBold", bold);
    flagAttribute("isItalic", italic);
    integerAttribute("gid", static_cast<int32_t>(glyphId));
    numberAttribute("pointSize", size);
    numberAttribute("x", px);
    numberAttribute("y", -py);
    rotationAttribute("rotation", turned);
    colourAttribute("color", colour);
    append("/>\n");
}

void TextDumpWriter::graphic(int32_t code, int32_t x, int32_t y, uint32_t graphicRotation)
{
    int32_t px = 0, py = 0;
    transform(x, y, &px, &py);
    const uint32_t turned = tyk::tykCombineRotation(rotation, graphicRotation);
    openTag("<graphic");
    // owner is the line object given to dumpLine, passed back to the lookup function; with no
    // function the index is -1.
    integerAttribute("child", m_graphicChild ? m_graphicChild(owner, code) : -1);
    numberAttribute("x", px);
    numberAttribute("y", -py);
    rotationAttribute("rotation", turned);
    append("/>\n");
}

void TextDumpWriter::cluster(const int32_t values[8])
{
    // left, middle, right, first character, end character, word boundary at
    // the start and at the end, bidi level: the start is on the left in a
    // left-to-right atom, on the right in a right-to-left one.
    const bool rightToLeft = (values[7] & 1) != 0;
    openTag("<cluster");
    numberAttribute("xLeft", values[0]);
    numberAttribute("xCenter", values[1]);
    numberAttribute("xRight", values[2]);
    flagAttribute("cursorOnLeft", !rightToLeft);
    flagAttribute("cursorOnRight", rightToLeft);
    // Entry 5 belongs to the start and entry 6 to the end, so the sides swap with direction: at
    // level 1, with 5 set and 6 clear, the right edge gets y and the left n.
    flagAttribute("wordBoundaryOnLeft", values[rightToLeft ? 6 : 5] != 0);
    flagAttribute("wordBoundaryOnRight", values[rightToLeft ? 5 : 6] != 0);
    append("/>\n");
}

void TextDumpWriter::dumpLine(void* lineObject, GraphicChild graphicChild, const tyk::tykGlyphLine* line,
                              int32_t ascent, int32_t descent, uint32_t lineRotation, TextServicesContext* services)
{
    owner = lineObject;
    m_graphicChild = graphicChild;
    originX = originY = 0;
    rotation = 0;
    if (!line)
        return;
    // One open line: its origin and turn, the run walking it and whether it
    // is on its clusters yet; a nested line closes its embedded run.
    struct Open {
        const tyk::tykGlyphLine* line;
        tyk::tykShapingRun* run;
        int32_t x, y;
        uint32_t rotation;
        bool clusters;
        bool nested;
    };
    std::vector<Open> open;
    tyk::tykStatus status = 0;
    // Opens a line and stacks it: sets the frame, writes the head, and leaves depth two levels
    // deeper, inside the elements. The matching decrements come when its two passes end.
    const auto begin = [&](const tyk::tykGlyphLine* l, int32_t x, int32_t y, uint32_t r, int32_t a, int32_t d,
                           bool nested) {
        originX = x, originY = y, rotation = r & 3;
        lineHead(a, d);
        ++depth;
        openTag("<elements>\n");
        ++depth;
        tyk::tykShapingRun* run = tyk::tykShapingRunCreate(
            l, tyk::tykRunGlyphs | tyk::tykRunGraphics | tyk::tykRunGroups, textServicesMemory(), &status);
        open.push_back(Open{l, run, x, y, r & 3, false, nested});
    };
    begin(line, 0, 0, lineRotation, ascent, descent, false);
    while (!open.empty() && status == 0) {
        Open& at = open.back();
        // Set again on each round, because a nested line has overwritten the frame by the time its
        // parent continues.
        originX = at.x, originY = at.y, rotation = at.rotation;
        // A null run counts as finished. Each line goes through here twice: the first time its
        // elements close and a second run over the atoms starts, the second time the line itself
        // closes.
        if (!at.run || !tyk::tykShapingRunAdvance(at.run)) {
            tyk::tykShapingRunDestroy(at.run);
            at.run = nullptr;
            --depth;
            if (!at.clusters) {
                openTag("</elements>\n");
                openTag("<clusters>\n");
                ++depth;
                at.clusters = true;
                at.run = tyk::tykShapingRunCreate(at.line, tyk::tykRunAtoms, textServicesMemory(), &status);
                continue;
            }
            openTag("</clusters>\n");
            --depth;
            openTag("</line>\n");
            // Copied first, since at refers to the entry that pop_back destroys.
            const bool nested = at.nested;
            open.pop_back();
            if (nested) {
                --depth;
                openTag("</embeddedRun>\n");
            }
            continue;
        }
        tyk::tykShapingRecord record{};
        tyk::tykShapingRunNextCluster(at.run, &record, &status);
        if (status != 0)
            break;
        if (at.clusters) {
            if (record.kind == tyk::tykRunAtom)
                cluster(record.values);
            continue;
        }
        switch (record.kind) {
        case tyk::tykRunGlyph:
            glyph(static_cast<tyk::tykFont*>(record.object), static_cast<uint32_t>(record.values[0]),
                  record.values[1], static_cast<uint32_t>(record.values[2]), record.values[4], record.values[5],
                  static_cast<uint32_t>(record.values[6]), services);
            break;
        case tyk::tykRunGraphic:
            graphic(record.values[0], record.values[3], record.values[4], static_cast<uint32_t>(record.values[5]));
            break;
        case tyk::tykRunGroup: {
            int32_t x = 0, y = 0;
            // The group's origin goes through the parent's frame, so the nested line starts from a
            // position already in the outermost line's coordinates.
            transform(record.values[0], record.values[1], &x, &y);
            const uint32_t turned = tyk::tykCombineRotation(rotation, static_cast<uint32_t>(record.values[2]));
            openTag("<embeddedRun");
            numberAttribute("x", x);
            numberAttribute("y", -y);
            append(">\n");
            ++depth;
            // begin pushes onto the vector, which may move its entries, so at must not be used
            // after this call. A group without a line is closed at once, with depth put back.
            if (const auto* nested = static_cast<const tyk::tykGlyphLine*>(record.object))
                begin(nested, x, y, turned, nested->extents[0], nested->extents[1], true);
            else {
                --depth;
                openTag("</embeddedRun>\n");
            }
            break;
        }
        default:
            break;
        }
    }
    // The stack is empty after a complete walk; after a failure it still holds the open lines,
    // whose runs are released here.
    for (Open& left : open)
        tyk::tykShapingRunDestroy(left.run);
    m_status = status;
}
