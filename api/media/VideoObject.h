// The natives of zinth.media.Video, the display object of moving pictures.
// A Video made by script gets a node of its own showing a video character
// of its running movie (id 65527; content of version 10 or later renumbers
// each new record so that every Video has one of its own, older content
// shares one); a Video a timeline placed keeps its node. The natives keep
// the character's two display settings, join the node's display record to
// the frame source of a NetStream or a Camera (the consumer lists of the
// stream core and the camera instances) and blank the picture. Decoding and
// drawing are the sources' and the renderer's. Without a node every native
// does nothing and the getters answer false or 0. Main thread only.
#pragma once

#include "api/display/DisplayObject.h"
#include "vm/gc/WriteBarrierRC.h"

#include <cstdint>


namespace tolvane {

class CameraObject;
class NetStreamObject;

class VideoObject final : public DisplayObject {
public:
    // Character ids of script-made Video records.
    static constexpr uint16_t kScriptVideoId = 0xFFF7;
    static constexpr uint16_t kRenumberedVideoId = 0xFFF3;
    // From this content version on every Video gets a record of its own.
    static constexpr int kOwnRecordVersion = 10;
    static constexpr int32_t kDefaultWidth = 320;
    static constexpr int32_t kDefaultHeight = 240;
    static constexpr int32_t kSizeRefused = 2006;

    VideoObject(VTable* vtable, ScriptObject* delegate);
    ~VideoObject() override;

    // ---- Natives
    // RangeError 2006 for a size the player refuses as a bitmap size; a
    // zero side takes the node's character size, or 320 by 240.
    void ctor(int32_t width, int32_t height);
    bool get_smoothing();
    // Only ever clears the flag.
    void set_smoothing(bool value);
    int32_t get_deblocking();
    // Clamped to 0..7.
    void set_deblocking(int32_t value);
    int32_t get_videoWidth();
    int32_t get_videoHeight();
    void clear();
    // The stream's frames feed this Video (and no other Video); null
    // detaches whatever feeds it.
    void attachNetStream(NetStreamObject* stream);
    // The camera's pictures feed this Video (a camera feeds any number);
    // null detaches whatever feeds it.
    void attachCamera(CameraObject* camera);

    // A new node for this object showing a video character of the running
    // movie sized m_width by m_height; null without a player, a running
    // movie or a character.
    SObject* createVideoNode();

    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    ScriptObject* source() const { return m_source.value(); }

private:
    // The video flags byte of the node's character (null without one).
    uint8_t* videoFlags();

    int32_t m_width = 0;
    int32_t m_height = 0;
    Krgc::WriteBarrierRC<ScriptObject*> m_source;
};

class VideoClass final : public DisplayObjectClassBase {
public:
    explicit VideoClass(VTable* cvtable) : DisplayObjectClassBase(cvtable) {}
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<VideoObject>(ivtable, prototype);
    }
};

}  // namespace tolvane
