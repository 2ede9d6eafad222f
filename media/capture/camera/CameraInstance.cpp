/*
 * Feeds one capture device's frames to publishing streams and Video nodes, and reports motion to
 * script. A tick sweeps dead consumers, takes the shared core camera while somebody consumes and
 * access is granted, and releases it otherwise. A new frame is copied once, encoded per stream,
 * measured for motion and then drawn, either raw or through a local encode and decode when
 * loopback is on. Adding and removing consumers changes the lists that the next tick reads, and
 * removal ticks at once. Script calls arrive at one static native, which goes from the player to
 * its manager and from the `this` object to an instance in the manager's list.
 */
#include "media/capture/camera/CameraInstance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "media/capture/camera/CameraInstanceManager.h"
#include "media/capture/camera/CameraInstanceRules.h"
#include "media/capture/camera/CoreCamera.h"
#include "media/capture/camera/PlatformCamera.h"
#include "media/sound/live/ClassicMediaArguments.h"
#include "media/streams/video/SorensonVideoCompressor.h"
#include "media/streams/video/SorensonVideoDecompressor.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptThread.h"
#include "render/software/BitmapKinds.h"
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/foundation/platform/WKMessage.h"
#include "render/software/SBitmapCore.h"
#include "vm/gc/SystemAlloc.h"

namespace {

// Holds the core's settings lock for a scope, so that each early return in processFrame leaves the
// section again.
struct InstanceSettingsScope {
    explicit InstanceSettingsScope(PlatformCriticalSection& section) : section(section) { section.enter(); }
    ~InstanceSettingsScope() { section.leave(); }
    PlatformCriticalSection& section;
};

ScriptAtom cameraNumberAtom(ClassicPlayer* player, double value)
{
    ScriptAtom atom;
    atom.setDouble(value, player);
    return atom;
}

// The registry through which a native call finds its player's manager.
std::mutex& cameraRegistryMutex()
{
    // Being local to the function, the mutex is built on first use, so a manager may register at
    // any point of program start.
    static std::mutex mutex;
    return mutex;
}
// Head of the list chained through m_registryLink. Hold cameraRegistryMutex() around each read and
// write of it and of the links.
CameraInstanceManager*& cameraRegistryHead()
{
    static CameraInstanceManager* head = nullptr;
    return head;
}

// A Video display object as a camera display: its node's frame bitmap, held
// through the timeline's counted handle so that the display knows when the
// timeline went away.
class VideoNodeDisplay final : public CameraDisplay {
public:
    // The handle can be null for a timeline that has none; timeline() then answers null and the
    // display counts as gone.
    explicit VideoNodeDisplay(ScriptThread* timeline) : m_handle(timeline->getThreadHandle())
    {
        if (m_handle)
            m_handle->addRef();
    }
    ~VideoNodeDisplay() override { ScriptThreadHandle::release(m_handle); }
    VideoNodeDisplay(const VideoNodeDisplay&) = delete;
    VideoNodeDisplay& operator=(const VideoNodeDisplay&) = delete;

    // Ask for the timeline anew at each use and don't cache it: the handle stays alive after the
    // timeline has gone, and its field is what tells the two cases apart.
    ScriptThread* timeline() const { return m_handle ? m_handle->timeline : nullptr; }
    // The timeline went, or its node did (a removed node leaves its
    // timeline without one), or the node gave back what it owned (content
    // that unloads releases its nodes' bitmaps at once and the nodes later).
    bool gone() const override
    {
        SObject* shown = node();
        return !shown || !shown->ext().ownedBitmap;
    }
    // A timeline that outlives its node forgets the source it showed.
    void forgetSource(VideoConsumerThreadList* source)
    {
        // The comparison matters: if another source has been attached to the timeline since, its
        // reference must stay.
        if (ScriptThread* shown = timeline(); shown && shown->m_videoSource == source)
            shown->m_videoSource = nullptr;
    }
    int32_t characterType() const override
    {
        // The -1 for a missing node or character makes deliverToDisplays pass over this display,
        // which it compares with kVideoCharacter.
        SObject* shown = node();
        return shown && shown->character ? static_cast<int32_t>(shown->character->m_type) : -1;
    }
    SBitmapCore* frameBitmap(int32_t width, int32_t height) override
    {
        // Gives the node's own bitmap in the camera's size, or null when this display can't be
        // drawn now. The caller skips it on null and goes on with the others.
        SObject* shown = node();
        SBitmapCore* bitmap = shown ? shown->ext().ownedBitmap : nullptr;
        if (!bitmap || width <= 0 || height <= 0)
            return nullptr;
        // The camera's pictures are plain 32-bit pixels: a decoder the node
        // showed before is let go.
        if (bitmap->videoDecompressor)
            bitmap->setVideoDecompressor(nullptr);
        // Storage is replaced only on a mismatch, so frames of one size reuse it. Going from
        // 160x120 to 320x240 allocates once, at the first larger frame.
        if (bitmap->kind != kArgb32 || bitmap->m_width != width || bitmap->m_height != height || !bitmap->pixels) {
            if (!bitmap->allocatePixels(kArgb32, width, height, nullptr, false, false))
                return nullptr;
        }
        return bitmap;
    }
    void setDirty() override
    {
        if (SObject* shown = node())
            shown->setDirty(1);
    }

private:
    SObject* node() const
    {
        ScriptThread* shown = timeline();
        return shown ? shown->rootNode() : nullptr;
    }

