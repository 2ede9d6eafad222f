// The two configuration files, one table of file texts: the line syntax
// (comments, indentation, keys matched by prefix and ASCII case), the
// value parsers (booleans, integers, strings), and the effect of each key
// on the globals, with the large heap limits that must not overflow.
#include "player/core/globals/CoreGlobals.h"
#include "player/foundation/platform/VirtualGlobals.h"
#include "player/security/OSXFileManager.h"
#include "tests/player/core/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace config_file_test {

using core_test_files::TempFolder;

// Selects the file a row is written to and the reader that is run on it. The test body compares
// against Admin alone and treats each other value as Oem, so a new enumerator needs its own branch
// there.
enum class File { Admin, Oem };

// One row of the table: a file text and the check of what that text leaves in the globals. A row
// carries no expected return value, because the test body demands a successful read for all of
// them.
struct ConfigCase {
    const char* name;
    File file;
    // Written to the file as it stands, line ends included, so a row can leave out the last line
    // end or use a carriage return and line feed.
    std::string text;
    // Runs after the read on globals that have seen only this one text. A setting the text does
    // not name therefore still holds its starting value, which is what rows about ignored lines
    // rely on.
    std::function<void(const CoreGlobals&)> check;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter of a
// failing case, so it has to stay in the namespace of ConfigCase. Without it the report would show
// the raw bytes of the struct.
void PrintTo(const ConfigCase& c, std::ostream* out)
{
    *out << c.name;
}

// Gives a reference into g, not a copy, so the result may be used only as long as the globals
// exist.
const CoreConfiguration& cfg(const CoreGlobals& g)
{
    return g.config();
}

// The heap limits are given in megabytes and read back as pages, 256 to the megabyte: 64 gives 64
// * 256 = 16384 and 4096 gives 1048576. 99999999 * 256 is about 25.6 billion, more than 32 bits
// hold, so the result has to stop at UINT32_MAX and not wrap. Rows that repeat a key fix how its
// values combine: product names and download URLs are joined in file order, while socket hosts and
// upload domains are listed with the latest line first.
const ConfigCase kCases[] = {
        {"a comment line changes nothing", File::Oem, "#HeapSoftLimit=64\n",
         [](const CoreGlobals& g) { EXPECT_EQ(g.heapSoftLimit(), 0u); }},
        {"indented key with spaces around '='", File::Oem, "   HeapSoftLimit = 64\n",
         [](const CoreGlobals& g) { EXPECT_EQ(g.heapSoftLimit(), 16384u); }},
        {"a huge soft limit saturates the page count", File::Oem, "HeapSoftLimit = 99999999\n",
         [](const CoreGlobals& g) { EXPECT_EQ(g.heapSoftLimit(), UINT32_MAX); }},
        {"a huge hard limit saturates too", File::Oem, "HeapHardLimit=99999999999999999999999\n",
         [](const CoreGlobals& g) { EXPECT_EQ(g.heapHardLimit(), UINT32_MAX); }},
        {"4096 megabytes still fit", File::Oem, "HeapHardLimit=4096\n",
         [](const CoreGlobals& g) { EXPECT_EQ(g.heapHardLimit(), 1048576u); }},
        {"yes is true", File::Admin, "FileDownloadDisable=yes\n",
         [](const CoreGlobals& g) { EXPECT_TRUE(cfg(g).fileDownloadDisable); }},
        {"Yes in capitals is false", File::Admin, "FileDownloadDisable=Yes\n",
         [](const CoreGlobals& g) { EXPECT_FALSE(cfg(g).fileDownloadDisable); }},
        {"1 and true are true", File::Admin, "AVHardwareDisable=1\nLocalFileReadDisable=true\n",
         [](const CoreGlobals& g) { EXPECT_TRUE(cfg(g).avHardwareDisable && cfg(g).localFileReadDisable); }},
        {"AS3JIT 1 is run mode 0", File::Admin, "AS3JIT=1\n", [](const CoreGlobals& g) { EXPECT_EQ(cfg(g).vmSettings.runmode, 0); }},
        {"AS3JIT 0 is run mode 2", File::Admin, "AS3JIT=0\n", [](const CoreGlobals& g) { EXPECT_EQ(cfg(g).vmSettings.runmode, 2); }},
        {"AS3JIT 2 is run mode 1", File::Admin, "AS3JIT=2\n", [](const CoreGlobals& g) { EXPECT_EQ(cfg(g).vmSettings.runmode, 1); }},
        {"disabled products are lower-cased and joined", File::Admin, "ProductDisabled=Alpha\nProductDisabled=beta\n",
         [](const CoreGlobals& g) { EXPECT_EQ(cfg(g).productDisabled.value_or("<none>"), "alpha,beta"); }},
        {"download base URLs join", File::Admin, "ProductDownloadBaseUrl=http://a/\nProductDownloadBaseUrl=[x]http://b/\n",
         [](const CoreGlobals& g) { EXPECT_EQ(cfg(g).productDownloadBaseUrl.value_or("<none>"), "[default]http://a/[x]http://b/"); }},
        {"an empty socket host is an entry", File::Admin, "EnableSocketsTo=\nEnableSocketsTo=host.example\n",
         [](const CoreGlobals& g) { EXPECT_EQ(cfg(g).socketHosts, (std::vector<std::string>{"host.example", ""})); }},
        {"script timeout in seconds", File::Admin, "ScriptStuckTimeout=15\n",
         [](const CoreGlobals& g) { EXPECT_EQ(cfg(g).scriptStuckTimeout, 15000); }},
        {"negative GPU size is 0", File::Oem, "GPUMinSizePixels=-5\n",
         [](const CoreGlobals& g) { EXPECT_EQ(cfg(g).gpuMinSizePixels, 0u); }},
        {"'key =   ' gives the empty string", File::Oem, "FullScreenExitMessage =   \n",
         [](const CoreGlobals& g) { EXPECT_EQ(cfg(g).fullScreenExitMessage.value_or("<none>"), ""); }},
        {"trailing spaces are dropped, '#' inside a value is kept", File::Oem, "FullScreenExitMessage=Press #Esc  \r\n",
         [](const CoreGlobals& g) { EXPECT_EQ(cfg(g).fullScreenExitMessage.value_or("<none>"), "Press #Esc"); }},
        {"no final line end", File::Oem, "ScreenDPI=96",
         [](const CoreGlobals& g) { EXPECT_EQ(cfg(g).screenDPI, 96u); }},
        {"lower-case key, key directly followed by a space", File::Oem, "screendpi=96\nAdaptRateMax 7\n",
         [](const CoreGlobals& g) { EXPECT_TRUE(cfg(g).screenDPI == 96u && cfg(g).adaptRateMax == 7); }},
        {"a longer word is taken as its key", File::Oem, "ScreenDPIx=96\n",
         [](const CoreGlobals& g) { EXPECT_EQ(cfg(g).screenDPI, 0u); }},
        {"SettingsHost outside the two domains is dropped", File::Admin, "SettingsHost=evil.example\n",
         [](const CoreGlobals& g) { EXPECT_EQ(cfg(g).settingsUrl, ""); }},
        {"SettingsHost with a bad character is dropped", File::Admin, "SettingsHost=a/zinth.com\n",
         [](const CoreGlobals& g) { EXPECT_EQ(cfg(g).settingsUrl, ""); }},
        {"SettingsHost inside a domain", File::Admin, "SettingsHost=settings.zinth.com\n",
         [](const CoreGlobals& g) {
             // Both strings come from the one accepted host. This one ends in a path with its
             // slash, while the next stops after the host name; a dropped host leaves the settings
             // URL empty, as the two rows before this expect.
             EXPECT_EQ(cfg(g).settingsUrl, "https://settings.zinth.com/zinthplayer/");
             EXPECT_EQ(cfg(g).settingsHostUrl, "https://settings.zinth.com");
         }},
        {"out-of-range LocalStorageLimit keeps the earlier value", File::Admin, "LocalStorageLimit=3\nLocalStorageLimit=6\n",
         [](const CoreGlobals& g) { EXPECT_EQ(cfg(g).localStorageLimit, 3); }},
        {"legacy settings map their values", File::Admin,
         "LegacyDomainMatching=1\nLegacyDomainMatching=5\nLocalFileLegacyAction=DENY\nLocalFileLegacyAction=maybe\n",
         [](const CoreGlobals& g) { EXPECT_TRUE(cfg(g).legacyDomainMatching == 3 && cfg(g).localFileLegacyAction == 2); }},
        {"tristate keys", File::Admin, "ThirdPartyStorage=false\nDisableAVM1Loading=true\n",
         [](const CoreGlobals& g) { EXPECT_TRUE(cfg(g).thirdPartyStorage == 2 && cfg(g).disableAVM1Loading == 1); }},
        {"collector and cache sizes", File::Admin,
         "DisableIncrementalGC=1\nEnableIncrementalValidation=yes\nCacheSizeBindings=70000\nCacheSizeMetadata=9\n",
         [](const CoreGlobals& g) {
             // The key is a negative one: a true value for DisableIncrementalGC has to arrive as
             // false in the incremental field.
             EXPECT_FALSE(cfg(g).gcSettings.incremental);
             EXPECT_TRUE(cfg(g).gcSettings.incrementalValidation);
             // The size is narrowed to 16 bits, not clamped as the heap limits are: 70000 - 65536
             // leaves 4464.
             EXPECT_EQ(cfg(g).vmSettings.cacheSizes.bindings, static_cast<uint16_t>(70000));
             EXPECT_EQ(cfg(g).vmSettings.cacheSizes.metadata, 9);
             // No line of the text names this cache, so 32 is the starting value, and the check
             // shows that setting the other two sizes leaves their neighbour alone.
             EXPECT_EQ(cfg(g).vmSettings.cacheSizes.methods, 32);
         }},
        {"verbose true sets every bit", File::Admin, "AS3Verbose=true\n",
         [](const CoreGlobals& g) { EXPECT_EQ(cfg(g).vmSettings.verbose_vb, 0xFFFFFFFFu); }},
        {"upload domains newest first", File::Admin, "FileUploadEnabledDomain=a.example\nFileUploadEnabledDomain=B.example\n",
         [](const CoreGlobals& g) { EXPECT_EQ(cfg(g).uploadDomains, (std::vector<std::string>{"B.example", "a.example"})); }},
        {"user trust off, muted accelerometer, logging mask", File::Admin,
         "AllowUserLocalTrust=0\nMuteAccelerometer=1\nEnableFileLogging=5\n",
         [](const CoreGlobals& g) {
             EXPECT_FALSE(cfg(g).allowUserLocalTrust);
             EXPECT_EQ(cfg(g).muteAccelerometer, 1);
             // The value is kept as a number and not reduced to a boolean: 5 stays 5, which is
             // bits 0 and 2 of the mask.
             EXPECT_EQ(cfg(g).logCategoryMask, 5);
         }},
        {"digits and punctuation before a key are skipped", File::Admin, "12 ;; AutoUpdateInterval = -40 days\n",
         [](const CoreGlobals& g) { EXPECT_EQ(cfg(g).autoUpdateInterval, -40); }},
};

// Holds no state of its own. Folder, file manager and globals are locals of the test body, so no
// row can see what another row has set.
class ConfigFileTest : public ::testing::TestWithParam<ConfigCase> {};

// Writes the row's text under the name its reader looks for, runs that reader on fresh globals and
// hands them to the row's check. The file has to be written before the reader is called, as the
// readers open it themselves.
TEST_P(ConfigFileTest, TheFileSetsTheGlobals)
{
    const ConfigCase& c = GetParam();
    TempFolder folder;
    folder.write(c.file == File::Admin ? "krs.cfg" : "oem.cfg", c.text);
    OSXFileManager files(folder.path().c_str());
    CoreGlobals globals;
    // The readers take the folder and not the file: the file name is known to them, which is why
    // the names written above must match exactly.
    ZinthFileString where(folder.path().c_str());
    bool read = c.file == File::Admin ? globals.readAdminConfig(&files, where) : globals.readOemConfig(&files, where);
    // This has to stop the test. After a failed read the globals would still hold their starting
    // values, and rows that expect just those, such as the comment line expecting 0, would pass
    // without a line having been parsed.
    ASSERT_TRUE(read);
    c.check(globals);
}

// GoogleTest allows only letters, digits and underscores in a generated name, and the row names
// hold spaces and quotes, so the index is used: the first row is case0. Inserting a row in the
// middle renames the cases after it; the readable name appears in the failure text through
// PrintTo.
INSTANTIATE_TEST_SUITE_P(Lines, ConfigFileTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ConfigCase>& info) { return "case" + std::to_string(info.index); });

