// The host layer used as the shell will use it, before any shell code
// exists: a bundle written here is opened, its Info.plist read with the
// descriptor's fall-back rule (a key present with a false or empty value is
// taken as it reads; only an absent key takes the default), its descriptor
// and localized tables found, and the device profile it carries read; all
// of it on the main run loop under the virtual clock, with two later-turn
// performs, the 0.25 s network timer and a notification observer.
#include "host/base/DeviceProfile.h"
#include "host/found/Bundle.h"
#include "host/found/Paths.h"
#include "host/found/StringsTable.h"
#include "host/runloop/NotificationCenter.h"
#include "host/runloop/RunLoop.h"
#include "host/runloop/Timer.h"
#include "tests/host/HostClockScope.h"
#include "tests/host/found/FoundTestFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using host::Bundle;
using host::PropertyValue;

// Every Info.plist key the descriptor reads. Some are false, one is empty,
// some are absent (they take the defaults below).
const char* const kRealUseInfoPlist =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n<dict>\n"
    "  <key>CTInitialWindowContent</key><string>cosvela_qdx.swf</string>\n"
    "  <key>CTInitialWindowTitle</key><string></string>\n"
    "  <key>CFBundleShortVersionString</key><string>1.0.3</string>\n"
    "  <key>CTNamespaceURI</key><string>http://ns.cosvela.example/oxu/application/2.6</string>\n"
    "  <key>CFBundleIdentifier</key><string>org.cosvela.qdx</string>\n"
    "  <key>UIInterfaceOrientation</key><string>UIInterfaceOrientationLandscapeRight</string>\n"
    "  <key>UIStatusBarHidden</key><false/>\n"
    "  <key>CTAutoOrients</key><false/>\n"
    "  <key>renderMode</key><string>cpu</string>\n"
    "  <!-- DebugHost, CTRequestedDisplayResolution, CTSoftKeyboardBehavior,\n"
    "       UILaunchImageFile and CTResolveURLAgainstRootSWF are absent. -->\n"
    "  <key>CTTextureUploadTracking</key><false/>\n"
    "  <key>CTMaxSWFMajorVersion</key><integer>10</integer>\n"
    "</dict>\n</plist>\n";

const char* const kRealUseDescriptor =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<application xmlns=\"http://ns.cosvela.example/oxu/application/2.6\">\n"
    "  <id>org.cosvela.qdx</id>\n  <initialWindow><content>cosvela_qdx.swf</content></initialWindow>\n"
    "</application>\n";

// The descriptor's answers: the Info.plist value when the key is present,
// else the default of its table.
struct RealUseDescriptor {
    explicit RealUseDescriptor(const Bundle& bundle) : m_bundle(bundle) {}