    ScriptThreadHandle* m_handle;
};

}  // namespace

// The position in this table is part of the property id: entry i is registered as kFirstPropertyId
// + i, and the getter cases 100 to 114 in callNative stand in the same order. "bandwidth" is entry
// 2 and case 102, "index" entry 14 and case 114. Move or insert a name here only together with its
// case.
const char* const CameraInstance::kPropertyNames[kPropertyCount] = {
    "nativeModes", "keyFrameInterval", "bandwidth", "motionLevel",   "motionTimeout",
    "quality",     "loopback",         "width",     "height",        "fps",
    "activityLevel", "muted",          "currentFps", "name",         "index",
};

// The frame statistics run on the player's clock when there are services, else on the process
// clock. The lambda keeps the bare services pointer, so the services must outlive the instance.
CameraInstance::CameraInstance(CameraInstanceManager* manager, CoreCamera* core)
    : Krgc::GCRoot(manager->player()->gc()),
      m_manager(manager),
      m_player(manager->player()),
      m_services(manager->services()),
      m_statistics(m_services ? FrameRateStats::Clock([s = m_services] { return s->elapsedMs(); })
                              : FrameRateStats::Clock(&FrameRateStats::elapsedClock)),
      m_core(core)
{
    if (m_core && m_services)
        m_core->player.store(m_services->corePlayer());
    // This may leave m_classic null when no object can be made, which is why the other methods
    // test it before use.
    makeClassicObject();
}

// The order counts. Detaching ticks without consumers, which gives the device back and may still
// send a last inactive event, so the event target, the classic object and the core must be in
// place until then. The release that follows does nothing if the tick has done it already.
CameraInstance::~CameraInstance() noexcept
{
    detachAll();
    releaseCamera();
    if (m_core)
        m_core->player.store(nullptr);
    if (m_loopbackDecoder) {
        m_loopbackDecoder->release();
        m_loopbackDecoder = nullptr;
    }
    if (m_localEncoder) {
        m_localEncoder->release();
        m_localEncoder = nullptr;
    }
    // The plain pointer goes before the target it points into, which m_scriptTarget owns.
    scriptObject = nullptr;
    m_scriptTarget.reset();
    m_statistics.clear();
    if (ScriptObject* object = m_classic) {
        m_classic = nullptr;
        // A script may keep the object: its native data must not name a
        // freed instance.
        object->setNativeData(0);
        object->decrementRef();
    }
}

// Makes the script-side Camera object and keeps one counted reference to it, given back in the
// destructor. The properties sit on the prototype, which such objects share, so they are added
// once; the kPrototypePrepared flag makes a second camera skip that step.
void CameraInstance::makeClassicObject()
{
    ScriptObject* object = m_player->newScriptObject(0);
    if (!object)
        return;
    object->incrementRef();
    m_classic = object;
    object->setNativeData(reinterpret_cast<uintptr_t>(this));
    m_player->setObjectClassByCString(object, "Camera", false);
    object->setKind(kClassicObjectKind);
    ScriptObject* prototype = object->getProto();
    if (!prototype || (prototype->objFlags() & kPrototypePrepared))
        return;
    // The properties are added under the prototype's own security context and not under that of
    // the script that happened to ask for the first camera.
    m_player->withActiveSecurityContextCleared([&] {
        m_player->inSecurityContextScope(prototype->securityContext(), [&] {
            for (int i = 0; i < kPropertyCount; ++i)
                prototype->addPropertyByCString(kPropertyNames[i], &CameraInstance::callNative,
                                                kFirstPropertyId + i, kReadOnlySetterId, 0);
        });
    });
    prototype->setObjFlags(prototype->objFlags() | kPrototypePrepared);
}

// Without services nothing is denied. The answer feeds the `muted` property, holds back activity
// events, and in processFrame counts like having no consumers, so a denied camera is released.
bool CameraInstance::accessDenied()
{
    return m_services && m_services->cameraAccessDenied(m_classic);
}

// The caller's field names this camera only after add has answered true; a null backRef is allowed
// and means that the caller keeps no reference.
void CameraInstance::addConsumerStream(CameraPublishingStream* stream, VideoConsumerStreamList** backRef)
{
    if (m_streams.add(stream, 0, backRef) && backRef)
        *backRef = this;
}

void CameraInstance::removeConsumerStream(CameraPublishingStream* stream)
{
    m_streams.remove(stream);
    // Ticking at once lets the departure of the last consumer release the device now and not at
    // some later frame.
    tick();
}

