// HTML export of classic text fields: walks the character cells in text
// order and writes paragraph, text-format, font, anchor and style tags as the
// formats change. The spelling is fixed (scripts compare and store it).
#include "player/foundation/text/ZinthString.h"
#include "text/classic/EChar.h"
#include "text/classic/EDevice.h"
#include "text/classic/RichEdit.h"
#include "text/classic/RichEditHtml.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// Turns a range of character cells into HTML in one pass and returns it in a buffer the caller
// frees with Krgc::systemFree. HtmlExport::run opens a paragraph at its first cell, calls
// runChange when the character format index changes, and closes everything but TEXTFORMAT at a
// paragraph end. Style and link tags nest inside FONT tags, so they are closed in the reverse of
// their opening order before a FONT tag is opened or closed. FONT tags may stay open across runs,
// which m_fonts and m_openFonts track. The movie version selects between several spellings.
void appendFormatCloseTags(ZinthString& out, const ECharFormat& format) {
    if (format.flags & kCharFormatUnderline) {
        out.append("</U>");
    }
    if (format.flags & kCharFormatItalic) {
        out.append("</I>");
    }
    if (format.flags & kCharFormatBold) {
        out.append("</B>");
    }
    if (format.url.length() > 0) {
        out.append("</A>");
    }
}

bool isPlainParaFormat(const EParaFormat& format) {
    for (uint32_t i = 0; i < format.lineMarginCount; ++i) {
        // Either margin array may be null, so each is tested before it is indexed. One non-zero
        // line margin is enough to call for a TEXTFORMAT tag, although paragraphStart writes no
        // attribute for it.
        if ((format.lineLeftMargins && format.lineLeftMargins[i] != 0) ||
            (format.lineRightMargins && format.lineRightMargins[i] != 0)) {
            return false;
        }
    }
    return format.leftMargin == 0 && format.rightMargin == 0 && format.indent == 0 && format.blockIndent == 0 &&
           format.leading == 0 && format.tabStopCount == 0;
}

void appendTabStops(const EParaFormat& format, ZinthString& out) {
    for (int i = 0; i < format.tabStopCount; ++i) {
        if (i > 0) {
            out.appendChar(',');
        }
        // Stops are written as stored, without the division by 20 that the margins get: 720 and
        // 1440 give 720,1440.
        out.appendInt(format.tabStops[i], 10);
    }
}

