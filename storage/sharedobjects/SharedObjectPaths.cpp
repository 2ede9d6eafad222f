/*
 * Turns the URL of the running content, an object name and optional local and remote paths into a
 * registry key and the file paths of a shared object under two roots, root0 (legacy) and root1
 * (current). The name and URI helpers check and rewrite their input, and SharedObject::buildPaths
 * joins the pieces, escapes and cuts them, then looks on disk for a file that already holds the
 * object. Paths over the length limit move to a hashed folder whose files are told apart by the
 * long name stored inside them. Disk usage and delete-all call buildPaths with a placeholder name
 * to learn the domain's folders, then walk those trees.
 */
#include "storage/sharedobjects/SharedObjectPaths.h"

#include "net/rtmp/NetConnectionUri.h"
#include "player/foundation/text/CStringMatch.h"
#include "player/security/UrlResolution.h"
#include "player/security/UrlText.h"
#include "storage/sharedobjects/SharedObject.h"
#include "storage/sharedobjects/SharedObjectFile.h"
#include "storage/sharedobjects/SharedObjectFiles.h"
#include "storage/sharedobjects/SharedObjectPlayerServices.h"
#include "storage/sharedobjects/SharedObjectRegistry.h"

#include <climits>
#include <cstring>
#include <utility>
#include <vector>

using sharedobjectfile::equalsNoCaseAscii;

namespace sharedobjectpaths {

namespace {

// The mask keeps the low four bits, so a caller may pass a whole byte and get its lower digit.
char hexDigit(unsigned value) { return "0123456789ABCDEF"[value & 15]; }

// Folds A to Z alone, whatever the locale; bytes above 0x7F pass through, so hashes and
// comparisons stay the same on every system.
char foldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
    return matchPrefixNoCase(text.c_str(), prefix.c_str()) != nullptr;
}

// n must lie between 1 and 31: with 0 the right shift would be by 32 bits, which is undefined for
// a 32-bit value.
uint32_t rotateLeft(uint32_t v, unsigned n) { return v << n | v >> (32 - n); }

// Fills from the right and keeps leading zeros, so the result has eight digits whatever the value:
// 31 gives "0000001F".
std::string hex8(uint32_t v) {
    std::string s(8, '0');
    for (int i = 7; i >= 0; --i, v >>= 4) {
        s[static_cast<size_t>(i)] = hexDigit(v);
    }
    return s;
}

}  // namespace

// Joins with exactly one slash at the seam: "a/" and "/b" give "a/b", and "/" and "b" give "/b".
// An empty side adds no slash and the other side comes back unchanged, which lets callers join
// optional parts without testing them.
std::string joinPath(const std::string& a, const std::string& b) {
    if (a.empty()) {
        return b;
    }
    if (b.empty()) {
        return a;
    }
    size_t end = a.size();
    while (end > 0 && a[end - 1] == '/') {
        --end;
    }
    size_t start = 0;
    while (start < b.size() && b[start] == '/') {
        ++start;
    }
    return a.substr(0, end) + "/" + b.substr(start);
}

// Puts "#" between the two hex digits of each byte above 0x7F, so 0xC3 becomes "C#3" and the
// stored path is pure ASCII. One byte grows to three, so this has to run before components are
// measured and cut.
std::string escapeHighBytes(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x7F) {
            out.push_back(hexDigit(byte >> 4));
            out.push_back('#');
            out.push_back(hexDigit(byte));
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Cuts each over-long path component into nested folders. With the limit of 31, a component of 70
// characters becomes its first 9 plus "#", the next 30 plus "#", and the last 31, joined by
// slashes. Empty components and a trailing slash survive as they are.
std::string splitLongComponents(const std::string& path) {
    std::string out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        std::string component = path.substr(start, end - start);
        if (component.size() > kComponentLimit) {
            // The last 31 characters stay whole; each earlier run of 30
            // gets "#" after it, so every piece holds at most 31.
            std::vector<std::string> pieces;
            // Pieces are cut from the end backwards, so the shortest one comes first in the path;
            // the loop below then emits them in reverse to restore reading order.
            size_t cut = component.size() - kComponentLimit;
            pieces.push_back(component.substr(cut));
            while (cut > 0) {
                const size_t from = cut > kComponentLimit - 1 ? cut - (kComponentLimit - 1) : 0;
                pieces.push_back(component.substr(from, cut - from) + "#");
                cut = from;
            }
            component.clear();
            for (size_t i = pieces.size(); i-- > 0;) {
                component += pieces[i];
                if (i > 0) {
                    component += "/";
                }
            }
        }
        out += component;
        // Ends the loop after the last component; a path ending in "/" gets here with an empty
        // one, which keeps its final slash.
        if (end == path.size()) {
            break;
        }
        out.push_back('/');
        start = end + 1;
    }
    return out;
}