void CameraInstance::addConsumerThread(CameraDisplay* consumer, VideoConsumerThreadList** backRef)
{
    // Both sweeps come first and in this order: dropping gone nodes leaves entries that name
    // nobody, and removeDead then takes those out.
    forgetGoneNodes();
    m_displays.removeDead();
    if (m_displays.add(consumer, 0, backRef) && backRef)
        *backRef = this;
}

void CameraInstance::removeConsumerThread(CameraDisplay* consumer)
{
    forgetGoneNodes();
    m_displays.remove(consumer);
    tick();
}

void CameraInstance::forgetGoneNodes()
{
    // A display whose timeline went first goes before any list entry is
    // unlinked: its entry then names nobody, and the source field that went
    // with the timeline is never written.
    std::erase_if(m_nodeDisplays, [this](const std::unique_ptr<CameraDisplay>& display) {
        if (!display->gone())
            return false;
        // The cast holds because addConsumer, which fills m_nodeDisplays, stores VideoNodeDisplay
        // objects.
        static_cast<VideoNodeDisplay*>(display.get())->forgetSource(this);
        return true;
    });
}

// Attaches a Video node's timeline. With `replace`, everything attached before goes first,
// publishing streams included. A timeline already attached is left as it is, and one whose node
// has no bitmap is not taken.
void CameraInstance::addConsumer(ScriptThread* consumer, int32_t, bool replace)
{
    if (!consumer)
        return;
    forgetGoneNodes();
    if (replace)
        detachAll();
    for (const std::unique_ptr<CameraDisplay>& display : m_nodeDisplays) {
        if (static_cast<VideoNodeDisplay*>(display.get())->timeline() == consumer)
            return;
    }
    auto display = std::make_unique<VideoNodeDisplay>(consumer);
    if (display->gone())
        return;
    // The raw pointer stays valid across the move, since the vector takes over the pointer and the
    // display itself doesn't move. The display must be owned before it is listed.
    CameraDisplay* added = display.get();
    m_nodeDisplays.push_back(std::move(display));
    addConsumerThread(added, &consumer->m_videoSource);
    // If the list did not take the display, its owner entry goes too. It is still the last one,
    // because nothing is pushed in between.
    if (!m_displays.find(added))
        m_nodeDisplays.pop_back();
}

void CameraInstance::removeConsumer(ScriptThread* consumer)
{
    forgetGoneNodes();
    for (auto it = m_nodeDisplays.begin(); it != m_nodeDisplays.end(); ++it) {
        if (static_cast<VideoNodeDisplay*>(it->get())->timeline() == consumer) {
            // The display is taken out of the vector but kept alive until the consumer list has
            // unlinked it, and is destroyed before the tick. The erase invalidates the iterator,
            // hence the return straight after.
            std::unique_ptr<CameraDisplay> display = std::move(*it);
            m_nodeDisplays.erase(it);
            m_displays.remove(display.get());
            display.reset();
            tick();
            return;
        }
    }
}

// Takes ownership of the target; scriptObject is a plain alias of it and must change together with
// it. A null target ends event delivery to it.
void CameraInstance::setScriptTarget(std::unique_ptr<CameraEventTarget> target)
{
    m_scriptTarget = std::move(target);
    scriptObject = m_scriptTarget.get();
}

// True when the tick used up a frame: at least one display was updated, or the loopback encoder
// held the frame back.
bool CameraInstance::tick()
{
    bool changed = false;
    bool state = false;
    const bool result = processFrame(&changed, &state);
    // processFrame has returned and dropped the settings lock by now, so an activity handler
    // started here doesn't run under it.
    if (changed)
        setActivity(state);
    return result;
}

// Tells whether measuring motion is worth it when nobody needs the frame encoded. A motion level
// of 100 switches the reports off; otherwise an onActivity member or a listener for "activity" is
// enough.
bool CameraInstance::wantActivity()
{
    if (!m_core || m_core->motionLevel == 100)
        return false;
    if (m_classic && m_classic->findVariableByCString("onActivity"))
        return true;
    return scriptObject && scriptObject->hasEventListener("activity");
}

