// HTML import of classic text fields: replaces the whole text, reading the
// HTML dialect with the XML tokenizer and changing the current formats as
// tags open and close. The stack of saved formats lives in a deque, so deep
// nesting costs memory, never native stack.
#include "player/foundation/text/XMLTokenizer.h"
#include "text/classic/EChar.h"
#include "text/classic/RichEdit.h"
#include "text/classic/RichEditHtml.h"
#include "text/classic/RichEditServices.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// Saves a copy of both formats so that the matching restoreAndPop can undo whatever the tag
// changes. A null tagName makes an entry that topNamed refuses, so no closing tag can pop it. The
// display starts as block and stays so unless it is set afterwards.
void HtmlFormatStack::pushFormat(const char* tagName, const ECharFormat& format, const EParaFormat& paraFormat) {
    FormatStackEntry& entry = m_entries.emplace_back();
    entry.hasName = tagName != nullptr;
    if (tagName) {
        entry.tagName = tagName;
    }
    entry.charFormat = format;
    entry.paraFormat = paraFormat;
    entry.display = kHtmlDisplayBlock;
}

// Puts the saved formats back before dropping the entry, because pop_back destroys them. On an
// empty stack the field keeps its current formats.
void HtmlFormatStack::restoreAndPop(RichEdit& field) {
    if (m_entries.empty()) {
        return;
    }
    field.currentFormat = m_entries.back().charFormat;
    field.currentParaFormat = m_entries.back().paraFormat;
    m_entries.pop_back();
}

namespace {

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compares ASCII letters without regard to case. The loop stops at the shorter string's end, so
// the last test is what tells "b" from "br".
bool sameIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        if (lowerAscii(*a) != lowerAscii(*b)) {
            return false;
        }
    }
    return *a == *b;
}

}  // namespace

// Looks at the top entry alone. With b opened and then i, a closing b finds i on top and gets
// false, so wrongly nested closing tags leave the stack as it is.
bool HtmlFormatStack::topNamed(const char* name) const {
    return !m_entries.empty() && m_entries.back().hasName && sameIgnoringCase(m_entries.back().tagName.c_str(), name);
}

