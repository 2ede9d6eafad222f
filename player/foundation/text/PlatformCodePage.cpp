#include "player/foundation/text/PlatformCodePage.h"

#include <bit>
#include <iconv.h>

namespace {

constexpr const char* kUtf16Native = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

const char* iconvName(uint32_t encoding) {
    return encoding == kPlatformEncodingWindowsLatin1 ? "CP1252" : "MACINTOSH";
}

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Runs one complete conversion; returns the bytes written or -1.
long convert(const char* to, const char* from, const void* in, size_t inBytes, void* out, size_t outBytes) {
    iconv_t converter = iconv_open(to, from);
    if (converter == kNoConverter) {
        return -1;
    }
    char* inPointer = const_cast<char*>(static_cast<const char*>(in));
    char* outPointer = static_cast<char*>(out);
    size_t outLeft = outBytes;
    const size_t result = iconv(converter, &inPointer, &inBytes, &outPointer, &outLeft);
    iconv_close(converter);
    if (result == static_cast<size_t>(-1) || inBytes != 0) {
        return -1;
    }
    return static_cast<long>(outBytes - outLeft);
}

}  // namespace

int platformBytesToUtf16(const char* bytes, size_t n, uint32_t encoding, uint16_t* out, size_t outUnits) {
    const long written = convert(kUtf16Native, iconvName(encoding), bytes, n, out, outUnits * sizeof(uint16_t));
    return written < 0 ? -1 : static_cast<int>(written / static_cast<long>(sizeof(uint16_t)));
}

int platformUtf16ToBytes(const uint16_t* units, size_t n, uint32_t encoding, char* out, size_t outBytes) {
    const long written = convert(iconvName(encoding), kUtf16Native, units, n * sizeof(uint16_t), out, outBytes);
    return written < 0 ? -1 : static_cast<int>(written);
}