// Works through one frame. `changed` is set when a motion value was obtained and the motion level
// isn't 100, with `state` saying whether the level was reached; setActivity decides whether that
// is news. False means no new picture, for example because the frame was seen before or the device
// is not in use.
bool CameraInstance::processFrame(bool* changed, bool* state)
{
    *changed = false;
    *state = false;
    if (!m_core)
        return false;
    forgetGoneNodes();
    m_displays.removeDead();
    const bool enabled = (!m_displays.empty() || !m_streams.empty()) && !accessDenied();
    PlatformCamera* platform = m_core->platform;
    if (platform)
        platform->yieldToCapture();
    // Held until the method returns, drawing included, so the size and rate used for encoding and
    // for the bitmaps belong to one mode.
    InstanceSettingsScope settings(m_core->settingsLock());
    // A changed mode makes m_frame stale. Releasing here makes acquireCamera below build a new one
    // with the new size.
    if (m_core->modeGeneration != modeGeneration) {
        releaseCamera();
        modeGeneration = m_core->modeGeneration;
    }
    if (!enabled) {
        releaseCamera();
        return false;
    }
    acquireCamera();
    // The guard must last to the end of the method, as the encoders, the motion meter and
    // drawFrame read frameBuffer. If it can't be had, the stamp isn't recorded and the next tick
    // tries again.
    CoreCamera::FrameBufferGuard guard(m_core);
    // A stamp not above the last one was handled already. After 7, another 7 returns here, while 9
    // is taken and 8 is simply skipped.
    const uint32_t stamp = m_core->frameStamp.load();
    if (!guard.acquired() || stamp <= lastFrameStamp || !m_core->frameBuffer || !m_frame)
        return false;
    // Recorded before the copy, so a frame that fails to copy is not tried again.
    lastFrameStamp = stamp;
    if (!platform || !platform->copyFrame())
        return false;

    // A display with loopback, or a stream that can take a frame now,
    // wants the frame encoded; a multicast stream nobody receives only
    // moves its publish time.
    bool needEncode = !m_displays.empty() && m_core->loopback;
    for (auto* entry = m_streams.head(); entry; entry = entry->next) {
        CameraPublishingStream* stream = entry->ref;
        if (stream->publishState() != 1)
            continue;
        if (stream->readyForFrames())
            needEncode = true;
        else if (stream->multicastWithoutReceivers())
            stream->updatePublishTime(false);
    }
    const bool listening = wantActivity();
    WKMessage* localMessage = nullptr;
    bool noMessage = false;
    // With neither an encoder nor a listener the frame is not measured, and activityLevel keeps
    // its value. Displays still get the raw picture below.
    if (!needEncode && !listening) {
        for (auto* entry = m_streams.head(); entry; entry = entry->next) {
            CameraPublishingStream* stream = entry->ref;
            if (stream->publishState() == 1 && !stream->readyForFrames() && stream->streamId() != 0)
                stream->dropFrame();
        }
    } else {
        updateLoopbackDecoder();
        // m_frame borrows the core's buffer and doesn't own it; its size and encoder settings were
        // filled in by acquireCamera.
        m_frame->pixels = m_core->frameBuffer;
        m_frame->pixelFormat = m_core->bytesPerPixel;
        // Each publishing stream encodes with its own encoder.
        bool streamEncoded = false;
        for (auto* entry = m_streams.head(); entry; entry = entry->next) {
            CameraPublishingStream* stream = entry->ref;
            if (stream->publishState() != 1)
                continue;
            if (!stream->readyForFrames()) {
                if (stream->streamId() != 0)
                    stream->dropFrame();
                continue;
            }
            if (stream->publishFrame(*m_frame, m_core->codec))
                streamEncoded = true;
        }
        // The encoders report their quantiser, not motion: the camera
        // measures motion itself on the frame they took.
        const int32_t motion =
            m_motion.measure(m_core->frameBuffer, m_frame->width, m_frame->height, m_core->bytesPerPixel);
        // The local encoder runs for loopback, and also when no stream has encoded the frame.
        // Without a decoder its message has no taker and is deleted here; with one it passes to
        // deliverToDisplays, which deletes it.
        if (m_loopbackDecoder || !streamEncoded) {
            // A new compressor holds its first count.
            if (!m_localEncoder)
                m_localEncoder = new SorensonVideoCompressor(m_services ? m_services->videoPlayer() : nullptr, nullptr);
            int32_t quantiser = 0;
            WKMessage* message = m_localEncoder->compressFrame(*m_frame, &quantiser);
            if (m_loopbackDecoder) {
                localMessage = message;
                noMessage = message == nullptr;
            } else if (message) {
                deleteMessage(message);
            }
        }
        lastMotion = motion;
        // A negative motion means there was no earlier picture to compare, so level and state
        // stay. Otherwise, with motionLevel 50, an activity level of 60 gives state true and 40
        // gives false, and in both cases `changed` is true.
        if (motion >= 0) {
            activityLevel = activityLevelForMotion(motion);
            if (m_core->motionLevel != 100) {
                *changed = true;
                *state = activityLevel >= m_core->motionLevel;
            }
        }
    }
    // A stream that had its single frame leaves the consumers.
    for (auto* entry = m_streams.head(); entry;) {
        CameraPublishingStream* stream = entry->ref;
        // Step on before the removal, which takes the current entry out of the list.
        entry = entry->next;
        if (stream->singleFrameState == 2) {
            stream->singleFrameState = 0;
            m_streams.remove(stream);
        }
    }
    // A loopback frame the encoder held back (rate control) is consumed
    // without a picture.
    if (m_loopbackDecoder && noMessage)
        return true;
    // A frame drawn without a message still counts as a frame, with a size of 1.
    m_statistics.add(localMessage ? localMessage->dataSize() : 1, m_core->fps);
    return deliverToDisplays(localMessage);
}

