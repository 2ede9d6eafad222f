// A bundle of its own (an Info.plist of the test's keys in a temporary
// folder), a phone or tablet device profile, the virtual host clock and an
// application delegate, for the tests of the screen's controllers; all of
// the process-wide state they touch is put back afterwards.
#pragma once

#include "host/base/Clock.h"
#include "host/base/DeviceProfile.h"
#include "host/found/Bundle.h"
#include "host/runloop/RunLoop.h"
#include "host/ui/Application.h"
#include "host/ui/Device.h"
#include "shell/ios/CTAppController.h"
#include "shell/ios/CTAppDescriptor.h"
#include "shell/ios/CTUtilities.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace vctest {

template <class Base = ::testing::Test>
class ControllerBundleTestOn : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        char pattern[] = "/tmp/ctcontrollersXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        savedProfile = host::DeviceProfile::current();
        host::Clock::useVirtualTime(1'000'000'000);
        host::Application::shared()->reset();
        host::Device::current().reset();
        CTAppController::resetProcessState();
        usePhone(0);
        useInfo({});
        delegate = std::make_unique<CTAppController>();
    }
    void TearDown() override
    {
        // Whatever the test left queued runs before the state goes.
        drain();
        delegate.reset();
        host::Application::shared()->reset();
        host::Device::current().reset();
        host::Bundle::forgetAll();
        host::DeviceProfile::setCurrent(savedProfile);
        CTAppDescriptor::resetShared();
        CTUtilities::resetProcessState();
        host::Clock::useRealTime();
        std::filesystem::remove_all(folder);
        Base::TearDown();
    }

    // The built-in phone (or a tablet) with the status bar height given.
    static void usePhone(float statusBar, bool pad = false, float scale = 1)
    {
        host::DeviceProfile profile = host::DeviceProfile::builtInPhone();
        profile.statusBarHeight = statusBar;
        profile.scale = scale;
        if (pad) {
            profile.model = "iPad";
            profile.idiom = host::InterfaceIdiom::Pad;
        }
        host::DeviceProfile::setCurrent(profile);
        CTAppDescriptor::resetShared();
        CTUtilities::resetProcessState();
    }
    // An Info.plist of the entries (each a key and its XML value) as the
    // main bundle's, read afresh.
    void useInfo(const std::map<std::string, std::string>& entries)
    {
        std::string text = "<plist version=\"1.0\"><dict>";
        for (const auto& [key, value] : entries)
            text += "<key>" + key + "</key>" + value;
        text += "</dict></plist>";
        std::ofstream(folder + "/Info.plist", std::ios::binary) << text;
        host::Bundle::setMain(host::Bundle::open(folder));
        CTAppDescriptor::resetShared();
    }
    static std::string str(const std::string& text) { return "<string>" + text + "</string>"; }
    static std::string yes(bool value) { return value ? "<true/>" : "<false/>"; }

    // Runs the main loop (moving the virtual clock) until the predicate
    // holds; false when it did not within the limit.
    static bool runUntil(const std::function<bool()>& done, double seconds = 5)
    {
        return host::RunLoop::main().runUntil(done, host::secondsToNanoseconds(seconds)) || done();
    }
    // Every perform and timer due within a virtual second.
    static void drain()
    {
        host::RunLoop::main().runUntil([] { return false; }, host::secondsToNanoseconds(1));
    }

    std::string folder;
    host::DeviceProfile savedProfile;
    std::unique_ptr<CTAppController> delegate;
};

using ControllerBundleTest = ControllerBundleTestOn<>;

}  // namespace vctest