namespace {

// Font tags whose format is recorded on the stack; deeper ones are written
// but not recorded.
constexpr size_t kFontStackLimit = 256;

// Characters written as named references: the ASCII entries of the entity
// table. No-break space is written as itself.
const char* entityName(uint16_t c) {
    switch (c) {
    case '&':
        return "amp";
    case '"':
        return "quot";
    case '\'':
        return "apos";
    case '<':
        return "lt";
    case '>':
        return "gt";
    default:
        return nullptr;
    }
}

// Only ASCII letters are folded, independent of the locale; other bytes compare exactly.
char lowerLetter(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool facesDiffer(const ZinthString& a, const ZinthString& b) {
    // Equal lengths are established first, so the loop can index both buffers with one counter.
    // Arial and ARIAL count as the same face and cause no new FONT tag.
    if (a.length() != b.length()) {
        return true;
    }
    for (int i = 0; i < a.length(); ++i) {
        if (lowerLetter(a.buffer()[i]) != lowerLetter(b.buffer()[i])) {
            return true;
        }
    }
    return false;
}

void appendQuotedInt(ZinthString& out, const char* name, int value) {
    out.append(name);
    out.appendChar('"');
    out.appendInt(value, 10);
    out.appendChar('"');
}

constexpr uint32_t kDiffFace = 0x1;
constexpr uint32_t kDiffSize = 0x2;
constexpr uint32_t kDiffColor = 0x4;
constexpr uint32_t kDiffKerning = 0x8;
constexpr uint32_t kDiffLetterSpacing = 0x10;
// Union of the bits above, used when there is no previous run to compare with. A new attribute bit
// has to be added here too.
constexpr uint32_t kDiffAll = 0x1F;

void appendFontTag(ZinthString& out, const ECharFormat& format, uint32_t mask, int v) {
    out.append("<FONT");
    if (mask & kDiffFace) {
        out.append(" FACE=\"");
        out.append(format.faceFor(v).length() > 0 ? format.faceFor(v).buffer() : "");
        out.appendChar('"');
    }
    if (mask & kDiffSize) {
        int64_t size = format.size;
        // The sign selects the scale: -240 is written as 12 and 240 as 24. Widening to 64 bits
        // first keeps the negation of the lowest 32-bit value from overflowing.
        appendQuotedInt(out, " SIZE=", static_cast<int>(size < 0 ? -size / 20 : size / 10));
    }
    if (mask & kDiffColor) {
        static const char digits[] = "0123456789ABCDEF";
        out.append(" COLOR=\"#");
        // Writes six hex digits from the highest down and ignores bits above the low 24, so
        // 0xFF8000 comes out as FF8000.
        for (int shift = 20; shift >= 0; shift -= 4) {
            out.appendChar(digits[(format.color >> shift) & 0xF]);
        }
        out.appendChar('"');
    }
    if (mask & kDiffLetterSpacing) {
        out.append(" LETTERSPACING=\"");
        // Divided as floating point to keep fractions: 30 is written as 1.5.
        out.appendNumber(format.letterSpacing / 20.0);
        out.appendChar('"');
    }
    if (mask & kDiffKerning) {
        appendQuotedInt(out, " KERNING=", (format.flags & kCharFormatKerning) ? 1 : 0);
    }
    out.appendChar('>');
}

// The state of one export call.
class HtmlExport {
public:
    HtmlExport(RichEdit& field, int end) : m_field(field), m_end(end), m_v(field.swfVersion()) {}
    void run(int start);
    ZinthString& output() { return m_out; }

private:
    void paragraphStart(const EParaFormat& para);
    void runChange(int f);
    void closeRunAndFonts();
    void writeChar(const ELine& line, int* offset, int* pos);

    RichEdit& m_field;
    int m_end;
    int m_v;
    ZinthString m_out;
    bool m_textFormatOpen = false;
    bool m_paragraphOpen = false;
    bool m_listItem = false;
    // Index of the character format whose style and link tags are open, -1 when none is.
    int m_run = -1;
    // Format indices of the recorded open FONT tags, innermost last.
    std::vector<int> m_fonts;
    size_t m_openFonts = 0;  // FONT tags written and not closed
};

void HtmlExport::paragraphStart(const EParaFormat& para) {
    if (m_v >= 6) {
        // A TEXTFORMAT tag outlives its paragraph: it is closed here when the next one starts, or
        // at the end of run.
        if (m_textFormatOpen) {
            m_out.append("</TEXTFORMAT>");
            m_textFormatOpen = false;
        }
        if (!isPlainParaFormat(para)) {
            m_out.append("<TEXTFORMAT");
            const struct {
                const char* name;
                int value;
            } lengths[] = {{" LEFTMARGIN=", para.leftMargin},
                           {" RIGHTMARGIN=", para.rightMargin},
                           {" INDENT=", para.indent},
                           {" LEADING=", para.leading},
                           {" BLOCKINDENT=", para.blockIndent}};
            for (const auto& length : lengths) {
                // The test is on the stored value, the output on a twentieth of it, rounded toward
                // zero: 720 gives 36, while 15 still writes the attribute, with value 0.
                if (length.value != 0) {
                    appendQuotedInt(m_out, length.name, length.value / 20);
                }
            }
            if (para.tabStopCount > 0) {
                m_out.append(" TABSTOPS=\"");
                appendTabStops(para, m_out);
                m_out.appendChar('"');
            }
            m_out.appendChar('>');
            m_textFormatOpen = true;
        }
        if (para.bullet) {
            m_out.append("<LI>");
            m_paragraphOpen = true;
            m_listItem = true;
            // From version 6 on, a bulleted paragraph is an LI element instead of a P, so its
            // alignment is not written. Older versions ignore the bullet.
            return;
        }
    }
    static const char* const alignments[] = {"LEFT", "RIGHT", "CENTER", "JUSTIFY"};
    m_out.append("<P ALIGN=\"");
    // The range test guards the array index; an unknown alignment gives an empty attribute value.
    m_out.append(para.align >= 0 && para.align <= 3 ? alignments[para.align] : "");
    m_out.append("\">");
    m_paragraphOpen = true;
    m_listItem = false;
}

void HtmlExport::runChange(int f) {
    const ECharFormat* formats = m_field.charFormats;
    const ECharFormat& next = formats[f];
    uint32_t mask = kDiffAll;
    if (m_run != -1) {
        const ECharFormat& previous = formats[m_run];
        appendFormatCloseTags(m_out, previous);
        // Only attributes that differ from the previous run are written. If just bold or the link
        // changes, the mask stays 0 and no FONT tag is touched.
        mask = 0;
        mask |= facesDiffer(next.faceFor(m_v), previous.faceFor(m_v)) ? kDiffFace : 0;
        mask |= next.color != previous.color ? kDiffColor : 0;
        mask |= next.size != previous.size ? kDiffSize : 0;
        mask |= next.letterSpacing != previous.letterSpacing ? kDiffLetterSpacing : 0;
        mask |= ((next.flags ^ previous.flags) & kCharFormatKerning) ? kDiffKerning : 0;
    }
    if (mask != 0) {
        int found = -1;
        for (size_t k = m_fonts.size(); k-- > 0;) {
            // Going back to a format whose FONT tag is still open closes the tags inside it
            // instead of opening another. In version 8, with 2, 5, 7 recorded and 5 next, one tag
            // is closed.
            if (m_fonts[k] == f) {
                found = static_cast<int>(k);
                break;
            }
        }
        if (found >= 0) {
            size_t depth = static_cast<size_t>(found);
            size_t closes = 0;
            if (m_v >= 8) {
                closes = m_fonts.size() - 1 - depth;
            } else {
                // Older content closes one tag, then more only while the open
                // count exceeds the match depth plus the tags closed so far.
                closes = 1;
                // With five tags recorded and a match at depth 0, the count rises from 1 to 3 and
                // stops there, as 2 no longer exceeds 3; version 8 would close four.
                while (m_fonts.size() - closes > depth + closes) {
                    ++closes;
                }
            }
            for (size_t i = 0; i < closes; ++i) {
                m_out.append("</FONT>");
            }
            m_fonts.resize(m_fonts.size() - closes);
            m_openFonts -= closes;
        } else {
            // Past the limit only the counter grows, so closeRunAndFonts still writes a closing
            // tag for the unrecorded ones.
            if (m_fonts.size() < kFontStackLimit) {
                m_fonts.push_back(f);
            }
            ++m_openFonts;
            appendFontTag(m_out, next, mask, m_v);
        }
    }
    if (m_v <= 7 && next.rawHtml.length() > 0) {
        m_out.append(next.rawHtml.buffer());
    }
    if (next.url.length() > 0) {
        m_out.append("<A HREF=\"");
        m_out.append(next.url.buffer());
        m_out.append("\" TARGET=\"");
        // The length is bounded by the array's size, so a target that fills it without a
        // terminator is not read past its end.
        m_out.appendN(next.target, static_cast<int>(strnlen(next.target, sizeof next.target)));
        m_out.append("\">");
    }
    // Raw HTML stands inside the link from version 8 on, and before it in older versions.
    if (m_v >= 8 && next.rawHtml.length() > 0) {
        m_out.append(next.rawHtml.buffer());
    }
    if (next.flags & kCharFormatBold) {
        m_out.append("<B>");
    }
    if (next.flags & kCharFormatItalic) {
        m_out.append("<I>");
    }
    if (next.flags & kCharFormatUnderline) {
        m_out.append("<U>");
    }
    m_run = f;
}

// Resets what it closes, so a second call in a row writes nothing; run depends on this when the
// text ends with a paragraph end. Clearing m_run also makes the next paragraph begin with a full
// FONT tag.
void HtmlExport::closeRunAndFonts() {
    if (m_run != -1) {
        appendFormatCloseTags(m_out, m_field.charFormats[m_run]);
    }
    for (size_t i = 0; i < m_openFonts; ++i) {
        m_out.append("</FONT>");
    }
    if (m_paragraphOpen) {
        m_out.append(m_listItem ? "</LI>" : "</P>");
    }
    m_fonts.clear();
    m_openFonts = 0;
    m_run = -1;
    m_paragraphOpen = false;
    m_listItem = false;
}

void HtmlExport::writeChar(const ELine& line, int* offset, int* pos) {
    uint16_t c = line.chars[*offset].code;
    if (const char* name = entityName(c)) {
        m_out.appendChar('&');
        m_out.append(name);
        m_out.appendChar(';');
        return;
    }
    if (m_v <= 5) {
        // Up to version 5 codes go out as raw bytes, high byte first: 0x8140 becomes 0x81, 0x40,
        // and a code up to 255 is a single byte.
        if (c > 255) {
            m_out.appendChar(static_cast<char>(c >> 8));
        }
        m_out.appendChar(static_cast<char>(c & 0xFF));
        return;
    }
    uint32_t code = c;
    // A pair is joined only if its second half is in the same line and before the end of the
    // export; otherwise the half is encoded alone.
    if (c >= 0xD800 && c <= 0xDBFF && *offset + 1 < line.length && *pos + 1 < m_end) {
        uint16_t low = line.chars[*offset + 1].code;
        if (low >= 0xDC00 && low <= 0xDFFF) {
            // For example 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra
            // advance skips the second half, and run then adds its usual step.
            code = 0x10000 + ((uint32_t{c} - 0xD800) << 10) + (low - 0xDC00u);
            ++*offset;
            ++*pos;
        }
    }
    char bytes[8];
    char* written = EDevice::putUtf8(bytes, code);
    m_out.appendN(bytes, static_cast<int>(written - bytes));
}

void HtmlExport::run(int start) {
    int lineIndex = 0;
    int offset = 0;
    m_field.locate(start, &lineIndex, &offset);
    int pos = start;
    while (lineIndex < m_field.lineCount && pos < m_end) {
        const ELine& line = *m_field.lines[lineIndex];
        // Moves on to the next line without touching pos, which also passes over lines with no
        // cells.
        if (offset >= line.length) {
            ++lineIndex;
            offset = 0;
            continue;
        }
        const EChar& cell = line.chars[offset];
        // A format index outside the table falls back to 0.
        int f = cell.charFormat < m_field.charFormatCount ? cell.charFormat : 0;
        int p = cell.paraFormat < m_field.paraFormatCount ? cell.paraFormat : 0;
        if (!m_paragraphOpen) {
            EParaFormat plain;
            // With no paragraph formats at all, p is 0 and still out of range, so a default format
            // stands in.
            paragraphStart(p < m_field.paraFormatCount ? m_field.paraFormats[p] : plain);
        }
        if (f != m_run && f < m_field.charFormatCount) {
            runChange(f);
        }
        // Tested after the paragraph and run are opened, so an empty paragraph still gets its tags
        // from its end cell.
        if (isParagraphEnd(cell.code)) {
            closeRunAndFonts();
        } else {
            writeChar(line, &offset, &pos);
        }
        ++offset;
        ++pos;
    }
    closeRunAndFonts();
    if (m_textFormatOpen) {
        m_out.append("</TEXTFORMAT>");
    }
}

// Needs no terminator on the input, since it adds its own in the extra byte. Gives null when the
// allocation fails.
char* copyForCaller(const char* text, size_t length) {
    auto* out = static_cast<char*>(Krgc::systemAlloc(length + 1, 0));
    if (out) {
        std::memcpy(out, text, length);
        out[length] = 0;
    }
    return out;
}

}  // namespace

char* RichEdit::exportHtml(int start, int end) {
    start = std::max(start, 0);
    end = std::min(end, textLength);
    // An empty or reversed range yields an empty string, not null. Returning when there are no
    // character formats also lets run use index 0 as its fallback.
    if (start >= end || charFormatCount == 0) {
        return copyForCaller("", 0);
    }
    HtmlExport state(*this, end);
    state.run(start);
    ZinthString& out = state.output();
    return copyForCaller(out.length() > 0 ? out.buffer() : "", static_cast<size_t>(out.length()));
}

char* RichEdit::getHtmlText() {
    // The style sheet case comes first, so it wins over the HTML flag and returns the stored
    // source, or null if there is none.
    if (htmlHooks && htmlHooks->hasStyleSheet(*this)) {
        return htmlHooks->copyHtmlSource(*this);
    }
    if (flags & kEditHtml) {
        return exportHtml(0, textLength);
    }
    char* text = getTextRange(0, textLength, "\r");
    // The plain text comes from new[], so it is copied into a systemAlloc buffer; callers can then
    // free the result the same way on all three paths.
    char* out = copyForCaller(text ? text : "", text ? std::strlen(text) : 0);
    delete[] text;
    return out;
}
