/*
 * Finds the nearest responder above the sender that implements the wanted interface and passes the
 * call to it. Every function repeats the walk and keeps no pointer, so a change in the chain takes
 * effect on the next call.
 */
#include "shell/ios/view/CTResponderChaining.h"

#include "host/ui/Responder.h"

namespace {

// The first responder above `from` that answers T.
template <class T>
T* chainedAnswerer(const host::Responder& from)
{
    // The walk starts above `from`, so a sender that implements T itself is not its own answerer.
    for (host::Responder* at = from.nextResponder(); at; at = at->nextResponder()) {
        // T is unrelated to Responder by type, so the cast checks the object's dynamic type and
        // gives null when it lacks T.
        if (T* found = dynamic_cast<T*>(at))
            return found;
    }
    return nullptr;
}

}  // namespace

namespace CTFullScreenChaining {

void setFullScreen(const host::Responder& from, bool fullScreen)
{
    if (CTFullScreenResponder* answerer = chainedAnswerer<CTFullScreenResponder>(from))
        answerer->setFullScreen(fullScreen);
}

bool isFullScreen(const host::Responder& from)
{
    CTFullScreenResponder* answerer = chainedAnswerer<CTFullScreenResponder>(from);
    return answerer && answerer->isFullScreen();
}

}  // namespace CTFullScreenChaining

namespace CTOrientationChaining {

bool isReorienting(const host::Responder& from)
{
    CTOrientationResponder* answerer = chainedAnswerer<CTOrientationResponder>(from);
    return answerer && answerer->isReorienting();
}

void setAutoOrients(const host::Responder& from, bool autoOrients)
{
    if (CTOrientationResponder* answerer = chainedAnswerer<CTOrientationResponder>(from))
        answerer->setAutoOrients(autoOrients);
}

bool autoOrients(const host::Responder& from)
{
    CTOrientationResponder* answerer = chainedAnswerer<CTOrientationResponder>(from);
    return answerer && answerer->autoOrients();
}

void setOrientation(const host::Responder& from, int32_t orientation)
{
    if (CTOrientationResponder* answerer = chainedAnswerer<CTOrientationResponder>(from))
        answerer->setOrientation(orientation);
}

int32_t orientation(const host::Responder& from)
{
    CTOrientationResponder* answerer = chainedAnswerer<CTOrientationResponder>(from);
    // A caller cannot tell this 0 from an answerer that reports 0.
    return answerer ? answerer->orientation() : 0;
}

}  // namespace CTOrientationChaining
