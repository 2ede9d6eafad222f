// Camera instances: a camera as one player's scripts see it. The player's
// CameraInstanceManager hands out one CameraInstance per physical camera,
// per security domain and per way of asking (the default camera, or one by
// name). An instance owns the classic "Camera" object, keeps the video
// displays and the publishing streams that take the camera's frames, and
// does the camera's work of each tick on the main thread: it uses the
// camera while it has consumers, copies the newest frame, encodes it for
// loopback and motion, raises the activity event and draws the frame into
// every display.
//
// Main thread only (play step, natives, attachment); a tick holds the
// camera's settings lock and then its frame-buffer try-lock, so the capture
// thread skips frames rather than waits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/capture/camera/FrameRateStats.h"
#include "media/sound/live/ConsumerList.h"
#include "media/streams/CameraPublishing.h"
#include "media/streams/VideoConsumers.h"
#include "media/streams/video/VideoCompressor.h"
#include "player/classic/model/NativeCallInfo.h"
#include "player/classic/model/ScriptAtom.h"
#include "vm/gc/GCRoot.h"

class ClassicPlayer;
class CorePlayer;
class CoreCamera;
class PlatformCamera;
class PlatformCameraManager;
class SBitmapCore;
class ScriptObject;
class SecurityContext;
class SorensonVideoCompressor;
class SorensonVideoDecompressor;
class VideoPlayerServices;
class WKMessage;
class CameraInstanceManager;

// A display that shows a camera (a Video node). It owns the handle through
// which the instance's list names it, and detaches it when it goes.
class CameraDisplay {
public:
    virtual ~CameraDisplay() { ConsumerHandle::detach(&m_handle); }
    // The character type of the display node; 10 for a video node.
    virtual int32_t characterType() const = 0;
    // The node's frame bitmap sized width x height, or null.
    virtual SBitmapCore* frameBitmap(int32_t width, int32_t height) = 0;
    // The node's picture changed.
    virtual void setDirty() = 0;
    // The display's node went away (the display is then let go).
    virtual bool gone() const { return false; }

    ConsumerHandle*& consumerHandleField() { return m_handle; }

private:
    ConsumerHandle* m_handle = nullptr;
};

// The ActionScript 3 Camera object as the instance reaches it.
class CameraEventTarget {
public:
    virtual ~CameraEventTarget() = default;
    virtual bool hasEventListener(const char* type) = 0;
    virtual void dispatchActivityEvent(bool activating) = 0;
};

// What only the player knows.
class CameraPlayerServices {
public:
    virtual ~CameraPlayerServices() = default;
    // Camera access refused for the object's content.
    virtual bool cameraAccessDenied(ScriptObject* classicObject) = 0;
    // The root movie is an ActionScript 3 movie.
    virtual bool rootRunsActionScript3() = 0;
    // The persistent player settings.
    virtual std::string stringSetting(const char* name) = 0;
    virtual void setSetting(const char* name, const std::string& value) = 0;
    // The elapsed-time clock in milliseconds.
    virtual uint32_t elapsedMs() = 0;
    // Whether two security contexts belong to one security domain.
    virtual bool sameSecurityDomain(SecurityContext* a, SecurityContext* b) = 0;
    // The player the decoders and encoders work for (may be null).
    virtual VideoPlayerServices* videoPlayer() = 0;
    // The core player a camera wakes when a frame arrives (may be null).
    virtual CorePlayer* corePlayer() { return nullptr; }
};

// The motion measure of successive frames: the percentage of 8 x 8 blocks
// whose mean brightness stayed within a small step of the last frame's (100
// for a still picture). The video encoder reports its quantiser, not motion,
// so the camera measures motion itself on the frame it encodes.
class MotionMeter {
public:
    // -1 for the first frame of a size (nothing to compare with).
    int32_t measure(const uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerPixel);
    void reset() { m_blocks.clear(); }

private:
    std::vector<uint8_t> m_blocks;
    int32_t m_width = 0;
    int32_t m_height = 0;
};

class CameraInstance : public Krgc::GCRoot, public VideoConsumerThreadList, public VideoConsumerStreamList {
public:
    static constexpr uint8_t kClassicObjectKind = 12;
    // The prototype's flag: the Camera properties are defined on it.
    static constexpr uint8_t kPrototypePrepared = 0x2;
    static constexpr uint32_t kFirstPropertyId = 100;
    static constexpr int kPropertyCount = 15;
    static constexpr uint32_t kReadOnlySetterId = 1000;
    static constexpr int32_t kVideoCharacter = 10;
    static const char* const kPropertyNames[kPropertyCount];

