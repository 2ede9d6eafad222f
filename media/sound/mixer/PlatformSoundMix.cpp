#include "media/sound/mixer/PlatformSoundMix.h"

#include <algorithm>

#include "host/base/HostTime.h"
#include "media/sound/mixer/AudioThreadEntry.h"
#include "media/sound/mixer/CSoundChannel.h"
#include "media/sound/mixer/SoundGlobals.h"

static_assert(PlatformSoundMix::kOutputBufferBytes == CSoundChannel::kScratchBytes,
              "a channel renders one output buffer into one scratch buffer");

namespace {

constexpr uint64_t kNanosecondsPerSecond = 1'000'000'000;

// Whole frames at the output rate in `elapsed` nanoseconds, rounded down,
// in 64-bit integers (exact for any reading of the clock).
int64_t framesIn(uint64_t elapsed)
{
    const uint64_t rate = PlatformSoundMix::kOutputRate;
    return static_cast<int64_t>(elapsed / kNanosecondsPerSecond * rate +
                                elapsed % kNanosecondsPerSecond * rate / kNanosecondsPerSecond);
}

}  // namespace

PlatformSoundMix::PlatformSoundMix(std::unique_ptr<AudioOutput> output) : m_output(std::move(output)) {}

PlatformSoundMix::~PlatformSoundMix()
{
    destroyPlatform();
}

void PlatformSoundMix::initPlatform(int32_t* format, int32_t* count, int32_t* bytes)
{
    *format = (*format & 0xFFF0) | kOutputFormat;
    *count = kOutputBuffers;
    *bytes = kOutputBufferBytes;
    m_streamDescription = AudioFormat{0, 0, 0, 0, 0};
    m_pending = nullptr;
    m_bufferBytes = 0;
    if (!m_platformLock)
        m_platformLock = new PlatformCriticalSection();
    m_open = false;
    m_volume = -1.0f;
    m_lastStatus = 0;
    m_alternateService = false;
}

bool PlatformSoundMix::openDevice()
{
    if (isOpen())
        return true;
    // The scratch pool is taken whole now, so that the audio thread never
    // allocates.
    for (int i = 0; i < kScratchBuffers; ++i)
        takeScratchBuffer();
    scratchUsed = 0;

    m_streamDescription.sampleRate = kOutputRate;
    m_streamDescription.channels = 2;
    m_streamDescription.bitsPerSample = 16;
    m_streamDescription.bufferBytes = kOutputBufferBytes;
    m_streamDescription.bufferCount = kOutputBuffers;
    m_bufferBytes = kOutputBufferBytes;
    if (!m_output)
        m_output = createAudioOutput();
    if (!m_output) {
        m_lastStatus = kStatusNoOutput;
        return false;
    }
    if (!m_output->open(m_streamDescription, &PlatformSoundMix::outputCallback, this)) {
        m_lastStatus = kStatusCannotCreate;
        return false;
    }
    m_deviceBuffers[0] = DeviceBuffer{kFree, m_bufferBytes, 0};
    m_deviceBuffers[1] = DeviceBuffer{kNeverUsed, m_bufferBytes, 0};
    if (!m_output->start()) {
        m_output->close();
        m_lastStatus = kStatusCannotStart;
        return false;
    }
    m_pending = nullptr;
    m_open.store(true, std::memory_order_release);
    {
        // The first buffers go out as silence. While a failure is on record
        // the device is given one buffer only.
        const bool both = lastStatus() == 0;
        Lock lock(this);
        fillBuffer(0, true);
        if (both)
            fillBuffer(1, true);
    }
    if (m_volume < 0.0f)
        m_volume = m_output->volume();
    else
        m_output->setVolume(m_volume);
    return true;
}

