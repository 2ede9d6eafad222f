// Real use of the sensor classes: a built movie in the application sandbox
// whose frame-1 script (the sensorapp block) makes an Accelerometer at 50 ms
// and a Geolocation at one second and prints every update and status. The
// player runs headless on the manual clock; the platform's default factories
// make the synthetic sources (ZINTH_SENSORS=synthetic) that play scripted
// readings on the same clock. The stage is rotated right, so the printed
// axes are the readings negated and turned; the location script ends with a
// denial, which content hears as "Geolocation.Muted".
#include "sensorapp.ids.h"
#include "tests/library/api/DesktopClassesFixture.h"
#include "tests/api/sensors/SyntheticSteps.h"
#include "tests/library/api/PlayerApplicationBlock.h"
#include "tests/support/coreplayer/SizedStageView.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "tests/support/vmcore/CapturedStream.h"

#include "api/net/PackageFunctions.h"
#include "api/sensors/SensorObjects.h"
#include "media/capture/sensors/HostSensorSources.h"
#include "player/display/node/SObject.h"
#include "player/foundation/platform/VirtualGlobals.h"
#include "player/swf/ScriptPlayer.h"
#include "vm/compiled/ApplicationDescriptors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace tolvane {
namespace sensor_real_use_test {

using sensor_test::acceleration;
using sensor_test::location;

SyntheticStep denial(double atMs)
{
    return sensor_test::failure(atMs, 1);
}

// One printed line split at its spaces.
std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

// A stage view turned as its orientation name says.
class TurnedStageView final : public coreplayer_test::SizedStageView {
public:
    std::string orientation() const override { return name; }
    std::string name = "default";
};

class SensorRealUseTest : public DesktopClassesFixture {
protected:
    void SetUp() override
    {
        static const AotAbcInfo* const blocks[] = {&aot::sensorapp::kAbcInfo};
        ApplicationDescriptors::install(blocks, 1);
        const char* previous = std::getenv("ZINTH_SENSORS");
        m_hadSensors = previous != nullptr;
        if (previous)
            m_previousSensors = previous;
        setenv("ZINTH_SENSORS", "synthetic", 1);
        DesktopClassesFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_traceRoot = std::make_unique<Krgc::GCRoot>(gc, &trace, sizeof trace);
        trace = new (gc) CapturedStream();
        core->setTraceOutput(trace);
        VirtualGlobals* platform = globals.virtualGlobals();
        ASSERT_NE(platform, nullptr);
        platform->setAccelerometerSupported(true);
        platform->setGeolocationSupported(true);
    }
    void TearDown() override
    {
        if (core)
            core->setTraceOutput(nullptr);
        if (player)
            player->setStageViewClient(nullptr);
        trace = nullptr;
        m_traceRoot.reset();
        DesktopClassesFixture::TearDown();
        SyntheticSensorScripts::install({});
        ApplicationDescriptors::install(nullptr, 0);
        if (m_hadSensors)
            setenv("ZINTH_SENSORS", m_previousSensors.c_str(), 1);
        else
            unsetenv("ZINTH_SENSORS");
    }

    // The scripts, played from each source's start on the manual clock.
    void installScripts(std::vector<SyntheticStep> accelerometer, std::vector<SyntheticStep> geolocation)
    {
        SyntheticSensorScripts scripts;
        scripts.accelerometer = std::move(accelerometer);
        scripts.geolocation = std::move(geolocation);
        scripts.clock = [this] { return double(clock.nanoseconds()) / 1e6; };
        SyntheticSensorScripts::install(std::move(scripts));
    }

    // The movie at 100 frames a second from the application's folder.
    ScriptPlayer* playMovie()
    {
        const std::vector<uint8_t> stub = readApplicationStub(ZINTH_SENSORAPP_STUB);
        swftest::SwfMovieBuilder b;
        b.version(10).frameRate(0x6400);
        b.add(swftest::fileAttributes());
        b.add(swftest::doAbc2(0, "sensorapp", stub));
        b.add(swftest::showFrame());
        b.add(swftest::showFrame());
        b.add(swftest::end());
        EXPECT_NE(classNamed("zinth.display.Sprite"), nullptr);
        return coreplayer_test::loadRootMovie(player.get(), b.bytes(), "app:/main.swf");
    }
    ClassClosure* classNamed(const char* name) { return apiClassNamed(name); }
    // The lines printed since the last call.
    std::vector<std::string> newLines()
    {
        std::vector<std::string> lines;
        size_t start = m_read;
        while (start < trace->text.size()) {
            const size_t end = trace->text.find('\n', start);
            if (end == std::string::npos)
                break;
            lines.push_back(trace->text.substr(start, end - start));
            start = end + 1;
        }
        m_read = start;
        return lines;
    }
    // The frames of the given milliseconds (10 ms each); the movie's
    // getTimer readings before the first and after the last are kept.
    void play(int ms)
    {
        timerBefore = movieTimer();
        for (int elapsed = 0; elapsed < ms; elapsed += 10)
            coreplayer_test::tickOneFrame(player.get(), clock);
        timerAfter = movieTimer();
    }
    double movieTimer()
    {
        SObject* root = movie ? movie->rootNode() : nullptr;
        ScriptObject* content = root ? root->getScriptObject() : nullptr;
        return content ? double(uint32_t(ZinthUtilScript::getTimer(content))) : 0;
    }