namespace {

// The importer's tag table, in order.
enum HtmlTag {
    // The values double as indexes into kHtmlTagNames, so both lists must change together. kTagB,
    // kTagI and kTagU must also stay adjacent and in this order, since tag() subtracts kTagB to
    // pick a format bit.
    kTagP,
    kTagEndP,
    kTagBr,
    kTagSbr,
    kTagA,
    kTagFont,
    kTagB,
    kTagI,
    kTagU,
    kTagEndB,
    kTagEndI,
    kTagEndA,
    kTagEndU,
    kTagEndFont,
    kTagLi,
    kTagEndLi,
    kTagTextFormat,
    kTagEndTextFormat,
    kTagTab,
    kTagImg,
    kTagSpan,
    kTagEndSpan,
    // Comes last so that its value equals the number of names, which tagOf uses as its loop bound.
    kTagUnknown,
};

// Closing tags keep their slash here; popMatching steps over it to get the name that the opening
// tag pushed.
const char* const kHtmlTagNames[] = {"p",  "/p", "br", "sbr", "a",  "font", "b",          "i",           "u",
                                     "/b", "/i", "/a", "/u",  "/font", "li", "/li", "textformat", "/textformat",
                                     "tab", "img", "span", "/span"};

HtmlTag tagOf(const char* name) {
    for (int i = 0; i < kTagUnknown; ++i) {
        if (sameIgnoringCase(name, kHtmlTagNames[i])) {
            return static_cast<HtmlTag>(i);
        }
    }
    return kTagUnknown;
}

// The index in the list is the code that gets stored, so "center" gives 2. A value outside the
// list falls back to left.
int alignmentCode(const char* value) {
    static const char* const names[] = {"left", "right", "center", "justify"};
    for (int i = 0; i < 4; ++i) {
        if (sameIgnoringCase(value, names[i])) {
            return i;
        }
    }
    return kAlignLeft;
}

int32_t clampToInt(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Tab stops: one stop per comma plus one, each starting at 0; digits build
// the stop being read and every other character is skipped.
void readTabStops(const char* text, EParaFormat* format) {
    // An empty attribute removes the stops instead of storing a single stop at 0.
    if (!*text) {
        format->clearTabStops();
        return;
    }
    std::vector<int> stops(1, 0);
    for (const char* p = text; *p; ++p) {
        if (*p == ',') {
            stops.push_back(0);
        } else if (*p >= '0' && *p <= '9') {
            // The product is formed in 64 bits and then clamped, so an overlong number sticks at
            // the largest int. "10,,25" gives the stops 10, 0 and 25; "1a2" gives 12.
            stops.back() = clampToInt(int64_t{stops.back()} * 10 + (*p - '0'));
        }
    }
    format->setTabStops(stops.data(), static_cast<int>(stops.size()));
}

bool isBlank(uint16_t c) {
    return c == 9 || c == 32 || c == 13 || c == 10;
}

// Sources that name a file to load rather than a library symbol.
bool namesImageFile(const char* source) {
    // strstr accepts the ending anywhere in the source, so "a.jpg?x=1" counts as a file. Just the
    // two listed spellings of each ending match, all lower or all upper case.
    static const char* const kinds[] = {".jpg", ".swf", ".JPG", ".SWF", ".png", ".PNG", ".gif", ".GIF"};
    for (const char* kind : kinds) {
        if (std::strstr(source, kind)) {
            return true;
        }
    }
    return false;
}

// Plain texts compare equal when they differ only in 13 against 10.
bool samePlainText(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char x = *a == 13 ? 10 : *a;
        char y = *b == 13 ? 10 : *b;
        if (x != y) {
            return false;
        }
        // Both characters are equal by now, so a zero here means that both texts ended together.
        if (!x) {
            return true;
        }
    }
}

// Reads a little-endian value: the bytes 34 12 in hex give 0x1234. The position moves on by two
// even past the end, so a short record yields zeros for this field and the ones after it instead
// of a read out of bounds.
uint16_t readU16(const uint8_t* data, size_t length, size_t* at) {
    uint16_t value = 0;
    if (*at + 2 <= length) {
        value = static_cast<uint16_t>(data[*at] | (data[*at + 1] << 8));
    }
    *at += 2;
    return value;
}

// One import: the state that lives for one parseHtml call.
class HtmlImport {
public:
    // The version is read once and holds for the whole import. The hooks may be null, so each use
    // tests them first.
    HtmlImport(RichEdit& field, RichEditHtmlHooks* hooks) : m_field(field), m_hooks(hooks), m_v(field.swfVersion()) {}

    void run(const char* text);

private:
    void insertNarrow(const char* text) { m_field.insertNarrowText(text, static_cast<int>(std::strlen(text))); }
    void insertUnit(uint16_t code) { m_field.insertText(&code, 1, false, true); }
    // Unlike breakLine, this pays no heed to the version or the multiline flag.
    void insertUnlessHidden(uint16_t code) {
        if (m_stack.topDisplay() != kHtmlDisplayNone) {
            insertUnit(code);
        }
    }
    // From version 7 on, a single-line field drops line breaks; older versions insert them
    // regardless.
    void breakLine() {
        if (m_stack.topDisplay() != kHtmlDisplayNone && (m_v < 7 || (m_field.flags & kEditMultiline) != 0)) {
            insertUnit(kCharLineFeed);
        }
    }
    // Returns false without hooks, which callers treat as no style found. The stack goes along to
    // the hook, so the tag's own entry must be pushed before this call.
    bool applyStyle(const char* name, bool tagSelector) {
        return m_hooks && m_hooks->applyStyle(m_field, name, tagSelector, &m_stack);
    }
    void push(const char* name) { m_stack.pushFormat(name, m_field.currentFormat, m_field.currentParaFormat); }
    // Takes the closing name with its slash, such as "/b", and does nothing unless the top entry
    // bears the name after the slash.
    void popMatching(const char* tag) {
        if (m_stack.topNamed(tag + 1)) {
            m_stack.restoreAndPop(m_field);
        }
    }
    // The last character of the text, 0 when there is none; read from the
    // last lines, not by position, so that a long import stays linear.
    uint16_t lastChar() const {
        // Walks backwards over empty lines until one has a character.
        for (int line = m_field.lineCount - 1; line >= 0; --line) {
            const ELine* l = m_field.lines[line];
            if (l->length > 0) {
                return l->chars[l->length - 1].code;
            }
        }
        return 0;
    }

