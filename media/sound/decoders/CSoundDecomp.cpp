#include "media/sound/decoders/CSoundDecomp.h"

#include "media/sound/decoders/SoundDataRecord.h"
#include "vm/gc/SystemAlloc.h"

void* CSoundDecomp::operator new(size_t size)
{
    return Krgc::systemAlloc(size, Krgc::kSystemAllocZero);
}

void CSoundDecomp::operator delete(void* pointer)
{
    Krgc::systemFree(pointer);
}

CSoundDecomp::CSoundDecomp() = default;

CSoundDecomp::~CSoundDecomp()
{
    Krgc::systemFreeIfSet(ownedBuffer);
    ownedBuffer = nullptr;
}

void CSoundDecomp::setup(SoundDataRecord* newRecord, bool reset, bool computeLength)
{
    record = newRecord;
    data = newRecord->data;
    initFormat(newRecord, reset, computeLength);
}

void CSoundDecomp::restart(SoundDataRecord*) {}

int32_t CSoundDecomp::decompress(void*, int32_t)
{
    return 0;
}

int32_t CSoundDecomp::status()
{
    return 0;
}

int32_t CSoundDecomp::concealFrame(void*, int32_t)
{
    return 0;
}

int32_t CSoundDecomp::samplesRemaining()
{
    return kUnboundedFrames;
}

void CSoundDecomp::prepareRecord(SoundDataRecord*) {}

int32_t CSoundDecomp::activityLevel()
{
    return 100;
}

bool CSoundDecomp::containsInput(const uint8_t*, int32_t)
{
    return false;
}

void CSoundDecomp::initFormat(SoundDataRecord*, bool, bool) {}

void CSoundDecomp::resamplerSetup(double, double, int32_t) {}

void CSoundDecomp::historyEntry(const float*, float* left, float* right) const
{
    const float* pair = ring[ringIndex % kRingEntries];
    *left = pair[0];
    *right = pair[1];
}
