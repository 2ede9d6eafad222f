// The user's defaults of one application: small named settings that outlive
// the process.
//
// They are kept in the file "defaults.cfg" under
// $XDG_CONFIG_HOME/<application ID>/ (see Paths::configDirectory), one
// `key=value` line each (in a key, '\', '=' and line breaks are written as
// \\, \= and \n, \r; in a value '\' and line breaks), sorted by key. The
// defaults hold private settings of the user, so the folder is made with
// mode 0700 and the file is always written with mode 0600, never readable by
// others, whatever the umask or the mode an older file had. Every change is
// written at once, to a new file that then replaces the old one, so that a
// crash leaves either the old or the new settings, never a mix.
//
// The application ID becomes a folder name, so it must be a valid one: 1 to
// 212 characters of letters, digits, '.' and '-', and not only dots. With
// another ID, or a file that exists but cannot be read, the defaults live in
// memory only and the file (if any) is left alone; persistError() says why.
//
// "AppleLanguages" (the preferred languages, ';'-separated tags such as
// "es-ES;en") answers the stored value when one is set, else the list the
// environment gives (LANGUAGE, else LC_ALL, LC_MESSAGES or LANG).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class UserDefaults {
public:
    static constexpr std::string_view kFileName = "defaults.cfg";
    static constexpr std::string_view kPreferredLanguagesKey = "AppleLanguages";
    static constexpr size_t kMaxFileBytes = size_t{4} << 20;

    // The application's defaults under the configuration directory.
    explicit UserDefaults(std::string applicationId);
    // The same under another base folder (in place of the configuration
    // directory).
    UserDefaults(std::string applicationId, std::string baseDirectory);

    // The defaults of the main bundle's application (its CFBundleIdentifier),
    // made on first use.
    static UserDefaults& standard();
    // Forgets the standard defaults (the next standard() reads them again).
    static void resetStandard();

    std::optional<std::string> stringForKey(std::string_view key) const;
    // A stored "YES", "true" or non-zero number reads true (as textBoolValue);
    // an absent key false.
    bool boolForKey(std::string_view key) const;
    int64_t integerForKey(std::string_view key) const;

    // Each answers whether the change reached the file (it is kept in memory
    // either way).
    bool setString(std::string_view key, std::string_view value);
    bool setBool(std::string_view key, bool value);
    bool setInteger(std::string_view key, int64_t value);
    bool removeObjectForKey(std::string_view key);

    // The preferred languages in order (the "AppleLanguages" list split at ';').
    std::vector<std::string> preferredLanguages() const;

    const std::string& applicationId() const { return m_applicationId; }
    // The file's path; empty when the defaults are not kept in a file.
    const std::string& filePath() const { return m_filePath; }
    bool isPersistent() const { return !m_filePath.empty(); }
    const std::string& persistError() const { return m_persistError; }

    // The rule for application IDs named above.
    static bool isUsableApplicationId(std::string_view applicationId);

private:
    void load();
    bool writeLocked();

    const std::string m_applicationId;
    std::string m_directory;
    std::string m_filePath;
    std::string m_persistError;
    mutable std::mutex m_lock;
    std::map<std::string, std::string, std::less<>> m_values;
};

}  // namespace host
