// The player's cameras as the core player sees them. The camera instances
// live above the core player (media/capture); the capture side installs a
// maker, and the core player makes its cameras with it on first use, ticks
// them in its play step, hands them the classic Camera natives and the
// Video objects' camera lookups, and lets them go at shut-down. Without a
// maker (a player built without capture) the player has no cameras: the
// Camera natives store nothing and no object is a camera. Main thread only.
#pragma once

#include "player/classic/model/NativeCallInfo.h"
#include "player/classic/model/ScriptAtom.h"

class CorePlayer;
class VideoConsumerThreadList;
class VideoConsumerStreamList;

class PlayerCameras {
public:
    using Maker = PlayerCameras* (*)(CorePlayer* player);

    virtual ~PlayerCameras() = default;
    // Every camera instance's tick; true when a display was updated.
    virtual bool tickAll() = 0;
    // The classic Camera class and object natives.
    virtual void classicNative(NativeCallInfo* call) = 0;
    // The video source a classic Camera object stands for, or null.
    virtual VideoConsumerThreadList* videoSourceFor(ScriptAtom object) = 0;
    // The same camera's list of publishing streams, or null.
    virtual VideoConsumerStreamList* streamSourceFor(ScriptAtom object) = 0;

    // The maker the capture side installs (null until then).
    static Maker& maker()
    {
        static Maker installed = nullptr;
        return installed;
    }
};
