// The application descriptor: answers from the main bundle's Info.plist with
// the defaults for absent keys, kept after the first reading; the launch
// image's file base, suffixes and fallbacks per device; mutated and hostile
// Info.plist files.
#include "shell/ios/CTAppDescriptor.h"

#include "host/base/DeviceProfile.h"
#include "host/cg/Image.h"
#include "host/cg/ImageLoader.h"
#include "host/found/Bundle.h"
#include "host/found/PropertyValue.h"
#include "host/ui/Device.h"
#include "shell/ios/CTUtilities.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include <unistd.h>

namespace {

// Reads "IMG" followed by a width byte, a height byte and a colour byte.
class ColourTagLoader final : public host::ImageLoader {
public:
    // Builds a throwaway bundle folder with an Info.plist and tiny image files, makes it the main
    // bundle and checks what the shared descriptor answers. The descriptor keeps what it has read,
    // so each new plist has to be written before the bundle is opened and the shared descriptor
    // reset. The device model picks the key suffix for launch images, and the device's orientation
    // can decide whether an image is turned. The six-byte images decoded here carry a colour
    // number, which tells the tests which file was chosen.
    std::shared_ptr<const host::Image> decode(std::span<const uint8_t> bytes, float scale) override
    {
        if (bytes.size() != 6 || bytes[0] != 'I' || bytes[1] != 'M' || bytes[2] != 'G')
            return nullptr;
        return host::Image::filled(bytes[3], bytes[4], host::PixelLayout::Xrgb32Little, 0xFF000000u | bytes[5], scale);
    }
};

// Makes the six bytes that the loader accepts. For example, imageBytes(4, 2, 3) decodes to a 4 by
// 2 image whose pixels are all 0xFF000003.
std::string imageBytes(uint8_t width, uint8_t height, uint8_t colour)
{
    return std::string("IMG") + static_cast<char>(width) + static_cast<char>(height) + static_cast<char>(colour);
}

// Zero means that there is no image, so the test files use colours from 1 up. An image is one flat
// colour, so pixel (0, 0) identifies it even after it has been turned.
uint8_t colourOf(const std::shared_ptr<const host::Image>& image)
{
    return image ? static_cast<uint8_t>(image->pixel(0, 0) & 0xFF) : 0;
}

// Gives each test a folder of its own. Bundle, device, image loader and descriptor are
// process-wide, so they are reset around each test to keep one test's choices out of the next.
class AppDescriptorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the pattern must be a writable array, and
        // the folder name is taken only after the call.
        char pattern[] = "/tmp/ctdescriptorXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        CTAppDescriptor::resetShared();
        CTUtilities::resetProcessState();
        setModel("iPhone");
    }
    void TearDown() override
    {
        // Removes the loader that the launch image tests install. For the other tests this changes
        // nothing.
        host::ImageLoader::install(nullptr);
        host::Bundle::forgetAll();
        host::DeviceProfile::resetCurrent();
        host::Device::current().reset();
        CTAppDescriptor::resetShared();
        CTUtilities::resetProcessState();
        // The folder goes last, once the bundles opened on it have been forgotten.
        std::filesystem::remove_all(folder);
    }

    void setModel(const char* model)
    {
        // Starts from the built-in phone and changes only the model name, so a "pad" here still
        // has the phone's other properties.
        host::DeviceProfile profile = host::DeviceProfile::builtInPhone();
        profile.model = model;
        host::DeviceProfile::setCurrent(profile);
    }
    void write(const std::string& name, const std::string& bytes)
    {
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before the caller opens the bundle. An existing file is replaced.
        std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
    }
    // Writes an Info.plist of the entries (each a key and its XML value) and
    // makes the folder the main bundle, with descriptors read afresh.
    void useInfo(const std::map<std::string, std::string>& entries)
    {
        // Values are inserted as they stand, so the caller supplies a whole element such as
        // <true/> or <string>x</string>.
        std::string text = "<plist version=\"1.0\"><dict>";
        for (const auto& [key, value] : entries)
            text += "<key>" + key + "</key>" + value;
        text += "</dict></plist>";
        // The file must be complete before openBundle reads it.
        write("Info.plist", text);
        openBundle();
    }
    void openBundle()
    {
        // The new bundle is set first and the old descriptor dropped after it, so the next
        // activeDescriptor call starts from the new plist.
        host::Bundle::setMain(host::Bundle::open(folder));
        CTAppDescriptor::resetShared();
    }
    static std::string str(const std::string& text) { return "<string>" + text + "</string>"; }

    std::string folder;
};