    CameraInstance(CameraInstanceManager* manager, CoreCamera* core);
    ~CameraInstance() noexcept override;
    CameraInstance(const CameraInstance&) = delete;
    CameraInstance& operator=(const CameraInstance&) = delete;

    void addConsumerStream(CameraPublishingStream* stream, VideoConsumerStreamList** backRef) override;
    void removeConsumerStream(CameraPublishingStream* stream) override;
    // A display of any kind; the list writes null into backRef when it lets
    // the display go.
    void addConsumerThread(CameraDisplay* consumer, VideoConsumerThreadList** backRef);
    void removeConsumerThread(CameraDisplay* consumer);
    int32_t sourceKind() const { return 1; }

    // A Video display object, as the classic Video natives attach it: shown
    // through its node's frame bitmap, its source field kept by the list.
    void addConsumer(ScriptThread* consumer, int32_t value, bool replace) override;
    void removeConsumer(ScriptThread* consumer) override;
    int32_t getConsumerKind() override { return sourceKind(); }

    // The tick's work; true when a display was updated or a loopback frame
    // was consumed.
    bool tick();
    bool processFrame(bool* changed, bool* state);
    // Draws the raw frame into every display, or with a loopback message
    // decodes it once and shows the decoded picture in every display.
    bool deliverToDisplays(WKMessage* message);
    void updateLoopbackDecoder();
    void acquireCamera();
    void releaseCamera();
    void detachAll();
    void setActivity(bool active);
    // The processed frames per second, truncated to one decimal.
    double currentFps() const;

    // The classic native entry of the Camera class and its objects.
    static void callNative(NativeCallInfo* call);

    ScriptObject* classicObject() const { return m_classic; }
    CoreCamera* coreCamera() const { return m_core; }
    CameraInstanceManager* manager() const { return m_manager; }
    int32_t displayCount() const { return m_displays.count(); }
    int32_t streamCount() const { return m_streams.count(); }
    // The loopback decoder (counted while loopback is on), or null.
    SorensonVideoDecompressor* loopbackDecoder() const { return m_loopbackDecoder; }
    // Owns the ActionScript 3 object's bridge and points scriptObject at it.
    void setScriptTarget(std::unique_ptr<CameraEventTarget> target);

    CameraInstance* next = nullptr;
    // The ActionScript 3 object wrapping this instance, or null.
    CameraEventTarget* scriptObject = nullptr;
    bool usingCamera = false;
    bool active = false;
    uint32_t lastActiveTime = 0;
    uint32_t lastFrameStamp = 0;
    int32_t activityLevel = -1;
    bool isDefault = false;
    int32_t modeGeneration = 0;
    // The last motion measure an encoder gave (-1: none this tick).
    int32_t lastMotion = -1;

private:
    void makeClassicObject();
    bool accessDenied();
    bool wantActivity();
    // Lets go of the Video display objects that went away.
    void forgetGoneNodes();
    // The loopback decoder's picture into a locked bitmap; false when it
    // has none.
    bool showDecodedFrame(SBitmapCore* bitmap, int32_t width, int32_t height);

    CameraInstanceManager* m_manager;
    ClassicPlayer* m_player;
    CameraPlayerServices* m_services;
    ScriptObject* m_classic = nullptr;
    FrameRateStats m_statistics;
    MotionMeter m_motion;
    VideoCaptureFrame* m_frame = nullptr;
    SorensonVideoCompressor* m_localEncoder = nullptr;
    SorensonVideoDecompressor* m_loopbackDecoder = nullptr;
    std::unique_ptr<CameraEventTarget> m_scriptTarget;
    // The displays of the Video display objects attached as timelines.
    std::vector<std::unique_ptr<CameraDisplay>> m_nodeDisplays;
    // The display consumers (the ConsumerThreadList kind: entries over the
    // displays' ConsumerHandle) and the stream consumers (ConsumerStreamList).
    HandleConsumerList<CameraDisplay> m_displays;
    StreamConsumerList<CameraPublishingStream> m_streams;
    CoreCamera* m_core;
};
