// Inflater: the incremental zlib inflation of a compressed movie's body.
// Each block of the file is inflated as it arrives, straight into the
// movie's data buffer; the stream structure is sized by the compiler and
// started with inflateInit (the host's own layout), and every zlib result
// is checked.
#pragma once

#include <cstdint>

#include <zlib.h>

class Inflater {
public:
    Inflater();
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Inflates input into output (at most space bytes); *produced gets the
    // bytes written. True on progress or once the stream has ended (bytes
    // after its end are ignored); false on a zlib error, when zlib could not
    // start, or when input was left over by the previous call (the output
    // space had run out: the body is longer than the file length says).
    bool inflateChunk(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t space,
                      uint32_t* produced);
    // Ends the zlib stream (once; the destructor ends it too).
    void end();

    bool finished() const { return m_finished != 0; }
    uint32_t leftOver() const { return m_leftOver; }

private:
    // Non-zero when zlib could not start: every block then fails.
    int32_t m_error = 0;
    uint32_t m_leftOver = 0;
    uint8_t m_finished = 0;
    uint8_t m_started = 0;
    z_stream m_stream{};
};
