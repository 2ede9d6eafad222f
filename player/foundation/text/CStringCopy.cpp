#include "player/foundation/text/CStringCopy.h"

#include "vm/gc/SystemAlloc.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <cstring>

namespace {

char* copyBytes(const char* bytes, size_t n) {
    char* copy = static_cast<char*>(Krgc::systemAlloc(n + 1));
    if (!copy) {
        return nullptr;
    }
    std::memcpy(copy, bytes, n);
    copy[n] = '\0';
    return copy;
}

}  // namespace

char* newEmptyCString() {
    return copyBytes("", 0);
}

char* copyCString(const char* s) {
    if (!s) {
        return nullptr;
    }
    return copyBytes(s, std::strlen(s));
}

char* copyCStringN(const char* bytes, int n) {
    // A negative count would ask for a block of nearly 2^64 bytes.
    if (!bytes || n < 0) {
        return nullptr;
    }
    return copyBytes(bytes, static_cast<size_t>(n));
}

char* concatCStrings(const char* a, const char* b) {
    if (!a || !b) {
        return nullptr;
    }
    const size_t lengthA = std::strlen(a);
    const size_t lengthB = std::strlen(b);
    char* joined = static_cast<char*>(Krgc::systemAlloc(lengthA + lengthB + 1));
    if (!joined) {
        return nullptr;
    }
    std::memcpy(joined, a, lengthA);
    std::memcpy(joined + lengthA, b, lengthB + 1);
    return joined;
}

char* newCStringFromString(const tolvane::String* s) {
    // The holder takes a mutable string only to cache that an 8-bit text is
    // seven-bit; the text is not changed.
    tolvane::StringUtf8Buffer utf8(const_cast<tolvane::String*>(s));
    return copyBytes(utf8.c_str(), static_cast<size_t>(utf8.length()));
}
