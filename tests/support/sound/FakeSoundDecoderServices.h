#pragma once

// A fake of the core player's decoder hook. For the codes it is told to
// answer it makes a StandInDecoder (which counts its instances and its
// calls), for every other code it answers null, so the built-in decoders
// serve. It counts every question it is asked.

#include <cstdint>
#include <map>
#include <set>

#include "media/sound/decoders/CSoundDecomp.h"
#include "media/sound/decoders/SoundDecoderServices.h"

namespace soundtest {

// Delivers frames of a constant 16-bit value (the format code's low byte),
// as many as asked; counts live instances.
class StandInDecoder : public CSoundDecomp {
public:
    explicit StandInDecoder(int32_t formatCode);
    ~StandInDecoder() override;
    int32_t decompress(void* out, int32_t frames) override;

    int32_t formatCode() const { return m_formatCode; }
    static int live();

private:
    int32_t m_formatCode;
};

class FakeSoundDecoderServices : public SoundDecoderServices {
public:
    explicit FakeSoundDecoderServices(std::set<int32_t> answered = {}) : m_answered(std::move(answered)) {}

    CSoundDecomp* createPlatformSoundDecompressor(int32_t formatCode) override;

    int asked(int32_t formatCode) const;
    int askedTotal() const;

private:
    std::set<int32_t> m_answered;
    std::map<int32_t, int> m_asked;
};

}  // namespace soundtest
