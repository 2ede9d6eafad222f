/*
 * Turns application URLs into file paths, checks application and publisher IDs, and makes the
 * directory strings the script side asks for. A URL passes through fixed stages: scheme, query
 * removal, unescaping, segment resolution and a symbolic link check, and a failure at any of them
 * gives no path. joinAppUrl shares the segment resolution, so relative URLs obey the same rule
 * about climbing above the root. The storage identifier functions validate both IDs first and
 * answer in negative codes.
 */
#include "shell/ios/runtime/ApplicationPaths.h"

#include "api/desktop/ApplicationObject.h"
#include "api/filesystem/FileObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "host/found/Bundle.h"
#include "host/found/Paths.h"
#include "platform/files/CTFileManager.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/foundation/text/ZinthFileString.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <climits>
#include <sys/stat.h>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace runtime {

namespace {

constexpr const char* kApplicationIDCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-";
constexpr const char* kHexDigits = "0123456789ABCDEFabcdef";
constexpr size_t kPublisherIDLength = 42;

bool startsWithNoCase(const std::string& text, const char* prefix)
{
    // Only the text is folded to lower case, so prefix must be given in lower case. The folding is
    // plain ASCII and does not depend on the locale.
    const size_t n = std::strlen(prefix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The path text decoded from its escapes; null for a broken escape or NUL.
std::optional<std::string> decodedPath(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must exist: "%4" at the end is refused, while "%41" passes and gives "A".
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        const char c = static_cast<char>(high * 16 + low);
        // A NUL would end the path early in the system calls, so the file opened would differ from
        // the path that was checked.
        if (c == '\0')
            return std::nullopt;
        out += c;
        // With the loop's own step this skips the whole escape. The decoded character is not
        // looked at again, so "%252e" gives the text "%2e" and not a dot.
        i += 2;
    }
    return out;
}

// The segments of a path with "." and ".." resolved; null when ".." climbs
// above the first segment.
std::optional<std::vector<std::string>> normalisedSegments(const std::string& path)
{
    std::vector<std::string> segments;
    size_t start = 0;
    // A start equal to the size yields one last empty segment, which is dropped, and then the loop
    // ends. "/a/./b/../c" gives a, c; "a/../../b" is refused at the second "..".
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string segment = path.substr(start, end - start);
        if (segment == "..") {
            if (segments.empty())
                return std::nullopt;
            segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    return segments;
}

bool isWithin(const std::string& root, const std::string& path)
{
    if (path == root)
        return true;
    // The slash keeps siblings apart: "/data/app2" begins with "/data/app" but does not lie within
    // it. The root must not be empty, since back() is called on it.
    const std::string prefix = root.back() == '/' ? root : root + "/";
    return path.compare(0, prefix.size(), prefix) == 0;
}

// Whether the segments below the root lead outside the root's real place
// through a symbolic link. Walks forward while the path exists: a part that
// does not exist cannot be a link.
bool leavesThroughLink(const std::string& root, const std::vector<std::string>& segments)
{
    char real[PATH_MAX];
    if (!::realpath(root.c_str(), real))
        return false;
    const std::string realRoot = real;
    // current stays a resolved path throughout, so lstat on the next part asks about that one name
    // and not about links earlier in the path.
    std::string current = realRoot;
    for (const std::string& segment : segments) {
        const std::string next = current == "/" ? "/" + segment : current + "/" + segment;
        struct stat info {};
        if (next.size() >= PATH_MAX || ::lstat(next.c_str(), &info) != 0)
            return false;
        if (!S_ISLNK(info.st_mode)) {
            current = next;
            continue;
        }
        // A link that cannot be resolved, such as one whose target is missing, counts as leaving.
        if (!::realpath(next.c_str(), real))
            return true;
        // The walk goes on from the link's target: if a under the root points to b, the next
        // segment c is looked up as b/c. A link that stays inside the root is therefore allowed.
        current = real;
        if (!isWithin(realRoot, current))
            return true;
    }
    return false;
}


std::string utf8Of(tolvane::String* text)
{
    if (!text)
        return {};
    // The buffer lives only in this function, so its bytes are copied out by length; a null string
    // gives an empty one.
    tolvane::StringUtf8Buffer buffer(text);
    return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
}

}  // namespace

bool isValidApplicationID(const char* id)
{
    if (!id || !*id)
        return false;
    const size_t length = std::strlen(id);
    if (length > kMaxApplicationIDLength)
        return false;
    // strspn counts the leading characters found in the set, so it equals the length just when no
    // other character occurs.
    return std::strspn(id, kApplicationIDCharacters) == length;
}

bool isValidPublisherID(const char* id)
{
    // An absent publisher ID is valid; only one that is present must have the full form.
    if (!id || !*id)
        return true;
    if (std::strlen(id) != kPublisherIDLength)
        return false;
    // 40 hex digits and then ".1", 42 characters in all. The length test above makes the two
    // indexed reads valid, and the dot stops strspn at exactly 40.
    return std::strspn(id, kHexDigits) == 40 && id[40] == '.' && id[41] == '1';
}

int platformApplicationIdentityLength(const char*, const char*)
{
    // This device derives no identity from the two IDs.
    return -3;
}

int platformApplicationIdentityWrite(const char*, const char*, char*, int)
{
    return -3;
}

// Negative answers tell the cause: -1 for the application ID, -2 for the publisher ID, and the
// platform's -3 once both are valid.
int storageIdentifierLength(const char* applicationID, const char* publisherID)
{
    if (!isValidApplicationID(applicationID))
        return -1;
    if (!isValidPublisherID(publisherID))
        return -2;
    return platformApplicationIdentityLength(applicationID, publisherID);
}

int computeStorageIdentifier(const char* applicationID, const char* publisherID, char* buffer, int size)
{
    if (!isValidApplicationID(applicationID))
        return -1;
    if (!isValidPublisherID(publisherID))
        return -2;
    // Tested after both IDs, so a bad ID is reported even when the buffer has no room.
    if (size == 0)
        return -4;
    return platformApplicationIdentityWrite(applicationID, publisherID, buffer, size);
}

tolvane::String* storageIdentifierString(tolvane::PlayerAvmCore* core, tolvane::String* applicationID,
                                         tolvane::String* publisherID)
{
    if (!core || !applicationID || !publisherID)
        return nullptr;
    const std::string application = utf8Of(applicationID);
    const std::string publisher = utf8Of(publisherID);
    const int length = storageIdentifierLength(application.c_str(), publisher.c_str());
    // Stops the negative codes before the cast to size_t, where -3 would become an enormous buffer
    // size. With the platform's answer of -3 the function ends here with null.
    if (length < 1)
        return nullptr;
    std::vector<char> buffer(static_cast<size_t>(length));
    if (computeStorageIdentifier(application.c_str(), publisher.c_str(), buffer.data(), length) != 0)
        return nullptr;
    return core->newStringFromUtf8(reinterpret_cast<const uint8_t*>(buffer.data()), length, false);
}

std::string localStorePath(const std::string& supportDirectory, const std::string& applicationID,
                           const std::string& publisherID)
{
    // With the ID "com.example.app" under "/s" the result is "/s/com.example.app/Local Store"; a
    // publisher ID P makes the folder "com.example.app.P".
    const std::string name = publisherID.empty() ? applicationID : applicationID + "." + publisherID;
    return host::Paths::appendingPathComponent(host::Paths::appendingPathComponent(supportDirectory, name),
                                               "Local Store");
}

tolvane::String* applicationBundlePathString(tolvane::PlayerAvmCore* core)
{
    // The shared pointer is held in a local so that the bundle outlives the use of its path's
    // characters.
    std::shared_ptr<host::Bundle> bundle = host::Bundle::main();
    return core->newStringFromUtf8CString(bundle ? bundle->path().c_str() : "");
}

tolvane::String* applicationSupportDirectoryString(tolvane::PlayerAvmCore* core)
{
    return core->newStringFromUtf8CString(host::Paths::applicationSupportDirectory().c_str());
}

tolvane::String* storageBaseDirectoryString(tolvane::PlayerAvmCore* core, tolvane::PlayerToplevel* toplevel)
{
    CorePlayer* player = core ? core->corePlayer() : nullptr;
    ZinthFileString path;
    // The tests run left to right, so a null core, player or file manager ends in the same script
    // error as a failed query. The return below relies on throwError not coming back, and toplevel
    // must not be null.
    if (!player || !player->getApiFileManager() || !player->getApiFileManager()->getApplicationSupportDirectory(path))
        tolvane::ErrorClass::throwError(toplevel->resolveClassById(tolvane::FileObject::kIllegalOperationErrorClassId),
                                        tolvane::FileObject::kFeatureUnavailable);
    return core->newStringFromUtf8CString(path.utf8());
}

tolvane::String* currentDirectoryString(tolvane::PlayerAvmCore* core)
{
    CorePlayer* player = core ? core->corePlayer() : nullptr;
    ZinthFileString path;
    // The player's file manager is asked first; the process's own directory serves when there is
    // no manager or it gives no answer.
    if (player && player->getApiFileManager() && player->getApiFileManager()->getCurrentDirectory(path))
        return core->newStringFromUtf8CString(path.utf8());
    return core->newStringFromUtf8CString(host::Paths::currentDirectory().c_str());
}

tolvane::String* storagePrefixString(tolvane::PlayerAvmCore* core)
{
    tolvane::String* id = core->applicationID();
    return core->newStringFromUtf8CString(("#appid/" + utf8Of(id)).c_str());
}

tolvane::String* localStoreDirectoryString(tolvane::PlayerAvmCore* core, tolvane::PlayerToplevel* toplevel)
{
    // May throw through storageBaseDirectoryString, in which case no path is built.
    const std::string base = utf8Of(storageBaseDirectoryString(core, toplevel));
    const std::string path = localStorePath(base, utf8Of(core->applicationID()), utf8Of(core->publisherID()));
    return core->newStringFromUtf8CString(path.c_str());
}

AppScheme appSchemeOf(const std::string& url, bool slash)
{
    // The prefix has 12 characters, so index 12 is the one just after the colon. A match
    // guarantees at least that length, and compare at the very end of the string is allowed and
    // simply finds no slash. The two schemes cannot be confused, as "app-storage:" has "-" where
    // "app:" has its colon.
    if (startsWithNoCase(url, "app-storage:") && (!slash || url.compare(12, 1, "/") == 0))
        return AppScheme::AppStorage;
    if (startsWithNoCase(url, "app:") && (!slash || url.compare(4, 1, "/") == 0))
        return AppScheme::App;
    return AppScheme::None;
}

std::optional<std::string> appUrlToPath(const std::string& url, const std::string& applicationRoot,
                                        const std::string& storageRoot)
{
    const AppScheme scheme = appSchemeOf(url, false);
    if (scheme == AppScheme::None)
        return std::nullopt;
    const std::string& root = scheme == AppScheme::App ? applicationRoot : storageRoot;
    // An unset root gives no path; otherwise the segments would be joined onto nothing and name
    // files from the top of the file system.
    if (root.empty())
        return std::nullopt;
    std::string rest = url.substr(scheme == AppScheme::App ? 4 : 12);
    // The query and fragment are cut before unescaping, so "%3F" and "%23" remain part of a file
    // name.
    rest = rest.substr(0, rest.find_first_of("?#"));
    // Unescaping comes before the segments are resolved, so "%2e%2e" and "%2F" are treated as ".."
    // and a separator. With the root "/R", "app:/a%20b/../c.swf?x=1" becomes "/a b/../c.swf" and
    // then "/R/c.swf".
    const std::optional<std::string> decoded = decodedPath(rest);
    if (!decoded)
        return std::nullopt;
    const std::optional<std::vector<std::string>> segments = normalisedSegments(*decoded);
    if (!segments)
        return std::nullopt;
    std::string path = host::Paths::standardizePath(root);
    for (const std::string& segment : *segments) {
        // Adds a slash only where one is missing, so the root "/" does not lead to "//name".
        if (path.empty() || path.back() != '/')
            path += '/';
        path += segment;
    }
    // Links: what exists of the path must still lie below the root's real
    // place.
    if (leavesThroughLink(host::Paths::standardizePath(root), *segments))
        return std::nullopt;
    return path;
}

std::optional<std::string> joinAppUrl(const std::string& relative, const std::string& base)
{
    if (appSchemeOf(base) == AppScheme::None)
        return std::nullopt;
    // A colon marks a URL with its own scheme, which is not relative. The test covers the whole
    // text, so a colon in the query is refused as well.
    if (relative.find(':') != std::string::npos)
        return std::nullopt;
    // A leading slash keeps just the base's scheme, otherwise the base is kept up to its last
    // slash. Against "app:/dir/a.swf", "/b.swf" gives "app:/b.swf" and "b.swf?q=1" gives
    // "app:/dir/b.swf?q=1".
    const size_t cut = !relative.empty() && relative.front() == '/' ? base.find(':') : base.rfind('/');
    const std::string prefix = base.substr(0, cut + 1);
    const size_t query = relative.find('?');
    // The query is set aside so that dots and slashes in it are not resolved as path segments; it
    // is put back unchanged at the end.
    const std::string path = relative.substr(0, query);
    const std::string queryText = query == std::string::npos ? std::string() : relative.substr(query);
    // The joined URL's path, normalised: "." and ".." resolved, never above
    // the root.
    const size_t colon = prefix.find(':');
    const std::string scheme = prefix.substr(0, colon + 1);
    const std::optional<std::vector<std::string>> segments =
        normalisedSegments(prefix.substr(colon + 1) + path);
    // "../../x" against "app:/dir/a.swf" climbs above the root and gives no URL.
    if (!segments)
        return std::nullopt;
    std::string joined = scheme;
    for (const std::string& segment : *segments)
        joined += "/" + segment;
    // The segments carry no trailing slash, so one that ended the relative path is restored here.
    // With no segments left the result is the root, "app:/".
    if (segments->empty() || (!path.empty() && path.back() == '/'))
        joined += "/";
    return joined + queryText;
}

}  // namespace runtime
