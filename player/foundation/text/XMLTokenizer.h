// XMLTokenizer: the small pull tokenizer of XML-like 8-bit text (policy
// files, HTML text of classic text fields, classic XML objects). Each call
// reads one token (tag, text, declaration, DOCTYPE or CDATA section) into a
// token that owns copies of its text and attributes; comments are skipped.
// References in text, tag names and attribute values are replaced in place.
//
// Status codes: 0 a token was read, -1 end of text, -2 unterminated CDATA,
// -3 unterminated declaration, -4 unterminated DOCTYPE, -5 unterminated
// comment, -6 malformed element, -7 out of memory, -8 bad attribute value.
#pragma once

#include <cstddef>
#include <cstdint>

enum XMLTokenType : int32_t {
    XMLTOKEN_TAG = 1,
    XMLTOKEN_TEXT = 3,
    XMLTOKEN_DECLARATION = 4,
    XMLTOKEN_DOCTYPE = 5,
    XMLTOKEN_CDATA = 6,
};

// The player's named-entity table: entries of one replacement byte and a
// NUL-terminated name, ended by a zero byte ("&" amp, '"' quot, "'" apos,
// "<" lt, ">" gt, 0xA0 nbsp).
extern const char kXMLNamedEntities[];

struct XMLTokenAttribute {
    XMLTokenAttribute* next;
    char* name;
    char* value;
};

class XMLToken {
public:
    static constexpr size_t kInlineBytes = 32;

    XMLToken() = default;
    ~XMLToken() { clear(); }
    XMLToken(const XMLToken&) = delete;
    XMLToken& operator=(const XMLToken&) = delete;

    // A copy of length bytes and a NUL: up to 31 bytes inline, longer texts
    // on the heap (text() is null when that copy cannot be made).
    void setText(const char* source, size_t length);
    // Prepends an attribute that takes ownership of both strings.
    void addAttribute(char* name, char* value);
    // The value of the newest attribute of that name (ASCII case ignored).
    const char* findAttribute(const char* name) const;
    // The value as a decimal integer (leading spaces, optional sign, trailing
    // characters ignored; saturated at 2^31 - 1); false when missing or
    // without digits.
    bool getAttributeInt(const char* name, int32_t* out) const;
    // The value as a decimal number; false when missing or not a number.
    bool getAttributeNumber(const char* name, double* out) const;
    void clear();

    char* text() const { return m_text; }
    bool textIsInline() const { return m_text == m_inline; }
    int32_t type() const { return m_type; }
    void setType(int32_t type) { m_type = type; }
    bool emptyTag() const { return m_emptyTag; }
    void setEmptyTag(bool value) { m_emptyTag = value; }
    const XMLTokenAttribute* attributes() const { return m_attributes; }

private:
    char m_inline[kInlineBytes] = {};
    char* m_text = nullptr;
    int32_t m_type = 0;
    bool m_emptyTag = false;
    XMLTokenAttribute* m_attributes = nullptr;
};

class XMLTokenizer {
public:
    XMLTokenizer() = default;
    // Releases a copied text.
    ~XMLTokenizer() { releaseText(); }
    XMLTokenizer(const XMLTokenizer&) = delete;
    XMLTokenizer& operator=(const XMLTokenizer&) = delete;

    // Releases a text copied by an earlier init, copies the text with
    // copyText (else the caller's text must outlive the tokenizer), puts the
    // cursor at its start and records the settings; useCodePage only counts
    // from version 6. condenseWhite is cleared; the caller may set it after.
    void init(const char* text, int32_t version, bool useCodePage, bool copyText, bool ignoreWhite);
    // Reads the next token; 0 or a negative status.
    int nextToken(XMLToken& token, const char* entityTable);
    void releaseText();

    // Every run of tab, space, CR and LF in text tokens becomes one space.
    bool condenseWhite = false;

    const char* cursor() const { return m_cursor; }

private:
    char* m_text = nullptr;
    bool m_ownsText = false;
    const char* m_cursor = nullptr;
    bool m_ignoreWhite = false;
    int32_t m_version = 0;
    bool m_useCodePage = false;
};

// Replaces the references of a NUL-terminated string in place (never
// growing it) by the tokenizer's rules for the version and code-page flag.
void replaceXMLReferences(char* text, int32_t version, bool useCodePage, const char* entityTable);
// Writes the first blank of each run of tab, space, CR and LF as a space and
// drops the rest of the run, in place.
void condenseWhitespace(char* text);