TEST_F(AppDescriptorTest, AbsentKeysTakeTheDefaults)
{
    // The plist is there but has no keys, so what is tested is an absent key and not an absent
    // file.
    useInfo({});
    CTAppDescriptor* d = CTAppDescriptor::activeDescriptor();
    EXPECT_EQ(d->initialWindowTitle(), "TestApp");
    EXPECT_EQ(d->version(), "1.0");
    EXPECT_EQ(d->namespaceURI(), std::string(kApplicationDescriptorNamespace) + "/2.6");
    EXPECT_EQ(d->appID(), CTAppDescriptor::kDefaultAppID);
    EXPECT_EQ(d->renderMode(), "auto");
    EXPECT_EQ(d->softKeyboardBehavior(), "pan");
    EXPECT_EQ(d->displayMode(), "standard");
    EXPECT_FALSE(d->debugHost().has_value());
    EXPECT_EQ(d->autoOrients(), 0);
    // Full screen is the one flag in this list that is on by default.
    EXPECT_EQ(d->wantsFullScreen(), 1);
    EXPECT_EQ(d->resolveURLAgainstRootSWF(), 0);
    EXPECT_EQ(d->wantsTextureUploadTracking(), 0);
    EXPECT_EQ(d->maxSWFMajorVersion(), 11);
    EXPECT_EQ(d->hasDefaultOrientation(), 0);
    EXPECT_EQ(d->wantsPortrait(), 0);
    EXPECT_EQ(d->wantsLandscape(), 0);
    EXPECT_EQ(d->initialWindowVisible(), 0);
    // Without an orientation key there is no orientation to show an image for.
    EXPECT_EQ(d->launchImageForDescriptorOrientation(), nullptr);
    // "<bundle folder>/<executable>.swf"
    const std::string content = d->initialWindowContent();
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ(content.rfind(std::filesystem::path(folder).filename().string() + "/", 0), 0u) << content;
    EXPECT_EQ(content.substr(content.size() - 4), ".swf");
}

// The key is written out as it appears in a plist and not taken from the descriptor's constants,
// so a change to a constant shows up as a failure.
struct KeyCase {
    const char* name;
    const char* key;
    std::string xml;
    // What the answer of the key reads, as text.
    std::string expected;
};

// Maps a key to the getter that reads it and turns the answer into text, so that one table can
// hold strings, flags and numbers.
std::string answerText(CTAppDescriptor* d, const std::string& key)
{
    using K = CTAppDescriptor::Keys;
    if (key == K::kInitialWindowTitle)
        return d->initialWindowTitle();
    if (key == K::kStatusBarHidden)
        return std::to_string(d->wantsFullScreen());
    if (key == K::kAutoOrients)
        return std::to_string(d->autoOrients());
    if (key == K::kMaxSWFMajorVersion)
        return std::to_string(d->maxSWFMajorVersion());
    if (key == K::kRenderMode)
        return d->renderMode();
    // A debug host may be absent altogether, and the marker keeps that apart from an empty string.
    if (key == K::kDebugHost)
        return d->debugHost().value_or("<none>");
    if (key == K::kTextureUploadTracking)
        return std::to_string(d->wantsTextureUploadTracking());
    // Three digits: whether an orientation is given, whether it is portrait, whether it is
    // landscape. Portrait therefore reads "110".
    if (key == K::kInterfaceOrientation)
        return std::to_string(d->hasDefaultOrientation()) + std::to_string(d->wantsPortrait())
               + std::to_string(d->wantsLandscape());
    // A key without a branch above gives text that no case expects, so it fails instead of passing
    // unnoticed.
    return "?";
}

