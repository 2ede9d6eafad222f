// An application bundle: a folder with its Info.plist and its resources.
//
// Opening a bundle reads "Info.plist" at its top once. A bundle whose
// Info.plist is missing, unreadable or not a dictionary still opens, with no
// keys (infoError() tells why), so that every answer falls back to its
// default as it would for an absent key; a broken document is never read in
// part. infoValue tells a key that is present with a false or empty value
// from an absent key (null).
//
// Resources are looked up in the bundle's folder first, then in the language
// folders ("<language>.lproj") of the user's preferred languages in order,
// then in "en.lproj" and "Base.lproj". Names that would leave the bundle
// (absolute, or with a ".." component) find nothing.
//
// Bundles are found by identifier through a process-wide registry; the main
// bundle is registered when it is set.
#pragma once

#include "host/found/PropertyValue.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class Bundle {
public:
    // The bundle at a folder; none when the folder does not exist.
    static std::shared_ptr<Bundle> open(const std::string& path, std::string* error = nullptr);

    static std::shared_ptr<Bundle> main();
    // Makes a bundle the main one (null: none) and registers it.
    static void setMain(std::shared_ptr<Bundle> bundle);
    // A registered bundle by its CFBundleIdentifier; none when not registered.
    static std::shared_ptr<Bundle> bundleWithIdentifier(std::string_view identifier);
    // Registers a bundle under its identifier (a bundle without one is not
    // registered); a later bundle of the same identifier replaces an earlier.
    static void registerBundle(std::shared_ptr<Bundle> bundle);
    // Empties the registry and clears the main bundle.
    static void forgetAll();

    // The folder, absolute and standardized.
    const std::string& path() const { return m_path; }
    // The value of an Info.plist key; null when the key is absent.
    const PropertyValue* infoValue(std::string_view key) const;
    const PropertyValue::Dictionary& infoDictionary() const { return m_info; }
    const std::string& infoError() const { return m_infoError; }
    // The "CFBundleIdentifier" string; empty when absent or not a string.
    std::string identifier() const;

    // The path of a resource named `name` with the extension `type` (none
    // when `type` is empty: `name` is taken whole), searched as described
    // above with the standard user defaults' preferred languages.
    std::optional<std::string> pathForResource(std::string_view name, std::string_view type) const;
    // The same with the languages given.
    std::optional<std::string> pathForResource(std::string_view name, std::string_view type,
                                               const std::vector<std::string>& languages) const;

private:
    Bundle() = default;

    std::string m_path;
    PropertyValue::Dictionary m_info;
    std::string m_infoError;
};

}  // namespace host