// Two rolling hashes over the case-folded path, differing in their rotation, make up the folder
// name: "ab" and "AB" both give "##00000C82000018A2". Different paths can share a folder, which is
// why scanHashedFolder compares the long name stored in each file. Changing this function would
// leave existing hashed folders unfound.
std::string hashedFolderName(const std::string& relativePath) {
    uint32_t h1 = 0;
    uint32_t h2 = 0;
    for (char c : relativePath) {
        const uint32_t l = static_cast<unsigned char>(foldAscii(c));
        h1 = l + rotateLeft(h1, 5);
        h2 = l + rotateLeft(h2, 6);
    }
    return "##" + hex8(h1) + hex8(h2);
}

const char* extensionFor(bool secure, bool remote) {
    if (secure) {
        return remote ? ".ssr" : ".ssl";
    }
    return remote ? ".sor" : ".sol";
}

// Both sides are framed with slashes so that the prefix test respects component borders: "/foobar"
// does not lie under "/foo", but "/foo" lies under itself. An empty second argument becomes "/"
// and holds every path. Case is ignored.
bool pathLiesUnder(const std::string& path, const std::string& under) {
    auto framed = [](const std::string& s) {
        std::string f = s;
        if (f.empty() || f.front() != '/') {
            f.insert(f.begin(), '/');
        }
        if (f.back() != '/') {
            f.push_back('/');
        }
        return f;
    };
    return startsWithNoCase(framed(path), framed(under));
}

}  // namespace sharedobjectpaths

using namespace sharedobjectpaths;

// Checks the name as the script gave it, before normalizeSharedObjectName. Slashes may divide it
// into segments, but empty segments in the middle and segments that are "../" are refused; "a../b"
// passes because its dots do not start a segment.
bool isValidSharedObjectName(const std::string& name) {
    if (name.empty()) {
        return false;
    }
    static const char kRefused[] = "~&\\;:\"',<>? #";
    for (size_t i = 0; i < name.size(); ++i) {
        // The unsigned value matters: as a signed char, a byte above 0x7F would be negative and be
        // refused as a control character.
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x20 || std::strchr(kRefused, name[i])) {
            return false;
        }
        if (name[i] == '/' && i + 1 < name.size() && name[i + 1] == '/') {
            return false;
        }
        const bool segmentStart = i == 0 || name[i - 1] == '/';
        if (segmentStart && name.compare(i, 3, "../") == 0) {
            return false;
        }
    }
    return true;
}

// Strips any run of leading "/", "./" and "../", then marks a name that still has a slash with
// "#": "/score" gives "score" and "./a/b" gives "#a/b". A valid name cannot contain "#", so the
// mark cannot clash with one the script chose.
std::string normalizeSharedObjectName(const std::string& name) {
    size_t at = 0;
    for (;;) {
        if (name.compare(at, 1, "/") == 0) {
            at += 1;
        } else if (name.compare(at, 2, "./") == 0) {
            at += 2;
        } else if (name.compare(at, 3, "../") == 0) {
            at += 3;
        } else {
            break;
        }
    }
    std::string rest = name.substr(at);
    return rest.find('/') == std::string::npos ? rest : "#" + rest;
}

