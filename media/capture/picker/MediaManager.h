// The media manager of the camera roll: it makes the operations that pick
// or save pictures and answers whether the platform can. The lines here are
// the ones the CameraRoll natives call; this base manager supports neither
// (the picker core's platform manager answers for the device).
#pragma once

class MediaManagerOperation;

class MediaManager {
public:
    virtual ~MediaManager() = default;
    // A new operation (its owner the caller), or null when none can run.
    virtual MediaManagerOperation* createOperation() { return nullptr; }
    virtual bool supportsAddBitmapData() { return false; }
    virtual bool supportsBrowseForImage() { return false; }
};