class DescriptorKeyTest : public AppDescriptorTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(DescriptorKeyTest, PresentKeysAreKeptAsTheyRead)
{
    const KeyCase& c = GetParam();
    useInfo({{c.key, c.xml}});
    CTAppDescriptor* d = CTAppDescriptor::activeDescriptor();
    // This first question is what makes the descriptor read and keep the value, so it has to come
    // before the file changes.
    EXPECT_EQ(answerText(d, c.key), c.expected);
    // Read once: a later change of the file is not seen.
    write("Info.plist", "<plist version=\"1.0\"><dict></dict></plist>");
    // The bundle is replaced directly and not through openBundle, which would also reset the
    // descriptor that d points to and defeat the check.
    host::Bundle::setMain(host::Bundle::open(folder));
    EXPECT_EQ(answerText(d, c.key), c.expected);
}

// An empty title is a value and does not fall back to the default, whereas a renderMode that is
// not a string does. The text YES counts as true. 99999999999 does not fit an int32_t and stops at
// 2147483647. An unknown orientation still counts as given, hence "100" with neither direction
// set.
INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptorKeyTest,
    ::testing::Values(KeyCase{"emptyTitle", "CTInitialWindowTitle", "<string></string>", ""},
                      KeyCase{"statusBarShown", "UIStatusBarHidden", "<false/>", "0"},
                      KeyCase{"statusBarHiddenText", "UIStatusBarHidden", "<string>YES</string>", "1"},
                      KeyCase{"autoOrients", "CTAutoOrients", "<true/>", "1"},
                      KeyCase{"maxVersionInteger", "CTMaxSWFMajorVersion", "<integer>14</integer>", "14"},
                      KeyCase{"maxVersionText", "CTMaxSWFMajorVersion", "<string>9</string>", "9"},
                      KeyCase{"maxVersionHuge", "CTMaxSWFMajorVersion", "<integer>99999999999</integer>",
                              "2147483647"},
                      KeyCase{"renderModeGpu", "renderMode", "<string>gpu</string>", "gpu"},
                      KeyCase{"renderModeNotAString", "renderMode", "<integer>3</integer>", "auto"},
                      KeyCase{"debugHost", "DebugHost", "<string>10.0.0.2</string>", "10.0.0.2"},
                      KeyCase{"textureTracking", "CTTextureUploadTracking", "<integer>1</integer>", "1"},
                      KeyCase{"portrait", "UIInterfaceOrientation", "<string>UIInterfaceOrientationPortrait</string>",
                              "110"},
                      KeyCase{"landscapeRight", "UIInterfaceOrientation",
                              "<string>UIInterfaceOrientationLandscapeRight</string>", "101"},
                      KeyCase{"orientationOther", "UIInterfaceOrientation", "<string>sideways</string>", "100"}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

struct FileBaseCase {
    const char* name;
    const char* model;
    std::map<std::string, std::string> info;
    std::string expected;
};

class LaunchFileBaseTest : public AppDescriptorTest, public ::testing::WithParamInterface<FileBaseCase> {};

TEST_P(LaunchFileBaseTest, FollowsTheDeviceSuffix)
{
    // The model is set before the descriptor is reset, so nothing can have been read for the
    // previous model.
    setModel(GetParam().model);
    useInfo(GetParam().info);
    EXPECT_EQ(CTAppDescriptor::activeDescriptor()->launchImageFileBase(), GetParam().expected);
}

// There is a plain key and one each for pad and phone, but none for the pod, which is what forces
// its fallback.
const std::map<std::string, std::string> kBothLaunchFiles = {
    {"UILaunchImageFile", "<string>Launch.png</string>"},
    {"UILaunchImageFile~ipad", "<string>PadLaunch</string>"},
    {"UILaunchImageFile~iphone", "<string>PhoneLaunch</string>"},
};

// A key with the device's suffix wins over the plain one. The pod lacks such a key and "Desk" has
// no suffix at all, so both take the plain Launch.png, which loses its extension. With no key of
// either kind the base is "Default".
INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchFileBaseTest,
    ::testing::Values(FileBaseCase{"padSuffixWins", "iPad", kBothLaunchFiles, "PadLaunch"},
                      FileBaseCase{"phoneSuffix", "iPhone", kBothLaunchFiles, "PhoneLaunch"},
                      FileBaseCase{"podFallsBackWithoutItsKey", "iPod Touch", kBothLaunchFiles, "Launch"},
                      FileBaseCase{"unknownModel", "Desk", kBothLaunchFiles, "Launch"},
                      FileBaseCase{"nothing", "iPad", {}, "Default"}),
    [](const ::testing::TestParamInfo<FileBaseCase>& info) { return info.param.name; });

