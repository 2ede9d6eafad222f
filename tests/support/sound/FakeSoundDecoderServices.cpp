/*
 * Answers chosen format codes with decoders of a constant sample, and counts both the questions
 * and the decoders alive. The live count is one number for the whole process, raised by the
 * constructor and lowered by the destructor, so a decoder left undeleted shows up in it.
 */
#include "tests/support/sound/FakeSoundDecoderServices.h"

#include <cstring>

namespace soundtest {

namespace {
int g_live = 0;
}

StandInDecoder::StandInDecoder(int32_t formatCode) : m_formatCode(formatCode)
{
    ++g_live;
}

StandInDecoder::~StandInDecoder()
{
    --g_live;
}

int StandInDecoder::live()
{
    return g_live;
}

int32_t StandInDecoder::decompress(void* out, int32_t frames)
{
    // A null out writes nothing but still reports the frames.
    if (out) {
        auto* samples = static_cast<int16_t*>(out);
        for (int32_t i = 0; i < frames; ++i)
            samples[i] = static_cast<int16_t>(m_formatCode & 0xFF);
    }
    return frames;
}

CSoundDecomp* FakeSoundDecoderServices::createPlatformSoundDecompressor(int32_t formatCode)
{
    // Counted before the lookup, so codes answered with null count too.
    ++m_asked[formatCode];
    if (!m_answered.count(formatCode))
        return nullptr;
    return new StandInDecoder(formatCode);
}

int FakeSoundDecoderServices::asked(int32_t formatCode) const
{
    auto it = m_asked.find(formatCode);
    return it == m_asked.end() ? 0 : it->second;
}

int FakeSoundDecoderServices::askedTotal() const
{
    int total = 0;
    for (const auto& [code, count] : m_asked)
        total += count;
    return total;
}

}  // namespace soundtest
