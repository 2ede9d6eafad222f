/*
 * Writes a fontconfig file into a folder of its own and makes it the process's current
 * configuration. SetUp makes the folder, lets the writer fill it and loads the file whose path
 * comes back; TearDown removes the folder with its contents.
 */
#include "tests/support/text/PrivateFontConfig.h"

#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <fstream>

namespace tyk::test {

std::string writeFontConfig(const std::string& dir, const std::vector<std::string>& fontDirs,
                            const FontAliases& aliases)
{
    std::string conf = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n";
    for (const std::string& fonts : fontDirs)
        conf += "  <dir>" + fonts + "</dir>\n";
    conf += "  <cachedir>" + dir + "/cache</cachedir>\n";
    for (const auto& [from, to] : aliases)
        conf += "  <alias binding=\"same\"><family>" + from + "</family><prefer><family>" + to +
                "</family></prefer></alias>\n";
    conf += "</fontconfig>\n";
    const std::string path = dir + "/fonts.conf";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is returned.
    std::ofstream(path) << conf;
    return path;
}

bool useFontConfig(const std::string& confPath)
{
    FcConfig* config = FcConfigCreate();
    if (!config)
        return false;
    // The order matters: the file is parsed, then the fonts in its folders are scanned, and the
    // configuration becomes current only if both worked.
    const bool ok = FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(confPath.c_str()), FcTrue) &&
                    FcConfigBuildFonts(config) && FcConfigSetCurrent(config);
    FcConfigDestroy(config);  // the current configuration keeps its own reference
    return ok;
}

PrivateFontConfig::PrivateFontConfig(std::string prefix, Writer writeFiles)
    : m_prefix(std::move(prefix)), m_write(std::move(writeFiles))
{
}

PrivateFontConfig* PrivateFontConfig::dejaVu(std::string prefix, FontAliases aliases)
{
    // The writer runs later, in SetUp, so it keeps its own aliases.
    return new PrivateFontConfig(std::move(prefix), [aliases = std::move(aliases)](const std::string& dir) {
        return writeFontConfig(dir, {kDejaVuDir}, aliases);
    });
}

void PrivateFontConfig::SetUp()
{
    dir = std::filesystem::temp_directory_path() / (m_prefix + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string conf = m_write(dir.string());
    ASSERT_TRUE(useFontConfig(conf)) << conf;
}

void PrivateFontConfig::TearDown()
{
    std::filesystem::remove_all(dir);
}

} // namespace tyk::test