TEST_F(AppDescriptorTest, DeviceModelSuffixes)
{
    // Names must match exactly: "ipad" in lower case gives no suffix, and neither does an empty
    // name.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"iPad", "ipad"}, {"iPhone", "iphone"}, {"iPod Touch", "ipod"}, {"ipad", std::nullopt}, {"", std::nullopt}};
    for (const auto& [model, suffix] : cases) {
        // The descriptor is not reset between models, so the suffix has to follow the current
        // device profile at each call.
        setModel(model);
        EXPECT_EQ(CTAppDescriptor::activeDescriptor()->deviceModelSuffix(), suffix) << model;
    }
}

class LaunchImageTest : public AppDescriptorTest {
protected:
    void SetUp() override
    {
        // The base set-up creates the folder that the writes below need.
        AppDescriptorTest::SetUp();
        host::ImageLoader::install(std::make_shared<ColourTagLoader>());
        // The images are 4 wide and 2 high, so a quarter turn shows as 2 by 4. Colours 1 to 4
        // stand for default, portrait, landscape and landscape right. LandscapeLeft and
        // PortraitUpsideDown have no file, which leaves them to the fallbacks.
        write("Default.png", imageBytes(4, 2, 0x01));
        write("Launch-Portrait.png", imageBytes(4, 2, 0x02));
        write("Launch-Landscape.png", imageBytes(4, 2, 0x03));
        write("Launch-LandscapeRight.png", imageBytes(4, 2, 0x04));
    }
};

TEST_F(LaunchImageTest, DefaultImageIgnoresTheLaunchImageFile)
{
    useInfo({{"UILaunchImageFile", "<string>Launch.png</string>"}});
    // Default.png is returned although the plist names Launch as the base.
    EXPECT_EQ(colourOf(CTAppDescriptor::activeDescriptor()->defaultImage()), 0x01);
}

TEST_F(LaunchImageTest, SuffixLookupReportsItsFallback)
{
    useInfo({{"UILaunchImageFile", "<string>Launch.png</string>"}});
    CTAppDescriptor* d = CTAppDescriptor::activeDescriptor();
    // The report is 0 when no fallback was tried, 1 when the named fallback suffix was looked up
    // and 2 when the default image was used. LandscapeLeft has no file, takes Landscape and
    // reports 1. The suffix "Nowhere" also reports 1 but yields no image, so a failed named
    // fallback does not go on to the default. With doFallback false a missing file gives no image
    // and 0.
    struct Case {
        const char* suffix;
        std::optional<std::string> fallback;
        bool doFallback;
        uint8_t colour;
        int report;
    } cases[] = {
        {"LandscapeRight", "Landscape", true, 0x04, 0},
        {"LandscapeLeft", "Landscape", true, 0x03, 1},
        {"PortraitUpsideDown", std::nullopt, true, 0x01, 2},
        {"PortraitUpsideDown", "Nowhere", true, 0x00, 1},
        {"PortraitUpsideDown", "Portrait", false, 0x00, 0},
    };
    for (const Case& c : cases) {
        // Starts at a value that is not a valid report, so a call that leaves it unwritten fails.
        int report = -1;
        const auto image = d->defaultImageForOrientationSuffix(c.suffix, c.fallback, c.doFallback, &report);
        EXPECT_EQ(colourOf(image), c.colour) << c.suffix;
        EXPECT_EQ(report, c.report) << c.suffix;
    }
}