std::string remoteUriForSharedObject(const std::string& uri) {
    // An occurrence: "rtmp", an optional "s" or "t", then "://".
    auto occurrence = [&uri](size_t from, size_t* at, bool* followed) {
        const size_t found = uri.find("rtmp", from);
        if (found == std::string::npos) {
            return false;
        }
        size_t after = found + 4;
        if (after < uri.size() && (uri[after] == 's' || uri[after] == 't')) {
            ++after;
        }
        *at = found;
        *followed = uri.compare(after, 3, "://") == 0;
        return true;
    };
    size_t taken = std::string::npos;
    size_t from = 0;
    size_t at = 0;
    bool followed = false;
    while (occurrence(from, &at, &followed)) {
        taken = at;
        if (!followed) {
            break;
        }
        const size_t question = uri.find('?', at);
        if (question == std::string::npos) {
            break;
        }
        // The next address is looked for only behind the question mark, so an "rtmp" inside the
        // path of the current one is not taken for a new address.
        from = question + 1;
    }
    if (taken == std::string::npos) {
        return uri;
    }
    const size_t question = uri.find('?', taken);
    return uri.substr(taken, question == std::string::npos ? std::string::npos : question - taken);
}

// Parses the URI into out with the root URL as context. An empty URI fails before out is touched;
// any other failure may leave out partly filled.
bool completeRemoteUri(const std::string& uri, const std::string& rootUrl, UrlResolution* out) {
    if (uri.empty()) {
        return false;
    }
    UrlResolution root;
    root.set(rootUrl.c_str(), nullptr, false);
    out->set(uri.c_str(), nullptr, false);
    return parseNetConnectionUri(out, &root);
}

// Accepts rtmp URIs whose path, less one leading slash, passes the same rules as an object name.
// As those rules refuse an empty name, a URI with no path after the host fails too.
bool isValidRemoteUri(const std::string& uri, const std::string& rootUrl) {
    UrlResolution parsed;
    if (!completeRemoteUri(uri, rootUrl, &parsed) || parsed.m_protocol != UrlResolution::kProtocolRtmp ||
        !parsed.m_path.buffer()) {
        return false;
    }
    std::string path = parsed.m_path.buffer();
    if (!path.empty() && path[0] == '/') {
        path.erase(0, 1);
    }
    return isValidSharedObjectName(path);
}

namespace {

std::string cutAtQuestion(const std::string& url) {
    const size_t q = url.find('?');
    return q == std::string::npos ? url : url.substr(0, q);
}

// A ZinthString may have no buffer, and building a std::string from null is undefined, so that
// case becomes an empty string.
std::string textOf(const ZinthString& s) { return s.buffer() ? std::string(s.buffer()) : std::string(); }

// Whether a folder relative to a root is the maker's settings folder.
bool isSettingsFolder(const std::string& relative) {
    // A prefix test, so folders below the settings folder match as well.
    return startsWithNoCase(relative, joinPath(kSettingsHost, kSettingsPath));
}

// Files of the hashed folder: the file holding the long name (with the
// extension) and the largest serial of all file names.
void scanHashedFolder(SharedObjectFiles& files, const std::string& folder, const std::string& extension,
                      const std::string& longName, std::string* found, uint32_t* largestSerial) {
    std::vector<SharedObjectFiles::Entry> entries;
    // A folder that cannot be listed leaves both results as the caller set them, so the first
    // serial handed out there is 1.
    if (!files.list(folder, entries)) {
        return;
    }
    for (const auto& e : entries) {
        if (e.isFolder) {
            continue;
        }
        // The serial is the run of hex digits that opens the file name: "0000001F.sol" gives 31.
        // Names with other extensions count as well, so a new serial is larger than those of all
        // files in the folder.
        uint32_t serial = 0;
        for (char c : e.name) {
            const char* digit = std::strchr("0123456789ABCDEFabcdef", c);
            // strchr also finds the terminating zero of its list, hence the separate test for a
            // zero character.
            if (!digit || c == 0) {
                break;
            }
            serial = serial * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : foldAscii(c) - 'a' + 10);
        }
        *largestSerial = std::max(*largestSerial, serial);
        // Once a match is found, later files are no longer opened but their serials still count.
        // The size test comes first because the substr start would wrap around for a name shorter
        // than the extension.
        if (!found->empty() || e.name.size() < extension.size() ||
            !equalsNoCaseAscii(e.name.substr(e.name.size() - extension.size()), extension)) {
            continue;
        }
        std::vector<uint8_t> bytes;
        const std::string path = joinPath(folder, e.name);
        // The name on disk says nothing about which object it belongs to, so the file is read and
        // its stored long name compared.
        if (files.readFile(path, bytes, sharedobjectfile::kReadLimit) &&
            sharedobjectfile::holdsLongName(bytes.data(), bytes.size(), longName)) {
            *found = path;
        }
    }
}

}  // namespace

