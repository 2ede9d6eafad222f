/*
 * Sends strings, single characters and hex bytes through one private write, which drops them while
 * no stream is attached.
 */
#include "vm/core/CoreConsole.h"

#include <cstring>

namespace tolvane {

void CoreConsole::write(const void* bytes, int32_t count)
{
    if (m_stream && count > 0)
        m_stream->write(bytes, count);
}

CoreConsole& CoreConsole::writeCString(const char* text)
{
    write(text, static_cast<int32_t>(std::strlen(text)));
    return *this;
}

CoreConsole& CoreConsole::writeChar(char c)
{
    if (c)
        write(&c, 1);
    return *this;
}

CoreConsole& CoreConsole::writeHexByte(uint8_t byte)
{
    constexpr char kDigits[] = "0123456789ABCDEF";
    // There is no terminating NUL, so the array's size is the count: 0x3C writes "3C".
    const char text[2] = {kDigits[byte >> 4], kDigits[byte & 0xF]};
    write(text, sizeof text);
    return *this;
}

}  // namespace tolvane