TEST_F(LaunchImageTest, DescriptorOrientationImageIsTurnedForLandscape)
{
    setModel("iPad");
    // The key selects Launch-LandscapeRight.png, which is stored 4 by 2.
    useInfo({{"UILaunchImageFile", "<string>Launch.png</string>"},
             {"UIInterfaceOrientation", "<string>UIInterfaceOrientationLandscapeRight</string>"}});
    const auto image = CTAppDescriptor::activeDescriptor()->launchImageForDescriptorOrientation();
    ASSERT_NE(image, nullptr);
    // The sides are swapped by the quarter turn, while the colour still names the file it came
    // from.
    EXPECT_EQ(image->width(), 2u);
    EXPECT_EQ(image->height(), 4u);
    EXPECT_EQ(colourOf(image), 0x04);
    // The current launch image of a pad with that key is the same one.
    EXPECT_EQ(colourOf(CTAppDescriptor::activeDescriptor()->currentLaunchImage()), 0x04);
}

TEST_F(LaunchImageTest, PadLooksUpPortraitForOtherOrientations)
{
    setModel("iPad");
    useInfo({{"UILaunchImageFile", "<string>Launch.png</string>"}});
    // The device is held upright, so the portrait image must come back without a turn.
    host::Device::current().setOrientation(1);
    // In UIKit, 0, 5 and 6 are the unknown, face up and face down device orientations. They name
    // no side, so they share the portrait image with 1.
    for (int32_t orientation : {0, 1, 5, 6}) {
        const auto image = CTAppDescriptor::activeDescriptor()->defaultImageForDeviceOrientation(orientation);
        EXPECT_EQ(colourOf(image), 0x02) << orientation;
        EXPECT_EQ(image->width(), 4u) << orientation;
    }
    // Landscape left falls back to the landscape image.
    EXPECT_EQ(colourOf(CTAppDescriptor::activeDescriptor()->defaultImageForDeviceOrientation(4)), 0x03);
}

TEST_F(LaunchImageTest, PhoneShowsTheDefaultImageTurnedForTheDevice)
{
    useInfo({{"UILaunchImageFile", "<string>Launch.png</string>"}});
    CTAppDescriptor* d = CTAppDescriptor::activeDescriptor();
    // The phone shows Default.png, colour 1, although Launch images exist.
    EXPECT_EQ(colourOf(d->currentLaunchImage()), 0x01);
    // The device itself and the orientation asked for are both 3 here, and the image comes back
    // turned, 2 wide.
    host::Device::current().setOrientation(3);
    const auto turned = d->defaultImageForDeviceOrientation(3);
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(turned->width(), 2u);
    host::Device::current().setOrientation(1);
    // The same request with the device upright gives the image unturned, so the turn depends on
    // the device's real orientation and not on the argument alone.
    EXPECT_EQ(d->defaultImageForDeviceOrientation(3)->width(), 4u);
}

