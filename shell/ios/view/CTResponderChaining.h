// Full-screen and orientation questions that travel up the responder chain.
//
// A view inside the stage asks "whoever up the chain answers this" without
// knowing which controller owns the screen: each message goes to the next
// responder, and the first responder that implements the matching interface
// answers it and ends the chain. Without one a setter does nothing and a
// getter answers false (0 for the orientation).
#pragma once

#include <cstdint>

namespace host {
class Responder;
}

// Implemented by the controller that owns full screen.
class CTFullScreenResponder {
public:
    virtual ~CTFullScreenResponder() = default;
    virtual void setFullScreen(bool fullScreen) = 0;
    virtual bool isFullScreen() const = 0;
};

// Implemented by the controller that owns the interface orientation.
class CTOrientationResponder {
public:
    virtual ~CTOrientationResponder() = default;
    virtual bool isReorienting() const = 0;
    virtual void setAutoOrients(bool autoOrients) = 0;
    virtual bool autoOrients() const = 0;
    virtual void setOrientation(int32_t orientation) = 0;
    virtual int32_t orientation() const = 0;
};

// The messages, sent from a responder to the chain above it.
namespace CTFullScreenChaining {
void setFullScreen(const host::Responder& from, bool fullScreen);
bool isFullScreen(const host::Responder& from);
}  // namespace CTFullScreenChaining

namespace CTOrientationChaining {
bool isReorienting(const host::Responder& from);
void setAutoOrients(const host::Responder& from, bool autoOrients);
bool autoOrients(const host::Responder& from);
void setOrientation(const host::Responder& from, int32_t orientation);
int32_t orientation(const host::Responder& from);
}  // namespace CTOrientationChaining
