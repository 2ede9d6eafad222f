/*
 * Opens folders as bundles, answers questions about their property list and finds resource files
 * in them. Opening settles the absolute path and the dictionary, which the shown methods then only
 * read. A process-wide registry, guarded by one mutex, holds the main bundle and the bundles by
 * identifier; setting the main bundle passes through registration first. A resource lookup turns
 * language tags into an ordered list of folders and returns the first path that exists.
 */
#include "host/found/Bundle.h"

#include "host/found/Paths.h"
#include "host/found/PropertyListReader.h"
#include "host/found/UserDefaults.h"

#include <map>
#include <mutex>

#include <sys/stat.h>

namespace host {

namespace {

constexpr std::string_view kInfoFileName = "Info.plist";
constexpr std::string_view kIdentifierKey = "CFBundleIdentifier";

// The mutex guards both members. The transparent comparison lets the map be searched with a
// string_view without building a string.
struct BundleRegistry {
    std::mutex lock;
    std::shared_ptr<Bundle> mainBundle;
    std::map<std::string, std::shared_ptr<Bundle>, std::less<>> byIdentifier;
};

// The registry is created on first use and never destroyed, so code running during exit can still
// reach it.
BundleRegistry& bundleRegistry() {
    static BundleRegistry* const registry = new BundleRegistry();  // read until exit
    return *registry;
}

// True for an entry of any kind, folders included; symbolic links are followed.
bool pathExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// A resource name that stays inside the bundle: relative, without "..".
bool isInsideName(std::string_view name) {
    if (name.empty() || name.front() == '/') {
        return false;
    }
    size_t start = 0;
    // Compares whole components, so "a/../b" is refused while "a..b" passes. The <= lets an empty
    // component after a final slash go through and end the loop.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) {
            end = name.size();
        }
        if (name.substr(start, end - start) == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// The folder names a language tag may have: "es-ES" gives "es-ES", "es_ES"
// and "es".
void appendLanguageFolders(std::vector<std::string>& folders, const std::string& tag) {
    // A tag becomes part of a single folder name, so one with a slash is dropped.
    if (tag.empty() || !isInsideName(tag) || tag.find('/') != std::string::npos) {
        return;
    }
    std::string underscored = tag;
    for (char& c : underscored) {
        if (c == '-') {
            c = '_';
        }
    }
    // Without a separator the search gives npos and the whole tag is the language.
    const std::string language = tag.substr(0, tag.find_first_of("-_"));
    // Most specific name first. A plain "en" yields the same name three times, and the check below
    // keeps it once, at its earliest place.
    for (const std::string& name : {tag, underscored, language}) {
        const std::string folder = name + ".lproj";
        bool seen = false;
        for (const std::string& existing : folders) {
            seen = seen || existing == folder;
        }
        if (!seen) {
            folders.push_back(folder);
        }
    }
}

}  // namespace

std::shared_ptr<Bundle> Bundle::open(const std::string& path, std::string* error) {
    std::string absolute = path;
    // Relative and empty paths are taken from the current directory at the time of the call.
    if (absolute.empty() || absolute.front() != '/') {
        absolute = Paths::appendingPathComponent(Paths::currentDirectory(), path);
    }
    absolute = Paths::standardizePath(absolute);
    struct stat folder {};
    if (stat(absolute.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
        if (error) {
            *error = absolute + ": not a folder";
        }
        return nullptr;
    }
    // The constructor is private, so make_shared could not call it.
    std::shared_ptr<Bundle> bundle(new Bundle());
    bundle->m_path = absolute;
    const std::string infoPath = Paths::appendingPathComponent(absolute, kInfoFileName);
    std::string why;
    std::optional<PropertyValue> info = PropertyListReader::readFile(infoPath, &why);
    if (!info) {
        bundle->m_infoError = why;
    } else if (const PropertyValue::Dictionary* entries = info->asDictionary()) {
        bundle->m_info = *entries;
    } else {
        bundle->m_infoError = infoPath + ": not a dictionary";
    }
    return bundle;
}

// The caller gets its own share, so the bundle outlives a later setMain or forgetAll.
std::shared_ptr<Bundle> Bundle::main() {
    BundleRegistry& registry = bundleRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    return registry.mainBundle;
}

void Bundle::setMain(std::shared_ptr<Bundle> bundle) {
    // Must come before the lock is taken: registerBundle locks the same mutex, which is not
    // recursive. A previous main bundle stays registered unless this one has its identifier.
    registerBundle(bundle);
    BundleRegistry& registry = bundleRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    registry.mainBundle = std::move(bundle);
}

void Bundle::registerBundle(std::shared_ptr<Bundle> bundle) {
    if (!bundle) {
        return;
    }
    // Copied before the bundle is moved into the map below.
    std::string identifier = bundle->identifier();
    if (identifier.empty()) {
        return;
    }
    BundleRegistry& registry = bundleRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    registry.byIdentifier.insert_or_assign(std::move(identifier), std::move(bundle));
}

std::shared_ptr<Bundle> Bundle::bundleWithIdentifier(std::string_view identifier) {
    BundleRegistry& registry = bundleRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    const auto it = registry.byIdentifier.find(identifier);
    return it == registry.byIdentifier.end() ? nullptr : it->second;
}

// Only the registry's shares are dropped; bundles held elsewhere live on.
void Bundle::forgetAll() {
    BundleRegistry& registry = bundleRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    registry.byIdentifier.clear();
    registry.mainBundle.reset();
}

// The pointer leads into this bundle's dictionary and is good only while the bundle lives.
const PropertyValue* Bundle::infoValue(std::string_view key) const {
    const auto it = m_info.find(key);
    return it == m_info.end() ? nullptr : &it->second;
}

std::string Bundle::identifier() const {
    const PropertyValue* value = infoValue(kIdentifierKey);
    const std::string* text = value ? value->asString() : nullptr;
    return text ? *text : std::string();
}

std::optional<std::string> Bundle::pathForResource(std::string_view name, std::string_view type) const {
    return pathForResource(name, type, UserDefaults::standard().preferredLanguages());
}

std::optional<std::string> Bundle::pathForResource(std::string_view name, std::string_view type,
                                                   const std::vector<std::string>& languages) const {
    std::string fileName(name);
    if (!type.empty()) {
        fileName.push_back('.');
        fileName.append(type);
    }
    if (!isInsideName(fileName)) {
        return std::nullopt;
    }
    // A file at the top wins over every localized one, whatever the languages.
    const std::string atTop = Paths::appendingPathComponent(m_path, fileName);
    if (pathExists(atTop)) {
        return atTop;
    }
    std::vector<std::string> folders;
    for (const std::string& language : languages) {
        appendLanguageFolders(folders, language);
    }
    // Added last as fallbacks; if the user's list already gave "en", that earlier position stands.
    appendLanguageFolders(folders, "en");
    appendLanguageFolders(folders, "Base");
    for (const std::string& folder : folders) {
        const std::string candidate = Paths::appendingPathComponent(Paths::appendingPathComponent(m_path, folder), fileName);
        if (pathExists(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace host
