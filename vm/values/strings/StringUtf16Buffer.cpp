#include "vm/values/strings/StringUtf16Buffer.h"

#include "vm/gc/GC.h"
#include "vm/values/strings/String.h"

#include <cstring>

namespace tolvane {

using Krgc::GC;

StringUtf16Buffer::StringUtf16Buffer(String* string)
    : m_buffer(reinterpret_cast<const uint16_t*>(emptyText))
{
    if (!string || string->isEmpty())
        return;
    const int32_t length = string->length();
    if (length == INT32_MAX)
        abortStringTooLarge();
    auto* buffer =
        static_cast<uint16_t*>(GC::GetGC(string)->alloc((static_cast<size_t>(length) + 1) * sizeof(uint16_t), 0));
    if (string->is8Bit()) {
        const uint8_t* chars = string->chars8();
        for (int32_t i = 0; i < length; ++i)
            buffer[i] = chars[i];
    } else {
        std::memcpy(buffer, string->chars16(), static_cast<size_t>(length) * sizeof(uint16_t));
    }
    buffer[length] = 0;
    m_buffer = buffer;
    m_length = length;
}

StringUtf16Buffer::~StringUtf16Buffer()
{
    if (m_buffer && m_buffer != reinterpret_cast<const uint16_t*>(emptyText))
        GC::freeObject(const_cast<uint16_t*>(m_buffer));
}

}  // namespace tolvane
