/*
 * Checks Bundle against folders written anew for each test: the types of Info.plist values, what
 * is left when that file is absent or malformed, the order in which a resource is looked for, and
 * the table of registered bundles. A test lays out its files in the fixture's temporary folder,
 * opens the bundle, then compares paths and values. The registered bundles and the main one are
 * static state shared by the whole process, so the fixture empties them after each test.
 */
#include "host/found/Bundle.h"

#include "tests/host/found/FoundTestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::Bundle;
using host::PropertyValue;

// The entries go in as raw XML, so a caller must escape them itself. Empty entries give a readable
// plist with an empty dictionary, which is a different case from having no Info.plist.
std::string infoPlist(std::string_view entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + std::string(entries) +
           "</dict></plist>\n";
}

class HostBundleTest : public testing::Test {
protected:
    // Runs even when an ASSERT has ended the test early, and before the folder member is
    // destroyed, so no registered bundle is carried over into the next test.
    void TearDown() override { Bundle::forgetAll(); }
    FoundTempFolder folder;
};

TEST_F(HostBundleTest, InfoValuesAreTypedAndAbsentKeysAreNull) {
    folder.write("App.app/Info.plist",
                 infoPlist("<key>CFBundleIdentifier</key><string>org.example.app</string>"
                           "<key>UIStatusBarHidden</key><false/>"
                           "<key>CTInitialWindowTitle</key><string></string>"
                           "<key>CTMaxSWFMajorVersion</key><integer>10</integer>"
                           "<key>scale</key><real>1.5</real>"
                           "<key>UISupportedInterfaceOrientations</key><array><string>a</string></array>"));
    std::string error;
    // The trailing "/./" is there on purpose: path() must come back in its plain form, ending in
    // App.app.
    const auto bundle = Bundle::open(folder / "App.app/./", &error);
    ASSERT_TRUE(bundle) << error;
    EXPECT_EQ(bundle->path(), folder / "App.app");
    EXPECT_TRUE(bundle->infoError().empty());
    EXPECT_EQ(bundle->identifier(), "org.example.app");
    struct Typed {
        const char* key;
        PropertyValue::Kind kind;
    };
    for (const Typed& t : {Typed{"CFBundleIdentifier", PropertyValue::Kind::String},
                           Typed{"UIStatusBarHidden", PropertyValue::Kind::Boolean},
                           Typed{"CTInitialWindowTitle", PropertyValue::Kind::String},
                           Typed{"CTMaxSWFMajorVersion", PropertyValue::Kind::Integer},
                           Typed{"scale", PropertyValue::Kind::Real},
                           Typed{"UISupportedInterfaceOrientations", PropertyValue::Kind::Array}}) {
        const PropertyValue* value = bundle->infoValue(t.key);
        ASSERT_NE(value, nullptr) << t.key;
        EXPECT_EQ(value->kind(), t.kind) << t.key;
    }
    // A key present as false or as an empty string still yields a value, while an absent key
    // yields null. Callers rely on that difference to decide when a default applies.
    EXPECT_EQ(bundle->infoValue("UIStatusBarHidden")->asBoolean(), false);
    EXPECT_EQ(*bundle->infoValue("CTInitialWindowTitle")->asString(), "");
    EXPECT_EQ(bundle->infoValue("CTAutoOrients"), nullptr);
    // Six keys were written. The array counts as one entry, and asking for the absent
    // CTAutoOrients must not have added a seventh.
    EXPECT_EQ(bundle->infoDictionary().size(), 6u);
}

TEST_F(HostBundleTest, ABrokenOrMissingInfoPlistGivesNoKeysNeverSome) {
    const struct {
        const char* name;
        const char* contents;  // null: no Info.plist
        // A fragment looked for anywhere in infoError(), not the whole message.
        const char* reason;
    } cases[] = {
        {"missing", nullptr, "Info.plist"},
        {"broken half way", "<plist><dict><key>CFBundleIdentifier</key><string>x</string><key>y</key>", "unclosed"},
        {"not a dictionary", "<plist><array/></plist>", "not a dictionary"},
    };
    for (const auto& c : cases) {
        // The index comes from the element's address, giving B0.app, B1.app and B2.app. It works
        // only because c is a reference into the array; a copy would have an unrelated address.
        const std::string name = std::string("B") + std::to_string(&c - cases) + ".app";
        // The folder must exist even when no plist is written, since opening a path that is not a
        // folder fails outright, as the end of this test shows.
        std::filesystem::create_directories(folder / name);
        if (c.contents) {
            folder.write(name + "/Info.plist", c.contents);
        }
        const auto bundle = Bundle::open(folder / name);
        ASSERT_TRUE(bundle) << c.name;
        EXPECT_TRUE(bundle->infoDictionary().empty()) << c.name;
        // In the half-broken document this key and its value are complete before the damage, so a
        // null here proves that entries read before the error are dropped.
        EXPECT_EQ(bundle->infoValue("CFBundleIdentifier"), nullptr) << c.name;
        EXPECT_NE(bundle->infoError().find(c.reason), std::string::npos) << c.name << ": " << bundle->infoError();
    }
    std::string error;
    EXPECT_FALSE(Bundle::open(folder / "none.app", &error));
    EXPECT_NE(error.find("not a folder"), std::string::npos);
}

