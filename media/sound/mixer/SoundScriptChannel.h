// SoundScriptChannel: the ActionScript SoundChannel object that plays a
// channel, as the mixer sees it. The API layer implements it; a channel
// holds a counted reference.
#pragma once

class SoundPlayerServices;

class SoundScriptChannel {
public:
    virtual void retainScriptChannel() = 0;
    virtual void releaseScriptChannel() = 0;
    // A script-generated sound is asked for its first samples when its
    // channel starts, and for more on each play step of its player.
    virtual void requestFirstSamples() = 0;
    virtual void requestMoreSamples() = 0;
    virtual bool belongsToPlayer(SoundPlayerServices* player) = 0;
    // The content that owns the channel (compared, never followed).
    virtual const void* scriptOwner() = 0;
    // Whether the script that generates the sound has ended (audio thread).
    virtual bool scriptSoundEnded() = 0;

protected:
    ~SoundScriptChannel() = default;
};
