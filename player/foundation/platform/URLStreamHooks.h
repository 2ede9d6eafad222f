// What the message manager asks of a URL stream receiver. URL streams live in
// a higher layer; that layer installs these operations in the manager that
// lists its streams. Without them no receiver may answer asURLStream.
#pragma once

class ScriptPlayer;
class URLStream;

struct URLStreamHooks {
    // Ends the stream's load as failed and reports it to the stream's owner.
    void (*failLoad)(URLStream* stream) = nullptr;
    // The movie that owns the stream.
    ScriptPlayer* (*getMovie)(URLStream* stream) = nullptr;
    // Whether the stream survives a reset of its player.
    bool (*keepOnReset)(URLStream* stream) = nullptr;
};