// Every answer of a descriptor over a mutated Info.plist: each is the file's
// value or the default.
void expectEveryAnswerSound(CTAppDescriptor* d, const host::Bundle* bundle)
{
    using K = CTAppDescriptor::Keys;
    // Supplies the fallbacks that are not plain constants in this test, such as the initial
    // content and the namespace.
    CTAppDescriptor* defaults = CTAppDescriptor::defaultDescriptor();
    // Takes the expected text from the bundle as it was parsed, so the test need not know what a
    // mutation did to the file. No bundle, no such key and a value that is not a string each lead
    // to the fallback, while an empty string is kept.
    auto stringOr = [&](const char* key, const std::string& fallback) {
        const host::PropertyValue* value = bundle ? bundle->infoValue(key) : nullptr;
        const std::string* text = value ? value->asString() : nullptr;
        return text ? *text : fallback;
    };
    EXPECT_EQ(d->initialWindowContent(), stringOr(K::kInitialWindowContent, defaults->initialWindowContent()));
    EXPECT_EQ(d->initialWindowTitle(), stringOr(K::kInitialWindowTitle, "TestApp"));
    EXPECT_EQ(d->version(), stringOr(K::kVersion, "1.0"));
    EXPECT_EQ(d->namespaceURI(), stringOr(K::kNamespaceURI, defaults->namespaceURI()));
    EXPECT_EQ(d->appID(), stringOr(K::kAppID, CTAppDescriptor::kDefaultAppID));
    EXPECT_EQ(d->renderMode(), stringOr(K::kRenderMode, "auto"));
    EXPECT_EQ(d->softKeyboardBehavior(), stringOr(K::kSoftKeyboardBehavior, "pan"));
    EXPECT_EQ(d->displayMode(), stringOr(K::kDisplayResolution, "standard"));
    EXPECT_EQ(d->debugHost().value_or("<none>"), stringOr(K::kDebugHost, "<none>"));
    // How a damaged value turns into a flag is left open, but the result must be exactly 0 or 1.
    for (int32_t flag : {d->autoOrients(), d->wantsFullScreen(), d->resolveURLAgainstRootSWF(),
                         d->wantsTextureUploadTracking(), d->wantsPortrait(), d->wantsLandscape(),
                         d->hasDefaultOrientation(), d->isPadDevice()})
        EXPECT_TRUE(flag == 0 || flag == 1) << flag;
    // Only an absent key fixes the answer at 11. A value that is present may convert to some other
    // number.
    if (!bundle || !bundle->infoValue(K::kMaxSWFMajorVersion)) {
        EXPECT_EQ(d->maxSWFMajorVersion(), 11);
    }
    EXPECT_FALSE(d->launchImageFileBase().empty());
    // The result may be null after a mutation, so the lookup is only run and not compared.
    d->currentLaunchImage();
}

