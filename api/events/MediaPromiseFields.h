// The native state of a media promise as the event raising helpers fill it
// before they hand the promise to content: the promise class (a family above
// the event dispatcher) implements these setters, and a helper reaches them
// through this interface without knowing that class.
#pragma once

namespace tolvane {

class ScriptObject;
class String;

class MediaPromiseFields {
public:
    virtual void setURI(String* uri) = 0;
    virtual void setMediaType(String* mediaType) = 0;
    virtual void setRelativePath(String* relativePath) = 0;
    // The InputMediaStream the promise reads from (null for none).
    virtual void setMediaStreamObject(ScriptObject* stream) = 0;

protected:
    ~MediaPromiseFields() = default;
};

}  // namespace tolvane
