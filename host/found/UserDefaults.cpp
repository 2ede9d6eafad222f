/*
 * Keeps an application's settings as text in a map and mirrors them in one file of escaped
 * key=value lines. The constructor derives the path from the application ID and loads the file;
 * reads then answer from the map, and a change updates the map and rewrites the whole file under
 * m_lock. An empty m_filePath is the switch that turns writing off: settings still work in memory,
 * and m_persistError holds the reason. Booleans and integers are stored as text and read back
 * through the loose readers of PropertyValue.
 */
#include "host/found/UserDefaults.h"

#include "host/found/Bundle.h"
#include "host/found/Paths.h"
#include "host/found/FileBytes.h"
#include "host/found/PropertyValue.h"
#include "player/foundation/text/PreferredLanguages.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

// Applications whose bundle names none keep their defaults under this ID.
constexpr std::string_view kFallbackApplicationId = "cosvela";
// The longest application ID the shell accepts.
constexpr size_t kMaxApplicationIdLength = 212;

// Guards the pointer below, not the settings behind it, which have their own lock. It is held
// while the shared object is built, so two first callers cannot both create one.
std::mutex g_standardLock;
UserDefaults* g_standardDefaults = nullptr;

void appendEscaped(std::string& out, std::string_view text, bool isKey) {
    for (const char c : text) {
        switch (c) {
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        // Only a key needs this, because load splits a line at its first unescaped '='. The key
        // a=b with the value c=d is written as a\=b=c=d. Line breaks are escaped in both, since
        // load cuts the file into lines before it undoes any escape.
        case '=':
            if (isKey) {
                out.append("\\=");
            } else {
                out.push_back(c);
            }
            break;
        default: out.push_back(c);
        }
    }
}

// Reads one escaped field up to an unescaped stop character (or the end).
size_t readEscaped(std::string_view line, size_t at, char stop, std::string& out) {
    while (at < line.size() && line[at] != stop) {
        char c = line[at++];
        // A backslash at the very end of the line has nothing to escape and is kept as itself.
        if (c == '\\' && at < line.size()) {
            const char next = line[at++];
            c = next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        }
        out.push_back(c);
    }
    return at;
}

// mkdir -p with mode 0700 for the folders it makes.
bool makeDirectories(const std::string& path, std::string& error) {
    std::string partial;
    size_t start = 0;
    while (start < path.size()) {
        // Searching from start + 1 steps over the slash that ended the last part: "/a/b" gives
        // "/a", then "/a/b".
        size_t end = path.find('/', start + 1);
        if (end == std::string::npos) {
            end = path.size();
        }
        partial = path.substr(0, end);
        start = end;
        if (partial.empty() || partial == "/") {
            continue;
        }
        // EEXIST also comes back when the name belongs to a plain file, so the stat after the loop
        // checks that the full path really is a folder.
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            error = partial + ": " + std::strerror(errno);
            return false;
        }
    }
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = path + ": not a folder";
        return false;
    }
    return true;
}

bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write may take only part of the bytes, hence the loop. Zero counts as failure, as
        // retrying it could go on forever.
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// The ID becomes one folder name, so a slash is refused, and so is a name made of dots alone, such
// as "..", which would lead to another folder.
bool UserDefaults::isUsableApplicationId(std::string_view id) {
    if (id.empty() || id.size() > kMaxApplicationIdLength || id.find_first_not_of('.') == std::string_view::npos) {
        return false;
    }
    for (const char c : id) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '.' || c == '-';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

UserDefaults::UserDefaults(std::string applicationId)
    : UserDefaults(std::move(applicationId), Paths::configDirectory()) {}

UserDefaults::UserDefaults(std::string applicationId, std::string baseDirectory)
    : m_applicationId(std::move(applicationId)) {
    // Both early returns leave m_filePath empty, so the object works in memory only and each write
    // reports false.
    if (!isUsableApplicationId(m_applicationId)) {
        m_persistError = "application ID \"" + m_applicationId.substr(0, 64) + "\" cannot name a folder";
        return;
    }
    if (baseDirectory.empty() || baseDirectory.front() != '/') {
        m_persistError = "no configuration folder";
        return;
    }
    m_directory = Paths::appendingPathComponent(baseDirectory, m_applicationId);
    m_filePath = Paths::appendingPathComponent(m_directory, kFileName);
    load();
}

// The reference holds good until resetStandard deletes the object. Only a missing bundle or an
// empty identifier leads to the fallback ID; an identifier that cannot name a folder is passed on
// and gives settings that are not saved.
UserDefaults& UserDefaults::standard() {
    std::lock_guard<std::mutex> hold(g_standardLock);
    if (!g_standardDefaults) {
        std::string id;
        if (const std::shared_ptr<Bundle> bundle = Bundle::main()) {
            id = bundle->identifier();
        }
        g_standardDefaults = new UserDefaults(id.empty() ? std::string(kFallbackApplicationId) : id);
    }
    return *g_standardDefaults;
}

void UserDefaults::resetStandard() {
    std::lock_guard<std::mutex> hold(g_standardLock);
    delete g_standardDefaults;
    g_standardDefaults = nullptr;
}

// Takes no lock, as the constructor runs it before another thread can know the object.
void UserDefaults::load() {
    const int fd = open(m_filePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // A missing file is the normal first run: the path is kept, and the first write creates
        // the file. Any other failure, such as a symbolic link refused by O_NOFOLLOW, turns
        // writing off.
        if (errno != ENOENT) {
            m_persistError = m_filePath + ": " + std::strerror(errno);
            m_filePath.clear();  // leave alone what cannot be read
        }
        return;
    }
    // A file others could read (written by an older version, or by hand) is
    // closed to them at once.
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) != 0) {
        fchmod(fd, 0600);
    }
    std::string error;
    const std::optional<std::string> bytes = readWholeDescriptor(fd, m_filePath, kMaxFileBytes, &error);
    close(fd);
    if (!bytes) {
        m_persistError = error;
        m_filePath.clear();  // keep the file as it is rather than overwrite what could not be read
        return;
    }
    std::string_view text = *bytes;
    while (!text.empty()) {
        const size_t newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        std::string key;
        const size_t equals = readEscaped(line, 0, '=', key);
        // Without an unescaped '=' readEscaped returns the line's length, so blank lines and plain
        // text end up here.
        if (equals >= line.size() || key.empty()) {
            continue;  // not a setting
        }
        std::string value;
        // The line holds no newline, so the value runs to its end and keeps further '=' signs:
        // a=b=c gives the value "b=c".
        readEscaped(line, equals + 1, '\n', value);
        m_values.insert_or_assign(std::move(key), std::move(value));
    }
}

