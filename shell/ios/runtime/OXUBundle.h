// The runtime's own resource bundle: the folder of its localized string
// tables, localized resources and interface files.
//
// A resource is looked for in the folder itself, then in the language
// folders ("<locale>.lproj") of the user's preferred languages in order,
// then in "en.lproj". String tables (".strings" files) are read once each:
// a table that was read is kept under its file name and never read again,
// also when a key is missing from it.
//
// The runtime's folder is "Versions/1.0/Resources" inside the bundle
// registered under kRuntimeBundleIdentifier (host::Bundle's registry).
#pragma once

#include "host/found/StringsTable.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class OXUBundle {
public:
    static constexpr std::string_view kRuntimeBundleIdentifier = "com.telvo.oxu.runtime";
    static constexpr std::string_view kDefaultTable = "Localizable";
    static constexpr std::string_view kFallbackLanguageFolder = "en.lproj";
    // The cache's first capacity (a hint; the map grows as needed).
    static constexpr size_t kCacheCapacity = 5;

    using LanguagesSource = std::function<std::vector<std::string>()>;

    // A bundle on defaultBundlePath() + "Resources" (none when the runtime's
    // bundle is not registered: every lookup then finds nothing).
    static std::shared_ptr<OXUBundle> oxubundle();
    // The registered runtime bundle's folder + "Versions/1.0"; none when no
    // bundle has the runtime's identifier.
    static std::optional<std::string> defaultBundlePath();

    // No folder: finds nothing.
    OXUBundle();
    explicit OXUBundle(std::optional<std::string> resourcePath);

    const std::optional<std::string>& resourcePath() const { return m_resourcePath; }
    // The tables read so far, by file name.
    const std::map<std::string, host::StringsTable, std::less<>>& resourceDictionary() const { return m_tables; }

    // pathForLocalizedResource of name with the type as its extension (an
    // empty type adds none).
    std::optional<std::string> pathForResource(std::string_view name, std::string_view type) const;
    // Interface files are looked up but never loaded: always false.
    bool loadNibNamed(std::string_view name, const void* owner) const;
    // The text of a key in a table ("Localizable" when the table is empty):
    // the table's value; else the given value when it is not empty; else ""
    // for no key, else the key itself.
    std::string localizedStringForKey(const std::optional<std::string>& key, std::string_view value,
                                      std::string_view table);
    // The folder's copy, else the first preferred language's, else
    // "en.lproj"'s; none when no copy exists.
    std::optional<std::string> pathForLocalizedResource(std::string_view name) const;

    // The preferred languages (default: the standard user defaults').
    void setLanguagesSource(LanguagesSource source) { m_languages = std::move(source); }
    // The language-folder name of a preferred-language entry ("es-ES" gives
    // "es_ES"); none when the entry is not a locale identifier.
    static std::optional<std::string> localeFolderName(std::string_view entry);

    // String-table files read (each read of a file counts).
    size_t tableReads() const { return m_tableReads; }

private:
    std::optional<std::string> m_resourcePath;
    std::map<std::string, host::StringsTable, std::less<>> m_tables;
    LanguagesSource m_languages;
    size_t m_tableReads = 0;
};
