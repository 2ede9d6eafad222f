// The count of a movie's messages and the samples of its usable tracks in
// decode order, with the decoder configurations in front and the AVC end of
// sequence behind.
#include "media/streams/files/MP4File.h"

#include <cmath>
#include <limits>

namespace {

// The nearest integer (ties to even) to a millisecond time, kept in 32 bits.
int32_t roundedMs(double ms)
{
    const double r = std::nearbyint(ms);
    // The test is negated so that NaN, for which every comparison is false, ends here too.
    // Converting a double outside the range of int32_t is undefined in C++, hence the clamps at
    // both ends.
    if (!(r > -2147483648.0))
        return std::numeric_limits<int32_t>::min();
    if (r > 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    return int32_t(r);
}

// Unknown codes give kNone, whose samples nextSample steps over. keyFrameCodec is written on each
// call and decides whether a sync sample is marked 1 or 2.
uint8_t kindOfFormat(uint32_t f, bool* keyFrameCodec)
{
    uint8_t kind = MP4File::kNone;
    if (f == fourCC("amf0"))
        kind = MP4File::kDataAmf0;
    else if (f == fourCC("amf3"))
        kind = MP4File::kDataAmf3;
    else if (f == fourCC("VP60") || f == fourCC("VP61") || f == fourCC("VP62") || f == fourCC("VP6F"))
        kind = MP4File::kVP6;
    else if (f == fourCC("VP6A"))
        kind = MP4File::kVP6Alpha;
    else if (f == fourCC("H264") || f == fourCC("h264") || f == fourCC("avc1"))
        kind = MP4File::kAVC;
    else if (f == fourCC(".mp3"))
        kind = MP4File::kMP3;
    else if (f == fourCC("mp4a"))
        kind = MP4File::kAAC;
    else if (f == fourCC("text") || f == fourCC("tx3g"))
        kind = MP4File::kText;
    else if (f == fourCC("jpeg") || f == fourCC("png ") || f == fourCC("gif "))
        kind = MP4File::kImage;
    *keyFrameCodec = kind == MP4File::kVP6 || kind == MP4File::kVP6Alpha || kind == MP4File::kAVC ||
                     kind == MP4File::kImage;
    return kind;
}

// Sample durations of a track in order, from its time-to-sample table.
struct DurationWalk {
    const MP4File::Track& track;
    uint32_t index = 0;
    uint32_t run = 0;

    // A table of one entry gives its delta for every sample, whatever its count. In longer ones,
    // entries of count 0 are passed over and a used-up table gives 0: {2, 100} and {1, 50} yield
    // 100, 100, 50, 0.
    uint64_t next()
    {
        if (track.timeToSampleCount == 1)
            return track.timeToSample[0].delta;
        while (index < track.timeToSampleCount && run >= track.timeToSample[index].count) {
            ++index;
            run = 0;
        }
        if (index >= track.timeToSampleCount)
            return 0;
        ++run;
        return track.timeToSample[index].delta;
    }
};

}  // namespace

// Besides counting, this fills in the time and offset of the sync records it reaches, which
// buildMetaData writes as seekpoints. Its positions are local, so the cursor that nextSample keeps
// in each track is untouched.
void MP4File::countMessages()
{
    messageTotal = 0;
    for (uint32_t t = 0; t < trackCount && messageTotal < kMessageLimit; ++t) {
        Track& track = tracks[t];
        if (!track.usable())
            continue;
        uint32_t mapIndex = 0;
        uint64_t perChunk = 0;
        uint32_t syncIndex = 0;
        uint64_t sample = 0;
        uint64_t time = 0;
        DurationWalk durations{track};
        for (uint32_t k = 0; k < track.chunkCount && messageTotal < kMessageLimit; ++k) {
            // A run holds until the next one starts: runs (0, 3) and (2, 1) over four chunks give
            // 3 + 3 + 1 + 1 = 8 samples. Of runs with the same first chunk the last wins. The
            // match is by equality, so runs must be in ascending order.
            while (mapIndex < track.chunkMapCount && track.chunkMap[mapIndex].firstChunk == k)
                perChunk = track.chunkMap[mapIndex++].samplesPerChunk;
            // Sizes and durations serve only to place sync samples, so the walk through single
            // samples can stop after the last of them.
            if (syncIndex >= track.syncCount) {
                // No sync sample left to place: the chunk counts whole.
                messageTotal += perChunk;
                sample += perChunk;
                continue;
            }
            uint64_t position = track.chunkOffsets[k];
            for (uint64_t s = 0; s < perChunk && messageTotal < kMessageLimit; ++s, ++sample) {
                messageTotal += 1;
                // sample counts from 0, sampleNumber from 1. The record gets the position and time
                // from before this sample is added: in a chunk at 1000 with sizes 50 and 60, the
                // third sample lies at 1110.
                if (syncIndex < track.syncCount && sample + 1 == track.syncSamples[syncIndex].sampleNumber) {
                    track.syncSamples[syncIndex].offset = position;
                    track.syncSamples[syncIndex].time = time;
                    ++syncIndex;
                }
                if (track.sizeCount == 1)
                    position += track.sizes[0];
                else if (sample < track.sizeCount)
                    position += track.sizes[size_t(sample)];
                time += durations.next();
            }
        }
    }
    // AVC adds its configuration and its end of sequence; AAC adds only a configuration, as
    // nextSample has no closing message for it.
    if (avcSeen)
        messageTotal += 2;
    if (aacSeen)
        messageTotal += 1;
}

uint32_t MP4File::sizeCap() const
{
    if (limit > 0)
        return uint32_t(std::min<int64_t>(limit, 0xFFFFFFFF));
    return kSampleSizeLimit;
}

// Leaves the cursor as it stands after a track's last sample: the choice in nextSample passes the
// track over, and the end-of-sequence step can recognise it.
void MP4File::finishTrack(Track& track)
{
    track.chunkIndex = track.chunkCount;
    track.sampleInChunk = 0;
}

// The cursors in the tracks carry all progress from call to call. The descriptor is filled step by
// step and may be partly overwritten when the result is false, so its fields count only after
// true.
bool MP4File::nextSample(SampleDescriptor* out)
{
    const uint32_t cap = sizeCap();
    for (;;) {
        // 1. The usable track with samples left whose decode time is earliest.
        Track* chosen = nullptr;
        uint32_t chosenIndex = 0;
        double chosenTime = 0;
        for (uint32_t t = 0; t < trackCount; ++t) {
            Track& track = tracks[t];
            if (!track.usable() || !(track.chunkIndex < track.chunkCount || track.sampleInChunk != 0))
                continue;
            const double seconds = track.timescale ? double(track.currentTime) / track.timescale : 0.0;
            // Time scales differ, so seconds are compared: 45000 at 90000 and 24000 at 48000 are
            // both 0.5 s. The strict comparison gives a tie to the lower track index.
            if (!chosen || seconds < chosenTime) {
                chosen = &track;
                chosenIndex = t;
                chosenTime = seconds;
            }
        }
        bool exhausted = chosen == nullptr;
        if (chosen) {
            Track& track = *chosen;
            const double scale = track.timescale ? double(track.timescale) : 1.0;
            // 2. The start of a chunk: its offset, sample count and description.
            if (track.sampleInChunk == 0) {
                while (track.chunkMapIndex + 1 < track.chunkMapCount &&
                       track.chunkMap[track.chunkMapIndex + 1].firstChunk ==
                           track.chunkMap[track.chunkMapIndex].firstChunk)
                    ++track.chunkMapIndex;
                track.currentOffset = track.chunkOffsets[track.chunkIndex];
                // Behind the last run chunkMapIndex equals chunkMapCount, and this reads the
                // sentinel entry.
                const ChunkMapEntry& entry = track.chunkMap[track.chunkMapIndex];
                // The index already points at the next run while the current one lasts: with runs
                // (0, 3) and (2, 1), chunk 1 finds no match and keeps 3 samples.
                if (track.chunkIndex == entry.firstChunk) {
                    track.samplesInChunk = entry.samplesPerChunk;
                    const uint32_t g = entry.descriptionIndex;
                    const SampleDescription* description =
                        g >= 1 && g <= track.descriptionCount ? &track.descriptions[g - 1] : nullptr;
                    // Description indices are 1-based; one outside the table leaves the kind of
                    // the run before in force.
                    if (description) {
                        track.kind = kindOfFormat(description->format, &track.keyFrameCodec);
                        const bool avc = track.kind == kAVC;
                        const bool aac = description->format == fourCC("mp4a");
                        // A decoder needs its configuration before the samples of a new
                        // description. Returning here leaves the chunk and run cursors alone, so
                        // the next call comes back to this chunk, finds the index equal and goes
                        // on to the sample. The index starts at 0 and g is at least 1 here, so the
                        // first run sends one too.
                        if ((avc || aac) && int64_t(g) != int64_t(track.descriptionIndex)) {
                            out->kind = avc ? kAVCConfig : kAACConfig;
                            out->offset = description->configOffset;
                            out->size = std::min(description->configLength, cap);
                            out->compositionOffset = 0;
                            out->time = roundedMs(double(track.currentTime) / scale * 1000.0);
                            out->sync = avc ? 1 : 2;
                            out->track = uint8_t(chosenIndex);
                            track.descriptionIndex = int32_t(g);
                            return true;
                        }
                    }
                    track.descriptionIndex = int32_t(g);
                    ++track.chunkMapIndex;
                }
                // A run of no samples, or a chunk before any run, never
                // yields a sample: the track ends there.
                if (track.samplesInChunk == 0) {
                    finishTrack(track);
                    exhausted = true;
                }
            }
            // 3. The duration.
            uint64_t duration = 0;
            if (!exhausted) {
                // One entry serves all samples, as in DurationWalk, but a longer table that is
                // used up ends the track here.
                if (track.timeToSampleCount == 1) {
                    duration = track.timeToSample[0].delta;
                } else {
                    while (track.timeToSampleIndex < track.timeToSampleCount &&
                           track.timeToSampleRun >= track.timeToSample[track.timeToSampleIndex].count) {
                        ++track.timeToSampleIndex;
                        track.timeToSampleRun = 0;
                    }
                    if (track.timeToSampleIndex >= track.timeToSampleCount) {
                        exhausted = true;
                    } else {
                        duration = track.timeToSample[track.timeToSampleIndex].delta;
                        ++track.timeToSampleRun;
                    }
                }
            }
            // 4-6. Kind, offset, time and size.
            if (!exhausted) {
                out->kind = track.kind;
                out->offset = track.currentOffset;
                out->time = roundedMs(double(track.currentTime) / scale * 1000.0);
                // Only the reported size is capped. The offset moves by the full size, or the next
                // samples of the chunk would be looked for in the wrong place.
                if (track.sizeCount == 1) {
                    out->size = std::min(track.sizes[0], cap);
                    track.currentOffset += track.sizes[0];
                } else if (track.sampleIndex >= track.sizeCount) {
                    exhausted = true;
                } else {
                    out->size = std::min(track.sizes[track.sampleIndex], cap);
                    track.currentOffset += track.sizes[track.sampleIndex];
                }
            }
            // 7. The composition offset.
            if (!exhausted) {
                out->compositionOffset = 0;
                if (track.compositionCount != 0) {
                    while (track.compositionIndex < track.compositionCount &&
                           track.compositionRun >= track.composition[track.compositionIndex].count) {
                        ++track.compositionIndex;
                        track.compositionRun = 0;
                    }
                    if (track.compositionIndex >= track.compositionCount) {
                        exhausted = true;
                    } else {
                        // Taken as signed, so a sample can be shown before its decode time.
                        const int32_t offset = int32_t(track.composition[track.compositionIndex].offset);
                        const double shown = (double(track.currentTime) + offset) / scale * 1000.0;
                        // The shown time is rounded before the decode time is taken off, so both
                        // fields add up to it. At 30000 units per second, time 1001 and offset
                        // 1001 give 33 and 67 ms, hence 34; rounding the offset alone would give
                        // 33.
                        out->compositionOffset = roundedMs(double(roundedMs(shown)) - out->time);
                        ++track.compositionRun;
                    }
                }
            }
            // 8. Sync marking and the advance.
            if (!exhausted) {
                out->track = uint8_t(chosenIndex);
                out->sync = 0;
                // Only the next sync record is compared, so their sample numbers must ascend.
                if (track.syncCount != 0 && track.syncIndex < track.syncCount &&
                    track.sampleIndex < track.syncSamples[track.syncCount - 1].sampleNumber &&
                    track.sampleIndex + 1 == track.syncSamples[track.syncIndex].sampleNumber) {
                    out->sync = track.keyFrameCodec ? 1 : 2;
                    ++track.syncIndex;
                }
                // The cursor moves only after the descriptor has this sample's own time.
                // sampleIndex runs through the whole track, while sampleInChunk falls back to 0
                // and so triggers the chunk start above.
                track.currentTime += duration;
                ++track.sampleIndex;
                if (++track.sampleInChunk >= track.samplesInChunk) {
                    track.sampleInChunk = 0;
                    ++track.chunkIndex;
                }
                // A sample of no known kind has moved the cursor but is not handed out; the loop
                // chooses a track again.
                if (out->kind != kNone)
                    return true;
                continue;
            }
            finishTrack(track);
        }
        // 9. The end of sequence of a finished AVC video track, once.
        for (uint32_t t = 0; t < trackCount; ++t) {
            Track& track = tracks[t];
            if (track.usable() && track.isVideo && avcSeen && track.chunkIndex == track.chunkCount &&
                track.sampleInChunk == 0) {
                const double scale = track.timescale ? double(track.timescale) : 1.0;
                out->kind = kAVCEndOfSequence;
                out->offset = 0;
                out->size = 0;
                out->compositionOffset = 0;
                // currentTime already includes the last duration: a sample at 1000 ms lasting 40
                // ms puts the end at 1040.
                out->time = roundedMs(double(track.currentTime) / scale * 1000.0);
                out->sync = 1;
                out->track = uint8_t(t);
                // One past chunkCount marks the message as sent, so neither this test nor the
                // choice of a track matches again.
                track.chunkIndex = track.chunkCount + 1;
                return true;
            }
        }
        return false;
    }
}
