// What the platform services ask of the core player, which is built in a
// higher layer and derives from this class (tests implement it with fakes).
#pragma once

class BackgroundWorkManager;
class CorePlayer;
class CorePlayerServices;

class PlatformPlayerServices {
public:
    // ---- Background work (BackgroundWorkManager)

    // The player as its message manager knows it (the receivers' player).
    virtual CorePlayerServices* backgroundMessagePlayer() = 0;
    // The player each finished job's complete is given.
    virtual CorePlayer* backgroundCompletionPlayer() = 0;
    // The player's one background work manager, null until first needed and
    // again once that manager has stopped.
    virtual BackgroundWorkManager*& backgroundWorkManagerSlot() = 0;
    // False once the player has shut down: work queued then is cancelled
    // and destroyed at once, and no worker is made.
    virtual bool acceptsBackgroundWork() const = 0;

protected:
    ~PlatformPlayerServices() = default;
};
