// Builders of ISO media boxes and whole small movies for the parser tests,
// and the byte-source helpers they share.
#pragma once

#include "media/streams/files/BaseIO.h"
#include "media/streams/files/MP4File.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace boxes {

using Bytes = std::vector<uint8_t>;

inline void put8(Bytes& b, uint64_t v) { b.push_back(uint8_t(v)); }
inline void put16(Bytes& b, uint64_t v)
{
    put8(b, v >> 8);
    put8(b, v);
}
inline void put32(Bytes& b, uint64_t v)
{
    put16(b, v >> 16);
    put16(b, v);
}
inline void put64(Bytes& b, uint64_t v)
{
    put32(b, v >> 32);
    put32(b, v);
}
inline void putText(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
inline void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

inline Bytes box(const char* type, const Bytes& payload)
{
    Bytes b;
    put32(b, payload.size() + 8);
    putText(b, std::string(type, 4));
    append(b, payload);
    return b;
}

// A box with the 64-bit size form.
inline Bytes largeBox(const char* type, const Bytes& payload)
{
    Bytes b;
    put32(b, 1);
    putText(b, std::string(type, 4));
    put64(b, payload.size() + 16);
    append(b, payload);
    return b;
}

inline Bytes fullBox(const char* type, uint8_t version, const Bytes& payload)
{
    Bytes p;
    put8(p, version);
    put8(p, 0);
    put16(p, 0);
    append(p, payload);
    return box(type, p);
}

inline Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes b;
    for (const Bytes& part : parts)
        append(b, part);
    return b;
}

inline Bytes mvhd(uint32_t timescale, uint32_t duration)
{
    Bytes p(11, 0);
    put32(p, timescale);
    put32(p, duration);
    p.resize(p.size() + 80, 0);
    Bytes v;
    put8(v, 0);
    append(v, p);
    return box("mvhd", v);
}

inline Bytes tkhd(const int32_t matrix[9])
{
    Bytes p(20, 0);
    p.resize(p.size() + 16, 0);
    for (int i = 0; i < 9; ++i)
        put32(p, uint32_t(matrix[i]));
    put32(p, 0);
    put32(p, 0);
    return fullBox("tkhd", 0, p);
}

inline Bytes mdhd(uint32_t timescale, uint32_t duration, uint16_t language = 0x55C4)
{
    Bytes p(8, 0);
    put32(p, timescale);
    put32(p, duration);
    put16(p, language);
    put16(p, 0);
    return fullBox("mdhd", 0, p);
}

// A visual sample entry with the fixed fields right; extra holds child boxes.
inline Bytes visualEntry(const char* format, uint16_t width, uint16_t height, const Bytes& extra)
{
    Bytes p(6, 0);
    put16(p, 1);
    p.resize(p.size() + 16, 0);
    put16(p, width);
    put16(p, height);
    put32(p, 0x00480000);
    put32(p, 0x00480000);
    put32(p, 0);
    put16(p, 1);
    p.resize(p.size() + 32, 0);
    put16(p, 0x18);
    put16(p, 0xFFFF);
    append(p, extra);
    return box(format, p);
}

inline Bytes avcC(uint8_t profile, uint8_t level, uint8_t version = 1)
{
    Bytes p;
    put8(p, version);
    put8(p, profile);
    put8(p, 0);
    put8(p, level);
    put8(p, 0xFF);
    put8(p, 0xE0);
    put8(p, 0);
    return box("avcC", p);
}

// An AAC decoder-specific information of two bytes behind the ES descriptors.
inline Bytes esds(uint8_t objectType, uint8_t frequencyIndex, uint8_t channels)
{
    Bytes dsi;
    put8(dsi, (objectType << 3) | (frequencyIndex >> 1));
    put8(dsi, ((frequencyIndex & 1) << 7) | (channels << 3));
    Bytes p;
    put8(p, 3);
    put8(p, uint8_t(3 + 2 + 13 + 2 + dsi.size()));
    put16(p, 1);
    put8(p, 0);
    put8(p, 4);
    put8(p, uint8_t(13 + 2 + dsi.size()));
    put8(p, 0x40);
    put8(p, 0x15);
    p.resize(p.size() + 11, 0);
    put8(p, 5);
    put8(p, uint8_t(dsi.size()));
    append(p, dsi);
    return fullBox("esds", 0, p);
}

inline Bytes audioEntry(const char* format, uint16_t channels, uint32_t rate, const Bytes& extra)
{
    Bytes p(6, 0);
    put16(p, 1);
    put16(p, 0);
    p.resize(p.size() + 6, 0);
    put16(p, channels);
    put16(p, 16);
    put32(p, 0);
    put32(p, rate << 16);
    append(p, extra);
    return box(format, p);
}

inline Bytes plainEntry(const char* format, size_t extraBytes = 0)
{
    Bytes p(6, 0);
    put16(p, 1);
    p.resize(p.size() + extraBytes, 0);
    return box(format, p);
}

inline Bytes stsd(std::initializer_list<Bytes> entries)
{
    Bytes p;
    put32(p, entries.size());
    for (const Bytes& e : entries)
        append(p, e);
    return fullBox("stsd", 0, p);
}

