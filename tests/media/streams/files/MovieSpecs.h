// Ready-made tracks of generated movies shared by the parser, sequencer and
// metadata tests.
#pragma once

#include "BoxBuilder.h"

namespace boxes {

// An AVC track of `samples` samples, 10 per chunk, sizes 100 + i, one
// sync sample every 30 (1, 31, 61 ...).
inline TrackSpec avcTrack(uint32_t samples, uint32_t timescale = 30000, uint32_t delta = 1001)
{
    TrackSpec t;
    t.entry = visualEntry("avc1", 640, 480, avcC(100, 31));
    t.timescale = timescale;
    for (uint32_t i = 0; i < samples; ++i)
        t.sizes.push_back(100 + i);
    t.deltas = {samples, delta};
    t.chunkRuns = {1, 10, 1};
    for (uint32_t left = samples; left > 0; left -= std::min<uint32_t>(left, 10))
        t.chunkSamples.push_back(std::min<uint32_t>(left, 10));
    if (samples % 10 != 0)
        t.chunkRuns = {1, 10, 1, uint32_t(t.chunkSamples.size()), samples % 10, 1};
    for (uint32_t s = 1; s <= samples; s += 30)
        t.syncs.push_back(s);
    return t;
}

// An AAC track (object type 2, 44,100 Hz, stereo): `samples` samples of
// 1024 units, 20 per chunk, sizes 50 + i.
inline TrackSpec aacTrack(uint32_t samples)
{
    TrackSpec t;
    t.entry = audioEntry("mp4a", 2, 44100, esds(2, 4, 2));
    t.timescale = 44100;
    for (uint32_t i = 0; i < samples; ++i)
        t.sizes.push_back(50 + i);
    t.deltas = {samples, 1024};
    t.chunkRuns = {1, 20, 1};
    for (uint32_t left = samples; left > 0; left -= std::min<uint32_t>(left, 20))
        t.chunkSamples.push_back(std::min<uint32_t>(left, 20));
    if (samples % 20 != 0)
        t.chunkRuns = {1, 20, 1, uint32_t(t.chunkSamples.size()), samples % 20, 1};
    return t;
}

// A track of any sample description with one sample per chunk.
inline TrackSpec simpleTrack(const Bytes& entry, uint32_t samples, uint32_t timescale = 1000, uint32_t delta = 100)
{
    TrackSpec t;
    t.entry = entry;
    t.timescale = timescale;
    for (uint32_t i = 0; i < samples; ++i)
        t.sizes.push_back(10 + i);
    t.deltas = {samples, delta};
    t.chunkRuns = {1, 1, 1};
    t.chunkSamples.assign(samples, 1);
    return t;
}

}  // namespace boxes