// Answers false when an input is refused or a root is missing, and writes out only on success.
// Without create it works out the key and paths but does not touch the disk; with create it also
// looks for existing files, though it makes none itself.
bool SharedObject::buildPaths(SharedObjectRegistry& registry, const SharedObjectContext& context,
                              const std::string* urlOverride, const std::string* remoteUri,
                              const std::string* localPath, const std::string& name, bool create, bool secure,
                              SharedObjectPaths* out) {
    // 1. Base URLs.
    std::string url = context.url;
    std::string rootUrl = context.rootUrl;
    int32_t sandbox = context.sandboxType;
    if (urlOverride) {
        url = rootUrl = *urlOverride;
        sandbox = 0;
        if (startsWithNoCase(url, "file://")) {
            if (!startsWithNoCase(url, "file:///")) {
                url = "file:///" + url.substr(7);
                rootUrl = url;
            }
            if (equalsNoCaseAscii(url, "file:///local")) {
                sandbox = 1;
            } else if (equalsNoCaseAscii(url, "file:///localWithNet")) {
                sandbox = 2;
            }
        }
    }
    UrlResolution movie;
    movie.set(cutAtQuestion(url).c_str(), nullptr, false);
    UrlResolution root;
    root.set(cutAtQuestion(rootUrl).c_str(), nullptr, false);
    UrlResolution local;
    if (localPath) {
        local.set(localPath->c_str(), &movie, true);
    }
    // 2. A remote URI must be a valid rtmp URI against the root URL.
    UrlResolution remote;
    if (remoteUri) {
        // The first call only judges the URI; the second fills remote, whose path is needed for
        // the key and the file path below.
        if (!isValidRemoteUri(*remoteUri, rootUrl) || !completeRemoteUri(*remoteUri, rootUrl, &remote)) {
            return false;
        }
    }
    // 3. and 4. The key, the roots.
    std::string key = "/";
    // root0 is the base of the legacy paths and root1 of the current ones. A callout root serves
    // as both, which makes the two sets of paths equal.
    std::string root0;
    std::string root1;
    if (create && context.hasCallout && !context.calloutRoot.empty()) {
        root0 = root1 = context.calloutRoot;
    } else {
        root0 = registry.root0();
        root1 = registry.root1();
    }
    // Only create needs the roots. The key is built without them, so a lookup of an open object
    // works even when no storage folder is known.
    if (create && (root0.empty() || root1.empty())) {
        return false;
    }
    // 5. The maker's settings pages.
    const std::string host = textOf(movie.m_host);
    const std::string moviePath = textOf(movie.m_path);
    // Content served from the settings host and path may not get shared objects there unless its
    // context is privileged.
    if (!context.privileged && equalsNoCaseAscii(host, kSettingsHost) && startsWithNoCase(moviePath, kSettingsPath)) {
        return false;
    }
    // 6. and 7. The domain part.
    const bool fileUrl = movie.m_protocol == UrlResolution::kProtocolFile;
    std::string relative;
    // The callout's domain names the folder while its prefix goes into the key; an empty prefix is
    // replaced by "error" so that the key still has a domain part.
    if (context.hasCallout && !context.calloutDomain.empty()) {
        relative = context.calloutDomain;
        key = joinPath(key, context.calloutKeyPrefix.empty() ? "error" : context.calloutKeyPrefix);
    } else {
        std::string domain;
        if (fileUrl) {
            domain = sandbox == 2 ? "#localWithNet" : "localhost";
        } else {
            // Reads as (urlOverride or no context domain) ? host : context domain, so an override
            // is filed under its own host and never under the caller's domain.
            domain = urlOverride || context.domain.empty() ? host : context.domain;
            // Local files use the folder "localhost"; the "#" keeps content served by a host of
            // that name out of it.
            if (equalsNoCaseAscii(domain, "localhost")) {
                domain = "#localhost";
            }
        }
        relative = domain;
        key = joinPath(key, domain);
    }
    // Taken before the path and name are joined on, so it stays the domain part alone. It becomes
    // dir and legacyDir, the folders that usage counting and delete-all work on.
    std::string folder = relative;
    // 8. The name.
    if (!isValidSharedObjectName(name)) {
        return false;
    }
    const std::string normalized = normalizeSharedObjectName(name);
    key = joinPath(key, normalized);
    // 9. The path part.
    std::string keyPath;
    if (fileUrl || movie.m_protocol == UrlResolution::kProtocolAppStorage) {
        // The path as the URL text gives it (the record keeps file paths in
        // its own separator form).
        std::string shortened = cutAtQuestion(url);
        const size_t scheme = shortened.find(':');
        shortened = scheme == std::string::npos ? shortened : shortened.substr(scheme + 1);
        if (shortened.compare(0, 2, "//") == 0 && fileUrl) {
            shortened.erase(0, 2);
        }
        for (int i = 0; i < 2 && !shortened.empty() && shortened[0] == '/'; ++i) {
            shortened.erase(0, 1);
        }
        const size_t slash = shortened.find('/');
        shortened = slash == std::string::npos ? std::string() : shortened.substr(slash + 1);
        // A local path must contain the content, or the call fails. It is tried against the
        // shortened path first and then against the full URL; in the second case the shortened
        // path is used for the folder and the key.
        if (localPath) {
            if (pathLiesUnder(shortened, *localPath)) {
                relative = joinPath(relative, *localPath);
                keyPath = textOf(local.m_path);
            } else if (pathLiesUnder(movie.url(), *localPath)) {
                relative = joinPath(relative, shortened);
                keyPath = shortened;
            } else {
                return false;
            }
        } else {
            relative = joinPath(relative, shortened);
            keyPath = shortened;
        }
    } else if (localPath) {
        const std::string localUrlPath = textOf(local.m_path);
        // The given path has to be an ancestor of the content's own: "/games" is fine for
        // "/games/a/x.swf", and all content below "/games" on that domain then shares the object.
        // Without a local path the content's whole path, file name included, is used.
        if (!pathLiesUnder(moviePath, localUrlPath)) {
            return false;
        }
        relative = joinPath(relative, localUrlPath);
        keyPath = localUrlPath;
    } else {
        relative = joinPath(relative, moviePath);
        keyPath = moviePath;
    }
    // In the key the remote path replaces the content's path, while on disk it is appended to it.
    // Content at different paths of one domain therefore gets the same key for the same remote
    // path and name.
    if (remoteUri) {
        keyPath = textOf(remote.m_path);
        relative = joinPath(relative, keyPath);
    }
    // The key's order is domain, name, path, as in "/host/score/games/x.swf", whereas the file
    // lies at "host/games/x.swf/score.sol".
    key = joinPath(key, keyPath);
    // 10. The name and the extension.
    relative = joinPath(relative, normalized) + extensionFor(secure, remoteUri != nullptr);
    // 11. A path above its root.
    if (urlPathClimbsAboveRoot(relative.c_str(), false)) {
        return false;
    }
    // 12. to 15. The raw legacy path, the escaped and cut forms, the joins.
    SharedObjectPaths p;
    // From here relative stays unescaped and uncut: the raw legacy path, the hash and the long
    // name are all made from that form.
    p.key = key;
    p.rawLegacyPath = joinPath(root0, relative);
    // Folder and full path go through the same two steps, so the stored file still lies below the
    // stored folder. Escaping runs first because it lengthens components.
    const std::string storedFolder = splitLongComponents(escapeHighBytes(folder));
    const std::string storedRelative = splitLongComponents(escapeHighBytes(relative));
    p.legacyDir = joinPath(root0, storedFolder);
    p.dir = joinPath(root1, storedFolder);
    p.legacyFile = joinPath(root0, storedRelative);
    p.file = joinPath(root1, storedRelative);
    // 16. Existing files and hashed folders.
    if (create) {
        SharedObjectFiles& files = registry.player()->sharedObjectFiles();
        const std::string extension = extensionFor(secure, remoteUri != nullptr);
        // The limit is tested on the final path, root included. Beyond it the file goes into the
        // hashed folder, and longName records the full relative path it stands for.
        if (p.file.size() > kPathLimit) {
            p.longName = relative;
            const std::string hashed = hashedFolderName(relative);
            const bool legacyLong = p.legacyFile.size() > kPathLimit;
            std::string found;
            std::string foundLegacy;
            uint32_t largest = 0;
            // Both scans raise the same largest serial, so a new file name is free in the current
            // and the legacy folder alike.
            scanHashedFolder(files, joinPath(p.dir, hashed), extension, relative, &found, &largest);
            if (legacyLong) {
                scanHashedFolder(files, joinPath(p.legacyDir, hashed), extension, relative, &foundLegacy, &largest);
            }
            // A file already in the current layout is used in place. Otherwise file gets a new
            // serial, "00000001.sol" for the first local one, while existingFile points at legacy
            // data if there is some.
            if (!found.empty()) {
                p.file = p.existingFile = found;
            } else {
                p.file = joinPath(joinPath(p.dir, hashed), hex8(largest + 1) + extension);
                if (!foundLegacy.empty()) {
                    p.existingFile = foundLegacy;
                } else if (!legacyLong && files.exists(p.legacyFile)) {
                    p.existingFile = p.legacyFile;
                } else {
                    // Nothing is stored yet: an empty existingFile tells the caller so, and the
                    // unused legacy path is cleared with it.
                    p.legacyFile.clear();
                    p.existingFile.clear();
                }
            }
        } else if (files.exists(p.file)) {
            // The current location wins over the legacy one; when neither holds a file,
            // existingFile stays empty.
            p.existingFile = p.file;
        } else if (files.exists(p.legacyFile)) {
            p.existingFile = p.legacyFile;
        }
    }
    *out = std::move(p);
    return true;
}

