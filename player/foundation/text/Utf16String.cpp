#include "player/foundation/text/Utf16String.h"

#include "player/foundation/text/TextEncoding.h"
#include "vm/gc/SystemAlloc.h"
#include "vm/values/strings/UnicodeCase.h"

#include <cstddef>
#include <cstring>

int utf16Length(const uint16_t* units) {
    int length = 0;
    while (units[length] != 0) {
        ++length;
    }
    return length;
}

int compareUtf16(const uint16_t* a, const uint16_t* b) {
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return static_cast<int>(*a) - static_cast<int>(*b);
}

int compareUtf16N(const uint16_t* a, const uint16_t* b, int n) {
    for (int i = 0; i < n; ++i) {
        if (a[i] != b[i] || a[i] == 0) {
            return static_cast<int>(a[i]) - static_cast<int>(b[i]);
        }
    }
    return 0;
}

int compareUtf16NoCaseN(const uint16_t* a, const uint16_t* b, int n) {
    for (int i = 0; i < n; ++i) {
        const uint16_t x = tolvane::unicodeToLowerCase(a[i]);
        const uint16_t y = tolvane::unicodeToLowerCase(b[i]);
        if (x != y || x == 0) {
            return static_cast<int>(x) - static_cast<int>(y);
        }
    }
    return 0;
}

void toUpperUtf16(uint16_t* units) {
    for (; *units != 0; ++units) {
        *units = tolvane::unicodeToUpperCase(*units);
    }
}

void toLowerUtf16(uint16_t* units) {
    for (; *units != 0; ++units) {
        *units = tolvane::unicodeToLowerCase(*units);
    }
}

uint16_t* copyUtf16(uint16_t* dest, const uint16_t* src) {
    const size_t units = static_cast<size_t>(utf16Length(src)) + 1;
    std::memcpy(dest, src, units * sizeof(uint16_t));
    return dest;
}

uint16_t* copyUtf16ForCodePage(const uint16_t* units, int codePage) {
    const size_t count = static_cast<size_t>(utf16Length(units)) + 1;
    auto* copy = static_cast<uint16_t*>(Krgc::systemAlloc(count * sizeof(uint16_t)));
    if (!copy) {
        return nullptr;
    }
    const bool swap = codePage == kCodePageUtf16BigEndian;
    for (size_t i = 0; i < count; ++i) {
        copy[i] = swap ? static_cast<uint16_t>((units[i] << 8) | (units[i] >> 8)) : units[i];
    }
    return copy;
}

bool isAscii8(const char* text) {
    if (!text) {
        return true;
    }
    for (const char* p = text; *p; ++p) {
        if (static_cast<uint8_t>(*p) & 0x80) {
            return false;
        }
    }
    return true;
}

bool isAsciiUtf16(const uint16_t* units, int n) {
    if (!units) {
        return true;
    }
    if (n == -1) {
        for (const uint16_t* p = units; *p; ++p) {
            if (*p >= 0x80) {
                return false;
            }
        }
        return true;
    }
    for (int i = 0; i < n; ++i) {
        if (units[i] >= 0x80) {
            return false;
        }
    }
    return true;
}
