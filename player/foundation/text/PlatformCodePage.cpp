#include "player/foundation/text/PlatformCodePage.h"

#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <iterator>

namespace {

constexpr const char* kUtf16Native = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

const char* iconvName(uint32_t encoding) {
    return encoding == kPlatformEncodingWindowsLatin1 ? "CP1252" : kIconvNameMacRoman;
}

// One iconv conversion descriptor, closed with its owner.
class IconvConverter {
public:
    IconvConverter(const char* to, const char* from) : m_descriptor(iconv_open(to, from)) {}
    ~IconvConverter() {
        if (isOpen()) {
            iconv_close(m_descriptor);
        }
    }
    IconvConverter(const IconvConverter&) = delete;
    IconvConverter& operator=(const IconvConverter&) = delete;

    bool isOpen() const { return m_descriptor != reinterpret_cast<iconv_t>(-1); }

    // One iconv call; null input flushes the shift state.
    size_t run(const char** in, size_t* inLeft, char** out, size_t* outLeft) {
        return iconv(m_descriptor, const_cast<char**>(in), inLeft, out, outLeft);
    }

private:
    iconv_t m_descriptor;
};

// Runs one complete conversion into a fixed buffer; returns the bytes written
// or -1.
long convertInto(const char* to, const char* from, const void* in, size_t inBytes, void* out, size_t outBytes) {
    IconvConverter converter(to, from);
    if (!converter.isOpen()) {
        return -1;
    }
    const char* inPointer = static_cast<const char*>(in);
    char* outPointer = static_cast<char*>(out);
    size_t outLeft = outBytes;
    const size_t result = converter.run(&inPointer, &inBytes, &outPointer, &outLeft);
    if (result == static_cast<size_t>(-1) || inBytes != 0) {
        return -1;
    }
    return static_cast<long>(outBytes - outLeft);
}

// Output in system memory that doubles when iconv runs out of room. The
// terminator's bytes are always kept free at the end.
class GrowingOutput {
public:
    GrowingOutput(size_t initialBytes, size_t terminatorBytes)
        : m_terminatorBytes(terminatorBytes),
          m_size(std::max<size_t>(initialBytes, 16)),
          m_data(static_cast<char*>(Krgc::systemAlloc(m_size + terminatorBytes))),
          m_cursor(m_data),
          m_left(m_size) {}
    ~GrowingOutput() { Krgc::systemFree(m_data); }
    GrowingOutput(const GrowingOutput&) = delete;
    GrowingOutput& operator=(const GrowingOutput&) = delete;

    char** cursor() { return &m_cursor; }
    size_t* left() { return &m_left; }

    void grow() {
        const size_t used = m_size - m_left;
        char* larger = static_cast<char*>(Krgc::systemAlloc(2 * m_size + m_terminatorBytes));
        std::memcpy(larger, m_data, used);
        Krgc::systemFree(m_data);
        m_data = larger;
        m_size *= 2;
        m_cursor = m_data + used;
        m_left = m_size - used;
    }

    size_t used() const { return m_size - m_left; }