    void text(const char* text);
    void tag(const XMLToken& token);
    void fontTag(const XMLToken& token);
    void textFormatTag(const XMLToken& token);
    void imageTag(const XMLToken& token);
    void unknownTag(const char* name);

    RichEdit& m_field;
    RichEditHtmlHooks* m_hooks;
    int m_v;
    HtmlFormatStack m_stack;
    // The character format that the line break ending a block is inserted with. It holds the
    // format last seen at a closing font or span tag, or at the end of a styled block, so the
    // break matches the text before it.
    ECharFormat m_breakFormat;
    // Set when a style was found for the open paragraph, list item or styled tag. The closing tag
    // then takes the current format as the break format.
    bool m_styled = false;
    // Set while a block is open whose closing tag must add a line break; a stray closing p finds
    // it false and adds none.
    bool m_block = false;
    // Stays true until the first text token or accepted image, and reaches the hooks as
    // firstInText. Hidden text clears it too.
    bool m_atStart = true;
};

void HtmlImport::run(const char* source) {
    if (m_v >= 8) {
        m_field.parsingHtml = true;
    }
    XMLTokenizer tokenizer;
    tokenizer.init(source, m_v, false, true, m_v == 6 || m_v == 7);
    tokenizer.condenseWhite = m_field.condenseWhite;
    const uint8_t* record = nullptr;
    size_t recordLength = 0;
    bool hasRecord = m_field.editTextRecord(&record, &recordLength);
    // From version 8 on, a field without a record starts from the formats it already has. Older
    // versions reset from the record or its defaults. formatFromRecord leaves the alignment alone
    // for them, so it is set to left here, or the alignment of an earlier import would carry over.
    if (hasRecord || m_v <= 7) {
        m_field.formatFromRecord(&m_field.currentFormat, &m_field.currentParaFormat);
        if (m_v <= 7) {
            m_field.currentParaFormat.align = kAlignLeft;
        }
    }
    // The unnamed bottom entry keeps the starting formats. No closing tag can remove it, so the
    // final unwinding ends on it however many tags were left open.
    push(nullptr);
    m_breakFormat = m_field.currentFormat;
    XMLToken token;
    // Any result other than 0 ends the loop, and the text inserted so far stays.
    while (tokenizer.nextToken(token, kXMLNamedEntities) == 0) {
        if (!token.text()) {
            continue;
        }
        if (token.type() == XMLTOKEN_TEXT) {
            text(token.text());
        } else if (token.type() == XMLTOKEN_TAG) {
            tag(token);
        }
    }
    // The flag must come down before layoutLines runs, and images are laid out after the lines.
    if (m_v >= 8) {
        m_field.parsingHtml = false;
        m_field.layoutLines(0, 0);
    }
    if (m_hooks && m_hooks->hasImages(m_field)) {
        m_hooks->layoutImages(m_field);
    }
    // Tags still open at the end are closed here without inserting breaks, down to the bottom
    // entry.
    while (!m_stack.empty()) {
        m_stack.restoreAndPop(m_field);
    }
    tokenizer.releaseText();
}

void HtmlImport::text(const char* text) {
    if (m_stack.topDisplay() != kHtmlDisplayNone) {
        // Drops leading blanks at the start of the field or after a blank, so "a " followed by "
        // b" in another token becomes "a b". The test looks at the field's text, since the two
        // blanks may come from different tokens.
        if (m_v >= 8 && m_field.condenseWhite && (m_field.textLength == 0 || isBlank(lastChar()))) {
            while (*text && isBlank(static_cast<uint8_t>(*text))) {
                ++text;
            }
        }
        insertNarrow(text);
    }
    m_atStart = false;
}

void HtmlImport::tag(const XMLToken& token) {
    const char* name = token.text();
    // A reference to the live format, so a tag must push before writing through it; otherwise its
    // closing tag would restore the changed format.
    ECharFormat& format = m_field.currentFormat;
    const char* value = nullptr;
    switch (tagOf(name)) {
    case kTagP: {
        push("p");
        // The body style is tried just when there is none for p.
        m_styled = applyStyle("p", true) || applyStyle("body", true);
        if ((value = token.findAttribute("class"))) {
            // The call stands before the "or" so that the class is applied even if the tag's own
            // style was already found. Swapping the operands would skip it.
            m_styled = applyStyle(value, false) || m_styled;
        }
        if ((value = token.findAttribute("align"))) {
            m_field.currentParaFormat.align = alignmentCode(value);
        }
        m_block = true;
        break;
    }
    case kTagEndP:
        // Without a style, the break keeps the format noted by the last closing font or span tag.
        // For a font tag of size 20 inside a paragraph, that is the size -400 of the text, not the
        // size restored after it.
        if (m_styled) {
            m_breakFormat = format;
        }
        if (m_block) {
            format = m_breakFormat;
            // The push and restore around the break leave the current formats as they were,
            // whatever the insertion does to them. The entry for p is popped afterwards.
            push(nullptr);
            breakLine();
            m_stack.restoreAndPop(m_field);
        }
        popMatching("/p");
        m_styled = false;
        m_block = false;
        break;
    case kTagBr:
        breakLine();
        break;
    case kTagSbr:
        insertUnlessHidden(kCharCarriageReturn);
        break;
    case kTagA:
        push("a");
        applyStyle("a", true);
        if ((value = token.findAttribute("class"))) {
            applyStyle(value, false);
        } else {
            // The link style is a fallback, applied when the tag has no class attribute.
            applyStyle("a:link", true);
        }
        if ((value = token.findAttribute("href"))) {
            format.setURL(value, m_v >= 8);
        }
        if ((value = token.findAttribute("target"))) {
            format.setTarget(value);
        }
        break;
    case kTagFont:
        fontTag(token);
        break;
    case kTagB:
    case kTagI:
    case kTagU: {
        // Listed in the order of kTagB, kTagI and kTagU: for u, kTagU - kTagB is 2, which selects
        // underline.
        static const uint32_t bits[] = {kCharFormatBold, kCharFormatItalic, kCharFormatUnderline};
        push(kHtmlTagNames[tagOf(name)]);
        format.flags |= bits[tagOf(name) - kTagB];
        format.invalidateMetrics();
        break;
    }
    case kTagEndB:
    case kTagEndI:
    case kTagEndA:
    case kTagEndU:
    case kTagEndTextFormat:
        popMatching(kHtmlTagNames[tagOf(name)]);
        break;
    case kTagEndFont:
    case kTagEndSpan:
        // Must be noted before the pop, which replaces the format. It is noted even when the tag
        // matches nothing.
        m_breakFormat = format;
        popMatching(kHtmlTagNames[tagOf(name)]);
        break;
    case kTagLi:
        // An item starts on a new line unless the text is empty or already ends a paragraph. The
        // break comes before the push, so it is inserted without the bullet that this item sets.
        if (m_field.textLength > 0 && !isParagraphEnd(lastChar())) {
            breakLine();
        }
        push("li");
        m_styled = applyStyle("li", true);
        if ((value = token.findAttribute("class"))) {
            m_styled = applyStyle(value, false) || m_styled;
        }
        m_field.currentParaFormat.bullet = true;
        break;
    case kTagEndLi:
        if (m_styled) {
            m_breakFormat = format;
        }
        if (m_stack.topNamed("li")) {
            // Breaks the line while the item's formats, bullet included, are still current, then
            // restores the outer ones.
            breakLine();
            m_stack.restoreAndPop(m_field);
        }
        m_styled = false;
        break;
    case kTagTextFormat:
        textFormatTag(token);
        break;
    case kTagTab:
        insertUnlessHidden(9);
        break;
    case kTagImg:
        imageTag(token);
        break;
    case kTagSpan:
        push("span");
        if ((value = token.findAttribute("class"))) {
            applyStyle(value, false);
        }
        break;
    case kTagUnknown:
    default:
        unknownTag(name);
        break;
    }
}

void HtmlImport::fontTag(const XMLToken& token) {
    ECharFormat& format = m_field.currentFormat;
    // Pushes even when no attribute is usable, so that the closing font tag has its own entry to
    // pop.
    push("font");
    if (const char* face = token.findAttribute("face")) {
        format.setFace(face, m_v);
    }
    const char* color = token.findAttribute("color");
    // Colours without a leading # are ignored. Reading stops at the first character that is not a
    // hex digit.
    if (color && color[0] == '#') {
        uint32_t value = 0;
        for (const char* p = color + 1;; ++p) {
            char c = lowerAscii(*p);
            if (c >= '0' && c <= '9') {
                value = (value << 4) | static_cast<uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                value = (value << 4) | static_cast<uint32_t>(c - 'a' + 10);
            } else {
                break;
            }
        }
        // Keeps the last six digits and forces full opacity. "#12345678" gives 0xFF345678, and
        // "#F00" gives 0xFF000F00, because short forms are not widened.
        format.color = 0xFF000000u | (value & 0xFFFFFFu);
        format.invalidateMetrics();
    }
    int32_t size = 0;
    if (const char* text = token.findAttribute("size"); text && token.getAttributeInt("size", &size)) {
        int64_t twips = int64_t{size} * 20;
        // A sign makes the size relative to the current one. Sizes are stored negative, hence the
        // absolute value: "+2" on -240 is 40 + 240, stored as -280, and "-2" gives -200.
        if (text[0] == '+' || text[0] == '-') {
            twips += std::abs(int64_t{format.size});
        }
        // The magnitude is held between 20 and 2540, so size 0 becomes -20 and size 200 becomes
        // -2540.
        format.size = -static_cast<int32_t>(std::clamp<int64_t>(twips, 20, 2540));
        format.invalidateMetrics();
    }
    if (m_v >= 8) {
        double spacing = 0;
        if (token.getAttributeNumber("letterspacing", &spacing) && !std::isnan(spacing)) {
            // Clamping happens on the double, because casting a value outside the int range is
            // undefined; NaN is turned away above for the same reason. A spacing of 1.5 is stored
            // as 30.
            format.letterSpacing = static_cast<int32_t>(std::clamp(std::round(spacing * 20.0), -2147483648.0, 2147483647.0));
            format.invalidateMetrics();
        }
        int32_t kerning = 0;
        if (const char* text = token.findAttribute("kerning")) {
            // "true" or a nonzero integer turns kerning on and the integer 0 turns it off. Text
            // that getAttributeInt cannot read leaves the flag as it was.
            if (sameIgnoringCase(text, "true") || (token.getAttributeInt("kerning", &kerning) && kerning != 0)) {
                format.flags |= kCharFormatKerning;
            } else if (token.getAttributeInt("kerning", &kerning)) {
                format.flags &= ~kCharFormatKerning;
            }
            format.invalidateMetrics();
        }
    }
}

void HtmlImport::textFormatTag(const XMLToken& token) {
    push("textformat");
    EParaFormat& para = m_field.currentParaFormat;
    struct Length {
        const char* name;
        int* field;
    };
    // These point into the live paragraph format, after the push has saved the old values. A
    // missing attribute leaves its field unchanged; a leftmargin of 10 is stored as 200.
    const Length lengths[] = {{"leftmargin", &para.leftMargin},
                              {"rightmargin", &para.rightMargin},
                              {"indent", &para.indent},
                              {"blockindent", &para.blockIndent},
                              {"leading", &para.leading}};
    for (const Length& length : lengths) {
        int32_t value = 0;
        if (token.getAttributeInt(length.name, &value)) {
            *length.field = clampToInt(int64_t{value} * 20);
        }
    }
    // Unlike the lengths above, tab stops are handed over as written, without the factor of 20.
    if (const char* stops = token.findAttribute("tabstops")) {
        readTabStops(stops, &para);
    }
}

void HtmlImport::imageTag(const XMLToken& token) {
    const char* source = token.findAttribute("src");
    int sandbox = m_hooks ? m_hooks->sandboxType(m_field) : 0;
    if (m_v < 7 || sandbox == kHtmlSandboxRuntime || sandbox == kHtmlSandboxApplication || !source) {
        return;
    }
    ECharFormat& format = m_field.currentFormat;
    // Rebuilds the tag as text with its attributes in a fixed order, whatever their order in the
    // source, to be kept in the format's rawHtml. A source a.png of width 20 reads IMG SRC="a.png"
    // WIDTH="20".
    ZinthString html("<IMG SRC=\"");
    html.append(source);
    auto quoted = [&html](const char* name, const char* value) {
        html.append(name);
        html.appendChar('"');
        html.append(value);
        html.appendChar('"');
    };
    auto quotedInt = [&quoted](const char* name, int32_t value) {
        quoted(name, std::to_string(value).c_str());
    };
    HtmlImageRequest image;
    image.source = source;
    // Taken before the placeholder character goes in.
    image.position = m_field.selEnd;
    image.firstInText = m_atStart;
    image.isFile = namesImageFile(source);
    // The source's closing quote comes before the first attribute, or at the
    // end, so that every value stands between its own quotes.
    bool sourceClosed = false;
    auto closeSource = [&html, &sourceClosed]() {
        if (!sourceClosed) {
            html.appendChar('"');
            sourceClosed = true;
        }
    };
    // The single equals sign is intended: it records whether the attribute was present and tests
    // it in one step. The attributes below do the same.
    if ((image.hasWidth = token.getAttributeInt("width", &image.width))) {
        closeSource();
        quotedInt(" WIDTH=", image.width);
    }
    if ((image.hasHeight = token.getAttributeInt("height", &image.height))) {
        closeSource();
        quotedInt(" HEIGHT=", image.height);
    }
    if ((image.alt = token.findAttribute("alt"))) {
        closeSource();
        quoted(" ALT=", image.alt);
    }
    if ((image.id = token.findAttribute("id"))) {
        closeSource();
        quoted(" ID=", image.id);
    }
    if (const char* align = token.findAttribute("align")) {
        image.hasAlign = true;
        // The comparison is exact, so any value other than lower-case "right" is treated as left.
        image.alignRight = std::strcmp(align, "right") == 0;
        closeSource();
        quoted(" ALIGN=", image.alignRight ? "right" : "left");
    }
    if ((image.hasVSpace = token.getAttributeInt("vspace", &image.vspace))) {
        closeSource();
        quotedInt(" VSPACE=", image.vspace);
    }
    if ((image.hasHSpace = token.getAttributeInt("hspace", &image.hspace))) {
        closeSource();
        quotedInt(" HSPACE=", image.hspace);
    }
    if (const char* check = token.findAttribute("checkPolicyFile"); check && sameIgnoringCase(check, "true")) {
        image.checkPolicyFile = true;
        closeSource();
        quoted(" CHECKPOLICYFILE=", "true");
    }
    // An image inside a link takes the address and target from the current format, which the
    // enclosing a tag has set.
    if (format.url.length() > 0) {
        image.url = format.url.buffer();
    }
    if (format.target[0]) {
        image.target = format.target;
    }
    closeSource();
    html.appendChar('>');
    if (m_hooks) {
        m_hooks->addImage(m_field, image);
    }
    // One space stands for the image in the text and carries the rebuilt tag in its format. The
    // push and pop keep rawHtml and the size of -40 off the characters that follow.
    push("img");
    format.rawHtml = html;
    format.size = -40;
    format.invalidateMetrics();
    insertUnlessHidden(' ');
    popMatching("/img");
    m_atStart = false;
}

void HtmlImport::unknownTag(const char* name) {
    ECharFormat& format = m_field.currentFormat;
    // A closing name that does not match the top entry is not dropped here; it goes on to the
    // style lookup below like an opening name.
    if (name[0] == '/' && m_stack.topNamed(name + 1)) {
        int display = m_stack.topDisplay();
        // An inline element hands its format on for a later break but adds none itself.
        if (display == kHtmlDisplayInline) {
            m_breakFormat = format;
        } else if (display != kHtmlDisplayUnmatched) {
            if (m_styled) {
                m_breakFormat = format;
            }
            if (m_block) {
                format = m_breakFormat;
                // The break goes in before the pop, so the display of the element being closed
                // decides whether it appears.
                insertUnlessHidden(kCharLineFeed);
            }
            m_styled = false;
            m_block = false;
        }
        m_stack.restoreAndPop(m_field);
        return;
    }
    push(name);
    // A styled tag keeps its entry and acts as a block until its closing tag. An unstyled one is
    // popped at once, so it changes no formats and its closing tag has no entry of its own to
    // match.
    if (applyStyle(name, true)) {
        m_styled = true;
        m_block = true;
    } else {
        m_stack.setTopDisplay(kHtmlDisplayUnmatched);
        m_stack.restoreAndPop(m_field);
    }
}

}  // namespace