// Stands in for the platform and keeps the text of each device key handed to it, so a test can
// tell which lines the core did not take for itself.
class RecordingVirtualGlobals : public VirtualGlobals {
public:
    void handleOemKey(const char* line, const char* entry, int32_t length) override
    {
        (void)line;
        // Builds the string from pointer and length, so the entry need not end in a zero byte, and
        // copies the characters, so the record stays valid after the file's buffer is gone.
        keys.emplace_back(entry, static_cast<size_t>(length));
    }
    std::vector<std::string> keys;
};

// Reads both files into the same globals, the admin file first, to check what carries over from
// one to the other and where lines with unknown keys end up.
TEST(ConfigFileOrder, UnknownDeviceKeysGoToThePlatformAndTheDeviceFileLowersTheCacheSize)
{
    TempFolder folder;
    folder.write("krs.cfg", "AssetCacheSize=40\nCustomKey=admin\n");
    // The text also holds a blank line and ends without a line end. Neither may produce an entry
    // for the platform, and the last size must still be read.
    folder.write("oem.cfg", "AssetCacheSize=50\nVendorThing = 7\n\nAssetCacheSize=30");
    OSXFileManager files(folder.path().c_str());
    CoreGlobals globals;
    auto* platform = new RecordingVirtualGlobals;
    // Has to come before the device file is read, because unknown keys are passed on during the
    // read and are not kept for a platform installed later.
    globals.setVirtualGlobals(platform, true);
    ZinthFileString where(folder.path().c_str());
    ASSERT_TRUE(globals.readAdminConfig(&files, where));
    ASSERT_TRUE(globals.readOemConfig(&files, where));
    // The entry is the whole line with the spaces around its equals sign, not a key and value
    // already split. AssetCacheSize is missing from the list because the core knows it.
    EXPECT_EQ(platform->keys, (std::vector<std::string>{"VendorThing = 7"})) << "admin keys never reach the platform";
    EXPECT_TRUE(globals.config().assetCacheSizeSet);
    EXPECT_EQ(globals.config().assetCacheSize, 30) << "the smaller of the two sizes";
    EXPECT_EQ(globals.config().screenDPI, 72u) << "an unknown key changes nothing";

    // Two ways of having no file: a folder that does not exist and an empty path. Both must be
    // reported as false and not as a read that found no settings.
    ZinthFileString missing((folder.path() + "/none").c_str());
    EXPECT_FALSE(globals.readAdminConfig(&files, missing));
    EXPECT_FALSE(globals.readOemConfig(&files, ZinthFileString()));
}

TEST(ConfigFileOrder, TheVirtualGlobalsReadTheConfiguredScreenDPI)
{
    TempFolder folder;
    folder.write("oem.cfg", "ScreenDPI=160\n");
    OSXFileManager files(folder.path().c_str());
    CoreGlobals globals;
    auto* platform = new VirtualGlobals;
    globals.setVirtualGlobals(platform, true);
    // Read once before the file is parsed, to show the starting value of 72. The object is
    // installed before the read and still gives 160 afterwards, so it must look the value up in
    // the globals on each call and not copy it when it is installed.
    EXPECT_EQ(platform->getScreenDPI(), 72u);
    ASSERT_TRUE(globals.readOemConfig(&files, ZinthFileString(folder.path().c_str())));
    EXPECT_EQ(platform->getScreenDPI(), 160u);
}

}  // namespace config_file_test