namespace {

// Walks a folder tree without recursion: each file found is handed to onFile;
// the folders (the top one first) are answered in the order they were found.
template <class OnFile>
std::vector<std::string> walkFolderTree(SharedObjectFiles& files, const std::string& top, OnFile&& onFile) {
    // Serves as a stack. A folder enters the result before its subfolders are even listed, so
    // walking the result backwards meets children before their parents.
    std::vector<std::string> pending{top};
    std::vector<std::string> folders;
    std::vector<SharedObjectFiles::Entry> entries;
    while (!pending.empty()) {
        // Moved out before the pop, because pushing subfolders below may reallocate the vector.
        const std::string current = std::move(pending.back());
        pending.pop_back();
        folders.push_back(current);
        // A folder that cannot be listed still stays in the result, so deleteFolderTree tries to
        // remove it as well.
        if (!files.list(current, entries)) {
            continue;
        }
        for (const auto& e : entries) {
            const std::string path = joinPath(current, e.name);
            if (e.isFolder) {
                pending.push_back(path);
            } else {
                // The entries were read before this loop, so onFile may delete the file it is
                // given.
                onFile(path, e);
            }
        }
    }
    return folders;
}

}  // namespace

// Each file counts for at least kMinimumFileUsage, so many tiny files still add up. exclude is
// compared as text with paths built by joinPath from folder, so it has to be spelt the same way;
// an empty one excludes nothing.
uint64_t sharedObjectFolderUsage(SharedObjectFiles& files, const std::string& folder, const std::string& exclude) {
    uint64_t total = 0;
    walkFolderTree(files, folder, [&](const std::string& path, const SharedObjectFiles::Entry& e) {
        if (path != exclude) {
            total += std::max(e.size, kMinimumFileUsage);
        }
    });
    return total;
}

