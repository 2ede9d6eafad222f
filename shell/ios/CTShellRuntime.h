// What the application delegate needs of the application runtime: the
// runtime's start (it makes the globals and the platform player), its
// player, the descriptor start-up, and the application object's events.
// The runtime of the product implements it; until it exists a test runtime
// does.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CTGlobals;
class CTPlayer;
class CTAppController;

class CTShellRuntime {
public:
    virtual ~CTShellRuntime() = default;

    // Starts the runtime: creates the content player wrapper and the
    // platform player (application and content folders in UTF-16).
    virtual void init(const std::u16string& applicationDirectory, const std::u16string& contentDirectory,
                      bool debuggerMode, bool debugBuiltin) = 0;
    // The runtime's platform player (null before init or after an abort
    // destroyed it) and the platform globals of its content player.
    virtual CTPlayer* player() = 0;
    virtual CTGlobals* platformGlobals() = 0;
    // The descriptor start-up with the process arguments, inside the entry
    // protocol.
    virtual void runDescriptorStartUp(const std::vector<std::string>& arguments) = 0;
    // An invoke event through the application object; answers whether a
    // listener cancelled it.
    virtual bool dispatchInvokeEvent(const std::vector<std::string>& arguments) = 0;
    // The application object's "autoExit".
    virtual void setAutoExit(bool autoExit) = 0;
    // Closes the window of the player's default view.
    virtual void closeDefaultWindow() = 0;
    // A plain "exiting" event (not bubbling, not cancelable) on the
    // application object.
    virtual void dispatchExiting() = 0;
};

// The runtime's exit hook: armed when the runtime is made, run at most once
// (it destroys the runtime).
class CTRuntimeExitHook {
public:
    static void arm(std::function<void()> hook);
    // Runs the hook unless it ran already; true when it ran now.
    static bool run();
    static bool hasRun();
    // Forgets the hook and its run (a new process, for tests).
    static void reset();
};
