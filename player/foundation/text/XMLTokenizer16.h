// XMLTokenizer16: the same tokenizer over UTF-16 text (the classic XML
// document parser). It reports tags, text, declarations, DOCTYPEs and CDATA
// sections as spans into the caller's text, copies only attribute names and
// values, and leaves the references of text tokens to the caller (telling
// it whether a '&' occurred). Token types and status codes are those of
// XMLTokenizer.
#pragma once

#include "player/foundation/text/XMLTokenizer.h"

#include <cstdint>

struct XMLTokenAttribute16 {
    XMLTokenAttribute16* next;
    uint16_t* name;
    uint16_t* value;
};

class XMLToken16 {
public:
    XMLToken16() = default;
    ~XMLToken16() { clear(); }
    XMLToken16(const XMLToken16&) = delete;
    XMLToken16& operator=(const XMLToken16&) = delete;

    // Prepends an attribute that takes ownership of both strings.
    void addAttribute(uint16_t* name, uint16_t* value);
    // The value of the newest attribute whose name equals the 8-bit name
    // (ASCII case ignored), or null.
    const uint16_t* findAttribute(const char* name) const;
    void clear();

    int32_t type = 0;
    bool emptyTag = false;
    // Text tokens: the text holds a '&' (the caller decodes it).
    bool hasEntity = false;
    // Tag tokens: the name begins with '/'.
    bool endTag = false;
    XMLTokenAttribute16* attributes = nullptr;
    // The token's span, in 16-bit units from the start of the text.
    int32_t offset = 0;
    int32_t length = 0;
};

class XMLTokenizer16 {
public:
    // The text is never copied: it must outlive the tokenizer.
    void init(const uint16_t* text, int32_t version, bool useCodePage, bool ignoreWhite);
    int nextToken(XMLToken16& token);

    const uint16_t* text() const { return m_text; }
    const uint16_t* cursor() const { return m_cursor; }

private:
    const uint16_t* m_text = nullptr;
    const uint16_t* m_cursor = nullptr;
    bool m_ignoreWhite = false;
    int32_t m_version = 0;
    bool m_useCodePage = false;
};

// Replaces the references of a NUL-terminated UTF-16 string in place by the
// 16-bit rules (the six named references, case significant).
void replaceXMLReferences16(uint16_t* text, int32_t version, bool useCodePage);
