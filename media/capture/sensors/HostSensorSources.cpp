/*
 * Turns device readings into the record that content polls, and plays scripted readings through
 * the same path. Readings and failures are dropped while nobody listens; start and stop check a
 * running flag, so the host hooks run once per change of state. A synthetic source's startHost
 * rewinds its script, and pump then feeds in the steps that are due. The installed scripts are
 * shared by the whole process and kept under a lock.
 */
#include "media/capture/sensors/HostSensorSources.h"

#include "player/core/CorePlayer.h"
#include "player/core/globals/CoreGlobals.h"

#include <chrono>

uint32_t currentOrientation(CoreGlobals* globals)
{
    if (!globals)
        return 1;
    CorePlayer* first = nullptr;
    globals->forEachPlayer([&](CorePlayer* player) {
        if (!first)
            first = player;
    });
    if (!first)
        return 1;
    // A name orientationCode doesn't know gives 0, which adjustForOrientation leaves unrotated
    // just as it does 1.
    return orientationCode(first->getOrientation(nullptr).c_str());
}

HostAccelerometerEventSource::HostAccelerometerEventSource(CoreGlobals* globals)
    : AccelerometerEventSource(globals), m_orientation(currentOrientation(globals))
{
}

void HostAccelerometerEventSource::onAcceleration(const RawAcceleration& raw)
{
    if (listenerCount() == 0)
        return;
    AccelerometerEventInfo& info = *reading();
    info.timestamp = raw.seconds * 1000.0;
    // With code 3, a raw x of 0.5 and y of -1 become -0.5 and 1 here, then -1 and -0.5 after the
    // rotation; z is only negated.
    info.x = -raw.x;
    info.y = -raw.y;
    info.z = -raw.z;
    adjustForOrientation(info, m_orientation);
}

void HostAccelerometerEventSource::setReading(const SensorEventInfo& value)
{
    AccelerometerEventSource::setReading(value);
    adjustForOrientation(*reading(), m_orientation);
}

void HostAccelerometerEventSource::start()
{
    if (m_running)
        return;
    // Set before startHost, so running() already holds inside the hook. The orientation is read
    // again because the stage may have turned while the source was stopped.
    m_running = true;
    viewDidRotate();
    startHost();
}

void HostAccelerometerEventSource::stop()
{
    if (!m_running)
        return;
    m_running = false;
    stopHost();
}

HostGeolocationEventSource::HostGeolocationEventSource(CoreGlobals* globals) : GeolocationEventSource(globals) {}

void HostGeolocationEventSource::onLocation(const LocationFix& fix)
{
    if (listenerCount() == 0)
        return;
    GeolocationEventInfo& info = *reading();
    info.timestamp = fix.seconds * 1000.0;
    info.latitude = fix.latitude;
    info.longitude = fix.longitude;
    info.altitude = fix.altitude;
    info.horizontalAccuracy = fix.horizontalAccuracy;
    info.verticalAccuracy = fix.verticalAccuracy;
    info.speed = fix.speed;
}

void HostGeolocationEventSource::onHeading(double seconds, double trueHeading)
{
    if (listenerCount() == 0)
        return;
    reading()->timestamp = seconds * 1000.0;
    reading()->heading = trueHeading;
}

bool HostGeolocationEventSource::onLocationFailure(int code)
{
    if (listenerCount() == 0)
        return true;
    // Recorded before the listeners are told, so a handler that asks isMuted sees the denial. The
    // next start clears it.
    if (code == 1)
        m_denied = true;
    return onLocationError(code == 1);
}

bool HostGeolocationEventSource::isMutedByPlatform()
{
    return !m_running || m_denied || GeolocationEventSource::isMutedByPlatform();
}

void HostGeolocationEventSource::start()
{
    if (m_running)
        return;
    m_running = true;
    m_denied = false;
    startHost();
}

void HostGeolocationEventSource::stop()
{
    if (!m_running)
        return;
    m_running = false;
    stopHost();
}

namespace {
std::mutex g_scriptsLock;
SyntheticSensorScripts& scriptsSlot()
{
    static SyntheticSensorScripts scripts;
    return scripts;
}

double steadyMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

void SyntheticSensorScripts::install(SyntheticSensorScripts scripts)
{
    std::lock_guard<std::mutex> hold(g_scriptsLock);
    scriptsSlot() = std::move(scripts);
}

SyntheticSensorScripts SyntheticSensorScripts::installed()
{
    std::lock_guard<std::mutex> hold(g_scriptsLock);
    // The copy is made before the lock is released, so a later install can't change what the
    // caller holds.
    return scriptsSlot();
}

// An empty clock function falls back to the steady clock, which doesn't jump when the system time
// is set.
SyntheticScript::SyntheticScript(std::vector<SyntheticStep> steps, std::function<double()> clock)
    : m_steps(std::move(steps)), m_clock(clock ? std::move(clock) : steadyMs)
{
}

void SyntheticScript::restart()
{
    m_startMs = m_clock();
    m_next = 0;
}

const SyntheticStep* SyntheticScript::nextDue()
{
    // Steps play in list order, so one with an earlier atMs waits behind its predecessor. With a
    // start at 5000, a step at 100 is due once the clock reads 5100. The returned pointer goes
    // into m_steps and dies with the script.
    if (m_next >= m_steps.size() || m_steps[m_next].atMs > m_clock() - m_startMs)
        return nullptr;
    return &m_steps[m_next++];
}

SyntheticAccelerometerEventSource::SyntheticAccelerometerEventSource(CoreGlobals* globals,
                                                                     std::vector<SyntheticStep> script,
                                                                     std::function<double()> clock)
    : HostAccelerometerEventSource(globals), m_script(std::move(script), std::move(clock))
{
}

bool SyntheticAccelerometerEventSource::pump()
{
    while (running()) {
        const SyntheticStep* step = m_script.nextDue();
        if (!step)
            break;
        if (step->kind == SyntheticStep::kAcceleration)
            onAcceleration(step->acceleration);
    }
    return true;
}

SyntheticGeolocationEventSource::SyntheticGeolocationEventSource(CoreGlobals* globals,
                                                                 std::vector<SyntheticStep> script,
                                                                 std::function<double()> clock)
    : HostGeolocationEventSource(globals), m_script(std::move(script), std::move(clock))
{
}

bool SyntheticGeolocationEventSource::pump()
{
    // Asked again before each step: a denial stops the source, and the rest of the script stays
    // unplayed until a start rewinds it.
    while (running()) {
        const SyntheticStep* due = m_script.nextDue();
        if (!due)
            break;
        // A failure's handlers may destroy the source: work on a copy.
        const SyntheticStep step = *due;
        switch (step.kind) {
        case SyntheticStep::kLocation:
            onLocation(step.fix);
            break;
        case SyntheticStep::kHeading:
            onHeading(step.fix.seconds, step.heading);
            break;
        case SyntheticStep::kFailure:
            // On false the source is gone, so leave at once without touching a member.
            if (!onLocationFailure(step.failureCode))
                return false;
            break;
        case SyntheticStep::kAcceleration:
            break;
        }
    }
    return true;
}
