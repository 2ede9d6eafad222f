#include "media/sound/mixer/PlatformSoundMix.h"

#include "media/sound/mixer/AudioThreadEntry.h"
#include "media/sound/mixer/CSoundChannel.h"
#include "media/sound/mixer/SoundGlobals.h"

static_assert(PlatformSoundMix::kOutputBufferBytes == CSoundChannel::kScratchBytes,
              "a channel renders one output buffer into one scratch buffer");

PlatformSoundMix::PlatformSoundMix(std::unique_ptr<AudioOutput> output) : m_output(std::move(output)) {}

PlatformSoundMix::~PlatformSoundMix()
{
    dispose();
}

void PlatformSoundMix::configure(int32_t* format, int32_t* count, int32_t* bytes)
{
    *format = kOutputFormat;
    *count = kOutputBuffers;
    *bytes = kOutputBufferBytes;
    m_running = false;
    if (!m_platformLock)
        m_platformLock = new PlatformCriticalSection();
    m_storedVolume = -1.0f;
}

bool PlatformSoundMix::open(int32_t)
{
    if (!m_output)
        m_output = createAudioOutput();
    if (!m_output)
        return false;
    AudioFormat format;
    format.bufferBytes = kOutputBufferBytes;
    format.bufferCount = kOutputBuffers;
    if (!m_output->open(format, &PlatformSoundMix::queueCallback, this))
        return false;
    // The scratch pool is taken whole now, so that the audio thread never
    // allocates.
    for (int i = 0; i < kScratchBuffers; ++i)
        takeScratchBuffer();
    scratchUsed = 0;
    m_running = true;
    {
        // Both buffers go to the device as silence before it starts, so that
        // it never starts with an empty queue.
        Lock lock(this);
        for (int i = 0; i < bufferCount; ++i)
            fillBuffer(i, true);
    }
    if (!m_output->start()) {
        m_running = false;
        m_output->close();
        return false;
    }
    if (m_storedVolume >= 0.0f)
        m_output->setVolume(m_storedVolume);
    else
        m_storedVolume = m_output->volume();
    return true;
}

void PlatformSoundMix::enqueue(BufferRecord* record)
{
    if (!isRunning() || !m_output)
        return;
    const int32_t delay = m_output->enqueue(record->data, record->byteSize, record->index);
    bufferQueued(record->index, delay > 0 ? delay : 0);
}

void PlatformSoundMix::close()
{
    m_running.store(false, std::memory_order_release);
    // Waits for the device's thread: the mixer lock must not be held here.
    if (m_output)
        m_output->close();
}

void PlatformSoundMix::dispose()
{
    close();
    delete m_platformLock;
    m_platformLock = nullptr;
}

void PlatformSoundMix::queueCallback(void* context, int32_t tag)
{
    PlatformSoundMix* mixer = static_cast<PlatformSoundMix*>(context);
    SoundGlobals* globals = mixer->globals;
    if (!globals || !mixer->isRunning())
        return;
    runFromAudioThread(*globals, [mixer, tag] {
        if (!mixer->isRunning())
            return;
        Lock lock(mixer);
        mixer->fillBuffer(tag, false);
    });
}
