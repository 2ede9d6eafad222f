// Where shared objects live: the storage roots, the naming rules, the key and
// file paths of an object, the hashed folders of long paths, and the two
// folder-wide operations (disk usage and delete-all) of a domain.
//
// Root 0 is the documents folder; root 1 is root 0, "#SharedObjects" and one
// folder of 8 characters drawn from the random source once and then found
// again by listing. A relative path is the domain part, the movie's path
// part, the normalised name and the extension. Bytes above 0x7F become
// "H#L" (their two hexadecimal digits around "#"), components longer than 31
// characters are cut into pieces joined by "#/", and a file whose full path
// would pass 255 characters moves into a folder "##" + 16 hexadecimal digits
// (two hashes of the relative path) under an 8-digit serial name, with the
// relative path kept in the file as its long name.
#pragma once

#include <cstdint>
#include <string>

class SharedObjectFiles;
class SharedObjectRegistry;

// The facts of the security context a shared object is made for.
struct SharedObjectContext {
    std::string url;
    std::string rootUrl;
    int32_t sandboxType = 0;
    // The domain flag of the context's security domain.
    bool privileged = false;
    // The domain text of the URL (the security layer's host reduction);
    // the path builder reads it for URLs other than file URLs.
    std::string domain;
    // The application sandbox's decision callout: the storage folder, the
    // domain part and the key prefix it supplies (hasCallout clear: none).
    bool hasCallout = false;
    std::string calloutRoot;
    std::string calloutDomain;
    std::string calloutKeyPrefix;
    // The SWF version of the current movie (paths are 8-bit system text
    // below 6, UTF-8 from 6 on; both are kept as bytes here).
    int swfVersion = 10;
};

// The outputs of SharedObject::buildPaths.
struct SharedObjectPaths {
    std::string key;
    std::string legacyFile;
    std::string file;
    std::string existingFile;
    std::string legacyDir;
    std::string dir;
    std::string longName;
    std::string rawLegacyPath;
};

namespace sharedobjectpaths {

constexpr const char* kSharedObjectsFolder = "#SharedObjects";
constexpr const char* kFolderAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr size_t kRootFolderLength = 8;
constexpr size_t kComponentLimit = 31;
constexpr size_t kPathLimit = 255;
constexpr uint64_t kMinimumFileUsage = 1024;
// The runtime maker's settings host and its settings path prefix: movies
// there may not use shared objects unless privileged, and their folders are
// never deleted.
constexpr const char* kSettingsHost = "settings.zinth.invalid";
constexpr const char* kSettingsPath = "/player/settings/";

// Joins two path parts with exactly one "/" between them.
std::string joinPath(const std::string& a, const std::string& b);
// Bytes above 0x7F as "H#L".
std::string escapeHighBytes(const std::string& path);
// Components longer than 31 characters cut into "#/"-joined pieces.
std::string splitLongComponents(const std::string& path);
// "##" and the 16 digits of the two hashes of a relative path.
std::string hashedFolderName(const std::string& relativePath);
// The extension of a kind of object.
const char* extensionFor(bool secure, bool remote);
// The path-under test: both texts get a leading and a trailing "/", then the
// first must begin with the second (ASCII case ignored).
bool pathLiesUnder(const std::string& path, const std::string& under);

}  // namespace sharedobjectpaths

bool isValidSharedObjectName(const std::string& name);
std::string normalizeSharedObjectName(const std::string& name);
// The shared-object form of a remote URI (the last "rtmp://"-like occurrence
// that no "?" follows, cut at its own "?").
std::string remoteUriForSharedObject(const std::string& uri);
// The URI completed as a connection URI against the root URL (a relative
// "rtmp:/app" takes the root's host); false when it cannot be.
class UrlResolution;
bool completeRemoteUri(const std::string& uri, const std::string& rootUrl, UrlResolution* out);
// A non-empty rtmp URI (relative ones resolved against the root URL) whose
// path without its leading "/" is a valid shared object name.
bool isValidRemoteUri(const std::string& uri, const std::string& rootUrl);

// The byte count of a domain's shared objects (saturated to 32 bits).
int32_t sharedObjectDiskUsage(SharedObjectRegistry& registry, const SharedObjectContext& context,
                              const std::string& url);
// Deletes a domain's shared object folders and marks its live objects dirty.
void deleteAllSharedObjects(SharedObjectRegistry& registry, const SharedObjectContext& context,
                            const std::string& url);
// The usage of one folder, measured recursively: every file counts its size
// but at least 1,024 bytes; a file equal to exclude is left out.
uint64_t sharedObjectFolderUsage(SharedObjectFiles& files, const std::string& folder, const std::string& exclude);