// Takes ownership of the message. Null means that displays show the raw buffer; otherwise they
// show the decoded picture, and a message that can't be decoded leaves the old pictures standing.
// The settings lock and the buffer guard of processFrame are still held here.
bool CameraInstance::deliverToDisplays(WKMessage* message)
{
    PlatformCamera* platform = m_core ? m_core->platform : nullptr;
    bool decoded = false;
    if (message && m_loopbackDecoder)
        decoded = m_loopbackDecoder->decompressMessage(nullptr, message, false, false);
    // Deleted before the tests below, so that no return path leaks it; the decoder holds the
    // picture from here on.
    if (message)
        deleteMessage(message);
    if (!platform || (message && !decoded))
        return false;
    const int32_t width = m_core->width;
    const int32_t height = m_core->height;
    bool updated = false;
    for (auto* entry = m_displays.head(); entry; entry = entry->next) {
        CameraDisplay* display = HandleConsumerList<CameraDisplay>::consumerOf(entry);
        // One display that is gone or can't take the picture doesn't stop the others.
        if (!display || display->gone() || display->characterType() != kVideoCharacter)
            continue;
        SBitmapCore* bitmap = display->frameBitmap(width, height);
        if (!bitmap)
            continue;
        if (decoded) {
            // The decoded picture, row by row in the bitmap's order.
            bitmap->lockBits(false);
            bitmap->ensurePixels();
            const bool copied = bitmap->lockedPixels && showDecodedFrame(bitmap, width, height);
            // Unlocked before the result is looked at, so a failed copy doesn't leave the bitmap
            // locked.
            bitmap->unlockBits();
            if (!copied)
                continue;
            bitmap->markChanged(SRECT {0, bitmap->m_width, 0, bitmap->m_height});
        } else {
            platform->drawFrame(m_core->frameBuffer, bitmap);
        }
        display->setDirty();
        updated = true;
    }
    return updated;
}

// Copies the decoder's current picture into the locked bitmap, cut to the smaller of the two
// sizes. False means that a row couldn't be fetched; the rows above it have been written by then.
bool CameraInstance::showDecodedFrame(SBitmapCore* bitmap, int32_t width, int32_t height)
{
    const int32_t rows = std::min(height, bitmap->m_height);
    const int32_t columns = std::min(width, bitmap->m_width);
    for (int32_t y = 0; y < rows; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(bitmap->lockedRow(y));
        // The row number goes in the upper 16 bits: row 3 is passed as 196608.
        if (!m_loopbackDecoder->fetchFrameRow(0, y << 16, columns, row))
            return false;
    }
    return true;
}

// Brings the decoder in line with the loopback setting; processFrame calls it before encoding. If
// the decoder can't be allocated, displays get the raw picture and the next encoded frame tries
// again.
void CameraInstance::updateLoopbackDecoder()
{
    const bool on = m_core && m_core->loopback;
    if (on && !m_loopbackDecoder) {
        m_loopbackDecoder = new (std::nothrow)
            SorensonVideoDecompressor(nullptr, m_services ? m_services->videoPlayer() : nullptr, nullptr);
        if (!m_loopbackDecoder)
            return;
        m_loopbackDecoder->addRef();
        // The next encoding starts afresh, with a key frame.
        if (m_localEncoder) {
            m_localEncoder->release();
            m_localEncoder = nullptr;
        }
    } else if (!on && m_loopbackDecoder) {
        m_loopbackDecoder->release();
        m_loopbackDecoder = nullptr;
    }
}

// Counts this instance as a user of the core once, however many ticks follow; m_core must not be
// null. The first call also sets up the frame description and starts the statistics and the motion
// comparison afresh, so a pause doesn't spoil either.
void CameraInstance::acquireCamera()
{
    if (usingCamera) {
        m_core->addUsers(0);
        return;
    }
    usingCamera = true;
    // Releasing forgot the player to wake; a camera in use wakes it again.
    if (m_services)
        m_core->player.store(m_services->corePlayer());
    m_core->addUsers(1);
    m_statistics.clear();
    m_motion.reset();
    delete m_frame;
    m_frame = new VideoCaptureFrame;
    // These values are copied once per acquisition, and processFrame later refreshes just the
    // pixels and their format. A new size reaches the encoders through the release that a changed
    // modeGeneration causes.
    m_frame->width = m_core->width;
    m_frame->height = m_core->height;
    m_frame->frameRate = static_cast<float>(m_core->fps);
    m_frame->settings.keyFrameInterval = m_core->keyFrameInterval;
    m_frame->settings.bandwidth = m_core->bandwidth;
    m_frame->settings.quality = m_core->quality;
}

// Undoes acquireCamera. The usingCamera test keeps the user count balanced, so the method may be
// called repeatedly and before any acquisition.
void CameraInstance::releaseCamera()
{
    if (!usingCamera)
        return;
    usingCamera = false;
    m_core->addUsers(-1);
    m_core->player.store(nullptr);
    delete m_frame;
    m_frame = nullptr;
    activityLevel = -1;
    // Zero makes setActivity skip the motion timeout, so an active camera turns inactive right
    // away.
    lastActiveTime = 0;
    setActivity(false);
}

