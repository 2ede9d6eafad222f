// A zlib inflater over one stream (15-bit window), ended with the object.
// Every return code of zlib is checked here; callers see three outcomes.
#pragma once

#include <cstddef>
#include <cstdint>

#include <zlib.h>

class ZlibInflater {
public:
    enum class Result : uint8_t {
        // The output is full, or the input is used up without an error.
        Progress,
        // The stream ended.
        StreamEnd,
        // Corrupt data or no memory.
        Error,
    };

    ZlibInflater() = default;
    ~ZlibInflater();
    ZlibInflater(const ZlibInflater&) = delete;
    ZlibInflater& operator=(const ZlibInflater&) = delete;

    // False when zlib cannot start (no memory).
    bool begin();
    bool started() const { return m_started; }
    void setInput(const uint8_t* data, size_t length);
    size_t inputLeft() const { return m_stream.avail_in; }
    // Inflates into out until it is full, the input is used up or the stream
    // ends; *produced receives the bytes written.
    Result inflateInto(uint8_t* out, size_t length, size_t* produced, bool syncFlush = false);
    // Inflates exactly length bytes unless the stream ends or fails first.
    Result inflateExactly(uint8_t* out, size_t length, size_t* produced);

private:
    z_stream m_stream {};
    bool m_started = false;
    bool m_ended = false;
};