// Decodes bytes by version: UTF-8 from 6 on, the system's encoding below that. The length counts
// bytes, which can differ from the number of characters inserted.
void RichEdit::insertNarrowText(const char* text, int length, bool userTyped) {
    if (!text || length <= 0) {
        return;
    }
    if (swfVersion() >= 6) {
        TextBuffer units;
        units.setFromUtf8(text, length);
        insertText(units.chars, units.length, userTyped, true);
        units.free();
        return;
    }
    if (!services) {
        // Without the system's encoding every byte is one character.
        std::vector<uint16_t> units(text, text + length);
        // Where char is signed, bytes above 127 widen to values such as 0xFFE9; the mask brings
        // that back to 0xE9.
        for (uint16_t& unit : units) {
            unit &= 0xFF;
        }
        insertText(units.data(), length, userTyped, true);
        return;
    }
    uint16_t* units = dbcsToUtf16(text, length, *services);
    if (!units) {
        return;
    }
    int count = 0;
    // The converted text is zero-terminated and carries no length, so the units are counted here.
    // The array belongs to this function and must be deleted after the insertion.
    while (units[count]) {
        ++count;
    }
    insertText(units, count, userTyped, true);
    delete[] units;
}

void RichEdit::importText(const char* text, bool honourHtmlFlag) {
    if (!text) {
        text = "";
    }
    RichEditBusyScope busy(*this);
    int v = swfVersion();
    bool styled = htmlHooks && htmlHooks->hasStyleSheet(*this);
    // A style sheet forces the HTML path. Otherwise the text is plain if the caller ignores the
    // html flag or the flag is off.
    bool plain = !styled && (!honourHtmlFlag || (flags & kEditHtml) == 0);
    if (honourHtmlFlag) {
        char* old = getHtmlText();
        // Plain texts are compared leniently because the plain path below stores 13 as 10; an
        // exact comparison would see a change in text that would be stored the same.
        bool same = old && (plain ? samePlainText(old, text) : std::strcmp(old, text) == 0);
        // The buffer from getHtmlText is owned here and must be freed after the comparison, before
        // the early return.
        Krgc::systemFree(old);
        // Runs even when the text turns out to be unchanged. From version 9 on, a pending saved
        // format is put back once; otherwise the link is cleared so that new text does not inherit
        // it.
        if (v >= 9 && formatFromCaret) {
            currentFormat = savedFormat;
            currentParaFormat = savedParaFormat;
            formatFromCaret = false;
        } else {
            currentFormat.setURL("", true);
        }
        if (same) {
            return;
        }
    }
    if (styled) {
        htmlHooks->storeHtmlSource(*this, text);
    }
    // Kept because emptying the field moves the selection; the offsets are put back, clamped, at
    // the end.
    int keptStart = selStart;
    int keptEnd = selEnd;
    if (textLength > 0) {
        setSelection(0, textLength, true, false, false, false);
        deleteRange(0, textLength);
        setSelection(0, 0, true, true, false, false);
    }
    // Only the first character format survives a replacement of the text.
    charFormatCount = std::min(charFormatCount, 1);
    formatTablesChanged();
    if (plain) {
        settingPlainText = true;
        std::string copy(text);
        // Each 13 becomes 10 on its own, so a 13 10 pair yields two line feeds.
        std::replace(copy.begin(), copy.end(), '\r', '\n');
        insertNarrowText(copy.c_str(), static_cast<int>(copy.size()));
    } else {
        HtmlImport(*this, htmlHooks).run(text);
    }
    // The inner max keeps the upper bound from falling below 0, as std::clamp requires a lower
    // bound no greater than the upper one.
    scrollV = std::clamp(scrollV, 0, std::max(calcMaxScrollV(), 0));
    scrollH = std::clamp(scrollH, 0, std::max(calcMaxScrollH(), 0));
    // An offset beyond the new text moves to its end: a selection start of 8 becomes 5 when the
    // new text has 5 characters.
    selStart = std::clamp(keptStart, 0, textLength);
    selEnd = std::clamp(keptEnd, 0, textLength);
    savedSelStart = std::clamp(savedSelStart, 0, textLength);
    savedSelEnd = std::clamp(savedSelEnd, 0, textLength);
    settingPlainText = false;
}

