// ZinthFileString: a file-system path (or any text for the platform's file and
// URL calls) held in up to three encodings at once: UTF-8, UTF-16 and the
// system's 8-bit code page.
//
// The path is set in one source form, UTF-8 or the system code page; the
// other forms are made from it on first request and kept, so even reading is
// not safe from two threads. Every form is owned (Krgc::systemAlloc), except
// that the empty path's UTF-8 form is one shared constant zero byte, which is
// never written or freed. Every file call on this platform takes utf8();
// mbcs() serves legacy 8-bit text only. The separator is '/'.
#pragma once

#include <cstdint>

namespace tolvane {
class String;
}

class ZinthFileString {
public:
    ZinthFileString();
    explicit ZinthFileString(const char* utf8);
    explicit ZinthFileString(const tolvane::String* s);
    ZinthFileString(const ZinthFileString& other);
    // The texts of a and b joined without separator: their UTF-8 forms when
    // utf8Original is set, else their system code-page forms.
    ZinthFileString(const ZinthFileString& a, const ZinthFileString& b, bool utf8Original);
    ~ZinthFileString();
    ZinthFileString& operator=(const ZinthFileString& other);

    // Frees every form and leaves them null; the source form stays.
    void clear();
    void assignUtf8(const char* text);
    void setEmpty();
    void assignMbcs(const char* text);
    // assignUtf8 or assignMbcs, by this path's source form.
    void assignSameForm(const char* text);
    void assignFromString(const tolvane::String* s);
    void assignUtf16(const uint16_t* units);
    // Copies every form other has, and its source form.
    void assignForms(const ZinthFileString& other);

    const char* utf8() const;
    const uint16_t* utf16() const;
    const char* mbcs() const;
    // The source form's text, owned (an empty UTF-8 form is copied first), for
    // the caller to cut in place.
    char* writableText();

    bool isEmpty() const;
    bool equals(const ZinthFileString& other) const;
    bool isUtf8Original() const { return m_original != 0; }
    bool usesSharedEmptyUtf8() const;

    void append(const ZinthFileString& other);
    // Appends the one-character path c unless utf8() already ends with it;
    // nothing for c <= 0 as a signed byte. Answers whether it appended.
    bool ensureTrailingChar(char c);
    void appendPath(const ZinthFileString& other);
    void appendPathCString(const char* utf8);
    // This path keeps the text before its last '/' and last (when given) gets
    // the text after it; false, with last a copy of the path, when there is
    // no separator.
    bool splitLastComponent(ZinthFileString* last);

private:
    const char* sourceText() const { return m_original ? m_utf8 : m_mbcs; }

    mutable char* m_mbcs = nullptr;
    mutable char* m_utf8 = nullptr;
    mutable uint16_t* m_utf16 = nullptr;
    int32_t m_original = 1;
};
