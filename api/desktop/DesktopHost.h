// What the desktop natives ask of the platform shell: the platform window of
// the initial window and the network detector. The shell installs one host
// for the process before the first player starts; tests install hosts that
// record.
//
// Without a host the natives answer as a device without those services
// would: no platform window (the initial window then has a stage but no
// window) and no detector.
#pragma once


class CorePlayer;
class DisplayList;

namespace tolvane {

class DesktopWindow;
class WindowObject;

class DesktopHost {
public:
    virtual ~DesktopHost() = default;

    // The platform window of the initial window of the player, showing the
    // display list (the player's view), made on the player's collector with
    // the player's window-closed handler. The window object is its script
    // side (the window keeps a back reference). Null when none can be made.
    virtual DesktopWindow* createPlatformWindow(CorePlayer* player, DisplayList* list, WindowObject* owner) = 0;
    // The player asks for its network detector; called once per player.
    virtual void startNetworkDetector(CorePlayer* player) = 0;

    // The process's host (null: none installed).
    static DesktopHost* installed();
    // Installs the host (null removes it); answers the one replaced.
    static DesktopHost* install(DesktopHost* host);
};

}  // namespace tolvane