// The caller must hold m_lock. A failed write keeps m_filePath, so the next change tries again
// with the whole map.
bool UserDefaults::writeLocked() {
    if (m_filePath.empty()) {
        return false;
    }
    std::string error;
    if (!makeDirectories(m_directory, error)) {
        m_persistError = error;
        return false;
    }
    std::string contents;
    for (const auto& [key, value] : m_values) {
        appendEscaped(contents, key, true);
        contents.push_back('=');
        appendEscaped(contents, value, false);
        contents.push_back('\n');
    }
    // The temporary file lies in the same folder, so the rename stays within one file system and
    // replaces the old file in one step: a reader finds the old contents or the new, not a
    // half-written file.
    std::string temporary = m_filePath + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);  // made with mode 0600
    if (fd < 0) {
        m_persistError = m_directory + ": " + std::strerror(errno);
        return false;
    }
    // The contents are flushed before the rename, so that the final name is not given to data that
    // has yet to reach storage.
    const bool written = fchmod(fd, 0600) == 0 && writeAll(fd, contents) && fsync(fd) == 0;
    const int savedErrno = errno;
    // close comes first so that the descriptor is released even when writing failed; the rename is
    // reached only when both went well. close may change errno, which is why the write's own error
    // was saved before it.
    if (close(fd) != 0 || !written || rename(temporary.c_str(), m_filePath.c_str()) != 0) {
        m_persistError = m_filePath + ": " + std::strerror(written ? errno : savedErrno);
        unlink(temporary.c_str());
        return false;
    }
    m_persistError.clear();
    return true;
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
    {
        // The lock covers the lookup alone and is released before the platform is asked for its
        // languages. A stored value wins over the platform's list.
        std::lock_guard<std::mutex> hold(m_lock);
        const auto it = m_values.find(key);
        if (it != m_values.end()) {
            return it->second;
        }
    }
    if (key == kPreferredLanguagesKey) {
        const ZinthString languages = ::preferredLanguages();
        if (languages.length() <= 0) {
            return std::string();
        }
        return std::string(languages.buffer(), static_cast<size_t>(languages.length()));
    }
    return std::nullopt;
}

bool UserDefaults::boolForKey(std::string_view key) const {
    const std::optional<std::string> value = stringForKey(key);
    return value && textBoolValue(*value);
}

int64_t UserDefaults::integerForKey(std::string_view key) const {
    const std::optional<std::string> value = stringForKey(key);
    return value ? textIntegerValue(*value) : 0;
}

bool UserDefaults::setString(std::string_view key, std::string_view value) {
    std::lock_guard<std::mutex> hold(m_lock);
    // The new value counts in memory even when the write fails; the result only tells whether it
    // reached the file.
    m_values.insert_or_assign(std::string(key), std::string(value));
    return writeLocked();
}

bool UserDefaults::setBool(std::string_view key, bool value) {
    return setString(key, value ? "1" : "0");
}

bool UserDefaults::setInteger(std::string_view key, int64_t value) {
    return setString(key, std::to_string(value));
}

bool UserDefaults::removeObjectForKey(std::string_view key) {
    std::lock_guard<std::mutex> hold(m_lock);
    const auto it = m_values.find(key);
    if (it == m_values.end()) {
        // Nothing changed, so the file is not rewritten.
        return isPersistent();
    }
    m_values.erase(it);
    return writeLocked();
}

std::vector<std::string> UserDefaults::preferredLanguages() const {
    std::vector<std::string> languages;
    const std::string list = stringForKey(kPreferredLanguagesKey).value_or("");
    size_t start = 0;
    // Empty parts are dropped: "de;;en" gives "de" and "en". At the last part end is the size, so
    // start moves one past it and the loop stops.
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        if (end > start) {
            languages.push_back(list.substr(start, end - start));
        }
        start = end + 1;
    }
    return languages;
}

}  // namespace host
