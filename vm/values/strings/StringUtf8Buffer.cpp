#include "vm/values/strings/StringUtf8Buffer.h"

#include "vm/gc/GC.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/UtfConversion.h"

#include <cstring>

namespace tolvane {

using Krgc::GC;

StringUtf8Buffer::StringUtf8Buffer(String* string)
    : m_buffer(emptyText)
{
    if (!string || string->isEmpty())
        return;
    GC* gc = GC::GetGC(string);
    const int32_t length = string->length();

    if (!string->is8Bit()) {
        // A count that cannot be had makes the empty text.
        int32_t count = utf16ToUtf8(string->chars16(), length, nullptr, 0);
        if (count < 0)
            count = 0;
        auto* buffer = static_cast<uint8_t*>(gc->alloc(static_cast<size_t>(count) + 1, 0));
        buffer[count] = 0;
        if (utf16ToUtf8(string->chars16(), length, buffer, count) < 0)
            count = 0;
        buffer[count] = 0;
        m_buffer = buffer;
        m_length = count;
        return;
    }

    // Every character of 128 and above takes two bytes.
    int64_t highCount = 0;
    if (!string->isSevenBit()) {
        const uint8_t* chars = string->chars8();
        for (int32_t i = 0; i < length; ++i)
            highCount += chars[i] >> 7;
        if (highCount == 0)
            string->setSevenBit();
    }
    const int64_t byteLength = length + highCount;
    if (byteLength > INT32_MAX)
        abortStringTooLarge();

    auto* buffer = static_cast<uint8_t*>(gc->alloc(static_cast<size_t>(byteLength) + 1, 0));
    // The allocation may have moved the characters of a static string.
    const uint8_t* chars = string->chars8();
    if (highCount == 0) {
        std::memcpy(buffer, chars, static_cast<size_t>(length));
    } else {
        uint8_t* out = buffer;
        for (int32_t i = 0; i < length; ++i) {
            const uint8_t c = chars[i];
            if (c < 0x80) {
                *out++ = c;
            } else {
                *out++ = static_cast<uint8_t>(0xC0 | (c >> 6));
                *out++ = static_cast<uint8_t>(0x80 | (c & 0x3F));
            }
        }
    }
    buffer[byteLength] = 0;
    m_buffer = buffer;
    m_length = static_cast<int32_t>(byteLength);
}

StringUtf8Buffer::~StringUtf8Buffer()
{
    if (m_buffer && m_buffer != emptyText)
        GC::freeObject(const_cast<uint8_t*>(m_buffer));
}

}  // namespace tolvane
