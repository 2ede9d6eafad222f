/*
 * Holds a path in up to three forms: UTF-8, the system code page and UTF-16. m_original tells
 * which form is the source, 1 for UTF-8 and 0 for the code page; the const getters make the others
 * on first use and cache them. The assign functions for new text clear all forms first, so no
 * stale conversion survives, and pointers from the getters end with the next assignment. An empty
 * UTF-8 path may point at one shared constant, which must be neither freed nor written.
 */
#include "player/foundation/text/ZinthFileString.h"

#include "player/foundation/text/CStringCopy.h"
#include "player/foundation/text/CodePageText.h"
#include "player/foundation/text/TextEncoding.h"
#include "player/foundation/text/Utf16String.h"
#include "player/foundation/text/UtfConversion.h"
#include "vm/gc/SystemAlloc.h"

#include <cstring>

namespace {

// The UTF-8 form of every empty path.
constexpr char kSharedEmptyPath[1] = {'\0'};

char* sharedEmptyPath() {
    return const_cast<char*>(kSharedEmptyPath);
}

bool fileStringIsEmptyText(const char* text) {
    return !text || text[0] == '\0';
}

char* copyUnitsOf(const uint16_t* units) {
    const size_t bytes = (static_cast<size_t>(utf16Length(units)) + 1) * sizeof(uint16_t);
    auto* copy = static_cast<char*>(Krgc::systemAlloc(bytes));
    std::memcpy(copy, units, bytes);
    return copy;
}

constexpr char kSeparator = '/';

}  // namespace

ZinthFileString::ZinthFileString() : m_utf8(sharedEmptyPath()) {}

ZinthFileString::ZinthFileString(const char* utf8) {
    assignUtf8(utf8);
}

ZinthFileString::ZinthFileString(const tolvane::String* s) {
    assignFromString(s);
}

ZinthFileString::ZinthFileString(const ZinthFileString& other) : m_original(other.m_original) {
    assignForms(other);
}

// Joins in one form only; the others are converted from the result when asked for.
ZinthFileString::ZinthFileString(const ZinthFileString& a, const ZinthFileString& b, bool utf8Original)
    : m_original(utf8Original ? 1 : 0) {
    if (utf8Original) {
        m_utf8 = concatCStrings(a.utf8(), b.utf8());
    } else {
        m_mbcs = concatCStrings(a.mbcs(), b.mbcs());
    }
}

ZinthFileString::~ZinthFileString() {
    clear();
}

ZinthFileString& ZinthFileString::operator=(const ZinthFileString& other) {
    // Without this test, self-assignment would free the forms before copying them.
    if (&other != this) {
        clear();
        assignForms(other);
    }
    return *this;
}

void ZinthFileString::clear() {
    Krgc::systemFree(m_mbcs);
    // Compared by address, not content, because an empty string copied from another object is
    // owned and has to be freed.
    if (m_utf8 != kSharedEmptyPath) {
        Krgc::systemFree(m_utf8);
    }
    Krgc::systemFree(m_utf16);
    m_mbcs = nullptr;
    m_utf8 = nullptr;
    m_utf16 = nullptr;
}

// The old forms are freed before text is read, so text must not point into this object.
void ZinthFileString::assignUtf8(const char* text) {
    clear();
    m_utf8 = fileStringIsEmptyText(text) ? sharedEmptyPath() : copyCString(text);
    m_original = 1;
}

void ZinthFileString::setEmpty() {
    assignUtf8("");
}

void ZinthFileString::assignMbcs(const char* text) {
    clear();
    m_mbcs = copyCString(text);
    m_original = 0;
}

void ZinthFileString::assignSameForm(const char* text) {
    if (m_original) {
        assignUtf8(text);
    } else {
        assignMbcs(text);
    }
}

void ZinthFileString::assignFromString(const tolvane::String* s) {
    clear();
    char* text = newCStringFromString(s);
    if (fileStringIsEmptyText(text)) {
        Krgc::systemFree(text);
        text = sharedEmptyPath();
    }
    m_utf8 = text;
    m_original = 1;
}

