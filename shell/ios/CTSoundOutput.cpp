/*
 * Lets a run's sound be recorded by replacing the mixer's output device with one that is played
 * forward by the host clock. The path has to be set before installOn, which does nothing without
 * one; the factory it installs reads the path again when it makes a device. The device registers
 * itself in an atomic pointer, and that is how service finds it at each step.
 */
#include "shell/ios/CTSoundOutput.h"

#include <atomic>
#include <cstdio>
#include <utility>

#include "host/base/HostTime.h"
#include "media/sound/mixer/PlatformSoundMix.h"
#include "player/core/globals/CoreGlobals.h"

namespace {

std::string& wavPath()
{
    static std::string path;
    return path;
}

std::atomic<CTWavRecordingOutput*> s_recorder{nullptr};

}  // namespace

CTWavRecordingOutput::CTWavRecordingOutput(std::string path) : m_path(std::move(path))
{
    s_recorder.store(this, std::memory_order_release);
}

CTWavRecordingOutput::~CTWavRecordingOutput()
{
    // The exchange clears the pointer only if it still names this device, so a newer recorder
    // stays registered. It comes before the closing and writing, so that current() no longer hands
    // out this device meanwhile.
    CTWavRecordingOutput* self = this;
    s_recorder.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    close();
    if (!writeWav(m_path))
        std::fprintf(stderr, "cosvela: cannot write %s\n", m_path.c_str());
}

bool CTWavRecordingOutput::open(const AudioFormat& format, BufferDone done, void* context)
{
    if (!NullAudioOutput::open(format, done, context))
        return false;
    // Time and frame count are taken together as the base for playDue, so frames played before a
    // reopening are not counted as due again.
    m_openedAt = host::hostTimeToNanoseconds(host::absoluteTime());
    m_framesAtOpen = framesPlayed();
    return true;
}

void CTWavRecordingOutput::playDue()
{
    if (!isOpen())
        return;
    const uint64_t now = host::hostTimeToNanoseconds(host::absoluteTime());
    // A reading before the opening time counts as 0; the unsigned subtraction would otherwise wrap
    // to a huge value.
    const uint64_t elapsed = now > m_openedAt ? now - m_openedAt : 0;
    const uint64_t rate = static_cast<uint64_t>(format().sampleRate);
    // Whole seconds and the rest are scaled apart so that the product stays small. At 44100 Hz,
    // 2.5 s gives 88200 + 22050 = 110250 frames.
    const int64_t due = m_framesAtOpen + static_cast<int64_t>(elapsed / 1'000'000'000 * rate +
                                                              elapsed % 1'000'000'000 * rate / 1'000'000'000);
    // A buffer is played once it has begun by the clock; the last one may
    // run past the reading by less than a buffer.
    while (isOpen() && framesPlayed() < due) {
        const int64_t before = framesPlayed();
        playBuffers(1);
        // Without progress the loop would never end, so a call that plays no frame stops it.
        if (framesPlayed() == before)
            break;
    }
}

CTWavRecordingOutput* CTWavRecordingOutput::current()
{
    return s_recorder.load(std::memory_order_acquire);
}

void CTSoundOutput::setWavFile(std::string path)
{
    wavPath() = std::move(path);
}

const std::string& CTSoundOutput::wavFile()
{
    return wavPath();
}

void CTSoundOutput::installOn(CoreGlobals& globals)
{
    if (wavFile().empty())
        return;
    globals.setSoundOutputFactory([] { return std::make_unique<CTWavRecordingOutput>(wavFile()); });
}

void CTSoundOutput::service(CoreGlobals* globals)
{
    if (PlatformSoundMix* mix = globals ? globals->existingSoundMix() : nullptr) {
        if (mix->lastStatus() != 0)
            mix->serviceClock();
    }
    if (CTWavRecordingOutput* recorder = CTWavRecordingOutput::current())
        recorder->playDue();
}
