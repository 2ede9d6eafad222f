// The core's diagnostic output: verbose traces and the cache-size line. The
// embedder attaches a stream; until it does, output is dropped.
//
// The writers carry the names of the values layer's PrintWriter, which will
// take this class's place: the core's callers then stay as they are.
#pragma once

#include <cstdint>

namespace tolvane {

// Where the console's bytes go.
class ConsoleStream {
public:
    virtual ~ConsoleStream() = default;
    // Writes count bytes.
    virtual void write(const void* bytes, int32_t count) = 0;
};

class CoreConsole {
public:
    ConsoleStream* stream() const { return m_stream; }
    // Attaches the stream that later output goes to (null drops it).
    void setStream(ConsoleStream* stream) { m_stream = stream; }

    CoreConsole& writeCString(const char* text);
    // One byte; 0 writes nothing.
    CoreConsole& writeChar(char c);
    // Two upper-case hexadecimal digits, the high one first.
    CoreConsole& writeHexByte(uint8_t byte);

private:
    void write(const void* bytes, int32_t count);

    ConsoleStream* m_stream = nullptr;
};

}  // namespace tolvane