// A table of 32-bit fields: every inner list is one entry.
inline Bytes table(const char* type, const std::vector<std::vector<uint32_t>>& rows)
{
    Bytes p;
    put32(p, rows.size());
    for (const auto& row : rows)
        for (uint32_t v : row)
            put32(p, v);
    return fullBox(type, 0, p);
}

inline Bytes stsz(uint32_t fixedSize, const std::vector<uint32_t>& sizes, uint32_t count = 0)
{
    Bytes p;
    put32(p, fixedSize);
    put32(p, fixedSize ? count : sizes.size());
    for (uint32_t s : sizes)
        put32(p, s);
    return fullBox("stsz", 0, p);
}

// One track of a generated movie. The samples are laid out chunk after
// chunk in the media data; the test sets sizes, durations and chunking.
struct TrackSpec {
    Bytes entry;                      // the sample description
    uint32_t timescale = 1000;
    std::vector<uint32_t> sizes;      // one per sample
    std::vector<uint32_t> deltas;     // stts entries as count, delta pairs
    std::vector<uint32_t> chunkRuns;  // stsc entries as firstChunk (1-based), samplesPerChunk, description
    std::vector<uint32_t> syncs;      // stss numbers (empty: no table)
    std::vector<uint32_t> ctts;       // count, offset pairs (empty: no table)
    uint32_t chunkCount = 0;
    std::vector<uint32_t> chunkSamples;  // samples in each chunk, to lay the chunks out
    bool omitMdhd = false;
};

struct BuiltMovie {
    Bytes file;
    std::vector<std::vector<uint64_t>> chunkOffsets;  // per track
    uint64_t mdatStart = 0;
};

inline Bytes pairs(const char* type, const std::vector<uint32_t>& flat, size_t width)
{
    std::vector<std::vector<uint32_t>> rows;
    for (size_t i = 0; i + width <= flat.size(); i += width)
        rows.emplace_back(flat.begin() + long(i), flat.begin() + long(i + width));
    return table(type, rows);
}

// ftyp, mdat (the chunks of every track in turn, filled with the sample's
// track and index), then moov.
inline BuiltMovie buildMovie(const std::vector<TrackSpec>& specs, const Bytes& moovExtra = {})
{
    BuiltMovie movie;
    Bytes ftyp;
    putText(ftyp, "isom");
    put32(ftyp, 0x200);
    putText(ftyp, "isomiso2avc1mp41");
    movie.file = box("ftyp", ftyp);
    Bytes media;
    movie.mdatStart = movie.file.size() + 8;
    for (size_t t = 0; t < specs.size(); ++t) {
        const TrackSpec& spec = specs[t];
        std::vector<uint64_t> offsets;
        size_t sample = 0;
        for (uint32_t count : spec.chunkSamples) {
            offsets.push_back(movie.mdatStart + media.size());
            for (uint32_t i = 0; i < count && sample < spec.sizes.size(); ++i, ++sample)
                media.resize(media.size() + spec.sizes[sample], uint8_t(t * 16 + sample));
        }
        movie.chunkOffsets.push_back(offsets);
    }
    append(movie.file, box("mdat", media));
    Bytes moov = mvhd(1000, 0);
    for (size_t t = 0; t < specs.size(); ++t) {
        const TrackSpec& spec = specs[t];
        uint64_t duration = 0;
        for (size_t i = 0; i + 1 < spec.deltas.size(); i += 2)
            duration += uint64_t(spec.deltas[i]) * spec.deltas[i + 1];
        Bytes stbl = stsd({spec.entry});
        append(stbl, pairs("stts", spec.deltas, 2));
        if (!spec.ctts.empty())
            append(stbl, pairs("ctts", spec.ctts, 2));
        if (!spec.syncs.empty())
            append(stbl, pairs("stss", spec.syncs, 1));
        append(stbl, pairs("stsc", spec.chunkRuns, 3));
        append(stbl, stsz(0, spec.sizes));
        std::vector<uint32_t> offsets32;
        for (uint64_t o : movie.chunkOffsets[t])
            offsets32.push_back(uint32_t(o));
        append(stbl, pairs("stco", offsets32, 1));
        Bytes mdia = spec.omitMdhd ? Bytes() : mdhd(spec.timescale, uint32_t(duration ? duration : 1));
        append(mdia, box("minf", box("stbl", stbl)));
        const int32_t identity[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
        append(moov, box("trak", concat({tkhd(identity), box("mdia", mdia)})));
    }
    append(moov, moovExtra);
    append(movie.file, box("moov", moov));
    return movie;
}

// A memory source holding the bytes, opened.
inline void fill(MemIO& io, const Bytes& bytes)
{
    io.open();
    io.write(bytes.data(), int32_t(bytes.size()));
    io.seekTo(0, BaseIO::kFromStart);
}

// A top-level parse of the whole bytes, the file's size known.
inline bool parseBytes(MP4File& file, const Bytes& bytes, bool sizeKnown = true)
{
    MemIO io;
    fill(io, bytes);
    io.lock(false);
    const bool ok = file.parse(&io, sizeKnown ? int64_t(bytes.size()) : -1, -1);
    io.unlock(false);
    return ok;
}

}  // namespace boxes
