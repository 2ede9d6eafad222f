// The platform's process-wide services object. The platform globals create
// it through the player's services when they initialise and delete it when
// they are released; each platform shell derives its own.
#pragma once

class VirtualGlobals {
public:
    virtual ~VirtualGlobals() = default;
};
