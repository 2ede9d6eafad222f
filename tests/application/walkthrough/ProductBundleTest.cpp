// The product's bundle as the build lays it out beside the executable: the
// folder is the executable's, its Info.plist answers the descriptor's
// questions as the product needs them (landscape, no status bar, no
// auto-rotation, CPU drawing, SWF 11, the movie named inside the bundle), and
// META-INF/OXU/application.xml is the 2.6 descriptor of the same application:
// the same identifier and version, an identifier the storage rules accept,
// and the initial window's content naming the same movie.
#include "host/found/Bundle.h"
#include "host/found/Paths.h"
#include "shell/ios/CTAppDescriptor.h"
#include "shell/ios/runtime/ApplicationPaths.h"
#include "shell/ios/runtime/DescriptorStartUp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string bundleFolder()
{
    return std::filesystem::path(COSVELA_EXECUTABLE).parent_path().string();
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The text between <name> and </name> (the first such element).
std::string elementText(const std::string& xml, const std::string& name)
{
    const std::string open = "<" + name + ">";
    const size_t start = xml.find(open);
    if (start == std::string::npos)
        return "";
    const size_t end = xml.find("</" + name + ">", start);
    return end == std::string::npos ? "" : xml.substr(start + open.size(), end - start - open.size());
}

std::string namespaceOf(const std::string& xml)
{
    const size_t root = xml.find("<application ");
    const size_t at = root == std::string::npos ? root : xml.find("xmlns=\"", root);
    if (at == std::string::npos)
        return "";
    const size_t end = xml.find('"', at + 7);
    return end == std::string::npos ? "" : xml.substr(at + 7, end - at - 7);
}

class ProductBundle : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = host::Bundle::main();
        std::string error;
        bundle = host::Bundle::open(bundleFolder(), &error);
        ASSERT_NE(bundle, nullptr) << error;
        host::Bundle::setMain(bundle);
        CTAppDescriptor::resetShared();
        descriptor = CTAppDescriptor::activeDescriptor();
        ASSERT_NE(descriptor, nullptr);
        xml = fileText(bundleFolder() + "/META-INF/OXU/application.xml");
        ASSERT_FALSE(xml.empty()) << "no application.xml beside the executable";
    }
    void TearDown() override
    {
        host::Bundle::setMain(saved);
        CTAppDescriptor::resetShared();
    }

    std::shared_ptr<host::Bundle> saved;
    std::shared_ptr<host::Bundle> bundle;
    CTAppDescriptor* descriptor = nullptr;
    std::string xml;
};

TEST_F(ProductBundle, InfoPlistAnswersAsTheProductNeeds)
{
    // Every key is the bundle's own: none falls back to the built-in default.
    for (const char* key : {"CTInitialWindowContent", "CTInitialWindowTitle", "CFBundleIdentifier",
                            "CFBundleShortVersionString", "UIInterfaceOrientation", "UIStatusBarHidden",
                            "CTAutoOrients", "renderMode", "CTMaxSWFMajorVersion"})
        EXPECT_NE(bundle->infoValue(key), nullptr) << key;
    EXPECT_EQ(descriptor->wantsLandscape(), 1);
    EXPECT_EQ(descriptor->wantsPortrait(), 0);
    EXPECT_EQ(descriptor->wantsFullScreen(), 1);
    EXPECT_EQ(descriptor->autoOrients(), 0);
    EXPECT_EQ(descriptor->renderMode(), "cpu");
    EXPECT_EQ(descriptor->maxSWFMajorVersion(), 11);
    EXPECT_FALSE(descriptor->initialWindowTitle().empty());
    EXPECT_TRUE(runtime::isValidApplicationID(descriptor->appID().c_str())) << descriptor->appID();

    // The content is the bundle folder's name and the movie's: the URL
    // "app:/" and the movie's name resolves to it against the bundle.
    const std::string content = descriptor->initialWindowContent();
    const std::string folderName = host::Paths::lastPathComponent(bundleFolder());
    EXPECT_EQ(host::Paths::deletingLastPathComponent(content), folderName) << content;
    EXPECT_EQ(host::Paths::pathExtension(content), "swf") << content;
}

TEST_F(ProductBundle, DescriptorIsTheSameApplicationAtVersion26)
{
    EXPECT_EQ(runtime::DescriptorStartUp::apiVersionForNamespace(namespaceOf(xml)), 671) << namespaceOf(xml);
    EXPECT_EQ(elementText(xml, "id"), descriptor->appID());
    EXPECT_EQ(elementText(xml, "versionNumber"), descriptor->version());
    const std::string id = elementText(xml, "id");
    EXPECT_TRUE(runtime::isValidApplicationID(id.c_str())) << id;
    EXPECT_GE(id.size(), 1u);
    EXPECT_LE(id.size(), 212u);

    const std::string window = elementText(xml, "initialWindow");
    ASSERT_FALSE(window.empty());
    EXPECT_EQ(elementText(window, "content"), host::Paths::lastPathComponent(descriptor->initialWindowContent()));
    EXPECT_EQ(elementText(window, "title"), descriptor->initialWindowTitle());
    EXPECT_EQ(elementText(window, "fullScreen"), "true");
    EXPECT_EQ(elementText(window, "aspectRatio"), "landscape");
    EXPECT_EQ(elementText(window, "autoOrients"), "false");
    EXPECT_EQ(elementText(window, "renderMode"), descriptor->renderMode());
}

// The build's copies are the sources' bytes: one source of truth.
TEST_F(ProductBundle, LaidOutFilesAreTheSources)
{
    for (const char* file : {"Info.plist", "META-INF/OXU/application.xml"}) {
        const std::string laid = fileText(bundleFolder() + "/" + file);
        EXPECT_FALSE(laid.empty()) << file;
        EXPECT_EQ(laid, fileText(std::string(COSVELA_BUNDLE_SOURCE) + "/" + file)) << file;
    }
}

}  // namespace