void ZinthFileString::assignUtf16(const uint16_t* units) {
    clear();
    // The units themselves are not kept; utf16() converts back from the UTF-8 form when needed.
    m_utf8 = utf16ToNewUtf8(units, false);
    m_original = 1;
}

// Overwrites the pointers without freeing them, so the forms must already be released, as
// operator= does with clear.
void ZinthFileString::assignForms(const ZinthFileString& other) {
    // Every form is copied, the shared empty UTF-8 form too: the copy owns all
    // it holds.
    m_mbcs = other.m_mbcs ? copyCString(other.m_mbcs) : nullptr;
    m_utf8 = other.m_utf8 ? copyCString(other.m_utf8) : nullptr;
    m_utf16 = other.m_utf16 ? reinterpret_cast<uint16_t*>(copyUnitsOf(other.m_utf16)) : nullptr;
    m_original = other.m_original;
}

const char* ZinthFileString::utf8() const {
    // A UTF-8 original is returned as it is, even when null, since there is no other form to
    // convert from.
    if (m_utf8 || m_original) {
        return m_utf8;
    }
    m_utf8 = textToNewUtf8(m_mbcs, kEncodingSystemCodePage);
    return m_utf8;
}

const uint16_t* ZinthFileString::utf16() const {
    if (!m_utf16) {
        // Goes through utf8(), so a code page original gets its UTF-8 form cached as well.
        m_utf16 = utf8ToNewUtf16(utf8());
    }
    return m_utf16;
}

const char* ZinthFileString::mbcs() const {
    if (!m_mbcs) {
        m_mbcs = newNativeFromUtf8Text(utf8(), false);
    }
    return m_mbcs;
}

char* ZinthFileString::writableText() {
    // The shared constant cannot be written, so an owned empty string takes its place. Edits reach
    // only the returned original form, not conversions already cached.
    if (m_utf8 == kSharedEmptyPath) {
        m_utf8 = newEmptyCString();
    }
    return m_original ? m_utf8 : m_mbcs;
}

bool ZinthFileString::isEmpty() const {
    return fileStringIsEmptyText(sourceText());
}

bool ZinthFileString::usesSharedEmptyUtf8() const {
    return m_utf8 == kSharedEmptyPath;
}

bool ZinthFileString::equals(const ZinthFileString& other) const {
    const char* mine = utf8();
    const char* theirs = other.utf8();
    return std::strcmp(mine ? mine : "", theirs ? theirs : "") == 0;
}

// The joined text is built in a temporary before this object is cleared, so appending an object to
// itself works.
void ZinthFileString::append(const ZinthFileString& other) {
    *this = ZinthFileString(*this, other, m_original != 0);
}

bool ZinthFileString::ensureTrailingChar(char c) {
    // Rejects NUL and bytes above 127, which are not complete UTF-8 characters on their own.
    if (static_cast<signed char>(c) <= 0) {
        return false;
    }
    const char* text = utf8();
    // An empty path has no last character and gets c appended, so appendPath of "x" turns "" into
    // "/x" and both "a" and "a/" into "a/x".
    if (!fileStringIsEmptyText(text) && text[std::strlen(text) - 1] == c) {
        return false;
    }
    const char one[2] = {c, '\0'};
    append(ZinthFileString(one));
    return true;
}

void ZinthFileString::appendPath(const ZinthFileString& other) {
    ensureTrailingChar(kSeparator);
    append(other);
}

void ZinthFileString::appendPathCString(const char* utf8) {
    ensureTrailingChar(kSeparator);
    append(ZinthFileString(utf8));
}

bool ZinthFileString::splitLastComponent(ZinthFileString* last) {
    if (last) {
        *last = *this;
    }
    // The split runs on a copy because assigning clears this object's buffers while separator and
    // text are still in use.
    ZinthFileString copy(*this);
    char* text = copy.writableText();
    char* separator = text ? std::strrchr(text, kSeparator) : nullptr;
    if (!separator) {
        return false;
    }
    // For "dir/sub/f.txt" last becomes "f.txt" and this object "dir/sub". Without a separator last
    // keeps the whole path and this object is unchanged.
    if (last) {
        last->assignSameForm(separator + 1);
    }
    *separator = '\0';
    assignSameForm(text);
    return true;
}
