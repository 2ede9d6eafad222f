// The peers' loop over libmad driven directly: every frame of an MP3 file
// decoded and synthesised, each frame's samples handed to the caller. The
// caller's bytes end with the library's guard of zero bytes, so that the
// last frame decodes too.
#pragma once

#include <mad.h>

#include <cstdint>
#include <vector>

namespace benchsound {

template <class PerFrame>
void forEachLibmadFrame(const std::vector<uint8_t>& bytes, PerFrame&& perFrame)
{
    mad_stream stream;
    mad_frame frame;
    mad_synth synth;
    mad_stream_init(&stream);
    mad_frame_init(&frame);
    mad_synth_init(&synth);
    mad_stream_buffer(&stream, bytes.data(), bytes.size());
    for (;;) {
        if (mad_frame_decode(&frame, &stream) == -1) {
            if (MAD_RECOVERABLE(stream.error))
                continue;
            break;
        }
        mad_synth_frame(&synth, &frame);
        perFrame(synth.pcm);
    }
    mad_synth_finish(&synth);
    mad_frame_finish(&frame);
    mad_stream_finish(&stream);
}

}  // namespace benchsound