namespace {

// The split of a file URL (or a local context) into its two local sandboxes.
bool splitsIntoLocalSandboxes(const SharedObjectContext& context, const std::string& url) {
    // A nonzero sandbox type splits whatever the URL is. Callers must therefore clear it before
    // they call themselves for each half, or the recursion would not end.
    return equalsNoCaseAscii(url, "file:///") || context.sandboxType != 0;
}

// Guards usage counting and deletion against the roots themselves and the settings folder below
// either root.
bool isProtectedFolder(SharedObjectRegistry& registry, const std::string& folder) {
    // A domain part that came out empty would name a root itself.
    if (folder.empty() || folder == registry.root0() || folder == registry.root1()) {
        return true;
    }
    for (const std::string* root : {&registry.root0(), &registry.root1()}) {
        // The length test ensures that substr, which skips the root and the slash after it, starts
        // within the string.
        if (!root->empty() && folder.size() > root->size() && folder.compare(0, root->size(), *root) == 0 &&
            isSettingsFolder(folder.substr(root->size() + 1))) {
            return true;
        }
    }
    return false;
}

void deleteFolderTree(SharedObjectFiles& files, const std::string& top) {
    // Files first, then each folder once everything below it is gone: the
    // folders go in the reverse of the order they were found.
    const std::vector<std::string> folders =
        walkFolderTree(files, top, [&](const std::string& path, const SharedObjectFiles::Entry&) { files.removeFile(path); });
    for (size_t i = folders.size(); i-- > 0;) {
        files.removeFolder(folders[i]);
    }
}

}  // namespace

