/*
 * Wraps one zlib stream that is fed block by block. The constructor's status decides whether
 * blocks are accepted at all, and each call's unread input decides whether the next one may go on.
 */
#include "player/swf/Inflater.h"

Inflater::Inflater() {
    m_stream = z_stream{};
    const int status = inflateInit(&m_stream);
    m_started = status == Z_OK ? 1 : 0;
    m_error = status == Z_OK ? 0 : status;
    m_finished = 0;
    m_leftOver = 0;
}

Inflater::~Inflater() {
    end();
}

void Inflater::end() {
    if (m_started) {
        // Cleared so that a second call, such as the destructor's, does not end the stream twice.
        m_started = 0;
        inflateEnd(&m_stream);
    }
}

bool Inflater::inflateChunk(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t space,
                            uint32_t* produced) {
    *produced = 0;
    // Tested before m_leftOver: if the last block has 10 bytes past the stream's end, m_leftOver
    // becomes 10, yet later calls still succeed.
    if (m_finished) {
        return true;
    }
    if (m_leftOver != 0 || m_error != 0 || !m_started) {
        return false;
    }
    m_stream.next_in = const_cast<Bytef*>(input);
    m_stream.avail_in = inputLength;
    m_stream.next_out = output;
    m_stream.avail_out = space;
    const int status = inflate(&m_stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) {
        // Z_BUF_ERROR included: no progress was possible, which with input
        // at hand means the output space is used up.
        if (status == Z_BUF_ERROR && inputLength == 0) {
            return true;
        }
        return false;
    }
    m_leftOver = m_stream.avail_in;
    *produced = space - m_stream.avail_out;
    if (status == Z_STREAM_END) {
        m_finished = 1;
    }
    return true;
}
