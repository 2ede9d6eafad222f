// A small application written against host/ only, as a person would write
// one for the device: its delegate opens a window whose root controller's
// view shows a 480 × 320 layer with a blue square; a tap on the square turns
// it red (another tap blue again), and the interface follows the device
// into every orientation. It counts what the application is told, so that
// tests can see the delegate's calls.
#pragma once

#include "host/cg/Geometry.h"
#include "host/ui/ApplicationDelegate.h"
#include "host/ui/View.h"
#include "host/ui/ViewController.h"
#include "host/ui/Window.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hostapp {

// Where the square stands in the view, in points.
inline constexpr host::Rect kSquare{200, 120, 80, 80};
inline constexpr float kStageWidth = 480;
inline constexpr float kStageHeight = 320;
// Opaque colours as 0xAARRGGBB.
inline constexpr uint32_t kBackgroundColor = 0xFFE0E0E0;
inline constexpr uint32_t kBlue = 0xFF0000FF;
inline constexpr uint32_t kRed = 0xFFFF0000;

class SquareView : public host::View {
public:
    explicit SquareView(const host::Rect& frame);

    bool isRed() const { return m_red; }
    int displayCount() const { return m_displays; }
    int tapCount() const { return m_taps; }

    void displayLayer(host::Layer& layer) override;
    void layoutSubviews() override { setNeedsDisplay(); }
    void touchesEnded(const host::TouchSet& touches, const host::Event& event) override;

private:
    bool m_red = false;
    int m_displays = 0;
    int m_taps = 0;
};

class DemoController : public host::ViewController {
public:
    void loadView() override;
    bool shouldAutorotateToInterfaceOrientation(int32_t orientation) override;
    void didRotateFromInterfaceOrientation(int32_t from) override;

    SquareView* squareView();
    int rotations() const { return m_rotations; }

private:
    int m_rotations = 0;
};

class DemoDelegate : public host::ApplicationDelegate {
public:
    void applicationDidFinishLaunching(host::Application& application) override;
    void applicationDidBecomeActive(host::Application&) override { m_calls.push_back("active"); }
    void applicationWillResignActive(host::Application&) override { m_calls.push_back("resign"); }
    void applicationDidEnterBackground(host::Application&) override { m_calls.push_back("background"); }
    void applicationWillEnterForeground(host::Application&) override { m_calls.push_back("foreground"); }
    void applicationDidReceiveMemoryWarning(host::Application&) override { m_calls.push_back("memory"); }
    void applicationWillTerminate(host::Application&) override;

    const std::vector<std::string>& calls() const { return m_calls; }
    int terminateCount() const { return m_terminations; }
    const std::shared_ptr<host::Window>& window() const { return m_window; }
    const std::shared_ptr<DemoController>& controller() const { return m_controller; }

private:
    std::vector<std::string> m_calls;
    int m_terminations = 0;
    std::shared_ptr<host::Window> m_window;
    std::shared_ptr<DemoController> m_controller;
};

// The demo's bundle folder (Info.plist: status bar hidden, landscape right).
std::string demoBundlePath();

}  // namespace hostapp
