// The small operations of a file-fed stream around its reading worker: the
// binary searches over its time-keyed seek tables and the big-endian reads
// and writes through a byte source.
#pragma once

#include <cstdint>

class BaseIO;

// One entry of the FLV seek index: a tag's time, the position of its header,
// whether it is a video key frame and which decoder configuration it carries
// (6 AVC sequence header, 9 AAC sequence header, else 0).
struct FlvIndexEntry {
    int32_t time;
    uint64_t offset;
    uint16_t keyFrame;
    uint16_t configKind;
};

// One record of the MP4 sample index, from the sample sequencer's
// descriptors. frameType: 1 a sync sample of a key-frame codec, 2 another
// sync sample, 0 none.
struct Mp4IndexRecord {
    int32_t time;
    uint64_t offset;
    uint32_t size;
    int32_t compositionOffset;
    uint8_t kind;
    uint8_t track;
    uint8_t frameType;
};

// The last record of table[first, last) whose time does not exceed timeMs;
// first (0) when even the first lies at or after it. The caller checks that
// the last record's time is not below the target. Iterative: a search never
// recurses on the table's size.
int32_t findSeekPoint(const FlvIndexEntry* table, int32_t first, int32_t last, int32_t timeMs);
int32_t findSampleIndex(const Mp4IndexRecord* table, int32_t first, int32_t last, int32_t timeMs);

// byteCount single bytes read through the source, most significant first. The
// first read that fails or delivers nothing sets *failed and answers 0; a
// count below 1 answers 0 without reading. More than 4 bytes keep the low 32
// bits of the result.
uint32_t readBigEndianFrom(BaseIO* source, int byteCount, bool* failed);
// length bytes into destination; *failed when the read fails or comes back
// short. A length of 0 (or below) does nothing.
void readExact(BaseIO* source, void* destination, int32_t length, bool* failed);
// The low byteCount bytes (1 ... 4) of value, most significant first, written
// through the source at its position; false when the write fails.
bool writeBigEndian(BaseIO* destination, uint32_t value, int byteCount);
