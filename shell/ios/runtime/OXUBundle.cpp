#include "shell/ios/runtime/OXUBundle.h"

#include "host/found/Bundle.h"
#include "host/found/Paths.h"
#include "host/found/UserDefaults.h"

#include <cctype>
#include <sys/stat.h>

namespace {

bool fileExists(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// A resource name stays inside the folder: not absolute, no ".." component.
bool staysInside(std::string_view name)
{
    if (name.empty() || name.front() == '/')
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        if (name.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

bool allOf(std::string_view text, int (*test)(int))
{
    for (const char c : text) {
        if (!test(static_cast<unsigned char>(c)))
            return false;
    }
    return !text.empty();
}

}  // namespace

std::shared_ptr<OXUBundle> OXUBundle::oxubundle()
{
    const std::optional<std::string> base = defaultBundlePath();
    return std::make_shared<OXUBundle>(base ? std::optional<std::string>(host::Paths::appendingPathComponent(*base, "Resources"))
                                            : std::nullopt);
}

std::optional<std::string> OXUBundle::defaultBundlePath()
{
    const std::shared_ptr<host::Bundle> runtime = host::Bundle::bundleWithIdentifier(kRuntimeBundleIdentifier);
    if (!runtime)
        return std::nullopt;
    return host::Paths::appendingPathComponent(host::Paths::appendingPathComponent(runtime->path(), "Versions"), "1.0");
}

OXUBundle::OXUBundle() : OXUBundle(std::nullopt) {}

OXUBundle::OXUBundle(std::optional<std::string> resourcePath)
    : m_resourcePath(std::move(resourcePath)),
      m_languages([] { return host::UserDefaults::standard().preferredLanguages(); })
{
}

std::optional<std::string> OXUBundle::pathForResource(std::string_view name, std::string_view type) const
{
    std::string file(name);
    if (!type.empty()) {
        file += '.';
        file += type;
    }
    return pathForLocalizedResource(file);
}

bool OXUBundle::loadNibNamed(std::string_view name, const void* owner) const
{
    (void)pathForResource(name, "nib");
    (void)owner;
    return false;
}

std::optional<std::string> OXUBundle::localeFolderName(std::string_view entry)
{
    // language[-_]part...: a language of 2 to 8 letters, then parts of 1 to
    // 8 letters or digits.
    std::string folder;
    size_t start = 0;
    bool first = true;
    while (start <= entry.size()) {
        size_t end = entry.find_first_of("-_", start);
        if (end == std::string_view::npos)
            end = entry.size();
        const std::string_view part = entry.substr(start, end - start);
        if (part.size() > 8 || (first ? part.size() < 2 || !allOf(part, isalpha) : !allOf(part, isalnum)))
            return std::nullopt;
        if (!first)
            folder += '_';
        folder += part;
        first = false;
        start = end + 1;
    }
    return folder;
}

std::optional<std::string> OXUBundle::pathForLocalizedResource(std::string_view name) const
{
    if (!m_resourcePath || !staysInside(name))
        return std::nullopt;
    const std::string inFolder = host::Paths::appendingPathComponent(*m_resourcePath, name);
    if (fileExists(inFolder))
        return inFolder;
    if (m_languages) {
        for (const std::string& entry : m_languages()) {
            const std::optional<std::string> locale = localeFolderName(entry);
            if (!locale)
                continue;
            const std::string path = host::Paths::appendingPathComponent(
                    host::Paths::appendingPathComponent(*m_resourcePath, *locale + ".lproj"), name);
            if (fileExists(path))
                return path;
        }
    }
    const std::string fallback = host::Paths::appendingPathComponent(
            host::Paths::appendingPathComponent(*m_resourcePath, kFallbackLanguageFolder), name);
    if (fileExists(fallback))
        return fallback;
    return std::nullopt;
}

std::string OXUBundle::localizedStringForKey(const std::optional<std::string>& key, std::string_view value,
                                             std::string_view table)
{
    const std::string file = std::string(table.empty() ? kDefaultTable : table) + ".strings";
    const host::StringsTable* found = nullptr;
    if (const auto cached = m_tables.find(file); cached != m_tables.end()) {
        found = &cached->second;
    } else if (const std::optional<std::string> path = pathForLocalizedResource(file)) {
        ++m_tableReads;
        if (std::optional<host::StringsTable> read = host::StringsTable::readFile(*path))
            found = &m_tables.emplace(file, std::move(*read)).first->second;
    }
    if (found && key) {
        if (const std::string* text = found->find(*key))
            return *text;
    }
    if (!value.empty())
        return std::string(value);
    return key ? *key : std::string();
}