void CameraInstance::detachAll()
{
    forgetGoneNodes();
    // The list is emptied while the displays it names still exist; their owners go afterwards.
    m_displays.clear();
    m_nodeDisplays.clear();
    m_streams.clear();
    tick();
}

// Turns the level test of each frame into events on change. Becoming active counts at once;
// becoming inactive waits until motionTimeout has passed since the last active frame. With a
// timeout of 2000 and activity last seen at 10000, a quiet frame at 11500 changes nothing and one
// at 12000 ends it.
void CameraInstance::setActivity(bool nowActive)
{
    const uint32_t now = m_services ? m_services->elapsedMs() : FrameRateStats::elapsedClock();
    if (nowActive) {
        lastActiveTime = now;
        if (active)
            return;
        active = true;
    } else {
        if (!active)
            return;
        if (m_core && int64_t(now) - int64_t(lastActiveTime) < int64_t(m_core->motionTimeout) && lastActiveTime != 0)
            return;
        active = false;
    }
    // The state has already changed here, so a denied camera still keeps track although no handler
    // hears of it.
    if (accessDenied())
        return;
    auto body = [&] {
        // An ActionScript 3 root gets the event through scriptObject; any other through the
        // classic object's onActivity, called with one Boolean. The result is popped whether or
        // not the call succeeded.
        if (m_services && m_services->rootRunsActionScript3()) {
            if (scriptObject)
                scriptObject->dispatchActivityEvent(active);
        } else if (m_classic) {
            m_player->pushArgument(ScriptAtom::boolean(active));
            if (m_player->callMethodByName(m_classic, "onActivity", 1))
                m_player->doActions(1);
            m_player->popResult();
        }
    };
    // The handler runs in the security context of the object it belongs to, not in that of
    // whatever triggered the tick.
    if (m_classic)
        m_player->inSecurityContextScope(m_classic->securityContext(), [&] { body(); });
    else
        body();
}

// Cuts to one decimal place without rounding up: 14.97 becomes 149.7, then 149, then 14.9.
double CameraInstance::currentFps() const
{
    double frames = 0;
    double values = 0;
    m_statistics.rates(&frames, &values);
    return std::trunc(frames * 10.0) / 10.0;
}

// One entry point for the class's natives, told apart by methodIndex. 200 and 201 work on the
// manager and need no instance, 0 to 4 are the setters and 100 to 114 the getters. Any other id,
// or a `this` that is no camera of this player, returns with the result untouched.
void CameraInstance::callNative(NativeCallInfo* call)
{
    if (!call || !call->player)
        return;
    ClassicPlayer* player = call->player;
    CameraInstanceManager* manager = CameraInstanceManager::ofPlayer(player);
    if (!manager)
        return;
    const uintptr_t id = call->methodIndex;
    if (id == 200) {
        // An undefined argument counts as no argument and asks for the default camera.
        if (call->argc == 0 || call->argv[0].isUndefined()) {
            manager->getCamera(&call->result, nullptr);
        } else {
            // The converted name belongs to this call; getCamera makes its own copy, so it is
            // freed right after.
            char* text = player->atomToNewCString(call->argv[0]);
            if (text) {
                manager->getCamera(&call->result, text);
                Krgc::systemFree(text);
            }
        }
        return;
    }
    if (id == 201) {
        manager->getNames(&call->result);
        return;
    }
    if (id >= 200)
        return;
    // The instance is found by comparing object pointers with the manager's live list. The
    // object's native data isn't used, so an object that outlived its camera finds nothing.
    CameraInstance* instance = manager->findCameraInstanceForAtom(call->thisAtom);
    if (!instance || !instance->m_core)
        return;
    CoreCamera* core = instance->m_core;
    const ScriptAtom* argv = call->argv;
    const uint32_t argc = call->argc;
    // A setter with too few arguments does nothing. Optional arguments get their defaults here:
    // favorArea is true, and a missing motion timeout is passed as -1.
    switch (id) {
    case 0:
        if (argc >= 3)
            core->setMode(classicArgToInt(player, argv[0]), classicArgToInt(player, argv[1]),
                          classicArgToNumber(player, argv[2]), argc >= 4 ? player->atomToBoolean(argv[3]) : true);
        return;
    case 1:
        if (argc >= 2)
            core->setQuality(classicArgToInt(player, argv[0]), classicArgToInt(player, argv[1]));
        return;
    case 2:
        if (argc >= 1)
            core->setKeyFrameInterval(classicArgToInt(player, argv[0]));
        return;
    case 3:
        if (argc >= 1)
            core->setMotionLevel(classicArgToInt(player, argv[0]), argc >= 2 ? classicArgToInt(player, argv[1]) : -1);
        return;
    case 4:
        if (argc >= 1)
            core->setLoopback(player->atomToBoolean(argv[0]));
        return;
    default:
        break;
    }
    ScriptAtom& out = call->result;
    // Most values come from the core, which instances of one device share; the activity level,
    // access and measured rate are the instance's own.
    switch (id) {
    case 100: return;
    case 101: out = cameraNumberAtom(player, core->keyFrameInterval); return;
    case 102: out = cameraNumberAtom(player, core->bandwidth); return;
    case 103: out = cameraNumberAtom(player, core->motionLevel); return;
    case 104: out = cameraNumberAtom(player, core->motionTimeout); return;
    case 105: out = cameraNumberAtom(player, core->quality); return;
    case 106: out = ScriptAtom::boolean(core->loopback); return;
    case 107: out = cameraNumberAtom(player, core->width); return;
    case 108: out = cameraNumberAtom(player, core->height); return;
    case 109: out = cameraNumberAtom(player, core->fps); return;
    case 110: out = cameraNumberAtom(player, instance->activityLevel); return;
    case 111: out = ScriptAtom::boolean(instance->accessDenied()); return;
    case 112: out = cameraNumberAtom(player, instance->currentFps()); return;
    case 113:
        if (core->platform)
            core->platform->getName(player, &out);
        return;
    case 114: out.setCString(player, core->index.c_str(), player->currentVersion()); return;
    default: return;
    }
}

