// The fixture of the runtime's text resources: a platform player on a
// collector (ShellPlayerFixture), and a runtime bundle (registered under the runtime's bundle
// identifier) in a temporary folder whose resources the test writes.
#pragma once

#include "host/found/Bundle.h"
#include "shell/ios/runtime/OXUBundle.h"
#include "shell/ios/runtime/ResourceManager.h"
#include "shell/ios/runtime/Runtime.h"
#include "tests/shell/ios/ShellPlayerFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace uitext_test {

class UiTextFixture : public ShellPlayerFixture {
protected:
    void SetUp() override
    {
        ShellPlayerFixture::SetUp();
        if (HasFatalFailure())
            return;
        char pattern[] = "/tmp/zinth-uitext-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        std::filesystem::create_directories(resources());
        writeFile(folder + "/Info.plist",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                  "<key>CFBundleIdentifier</key><string>" +
                          std::string(OXUBundle::kRuntimeBundleIdentifier) + "</string></dict></plist>\n");
        host::Bundle::registerBundle(host::Bundle::open(folder));
        ASSERT_NE(host::Bundle::bundleWithIdentifier(OXUBundle::kRuntimeBundleIdentifier), nullptr);
    }
    void TearDown() override
    {
        runtime::Runtime::releaseDeleteables();
        host::Bundle::forgetAll();
        std::filesystem::remove_all(folder);
        ShellPlayerFixture::TearDown();
    }

    std::string resources() const { return folder + "/Versions/1.0/Resources"; }
    static void writeFile(const std::string& path, const std::string& bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Writes the resource file below the runtime's resources.
    void writeTexts(const std::string& bytes, const std::string& where = "")
    {
        writeFile(resources() + (where.empty() ? "" : "/" + where) + "/ContentUIText.xml", bytes);
    }
    // A fresh manager (the previous one deleted) for the player.
    rsc::ResourceManager* freshManager()
    {
        rsc::ResourceManager::DeleteInstance(rsc::ResourceManager::current());
        return rsc::ResourceManager::instance(player);
    }

    std::string folder;
};

}  // namespace uitext_test