// A complete plist to mutate. Values such as version 2.1, renderMode gpu and major version 13
// differ from the defaults 1.0, auto and 11, so falling back to a default can be told apart from
// reading the file.
const char kFullInfo[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
    "<key>CTInitialWindowContent</key><string>app/movie.swf</string>\n"
    "<key>CTInitialWindowTitle</key><string>Title</string>\n"
    "<key>CFBundleShortVersionString</key><string>2.1</string>\n"
    "<key>CTNamespaceURI</key><string>http://ns.telvo.com/zinth/application/2.5</string>\n"
    "<key>CFBundleIdentifier</key><string>org.example.app</string>\n"
    "<key>UIInterfaceOrientation</key><string>UIInterfaceOrientationLandscapeLeft</string>\n"
    "<key>UIStatusBarHidden</key><true/>\n<key>CTAutoOrients</key><false/>\n"
    "<key>renderMode</key><string>gpu</string>\n<key>DebugHost</key><string>host</string>\n"
    "<key>CTRequestedDisplayResolution</key><string>high</string>\n"
    "<key>CTTextureUploadTracking</key><integer>1</integer>\n"
    "<key>CTSoftKeyboardBehavior</key><string>none</string>\n"
    "<key>CTMaxSWFMajorVersion</key><integer>13</integer>\n"
    "<key>UILaunchImageFile</key><string>Launch.png</string>\n"
    "<key>CTResolveURLAgainstRootSWF</key><string>yes</string>\n"
    "</dict>\n</plist>\n";

TEST_F(AppDescriptorTest, MutatedInfoFilesGiveValuesOrDefaults)
{
    int iterations = 300;
    // The environment can ask for a longer run. Text that is not a number converts to 0 and is
    // raised to one iteration.
    if (const char* text = std::getenv("ZINTH_SHELL_DESCRIPTOR_FUZZ_ITERATIONS"))
        iterations = std::max(1, std::atoi(text));
    // The fixed seed repeats the same mutations from run to run, so a reported iteration can be
    // found again.
    std::mt19937 random(20261218);
    const std::string original = kFullInfo;
    for (int i = 0; i < iterations; ++i) {
        std::string bytes = original;
        const int edits = 1 + static_cast<int>(random() % 8);
        // Stops once the text is empty, since a position modulo a size of zero is undefined.
        for (int e = 0; e < edits && !bytes.empty(); ++e) {
            const size_t at = random() % bytes.size();
            switch (random() % 4) {
            case 0:
                bytes[at] = static_cast<char>(random() & 0xFF);
                break;
            case 1:
                bytes.erase(at, 1 + random() % 16);
                // Removes up to 16 bytes. Near the end erase takes only what is left.
                break;
            case 2:
                // substr makes a copy first, so it is fine to insert a piece of the text into
                // itself. This repeats up to 39 bytes, which can double a tag or split one.
                bytes.insert(at, bytes.substr(random() % bytes.size(), random() % 40));
                break;
            default:
                // Cuts the file off at this place. Position 0 empties it and ends the edits.
                bytes.resize(at);
                break;
            }
        }
        write("Info.plist", bytes);
        openBundle();
        // The main bundle may be null if the folder no longer opens as one, and the check then
        // expects the defaults.
        expectEveryAnswerSound(CTAppDescriptor::activeDescriptor(), host::Bundle::main().get());
        // Stops at the first bad file and prints it whole, before later iterations bury it.
        if (HasFailure()) {
            ADD_FAILURE() << "iteration " << i << ":\n" << bytes;
            return;
        }
    }
}

TEST_F(AppDescriptorTest, HugeAndDeepInfoFilesAreReadInBoundedTime)
{
    const std::string big(1 << 20, 'x');
    std::string deep;
    // 200000 opening tags with no closing ones, about 1.4 million characters. A reader that
    // recursed once for each level could run out of stack here.
    for (int i = 0; i < 200000; ++i)
        deep += "<array>";
    // A long string for a key that is kept as text, the deep nesting for a key that should be
    // text, and long strings for two keys that have to be interpreted.
    const std::string documents[] = {
        "<plist version=\"1.0\"><dict><key>CTInitialWindowTitle</key><string>" + big + "</string></dict></plist>",
        "<plist version=\"1.0\"><dict><key>renderMode</key>" + deep + "</dict></plist>",
        "<plist version=\"1.0\"><dict><key>UIInterfaceOrientation</key><string>" + big
            + "</string><key>CTMaxSWFMajorVersion</key><string>" + big + "</string></dict></plist>",
    };
    for (const std::string& document : documents) {
        // Measures this thread's processor time, so a busy machine does not count against the
        // limit. The time covers writing, opening and every answer, and the limit grows under a
        // sanitizer.
        const double start = testsupport::threadCpuSeconds();
        write("Info.plist", document);
        openBundle();
        expectEveryAnswerSound(CTAppDescriptor::activeDescriptor(), host::Bundle::main().get());
        EXPECT_LT(testsupport::threadCpuSeconds() - start, 10.0 * testsupport::kSanitizerSlowdown);
    }
    // The last document is still the main bundle. Its major version is a megabyte of "x", which
    // has no digits and reads as 0, and because the key is present the default of 11 does not
    // apply.
    EXPECT_EQ(CTAppDescriptor::activeDescriptor()->maxSWFMajorVersion(), 0);
}

}  // namespace