// Gives the percentage of 8x8 blocks whose mean brightness moved by at most 2 since the last
// picture, so 100 means stillness and 0 change everywhere. A 160x120 picture has 20 by 15, or 300,
// blocks; 285 still ones give 95. Unusable input, or no earlier picture of the same size, gives
// -1.
int32_t MotionMeter::measure(const uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerPixel)
{
    constexpr int32_t kBlock = 8;
    constexpr int32_t kStillStep = 2;
    if (!pixels || width <= 0 || height <= 0 || bytesPerPixel < 3)
        return -1;
    // Rounded up so that edge pixels count: a width of 161 makes 21 columns, the last one pixel
    // wide. The counts array lets such a block be averaged over its own pixels.
    const int32_t across = (width + kBlock - 1) / kBlock;
    const int32_t down = (height + kBlock - 1) / kBlock;
    std::vector<uint32_t> sums(static_cast<size_t>(across) * down, 0);
    std::vector<uint32_t> counts(sums.size(), 0);
    // Rows are taken to follow one another without padding.
    const size_t stride = static_cast<size_t>(width) * bytesPerPixel;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels + static_cast<size_t>(y) * stride;
        const size_t base = static_cast<size_t>(y / kBlock) * across;
        for (int32_t x = 0; x < width; ++x) {
            // Green weighs double: B 100, G 200, R 60 give (100 + 400 + 60) / 4 = 140.
            const uint8_t* p = row + static_cast<size_t>(x) * bytesPerPixel;
            // Brightness from B, G, R.
            sums[base + x / kBlock] += (p[0] + 2u * p[1] + p[2]) / 4u;
            ++counts[base + x / kBlock];
        }
    }
    // No count is zero here, as each block covers at least one pixel, and a mean of byte values
    // fits a byte again.
    std::vector<uint8_t> blocks(sums.size());
    for (size_t i = 0; i < sums.size(); ++i)
        blocks[i] = static_cast<uint8_t>(sums[i] / counts[i]);
    int32_t result = -1;
    if (width == m_width && height == m_height && m_blocks.size() == blocks.size()) {
        size_t still = 0;
        for (size_t i = 0; i < blocks.size(); ++i)
            still += std::abs(int32_t(blocks[i]) - int32_t(m_blocks[i])) <= kStillStep ? 1 : 0;
        result = static_cast<int32_t>(still * 100 / blocks.size());
    }
    // Stored even when the result is -1, so that the first picture after a reset or a change of
    // size becomes the one the next is compared with.
    m_blocks = std::move(blocks);
    m_width = width;
    m_height = height;
    return result;
}

// ---------------------------------------------------------------- manager

CameraInstanceManager::CameraInstanceManager(ClassicPlayer* player, CameraPlayerServices* services,
                                             PlatformCameraManager* cameras)
    : m_player(player), m_services(services), m_cameras(cameras)
{
    // A new manager goes to the front, so ofPlayer finds the newest one of a player first.
    std::lock_guard<std::mutex> guard(cameraRegistryMutex());
    m_registryLink = cameraRegistryHead();
    cameraRegistryHead() = this;
}

CameraInstanceManager::~CameraInstanceManager()
{
    // Must come before the lock: deleting an instance can run an onActivity handler, whose camera
    // calls enter ofPlayer and lock the same mutex, which is not recursive.
    destroyAll();
    std::lock_guard<std::mutex> guard(cameraRegistryMutex());
    // Walking the links themselves lets the head be unlinked like any other entry.
    for (CameraInstanceManager** link = &cameraRegistryHead(); *link; link = &(*link)->m_registryLink) {
        if (*link == this) {
            *link = m_registryLink;
            break;
        }
    }
}

// The lock covers the search alone; the pointer returned is good for as long as that manager
// lives.
CameraInstanceManager* CameraInstanceManager::ofPlayer(ClassicPlayer* player)
{
    std::lock_guard<std::mutex> guard(cameraRegistryMutex());
    for (CameraInstanceManager* m = cameraRegistryHead(); m; m = m->m_registryLink) {
        if (m->m_player == player)
            return m;
    }
    return nullptr;
}

