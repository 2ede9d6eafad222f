// What matrix code asks of a player: whether its content is of SWF version 8
// or later, which decides the form of the matrices it creates (float from 8
// on, 16.16 fixed before). The core player implements it.
#pragma once

class IContentVersion {
public:
    virtual bool isVersion8OrLater() const = 0;

protected:
    ~IContentVersion() = default;
};

// Float form when a player is given and its content is of version 8 or later.
inline bool prefersFloatMatrices(const IContentVersion* player) {
    return player && player->isVersion8OrLater();
}