    std::string string(const char* key, const char* fallback) const {
        const PropertyValue* value = m_bundle.infoValue(key);
        return value && value->asString() ? *value->asString() : fallback ? fallback : "(nil)";
    }
    int boolean(const char* key, int fallback) const {
        const PropertyValue* value = m_bundle.infoValue(key);
        return value ? value->boolValue() : fallback;
    }
    int64_t integer(const char* key, int64_t fallback) const {
        const PropertyValue* value = m_bundle.infoValue(key);
        return value ? value->integerValue() : fallback;
    }

private:
    const Bundle& m_bundle;
};

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(HostBundleRealUse, TheShellsReadingOfABundleOnTheRunLoopMatchesItsTrace) {
    FoundTempFolder folder;
    const std::string app = folder / "cosvela.app";
    folder.write("cosvela.app/Info.plist", kRealUseInfoPlist);
    folder.write("cosvela.app/META-INF/OXU/application.xml", kRealUseDescriptor);
    folder.write("cosvela.app/en.lproj/Localizable.strings",
                 foundUtf16Bytes("/* English */\n\"IDS_CONSOLE_TITLE\" = \"Furnish the room\";\n"
                                 "\"IDS_CONSOLE_WINDOW_HALTED\" = \"The window stopped\";\n",
                                 false, true));
    folder.write("cosvela.app/es.lproj/Localizable.strings",
                 foundUtf16Bytes("/* Espa\xC3\xB1ol */\n\"IDS_CONSOLE_TITLE\" = \"Decora la habitaci\xC3\xB3n\";\n",
                                 true, true));
    folder.write("cosvela.app/device.profile", fileText(std::string(ZINTH_HOST_DEVICES_DIR) + "/tablet.profile"));

    HostVirtualClockScope clock(0);
    host::RunLoop& loop = host::RunLoop::main();
    std::vector<std::string> trace;
    auto note = [&](const std::string& line) {
        trace.push_back(std::to_string(host::Clock::now() / host::kNanosecondsPerMillisecond) + " ms: " + line);
    };

    // Launch: open the bundle and make it the main one.
    std::string error;
    const std::shared_ptr<Bundle> bundle = Bundle::open(app, &error);
    ASSERT_TRUE(bundle) << error;
    Bundle::setMain(bundle);
    const RealUseDescriptor descriptor(*bundle);
    const std::vector<std::string> languages{"es-ES", "en"};

    // The first later-turn perform: entering the runtime reads the descriptor.
    loop.performLater([&] {
        const std::string orientation = descriptor.string("UIInterfaceOrientation", nullptr);
        note("enter id=" + descriptor.string("CFBundleIdentifier", "org.example.TestApp") +
             " content=" + descriptor.string("CTInitialWindowContent", nullptr) +
             " title='" + descriptor.string("CTInitialWindowTitle", "TestApp") + "'" +
             " version=" + descriptor.string("CFBundleShortVersionString", "1.0") +
             " fullScreen=" + std::to_string(descriptor.boolean("UIStatusBarHidden", 1)) +
             " autoOrients=" + std::to_string(descriptor.boolean("CTAutoOrients", 0)) +
             " landscape=" + std::to_string(orientation.rfind("UIInterfaceOrientationLandscape", 0) == 0) +
             " maxSWF=" + std::to_string(descriptor.integer("CTMaxSWFMajorVersion", 11)) +
             " keyboard=" + descriptor.string("CTSoftKeyboardBehavior", "pan") +
             " display=" + descriptor.string("CTRequestedDisplayResolution", "standard") +
             " debugHost=" + descriptor.string("DebugHost", nullptr) +
             " resolveAgainstRoot=" + std::to_string(descriptor.boolean("CTResolveURLAgainstRootSWF", 0)));
        const auto descriptorPath = Bundle::main()->pathForResource("META-INF/OXU/application", "xml", languages);
        ASSERT_TRUE(descriptorPath);
        const std::string xml = fileText(*descriptorPath);
        note("descriptor " + host::Paths::lastPathComponent(*descriptorPath) +
             " id=" + xml.substr(xml.find("<id>") + 4, xml.find("</id>") - xml.find("<id>") - 4));
    });
    // The second: the window takes its localized title and the device.
    loop.performLater([&] {
        for (const std::vector<std::string>& wanted : {languages, std::vector<std::string>{"fr"}}) {
            const auto path = bundle->pathForResource("Localizable", "strings", wanted);
            ASSERT_TRUE(path);
            std::string why;
            const auto table = host::StringsTable::readFile(*path, &why);
            ASSERT_TRUE(table) << why;
            const std::string* title = table->find("IDS_CONSOLE_TITLE");
            note("title[" + wanted.front() + "]=" + (title ? *title : "(none)"));
        }
        const auto profilePath = bundle->pathForResource("device", "profile");
        ASSERT_TRUE(profilePath);
        const auto device = host::DeviceProfile::read(*profilePath);
        ASSERT_TRUE(device);
        host::DeviceProfile::setCurrent(*device);
        note("device " + device->model + " " + device->machine + " pad=" + std::to_string(device->isPad()) +
             " pixels=" + std::to_string(static_cast<int>(device->screenHeight * device->scale)) + "x" +
             std::to_string(static_cast<int>(device->screenWidth * device->scale)));
    });

    // The stage reports its first frame through the notification centre.
    host::NotificationCenter& center = host::NotificationCenter::defaultCenter();
    const auto observation = center.addObserver("CTStageViewDidLoadNotification", nullptr,
                                                [&](const host::Notification& n) {
                                                    note(std::string("observed ") + n.name +
                                                         (n.object == bundle.get() ? " from the bundle" : ""));
                                                });
    // The network timer services the sockets every 0.25 s; its second tick
    // stands for the first frame.
    int networkTicks = 0;
    auto networkTimer = host::Timer::scheduleSeconds(0.25, true, [&](host::Timer&) {
        note("network tick " + std::to_string(++networkTicks));
        if (networkTicks == 2) {
            center.post("CTStageViewDidLoadNotification", bundle.get());
        }
    });
    note("launched");

    loop.runUntil(nullptr, host::kNanosecondsPerSecond);
    networkTimer->invalidate();
    center.removeObserver(observation);
    host::DeviceProfile::resetCurrent();
    Bundle::forgetAll();

    const std::vector<std::string> expected = {
        "0 ms: launched",
        "0 ms: enter id=org.cosvela.qdx content=cosvela_qdx.swf title='' version=1.0.3 fullScreen=0 autoOrients=0 "
        "landscape=1 maxSWF=10 keyboard=pan display=standard debugHost=(nil) resolveAgainstRoot=0",
        "0 ms: descriptor application.xml id=org.cosvela.qdx",
        "0 ms: title[es-ES]=Decora la habitaci\xC3\xB3n",
        "0 ms: title[fr]=Furnish the room",
        "0 ms: device iPad iPad3,1 pad=1 pixels=2048x1536",
        "250 ms: network tick 1",
        "500 ms: network tick 2",
        "500 ms: observed CTStageViewDidLoadNotification from the bundle",
        "750 ms: network tick 3",
        "1000 ms: network tick 4",
    };
    EXPECT_EQ(trace, expected);
}

}  // namespace