    // Terminates the output and hands it to the caller.
    char* release() {
        std::memset(m_cursor, 0, m_terminatorBytes);
        char* data = m_data;
        m_data = nullptr;
        return data;
    }

private:
    size_t m_terminatorBytes;
    size_t m_size;
    char* m_data;
    char* m_cursor;
    size_t m_left;
};

// Converts what is left of the input, growing the output; returns false on
// any error other than a full output (errno tells which).
bool convertGrowing(IconvConverter& converter, const char** in, size_t* inLeft, GrowingOutput& output) {
    for (;;) {
        if (converter.run(in, inLeft, output.cursor(), output.left()) != static_cast<size_t>(-1)) {
            return true;
        }
        if (errno != E2BIG) {
            return false;
        }
        output.grow();
    }
}

// Ends the output's shift state (ISO-2022, UTF-7 and the EBCDIC double-byte
// pages switch modes).
void flushGrowing(IconvConverter& converter, GrowingOutput& output) {
    while (converter.run(nullptr, nullptr, output.cursor(), output.left()) == static_cast<size_t>(-1) &&
           errno == E2BIG) {
        output.grow();
    }
}

bool codePageIsHighSurrogate(uint16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool codePageIsLowSurrogate(uint16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Units of the character at units[0] of n units: a surrogate pair is one
// character of two units, every other unit (an unpaired surrogate included)
// one of its own.
size_t characterUnits(const uint16_t* units, size_t n) {
    return n >= 2 && codePageIsHighSurrogate(units[0]) && codePageIsLowSurrogate(units[1]) ? 2 : 1;
}

// The iconv converter of each Windows code-page number of the character-set
// table. A null name marks a code page the C library has no converter for;
// those take the fallbacks of the code-page functions. Where the table's code
// page is a vendor variant, the converter of the standard it extends stands
// in (Mac Japanese: Shift_JIS; Mac Chinese and Korean: their EUC and Big5
// bases; CNS Taiwan: EUC-TW; ETEN: Big5). glibc's IBM290 lacks the lower-case
// Latin letters, so 20290 counts as missing too.
struct CodePageConverterName {
    int codePage;
    const char* iconvName;
};

constexpr CodePageConverterName kCodePageConverterNames[] = {
    {37, "IBM037"},
    {437, "IBM437"},
    {500, "IBM500"},
    {720, nullptr},
    {737, "CP737"},
    {775, "IBM775"},
    {850, "IBM850"},
    {852, "IBM852"},
    {855, "IBM855"},
    {857, "IBM857"},
    {858, "IBM858"},
    {860, "IBM860"},
    {861, "IBM861"},
    {862, "IBM862"},
    {863, "IBM863"},
    {864, "IBM864"},
    {865, "IBM865"},
    {866, "IBM866"},
    {869, "IBM869"},
    {870, "IBM870"},
    {874, "CP874"},
    {875, "IBM875"},
    {932, "CP932"},
    {936, "GBK"},
    {949, "CP949"},
    {950, "CP950"},
    {1026, "IBM1026"},
    {1140, "IBM1140"},
    {1141, "IBM1141"},
    {1142, "IBM1142"},
    {1143, "IBM1143"},
    {1144, "IBM1144"},
    {1145, "IBM1145"},
    {1146, "IBM1146"},
    {1147, "IBM1147"},
    {1148, "IBM1148"},
    {1149, "IBM1149"},
    {1250, "CP1250"},
    {1251, "CP1251"},
    {1252, "CP1252"},
    {1253, "CP1253"},
    {1254, "CP1254"},
    {1255, "CP1255"},
    {1256, "CP1256"},
    {1257, "CP1257"},
    {1258, "CP1258"},
    {1361, "JOHAB"},
    {10000, "MACINTOSH"},
    {10001, "SHIFT_JIS"},
    {10002, "BIG5"},
    {10003, "EUC-KR"},
    {10004, nullptr},
    {10005, nullptr},
    {10006, nullptr},
    {10007, "CP10007"},
    {10008, "EUC-CN"},
    {10029, "MAC-CENTRALEUROPE"},
    {10079, "MAC-IS"},
    {10081, nullptr},
    {20000, "EUC-TW"},
    {20002, "BIG5"},
    {20105, nullptr},
    {20106, "DIN_66003"},
    {20107, "SEN_850200_B"},
    {20108, "NS_4551-1"},
    {20127, "ANSI_X3.4-1968"},
    {20273, "IBM273"},
    {20277, "IBM277"},
    {20278, "IBM278"},
    {20280, "IBM280"},
    {20284, "IBM284"},
    {20285, "IBM285"},
    {20290, nullptr},
    {20297, "IBM297"},
    {20420, "IBM420"},
    {20423, "IBM423"},
    {20424, "IBM424"},
    {20833, nullptr},
    {20838, nullptr},
    {20866, "KOI8-R"},
    {20871, "IBM871"},
    {20880, "IBM880"},
    {20905, "IBM905"},
    {20924, nullptr},
    {21025, "IBM1025"},
    {21866, "KOI8-U"},
    {28591, "ISO-8859-1"},
    {28592, "ISO-8859-2"},
    {28593, "ISO-8859-3"},
    {28594, "ISO-8859-4"},
    {28595, "ISO-8859-5"},
    {28596, "ISO-8859-6"},
    {28597, "ISO-8859-7"},
    {28598, "ISO-8859-8"},
    {28599, "ISO-8859-9"},
    {28603, "ISO-8859-13"},
    {28605, "ISO-8859-15"},
    {29001, nullptr},
    {38598, "ISO-8859-8"},
    {50220, "ISO-2022-JP"},
    {50225, "ISO-2022-KR"},
    {50930, "IBM930"},
    {50931, nullptr},
    {50933, "IBM933"},
    {50935, "IBM935"},
    {50937, "IBM937"},
    {50939, "IBM939"},
    {51932, "EUC-JP"},
    {51936, "EUC-CN"},
    {51949, "EUC-KR"},
    {52936, nullptr},
    {54936, "GB18030"},
    {57002, nullptr},
    {57003, nullptr},
    {57004, nullptr},
    {57005, nullptr},
    {57006, nullptr},
    {57007, nullptr},
    {57008, nullptr},
    {57009, nullptr},
    {57010, nullptr},
    {57011, nullptr},
    {65000, "UTF-7"},
    {65001, "UTF-8"},
};

constexpr bool isSortedByCodePage() {
    for (size_t i = 1; i < std::size(kCodePageConverterNames); ++i) {
        if (kCodePageConverterNames[i - 1].codePage >= kCodePageConverterNames[i].codePage) {
            return false;
        }
    }
    return true;
}
static_assert(isSortedByCodePage(), "the converter names are searched by code page");

}  // namespace

int platformBytesToUtf16(const char* bytes, size_t n, uint32_t encoding, uint16_t* out, size_t outUnits) {
    const long written = convertInto(kUtf16Native, iconvName(encoding), bytes, n, out, outUnits * sizeof(uint16_t));
    return written < 0 ? -1 : static_cast<int>(written / static_cast<long>(sizeof(uint16_t)));
}

int platformUtf16ToBytes(const uint16_t* units, size_t n, uint32_t encoding, char* out, size_t outBytes) {
    const long written = convertInto(iconvName(encoding), kUtf16Native, units, n * sizeof(uint16_t), out, outBytes);
    return written < 0 ? -1 : static_cast<int>(written);
}

const char* iconvNameOfCodePage(int codePage) {
    const auto* end = std::end(kCodePageConverterNames);
    const auto* entry = std::lower_bound(std::begin(kCodePageConverterNames), end, codePage,
                                         [](const CodePageConverterName& e, int page) { return e.codePage < page; });
    return entry != end && entry->codePage == codePage ? entry->iconvName : nullptr;
}

uint16_t* platformBytesToNewUtf16(const char* bytes, size_t n, const char* iconvName, int* outCount) {
    *outCount = 0;
    IconvConverter converter(kUtf16Native, iconvName);
    if (!converter.isOpen()) {
        return nullptr;
    }
    GrowingOutput output((n + 1) * sizeof(uint16_t), sizeof(uint16_t));
    const char* in = bytes;
    size_t inLeft = n;
    if (!convertGrowing(converter, &in, &inLeft, output)) {
        return nullptr;
    }
    flushGrowing(converter, output);
    *outCount = static_cast<int>(output.used() / sizeof(uint16_t));
    return reinterpret_cast<uint16_t*>(output.release());
}

char* platformUtf16ToNewBytes(const uint16_t* units, size_t n, const char* iconvName, char lossByte, int* outCount) {
    *outCount = 0;
    IconvConverter converter(iconvName, kUtf16Native);
    if (!converter.isOpen()) {
        return nullptr;
    }
    GrowingOutput output(2 * n + 1, 1);
    const uint16_t loss = static_cast<uint8_t>(lossByte);
    size_t done = 0;
    while (done < n) {
        const char* in = reinterpret_cast<const char*>(units + done);
        size_t inLeft = (n - done) * sizeof(uint16_t);
        const bool converted = convertGrowing(converter, &in, &inLeft, output);
        done = n - inLeft / sizeof(uint16_t);
        if (converted) {
            break;
        }
        // EILSEQ or EINVAL: a character the encoding lacks, or an unpaired
        // surrogate. The loss byte goes through the converter so that a
        // shifting encoding stays in step.
        const char* lossIn = reinterpret_cast<const char*>(&loss);
        size_t lossLeft = sizeof(loss);
        if (!convertGrowing(converter, &lossIn, &lossLeft, output)) {
            if (*output.left() == 0) {
                output.grow();
            }
            *(*output.cursor())++ = lossByte;
            --*output.left();
        }
        done += characterUnits(units + done, n - done);
    }
    flushGrowing(converter, output);
    *outCount = static_cast<int>(output.used());
    return output.release();
}

bool platformCanConvert(const char* iconvName) {
    return IconvConverter(kUtf16Native, iconvName).isOpen() && IconvConverter(iconvName, kUtf16Native).isOpen();
}
