// The platform-neutral base of a socket address record.
#pragma once

#include "player/foundation/text/ZinthString.h"

class CoreSocketAddress {
public:
    virtual ~CoreSocketAddress() = default;
    virtual ZinthString toString() const = 0;
    virtual bool isValid() const = 0;
};