void PlatformSoundMix::enqueueBuffer(BufferRecord* record)
{
    if (!isOpen() || !m_output)
        return;
    record->bytesTaken = 0;
    record->next = nullptr;
    int32_t chosen = -1;
    for (int32_t i = 0; i < kOutputBuffers; ++i) {
        if (m_deviceBuffers[i].mark == kFree || m_deviceBuffers[i].mark == kNeverUsed) {
            chosen = i;
            break;
        }
    }
    if (chosen < 0)
        return;
    DeviceBuffer& device = m_deviceBuffers[chosen];
    const int32_t amount = std::min(record->byteSize, device.capacity);
    const int32_t given = device.mark == kNeverUsed ? std::min(amount, kFirstBufferBytes) : amount;
    const DeviceBuffer before = device;
    device.byteSize = given;
    device.mark = record->index;
    record->bytesTaken = amount;
    const int32_t latency = m_output->enqueue(record->data, given, chosen);
    if (latency < 0) {
        // The device refused the buffer: it stays as it was, and the record
        // waits for the clock to count it off.
        device = before;
        record->bytesTaken = 0;
        m_lastStatus = kStatusBufferRefused;
        appendPending(record);
        return;
    }
    bufferQueued(record->index, latency);
}

void PlatformSoundMix::appendPending(BufferRecord* record)
{
    record->bytesConsumed = 0;
    record->next = nullptr;
    BufferRecord** tail = &m_pending;
    while (*tail)
        tail = &(*tail)->next;
    *tail = record;
}

bool PlatformSoundMix::closeDevice()
{
    m_open.store(false, std::memory_order_release);
    // Waits for the device's thread: the mixer lock must not be held here.
    if (m_output)
        m_output->close();
    m_pending = nullptr;
    m_lastStatus = 0;
    // A later opening starts its own clock.
    m_clockStart = 0;
    m_samplesCounted = 0;
    for (DeviceBuffer& buffer : m_deviceBuffers)
        buffer = DeviceBuffer{};
    return true;
}

void PlatformSoundMix::destroyPlatform()
{
    closeDevice();
    delete m_platformLock;
    m_platformLock = nullptr;
}

void PlatformSoundMix::outputCallback(void* context, int32_t deviceBuffer)
{
    PlatformSoundMix* mixer = static_cast<PlatformSoundMix*>(context);
    SoundGlobals* globals = mixer->globals;
    if (!globals || !mixer->isOpen() || deviceBuffer < 0 || deviceBuffer >= kOutputBuffers)
        return;
    runFromAudioThread(*globals, [mixer, deviceBuffer] {
        if (!mixer->isOpen())
            return;
        Lock lock(mixer);
        DeviceBuffer& played = mixer->m_deviceBuffers[deviceBuffer];
        const int32_t index = played.mark;
        played.mark = kFree;
        mixer->fillBuffer(index, false);
    });
}

void PlatformSoundMix::serviceClock()
{
    if (lastStatus() == 0 || !isOpen())
        return;
    Lock lock(this);
    const uint64_t now = host::hostTimeToNanoseconds(host::absoluteTime());
    int64_t frames = 0;
    if (m_clockStart != 0) {
        frames = framesIn(now > m_clockStart ? now - m_clockStart : 0) - m_samplesCounted;
    } else {
        m_clockStart = std::max<uint64_t>(now, 1);
        frames = m_bufferBytes / kOutputFrameBytes;
    }
    if (m_platformLock) {
        m_platformLock->enter();
        m_platformLock->leave();
    }
    int32_t oldContent = 0;
    if (frames <= 0 || !m_pending || activeCount(&oldContent) == 0)
        return;
    // More than the two buffers' worth owed (a long stall, or time with
    // nothing playing) is let go, counted as played, rather than mixed in
    // one burst.
    const int64_t most = int64_t{kOutputBuffers} * (kOutputBufferBytes / kOutputFrameBytes);
    if (frames > most) {
        m_samplesCounted += frames - most;
        frames = most;
    }
    while (frames > 0 && m_pending) {
        BufferRecord* head = m_pending;
        if (head->bytesConsumed >= head->byteSize) {
            m_pending = head->next;
            head->next = nullptr;
            bufferQueued(head->index, 0);
            // An empty record is let go; a full one is mixed again (and
            // waits on the list again while the device refuses it).
            if (head->byteSize > 0)
                fillBuffer(head->index, false);
            continue;
        }
        const int64_t wanted = frames * kOutputFrameBytes;
        const int32_t taken = static_cast<int32_t>(std::min<int64_t>(wanted, head->byteSize - head->bytesConsumed));
        head->bytesConsumed += taken;
        m_samplesCounted += taken / kOutputFrameBytes;
        frames -= taken / kOutputFrameBytes;
    }
}
