// Images from the bundle through the installed loader: no loader, no image;
// the "@2x" file first on a screen of scale 2; a name without an extension
// is a PNG; the same image for the same name; a loader's refusal.
#include "host/cg/ImageLoader.h"
#include "host/found/Bundle.h"
#include "tests/host/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace host {
namespace {

// Reads "IMG" followed by one byte of width, one of height and one colour
// byte: enough to tell files apart.
class TinyLoader final : public ImageLoader {
public:
    std::shared_ptr<const Image> decode(std::span<const uint8_t> bytes, float scale) override {
        ++decodes;
        if (bytes.size() != 6 || bytes[0] != 'I' || bytes[1] != 'M' || bytes[2] != 'G') {
            return nullptr;
        }
        return Image::filled(bytes[3], bytes[4], PixelLayout::Xrgb32Little, 0xFF000000u | bytes[5], scale);
    }
    int decodes = 0;
};

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

class HostImageLoader : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(m_folder.file("Info.plist"),
                  "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>org.test.loader</string>"
                  "</dict></plist>");
        writeFile(m_folder.file("Default.png"), std::string("IMG\x04\x02\x11", 6));
        writeFile(m_folder.file("Default@2x.png"), std::string("IMG\x08\x04\x22", 6));
        writeFile(m_folder.file("Broken.png"), "not an image");
        Bundle::setMain(Bundle::open(m_folder.path()));
    }
    void TearDown() override {
        ImageLoader::install(nullptr);
        Bundle::forgetAll();
    }
    hosttest::TempFolder m_folder;
};

TEST_F(HostImageLoader, NothingIsDecodedWithoutALoader) {
    EXPECT_EQ(nullptr, ImageLoader::imageNamed("Default.png", 1));
    EXPECT_EQ(nullptr, ImageLoader::imageWithContentsOfFile(m_folder.file("Default.png")));
}

TEST_F(HostImageLoader, NamesFindTheScaledFileFirstAndAnswerTheSameImage) {
    auto loader = std::make_shared<TinyLoader>();
    ImageLoader::install(loader);
    struct Case {
        const char* name;
        float screenScale;
        uint32_t width;
        float imageScale;
        uint32_t colour;
    };
    const Case cases[] = {
        {"Default.png", 1, 4, 1, 0xFF000011},
        {"Default", 1, 4, 1, 0xFF000011},
        {"Default.png", 2, 8, 2, 0xFF000022},
        {"Default", 2, 8, 2, 0xFF000022},
    };
    for (const Case& c : cases) {
        const auto image = ImageLoader::imageNamed(c.name, c.screenScale);
        ASSERT_NE(nullptr, image) << c.name << " at " << c.screenScale;
        EXPECT_EQ(c.width, image->width()) << c.name;
        EXPECT_EQ(c.imageScale, image->scale()) << c.name;
        EXPECT_EQ(c.colour, image->pixel(0, 0)) << c.name;
        // Points are the same whatever the file's scale.
        EXPECT_EQ((Size{4, 2}), image->size()) << c.name;
    }
    const int decodes = loader->decodes;
    EXPECT_EQ(ImageLoader::imageNamed("Default.png", 2).get(), ImageLoader::imageNamed("Default.png", 2).get());
    EXPECT_EQ(decodes, loader->decodes);
    EXPECT_EQ(nullptr, ImageLoader::imageNamed("Broken.png", 1));
    EXPECT_EQ(nullptr, ImageLoader::imageNamed("Missing.png", 1));
    EXPECT_EQ(nullptr, ImageLoader::imageNamed("../Default.png", 1));
    EXPECT_EQ(nullptr, ImageLoader::imageNamed("", 1));
    Bundle::setMain(nullptr);
    ImageLoader::clearNamedImages();
    EXPECT_EQ(nullptr, ImageLoader::imageNamed("Default.png", 1));
}

}  // namespace
}  // namespace host
