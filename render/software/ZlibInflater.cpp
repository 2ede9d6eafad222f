/*
 * Feeds caller-owned input through one zlib stream into caller-owned output. begin comes before
 * setInput, because starting clears the stream record along with any input set on it. inflateInto
 * can then be called repeatedly, with fresh input whenever inputLeft reaches zero. Once the stream
 * has ended, later calls write nothing and answer StreamEnd.
 */
#include "render/software/ZlibInflater.h"

#include <algorithm>
#include <climits>

ZlibInflater::~ZlibInflater()
{
    // inflateEnd fails only for a stream that was never started; a started
    // one always ends, and nothing is left to tell.
    if (m_started)
        inflateEnd(&m_stream);
}

bool ZlibInflater::begin()
{
    if (m_started)
        return true;
    m_stream = z_stream {};
    m_started = inflateInit2(&m_stream, MAX_WBITS) == Z_OK;
    return m_started;
}

void ZlibInflater::setInput(const uint8_t* data, size_t length)
{
    // zlib reads through this pointer during later inflate calls, so the buffer must stay valid
    // until it is consumed or replaced.
    m_stream.next_in = const_cast<Bytef*>(data);
    m_stream.avail_in = static_cast<uInt>(std::min<size_t>(length, UINT_MAX));
}

ZlibInflater::Result ZlibInflater::inflateInto(uint8_t* out, size_t length, size_t* produced, bool syncFlush)
{
    *produced = 0;
    if (!m_started)
        return Result::Error;
    if (m_ended)
        return Result::StreamEnd;
    while (length > 0) {
        const uInt chunk = static_cast<uInt>(std::min<size_t>(length, UINT_MAX));
        m_stream.next_out = out;
        m_stream.avail_out = chunk;
        const int status = inflate(&m_stream, syncFlush ? Z_SYNC_FLUSH : Z_NO_FLUSH);
        const size_t made = chunk - m_stream.avail_out;
        *produced += made;
        out += made;
        length -= made;
        switch (status) {
        case Z_OK:
            if (m_stream.avail_in == 0 && m_stream.avail_out != 0)
                return Result::Progress;
            break;
        case Z_STREAM_END:
            m_ended = true;
            return Result::StreamEnd;
        case Z_BUF_ERROR:
            // No progress possible: the input is used up (or the output full).
            return Result::Progress;
        // Z_NEED_DICT lands here too: a stream that wants a preset dictionary is an error.
        default:
            return Result::Error;
        }
    }
    return Result::Progress;
}

ZlibInflater::Result ZlibInflater::inflateExactly(uint8_t* out, size_t length, size_t* produced)
{
    const Result result = inflateInto(out, length, produced);
    // A short Progress means the input ran out. StreamEnd passes through even when short, so
    // callers compare *produced with length.
    if (result == Result::Progress && *produced < length)
        return Result::Error;
    return result;
}