CameraInstance* CameraInstanceManager::findCameraInstanceForAtom(ScriptAtom value) const
{
    if (!value.isObject())
        return nullptr;
    ScriptObject* object = value.toScriptObject();
    if (!object)
        return nullptr;
    for (CameraInstance* instance = m_head; instance; instance = instance->next) {
        if (instance->classicObject() == object)
            return instance;
    }
    return nullptr;
}

// An instance is reused when the device, the way it was asked for and the security domain all
// match. Asking for the default camera and asking for "0" therefore give two instances even if
// both mean one device. Each early return leaves the result null.
void CameraInstanceManager::getCamera(ScriptAtom* out, const char* nameOrNull)
{
    out->setNull();
    std::string index;
    const bool isDefault = nameOrNull == nullptr;
    if (!isDefault) {
        index = nameOrNull;
    } else {
        // An existing default instance settles which device is the default; the saved setting is
        // consulted only when there is none.
        CameraInstance* found = nullptr;
        for (CameraInstance* instance = m_head; instance && !found; instance = instance->next) {
            if (instance->isDefault)
                found = instance;
        }
        index = found && found->coreCamera() ? found->coreCamera()->index : defaultCameraIndex();
    }
    if (!m_cameras)
        return;
    m_cameras->enumerate();
    CoreCamera* core = m_cameras->findCoreCamera(index);
    if (!core)
        return;
    SecurityContext* current = m_player->currentSecurityContext();
    // After the loop, tail is the last instance's next field, or m_head for an empty list, and the
    // new instance is appended there.
    CameraInstance** tail = &m_head;
    for (CameraInstance* instance = m_head; instance; instance = instance->next) {
        tail = &instance->next;
        if (instance->coreCamera() != core || instance->isDefault != isDefault || !instance->classicObject())
            continue;
        SecurityContext* theirs = instance->classicObject()->securityContext();
        const bool same = m_services ? m_services->sameSecurityDomain(current, theirs) : current == theirs;
        if (same) {
            out->setObject(instance->classicObject());
            return;
        }
    }
    auto* instance = new CameraInstance(this, core);
    instance->isDefault = isDefault;
    *tail = instance;
    if (instance->classicObject())
        out->setObject(instance->classicObject());
}

// Lets chooseDefaultCamera pick from the saved setting and the device names. The lookup answers
// nullopt when no device has index i, and an empty name for a core without a platform camera. The
// setting is written back only if the choice altered it.
std::string CameraInstanceManager::defaultCameraIndex()
{
    std::string saved = m_services ? m_services->stringSetting("defaultcamera") : std::string();
    const std::string before = saved;
    if (m_cameras)
        m_cameras->enumerate();
    const std::string chosen = chooseDefaultCamera(saved, [this](int32_t i) -> std::optional<std::string> {
        if (!m_cameras)
            return std::nullopt;
        CoreCamera* core = m_cameras->findCoreCamera(std::to_string(i));
        if (!core)
            return std::nullopt;
        return core->platform ? core->platform->name() : std::string();
    });
    if (saved != before && m_services)
        m_services->setSetting("defaultcamera", saved);
    return chosen;
}

// Names are stored at the position their device's index gives, not in the order met, so a script
// can use the array position as the index. Devices without such a position are left out, and
// without a camera manager the array stays empty.
void CameraInstanceManager::getNames(ScriptAtom* out)
{
    out->setNewArray(m_player);
    ScriptObject* array = out->toScriptObject();
    if (!array || !m_cameras)
        return;
    m_cameras->enumerate();
    for (PlatformCamera* camera : m_cameras->cameras()) {
        const std::optional<int32_t> position = cameraListPosition(camera->coreCamera()->index);
        if (!position)
            continue;
        ScriptAtom name;
        camera->getName(m_player, &name);
        array->setElement(*position, name);
    }
}

void CameraInstanceManager::scanHardware()
{
    if (!m_cameras)
        return;
    // rescan hands over the cameras that disappeared. One that an instance still refers to is
    // given back for keeping; the others are not.
    for (std::unique_ptr<PlatformCamera>& gone : m_cameras->rescan()) {
        bool used = false;
        for (CameraInstance* instance = m_head; instance && !used; instance = instance->next)
            used = instance->coreCamera() == gone->coreCamera();
        if (used)
            m_cameras->keepDetachedCamera(std::move(gone));
    }
}

bool CameraInstanceManager::tickAll()
{
    bool any = false;
    // The tick stands left of the `||` so that each instance is ticked even after one has answered
    // true.
    for (CameraInstance* instance = m_head; instance; instance = instance->next)
        any = instance->tick() || any;
    return any;
}

void CameraInstanceManager::destroyAll()
{
    // The list is detached first, so a script call made while an instance is being deleted can't
    // find one of them. The next pointer is read before its instance is deleted.
    CameraInstance* instance = m_head;
    m_head = nullptr;
    while (instance) {
        CameraInstance* next = instance->next;
        delete instance;
        instance = next;
    }
}