// Bytes used by the URL's domain folder under root1, capped at INT_MAX; 0 when no paths can be
// built or the folder is protected.
int32_t sharedObjectDiskUsage(SharedObjectRegistry& registry, const SharedObjectContext& context,
                              const std::string& url) {
    if (splitsIntoLocalSandboxes(context, url)) {
        SharedObjectContext plain = context;
        plain.sandboxType = 0;
        // Each half may be as large as INT_MAX, so the sum is made in 64 bits and capped
        // afterwards.
        const int64_t sum = int64_t{sharedObjectDiskUsage(registry, plain, "file:///local")} +
                            sharedObjectDiskUsage(registry, plain, "file:///localWithNet");
        return static_cast<int32_t>(std::min<int64_t>(sum, INT_MAX));
    }
    SharedObjectPaths paths;
    // "dummy" is there only to pass the name check; just the folder is used. create is true so
    // that missing roots make the call fail instead of yielding a path with no root.
    if (!SharedObject::buildPaths(registry, context, &url, nullptr, nullptr, "dummy", true, false, &paths) ||
        isProtectedFolder(registry, paths.dir)) {
        return 0;
    }
    const uint64_t usage = sharedObjectFolderUsage(registry.player()->sharedObjectFiles(), paths.dir, std::string());
    return static_cast<int32_t>(std::min<uint64_t>(usage, INT_MAX));
}

// Clears the URL's domain folder under both roots, then marks the open records that live there.
void deleteAllSharedObjects(SharedObjectRegistry& registry, const SharedObjectContext& context,
                            const std::string& url) {
    if (splitsIntoLocalSandboxes(context, url)) {
        SharedObjectContext plain = context;
        plain.sandboxType = 0;
        deleteAllSharedObjects(registry, plain, "file:///local");
        deleteAllSharedObjects(registry, plain, "file:///localWithNet");
        return;
    }
    SharedObjectPaths paths;
    if (!SharedObject::buildPaths(registry, context, &url, nullptr, nullptr, "dummy", true, false, &paths)) {
        return;
    }
    SharedObjectFiles& files = registry.player()->sharedObjectFiles();
    // The two folders are checked one by one, so a protected one does not keep the other from
    // being deleted.
    for (const std::string* folder : {&paths.legacyDir, &paths.dir}) {
        if (!isProtectedFolder(registry, *folder)) {
            deleteFolderTree(files, *folder);
        }
    }
    // Open records keep their data in memory while their files are gone, so they are marked as
    // changed. They are matched by m_dir, which covers every object of the domain and not just one
    // path.
    for (SharedObject* o = registry.head(); o; o = o->m_next) {
        if (o->m_dir == paths.dir) {
            o->m_dirty = true;
        }
    }
}
