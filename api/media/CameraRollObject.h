// The natives of zinth.media.CameraRoll: browseForImage and addBitmapData
// start one operation of the class's media manager each, whose result comes
// back on the main thread as "select", "cancel", "complete" or "error"; the
// class's two support queries are the manager's answers. Only application
// content may make a CameraRoll (SecurityError 3205 otherwise).
#pragma once

#include "api/events/EventDispatcherObject.h"
#include "vm/objects/ClassClosure.h"

#include <cstdint>
#include <memory>

class MediaManager;

namespace tolvane {

class BitmapDataObject;

class CameraRollObject final : public EventDispatcherObject {
public:
    static constexpr int32_t kApplicationSandboxOnly = 3205;
    static constexpr int32_t kNullArgument = 2007;
    static constexpr int32_t kClassId = 395;

    CameraRollObject(VTable* vtable, ScriptObject* delegate);

    // ---- Natives
    void browseForImage();
    // TypeError 2007 "bitmapData"; ArgumentError 2015 for a disposed one.
    void addBitmapData(BitmapDataObject* bitmapData);

    // An error id raises "error" with the id and its text; else a set
    // selection (the flag's low byte) raises "select" with a promise of
    // the three texts (URI, media type, relative path); else "cancel".
    static void dispatchBrowseResult(CameraRollObject* roll, int32_t errorId, uint32_t selected, const char* uri,
                                     const char* mediaType, const char* relativePath);
    // 0 raises "complete", any other id "error" with that id.
    static void dispatchSaveResult(CameraRollObject* roll, int32_t errorId);

private:
    // The class object's manager (resolved through the class table).
    MediaManager* mediaManager();
};

class CameraRollClass final : public ClassClosure {
public:
    explicit CameraRollClass(VTable* cvtable);
    ~CameraRollClass() override;
    bool get_supportsAddBitmapData();
    bool get_supportsBrowseForImage();
    MediaManager* mediaManager() const { return m_manager.get(); }
    // Replaces the class object's manager (the device's, or a test's).
    void setMediaManager(std::unique_ptr<MediaManager> manager);
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<CameraRollObject>(ivtable, prototype);
    }

private:
    std::unique_ptr<MediaManager> m_manager;
};

}  // namespace tolvane