// Walks the record in its stored order with one running position. An optional field must advance
// that position whenever its flag is set, even if its value goes unused, or the later fields would
// be read from the wrong place.
void RichEdit::formatFromRecord(ECharFormat* format, EParaFormat* paraFormat) {
    int v = swfVersion();
    format->setURL("", false);
    format->setTarget("");
    uint32_t color = 0xFF000000u;
    const uint8_t* data = nullptr;
    size_t length = 0;
    // Without a record, just the link, target and colour are reset, the colour to opaque black;
    // face, size and paragraph format stay.
    if (!editTextRecord(&data, &length)) {
        format->color = color;
        format->invalidateMetrics();
        return;
    }
    size_t at = 0;
    uint16_t recordFlags = readU16(data, length, &at);
    int fontId = 0;
    std::string fontClass;
    bool hasFontClass = false;
    if (recordFlags & kEditHasFont) {
        fontId = readU16(data, length, &at);
        // Sizes are stored negative in the format, so 240 in the record becomes -240.
        format->size = -static_cast<int32_t>(readU16(data, length, &at));
    } else if ((recordFlags & kEditHasFontClass) && htmlHooks->isActionScript3(*this)) {
        while (at < length && data[at]) {
            fontClass += static_cast<char>(data[at++]);
        }
        // Steps over the zero that ends the class name, so that the size is read from the right
        // place.
        ++at;
        hasFontClass = true;
        format->size = -static_cast<int32_t>(readU16(data, length, &at));
    }
    if (recordFlags & kEditHasTextColor) {
        uint8_t rgba[4] = {};
        for (uint8_t& byte : rgba) {
            byte = at < length ? data[at] : 0;
            ++at;
        }
        // The record holds red, green, blue, alpha, while the format wants alpha on top: FF 80 00
        // FF becomes 0xFFFF8000. Bytes missing from a short record count as 0.
        color = (uint32_t{rgba[3]} << 24) | (uint32_t{rgba[0]} << 16) | (uint32_t{rgba[1]} << 8) | rgba[2];
    }
    if (v >= 8) {
        if (recordFlags & kEditHasMaxChars) {
            // The length limit is not used here, but its two bytes lie before the layout fields.
            at += 2;
        }
        if (paraFormat && (recordFlags & kEditHasLayout)) {
            paraFormat->align = at < length ? data[at] : 0;
            ++at;
            paraFormat->leftMargin = readU16(data, length, &at);
            paraFormat->rightMargin = readU16(data, length, &at);
            // Indent and leading are signed, so 0xFFEC reads as -20; the margins are taken as
            // unsigned.
            paraFormat->indent = static_cast<int16_t>(readU16(data, length, &at));
            paraFormat->leading = static_cast<int16_t>(readU16(data, length, &at));
        }
    }
    format->color = color;
    format->invalidateMetrics();
    if (fontId != 0 || hasFontClass) {
        RecordFont font;
        // If the font cannot be resolved, the face and style flags stay as they were.
        if (htmlHooks->resolveRecordFont(*this, fontId, hasFontClass ? fontClass.c_str() : nullptr, &font)) {
            format->setFace(font.name.length() > 0 ? font.name.buffer() : "", v);
            // The record's own html bit decides: a field whose record text
            // is HTML takes its styles from the tags. The engine's flag is
            // set on every field a script reaches (htmlText exports HTML),
            // and must not strip the font's own style from a placed field,
            // whose faces are looked up by that style.
            bool html = (recordFlags & kEditHtml) != 0;
            // The three style bits are cleared first, so that none survives from the format's
            // earlier contents.
            format->flags &= ~(kCharFormatBold | kCharFormatItalic | kCharFormatJapaneseFace);
            format->flags |= (!html && font.bold ? kCharFormatBold : 0) | (!html && font.italic ? kCharFormatItalic : 0) |
                             (font.japanese ? kCharFormatJapaneseFace : 0);
        }
    } else if (!(recordFlags & kEditHasFont)) {
        // The default face applies when the record names neither a font nor a usable font class.
        // The size -240 is 12 points in twentieths.
        format->set("Times New Roman", -240, 0, color, v);
    }
}