    CapturedStream* trace = nullptr;
    ScriptPlayer* movie = nullptr;
    TurnedStageView view;
    double timerBefore = 0;
    double timerAfter = 0;

private:
    std::unique_ptr<Krgc::GCRoot> m_traceRoot;
    size_t m_read = 0;
    bool m_hadSensors = false;
    std::string m_previousSensors;
};

TEST_F(SensorRealUseTest, AMovieHearsTurnedAccelerationLocationsAndTheDenial)
{
    installScripts({acceleration(40, 0.1, -0.2, -0.98), acceleration(140, 0.5, 0.25, -1)},
                   {location(500, 52.5, 13.25), location(1500, 52.75, 13.5), denial(2500)});
    player->multitouchSupport = 3;
    player->touchPoints = 5;
    player->gestureNames = {"gestureZoom", "gesturePan", "gestureRotate", "gestureTwoFingerTap", "gestureSwipe"};
    ASSERT_TRUE(player->setInputMode(CorePlayer::kInputGesture));
    view.name = "rotatedRight";
    player->setStageViewClient(&view);

    movie = playMovie();
    ASSERT_NE(movie, nullptr);
    play(10);
    const std::vector<std::string> start = newLines();
    ASSERT_EQ(start.size(), 3u) << trace->text;
    EXPECT_EQ(start[0], "supported true true");
    EXPECT_EQ(start[1], "multitouch gesture true true 5 5");
    // Both sources run once their update listeners came; neither is muted.
    EXPECT_EQ(start[2], "muted false false");

    // The first reading is due at 40 ms and polled at the 50 ms step: its
    // timestamp is getTimer's reading at the dispatch. Rotated right, the
    // negated (x, y) shows as (-y, x).
    play(60);
    std::vector<std::string> lines = newLines();
    ASSERT_EQ(lines.size(), 1u) << trace->text;
    std::vector<std::string> first = words(lines[0]);
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(first[0], "acceleration");
    const double anchor = std::stod(first[1]);
    EXPECT_GE(anchor, timerBefore);
    EXPECT_LE(anchor, timerAfter);
    EXPECT_EQ(first[2], "-0.2");
    EXPECT_EQ(first[3], "-0.1");
    EXPECT_EQ(first[4], "0.98");

    // The second, 100 ms later on the sensor's clock, is stamped 100 ms
    // after the first on the getTimer scale; nothing else is repeated.
    play(150);
    lines = newLines();
    ASSERT_EQ(lines.size(), 1u) << trace->text;
    EXPECT_EQ(lines[0], "acceleration " + std::to_string(int(anchor) + 100) + " 0.25 -0.5 1");

    // Locations once a second, in the script's order, stamped one second
    // apart.
    play(1800);
    lines = newLines();
    ASSERT_EQ(lines.size(), 2u) << trace->text;
    std::vector<std::string> fix = words(lines[0]);
    ASSERT_EQ(fix.size(), 4u);
    EXPECT_EQ(fix[0], "location");
    EXPECT_EQ(fix[2], "52.5");
    EXPECT_EQ(fix[3], "13.25");
    EXPECT_EQ(lines[1], "location " + std::to_string(std::stoi(fix[1]) + 1000) + " 52.75 13.5");

    // The denial: one "Geolocation.Muted" status heard while the object
    // already answers muted, no more locations, and the reading is NaN.
    play(1000);
    lines = newLines();
    ASSERT_EQ(lines.size(), 1u) << trace->text;
    EXPECT_EQ(lines[0], "status Geolocation.Muted true");
    SensorEventSource* source = globals.virtualGlobals()->getGeolocationEventSource();
    ASSERT_NE(source, nullptr);
    const SensorEventInfo* reading = source->getEventInfo();
    ASSERT_NE(reading, nullptr);
    EXPECT_TRUE(std::isnan(reading->timestamp));
    EXPECT_TRUE(std::isnan(static_cast<const GeolocationEventInfo*>(reading)->latitude));
    play(1000);
    EXPECT_TRUE(newLines().empty()) << trace->text;
}

}  // namespace sensor_real_use_test
}  // namespace tolvane
