// The natives of zinth.media.CameraRoll that answer here: the class's two
// support queries (its media manager answers) and the two result raisers
// that a browse or a save operation calls back with on the main thread.
#pragma once

#include "api/events/EventDispatcherObject.h"
#include "vm/objects/ClassClosure.h"

#include <cstdint>
#include <memory>

class MediaManager;

namespace tolvane {

class CameraRollObject final : public EventDispatcherObject {
public:
    CameraRollObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate) {}

    // An error id raises "error" with the id and its text; else a set
    // selection (the flag's low byte) raises "select" with a promise of
    // the three texts (URI, media type, relative path); else "cancel".
    static void dispatchBrowseResult(CameraRollObject* roll, int32_t errorId, uint32_t selected, const char* uri,
                                     const char* mediaType, const char* relativePath);
    // 0 raises "complete", any other id "error" with that id.
    static void dispatchSaveResult(CameraRollObject* roll, int32_t errorId);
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
