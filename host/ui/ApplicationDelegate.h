// The application delegate: what the application tells the program about its
// life. The application calls it on the main thread, in the platform's order:
// launch (didFinishLaunchingWithOptions, which by default calls
// applicationDidFinishLaunching), then became active; resign active before
// entering the background; will enter the foreground before became active;
// memory warnings, opened URLs and files whenever they come; will terminate
// once, last.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace host {

class Application;

// What the application was launched with (a URL to open, for one).
using LaunchOptions = std::map<std::string, std::string>;

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    virtual bool didFinishLaunchingWithOptions(Application& application, const LaunchOptions&) {
        applicationDidFinishLaunching(application);
        return true;
    }
    virtual void applicationDidFinishLaunching(Application&) {}
    virtual void applicationDidBecomeActive(Application&) {}
    virtual void applicationWillResignActive(Application&) {}
    virtual void applicationDidEnterBackground(Application&) {}
    virtual void applicationWillEnterForeground(Application&) {}
    virtual void applicationDidReceiveMemoryWarning(Application&) {}
    virtual bool handleOpenURL(Application&, const std::string&) { return false; }
    virtual bool openFiles(Application&, const std::vector<std::string>&) { return false; }
    virtual void applicationWillTerminate(Application&) {}
};

}  // namespace host
