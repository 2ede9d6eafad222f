// CSoundDecomp: the base of every sound decoder. A decoder is bound to one
// SoundDataRecord at a time and turns its encoded bytes into linear PCM at
// the record's rate and channel count (uncompressed sound keeps its sample
// width, every other format gives signed 16-bit samples).
//
// Calling order: made by the factory; setup once per start of the sound
// (again for a loop or a replay); any sequence of decompress calls with and
// without output (a null output skips frames exactly as decoding them
// would); restart when a stream that delivered less than asked gets new
// data; deleted through the virtual destructor. Decoders are not locked:
// the mixer drives a channel's decoder under its own lock.
#pragma once

#include <cstddef>
#include <cstdint>

struct SoundDataRecord;

class CSoundDecomp {
public:
    // Decoders live in the system allocator, zero-filled.
    static void* operator new(size_t size);
    static void operator delete(void* pointer);

    CSoundDecomp();

    // The virtual operations keep this order.
    virtual void setup(SoundDataRecord* record, bool reset, bool computeLength);
    virtual void restart(SoundDataRecord* record);
    // Delivers up to frames sample frames into out, or skips them when out is
    // null; answers the frames delivered (or skipped).
    virtual int32_t decompress(void* out, int32_t frames);
    // The status of the last decode; 3 means the decoder cannot deliver.
    virtual int32_t status();
    virtual int32_t concealFrame(void* out, int32_t frames);
    virtual int32_t samplesRemaining();
    virtual void prepareRecord(SoundDataRecord* record);
    virtual int32_t activityLevel();
    // Whether the decoder still reads from inside [block, block + length).
    virtual bool containsInput(const uint8_t* block, int32_t length);
    virtual ~CSoundDecomp();
    virtual void initFormat(SoundDataRecord* record, bool reset, bool computeLength);
    // As decompress into out, for a decoder of 16-bit output, with every
    // sample written as a 32-bit float (the sample / 32768, exact in single
    // precision) in the byte order asked for: four bytes a sample, the
    // record's channels a frame. The base decodes blocks of 16-bit samples
    // and converts them; a decoder that holds its own samples converts
    // them straight into out.
    virtual int32_t decompressFloats(uint8_t* out, int32_t frames, bool bigEndian);

    // Hooks of the MP3 decoder's rate conversion. resamplerSetup takes no
    // action; historyEntry answers the ring pair stored 32 source frames ago
    // and ignores the filter row.
    void resamplerSetup(double outputRate, double sourceRate, int32_t phases);
    void historyEntry(const float* filterRow, float* left, float* right) const;

    SoundDataRecord* boundRecord() const { return record; }

    // Writes count 16-bit samples as floats, as decompressFloats does.
    static void writeSampleFloats(const int16_t* samples, int32_t count, uint8_t* out, bool bigEndian);

    static constexpr int kRingEntries = 32;
    static constexpr int32_t kUnboundedFrames = 0x40000000;

protected:
    // Scratch of the MP3 decoder's rate conversion: the phase accumulator,
    // the ring index (32-bit, wrapping) and 32 source pairs.
    double phase = 0.0;
    uint32_t ringIndex = 0;
    float ring[kRingEntries][2] = {};

    const uint8_t* data = nullptr;
    SoundDataRecord* record = nullptr;
    // Allocated by a subclass with Krgc::systemAlloc, freed here.
    void* ownedBuffer = nullptr;
};