TEST_F(HostBundleTest, ResourcesAreFoundAtTheTopThenInLanguageFolders) {
    folder.write("App.app/Info.plist", infoPlist(""));
    // The same name also exists in es.lproj, so the first case below shows that the top-level file
    // wins even when "es" is asked for.
    const std::string top = folder.write("App.app/Default.png", "top");
    folder.write("App.app/es.lproj/Default.png", "es");
    const std::string esStrings = folder.write("App.app/es.lproj/Localizable.strings", "\"a\" = \"es\";");
    const std::string esEsStrings = folder.write("App.app/es_ES.lproj/Localizable.strings", "\"a\" = \"es_ES\";");
    const std::string enStrings = folder.write("App.app/en.lproj/Localizable.strings", "\"a\" = \"en\";");
    const std::string baseNib = folder.write("App.app/Base.lproj/Main.nib", "nib");
    const std::string descriptor = folder.write("App.app/META-INF/OXU/application.xml", "<application/>");
    const auto bundle = Bundle::open(folder / "App.app");
    ASSERT_TRUE(bundle);
    using Languages = std::vector<std::string>;
    // "es-ES" matches the folder es_ES.lproj, "es-MX" falls back to es.lproj, and "fr", with no
    // folder here, ends at en.lproj or, for the nib, Base.lproj. A name that is absolute or climbs
    // with ".." finds nothing, even where it would lead back to an existing file. A language of
    // "../.." is passed over and the lookup goes on to en.lproj.
    const struct {
        const char* name;
        const char* type;
        Languages languages;
        std::optional<std::string> expected;
    } cases[] = {
        {"Default", "png", {"es"}, top},
        {"Localizable", "strings", {"es-ES", "en"}, esEsStrings},
        {"Localizable", "strings", {"es-MX"}, esStrings},
        {"Localizable", "strings", {"fr", "es"}, esStrings},
        {"Localizable", "strings", {"fr"}, enStrings},
        {"Localizable", "strings", {}, enStrings},
        {"Main", "nib", {"fr"}, baseNib},
        {"META-INF/OXU/application", "xml", {}, descriptor},
        {"META-INF/OXU/application.xml", "", {}, descriptor},
        {"Missing", "png", {"es"}, std::nullopt},
        {"../App.app/Default", "png", {}, std::nullopt},
        {"es.lproj/../../App.app/Default", "png", {}, std::nullopt},
        {"/etc/passwd", "", {}, std::nullopt},
        {"Localizable", "strings", {"../.."}, enStrings},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bundle->pathForResource(c.name, c.type, c.languages), c.expected)
            << c.name << "." << c.type << " with " << testing::PrintToString(c.languages);
    }
}

TEST_F(HostBundleTest, BundlesAreFoundByIdentifierAndTheMainOneIsRegistered) {
    folder.write("Main.app/Info.plist", infoPlist("<key>CFBundleIdentifier</key><string>org.example.main</string>"));
    folder.write("Runtime.bundle/Info.plist", infoPlist("<key>CFBundleIdentifier</key><string>org.example.rt</string>"));
    folder.write("Anonymous.bundle/Info.plist", infoPlist(""));
    EXPECT_EQ(Bundle::main(), nullptr);
    const auto main = Bundle::open(folder / "Main.app");
    const auto runtime = Bundle::open(folder / "Runtime.bundle");
    const auto anonymous = Bundle::open(folder / "Anonymous.bundle");
    // Setting the main bundle also makes it findable by identifier: it is never passed to
    // registerBundle, yet the lookup below returns it.
    Bundle::setMain(main);
    Bundle::registerBundle(runtime);
    Bundle::registerBundle(anonymous);
    EXPECT_EQ(Bundle::main(), main);
    EXPECT_EQ(Bundle::bundleWithIdentifier("org.example.main"), main);
    EXPECT_EQ(Bundle::bundleWithIdentifier("org.example.rt"), runtime);
    // The anonymous bundle was registered without an identifier, and an empty query must not match
    // it.
    EXPECT_EQ(Bundle::bundleWithIdentifier(""), nullptr);
    EXPECT_EQ(Bundle::bundleWithIdentifier("org.example.other"), nullptr);
    Bundle::forgetAll();
    EXPECT_EQ(Bundle::main(), nullptr);
    EXPECT_EQ(Bundle::bundleWithIdentifier("org.example.rt"), nullptr);
}

}  // namespace
