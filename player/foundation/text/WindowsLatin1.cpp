#include "player/foundation/text/WindowsLatin1.h"

#include "player/foundation/text/CStringCopy.h"
#include "player/foundation/text/Utf8.h"
#include "vm/gc/SystemAlloc.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr std::array<WindowsLatin1Sequence, kWindowsLatin1TableEntries> makeSequences() {
    std::array<WindowsLatin1Sequence, kWindowsLatin1TableEntries> sequences{};
    for (int i = 0; i < kWindowsLatin1TableEntries; ++i) {
        const uint16_t c = kWindowsLatin1HighCharacters[static_cast<size_t>(i)];
        WindowsLatin1Sequence& s = sequences[static_cast<size_t>(i)];
        if (c < 0x800) {
            s = {2, {static_cast<uint8_t>(0xC0 | (c >> 6)), static_cast<uint8_t>(0x80 | (c & 0x3F)), 0}};
        } else {
            s = {3,
                 {static_cast<uint8_t>(0xE0 | (c >> 12)), static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)),
                  static_cast<uint8_t>(0x80 | (c & 0x3F))}};
        }
    }
    return sequences;
}

constexpr std::array<WindowsLatin1Sequence, kWindowsLatin1TableEntries> kSequences = makeSequences();

// Lead bytes that stand for a Latin-1 character below U+0100 through the rule
// (lead << 6) | (next & 0x3F); every lead from 0xC4 on is looked up in the table.
constexpr uint8_t kFirstLatin1Lead = 0xC1;
constexpr uint8_t kLastLatin1Lead = 0xC3;

// The table index whose sequence starts the text, or -1.
int tableIndexAt(const uint8_t* p) {
    for (int i = 0; i < kWindowsLatin1TableEntries; ++i) {
        const WindowsLatin1Sequence& s = kSequences[static_cast<size_t>(i)];
        // Comparing byte by byte stops at the text's terminator, which no
        // sequence contains.
        int matched = 0;
        while (matched < s.length && p[matched] == s.bytes[matched]) {
            ++matched;
        }
        if (matched == s.length) {
            return i;
        }
    }
    return -1;
}

// The bytes of a sequence of the given length that lie before the terminator.
size_t presentBytes(const uint8_t* p, int length) {
    size_t n = 0;
    while (n < static_cast<size_t>(length) && p[n] != 0) {
        ++n;
    }
    return n;
}

}  // namespace

const WindowsLatin1Sequence& windowsLatin1Sequence(int index) {
    return kSequences[static_cast<size_t>(index)];
}

char* windowsLatin1TableToNewUtf8(const char* text) {
    const size_t n = std::strlen(text);
    auto* out = static_cast<uint8_t*>(Krgc::systemAlloc(3 * n + 1));
    if (!out) {
        return nullptr;
    }
    size_t written = 0;
    for (const auto* p = reinterpret_cast<const uint8_t*>(text); *p; ++p) {
        const uint8_t b = *p;
        if (b < kWindowsLatin1TableFirst) {
            out[written++] = b;
        } else if (b < kWindowsLatin1TableFirst + kWindowsLatin1TableEntries) {
            const WindowsLatin1Sequence& s = kSequences[b - kWindowsLatin1TableFirst];
            std::memcpy(out + written, s.bytes, s.length);
            written += s.length;
        } else {
            out[written++] = static_cast<uint8_t>(0xC0 | (b >> 6));
            out[written++] = static_cast<uint8_t>(0x80 | (b & 0x3F));
        }
    }
    char* result = copyCStringN(reinterpret_cast<const char*>(out), static_cast<int>(written));
    Krgc::systemFree(out);
    return result;
}

char* utf8ToNewWindowsLatin1(const char* text) {
    // Every character shrinks to one byte or stays one byte.
    const size_t n = std::strlen(text);
    auto* out = static_cast<uint8_t*>(Krgc::systemAlloc(n + 1));
    if (!out) {
        return nullptr;
    }
    size_t written = 0;
    for (const auto* p = reinterpret_cast<const uint8_t*>(text); *p;) {
        const uint8_t lead = *p;
        if (lead < kFirstLatin1Lead) {
            out[written++] = lead;
            ++p;
        } else if (lead <= kLastLatin1Lead) {
            // A lead byte at the very end has no partner: it cannot be read
            // past the terminator, so it stands for an unknown character.
            if (p[1] == 0) {
                out[written++] = '?';
                ++p;
                continue;
            }
            out[written++] = static_cast<uint8_t>((lead << 6) | (p[1] & 0x3F));
            p += 2;
        } else {
            const int index = tableIndexAt(p);
            if (index >= 0) {
                out[written++] = static_cast<uint8_t>(kWindowsLatin1TableFirst + index);
                p += kSequences[static_cast<size_t>(index)].length;
            } else {
                out[written++] = '?';
                // A sequence cut short by the terminator ends there.
                p += presentBytes(p, multiByteCharLength(lead));
            }
        }
    }
    char* result = written ? copyCStringN(reinterpret_cast<const char*>(out), static_cast<int>(written))
                           : newEmptyCString();
    Krgc::systemFree(out);
    return result;
}
