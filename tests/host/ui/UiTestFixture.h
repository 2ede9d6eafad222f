// The view model's test fixture: the process's application, device, device
// profile, bundle and alert presenter start fresh for every test and are
// put back afterwards; the host clock is virtual (1 s at the start).
#pragma once

#include "host/base/Clock.h"
#include "host/base/DeviceProfile.h"
#include "host/found/Bundle.h"
#include "host/runloop/RunLoop.h"
#include "host/ui/Alert.h"
#include "host/ui/Application.h"
#include "host/ui/Device.h"
#include "host/ui/View.h"
#include "tests/host/HostClockScope.h"

#include <gtest/gtest.h>

#include <memory>

class HostUiTest : public ::testing::Test {
protected:
    void SetUp() override { resetProcessState(); }
    void TearDown() override {
        // Work the test left queued runs now, while its objects still live.
        host::RunLoop::main().runUntil(nullptr, 5 * host::kNanosecondsPerSecond);
        resetProcessState();
    }

    static void resetProcessState() {
        host::Application::shared()->reset();
        host::Device::current().reset();
        host::DeviceProfile::resetCurrent();
        host::Bundle::forgetAll();
        host::Alert::setPresenter(nullptr);
        host::View::setAnimationsEnabled(true);
    }

    // Runs the main loop until the virtual clock has moved on by `seconds`.
    static void runFor(double seconds) {
        host::RunLoop::main().runUntil(nullptr, host::secondsToNanoseconds(seconds));
    }

    HostVirtualClockScope m_clock;
};
