// The application's directories and identity rules: the checks of
// application and publisher identifiers, the storage identifier this device
// does not compute, and the mapping of "app:" and "app-storage:" URLs to
// paths below their root, never outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tolvane {
class PlayerAvmCore;
class PlayerToplevel;
class String;
}  // namespace tolvane

namespace runtime {

// Letters, digits, '.' and '-', 1 to 212 bytes.
static constexpr size_t kMaxApplicationIDLength = 212;
bool isValidApplicationID(const char* id);
// Empty, or 40 hexadecimal digits followed by ".1".
bool isValidPublisherID(const char* id);
// The platform's two steps of the identity: its size, and writing it (0 on
// success). Both answer -3 on this device (no identity), writing nothing.
int platformApplicationIdentityLength(const char* applicationID, const char* publisherID);
int platformApplicationIdentityWrite(const char* applicationID, const char* publisherID, char* buffer, int size);
// -1 invalid application ID, -2 invalid publisher ID, else the platform's
// length (-3 here).
int storageIdentifierLength(const char* applicationID, const char* publisherID);
// As the length, -4 for a zero size, else the platform's write (-3 here:
// the buffer is never written).
int computeStorageIdentifier(const char* applicationID, const char* publisherID, char* buffer, int size);
// Null on this device.
tolvane::String* storageIdentifierString(tolvane::PlayerAvmCore* core, tolvane::String* applicationID,
                                         tolvane::String* publisherID);

// The storage folder below the application-support folder: the application
// ID (with "." and the publisher ID when there is one), then "Local Store".
std::string localStorePath(const std::string& supportDirectory, const std::string& applicationID,
                           const std::string& publisherID);

// ---- The strings the application object asks for
tolvane::String* applicationBundlePathString(tolvane::PlayerAvmCore* core);
tolvane::String* applicationSupportDirectoryString(tolvane::PlayerAvmCore* core);
// IllegalOperationError 2014 when the file manager has no support folder.
tolvane::String* storageBaseDirectoryString(tolvane::PlayerAvmCore* core, tolvane::PlayerToplevel* toplevel);
tolvane::String* currentDirectoryString(tolvane::PlayerAvmCore* core);
// "#appid/" followed by the application ID.
tolvane::String* storagePrefixString(tolvane::PlayerAvmCore* core);
tolvane::String* localStoreDirectoryString(tolvane::PlayerAvmCore* core, tolvane::PlayerToplevel* toplevel);

// ---- "app:" and "app-storage:" URLs
enum class AppScheme { None, App, AppStorage };
// The scheme of a URL, letter case ignored (the text after the colon must
// begin with "/" when slash is set).
AppScheme appSchemeOf(const std::string& url, bool slash = true);
// The path a URL of those schemes names: the remainder decoded from its
// escapes (query and fragment dropped), its "." and ".." resolved, joined
// to the root of its scheme. Null for other schemes, for a path that leaves
// its root (through ".." or, for the parts that exist, a symbolic link), for
// an escape that decodes to NUL, and for an empty root.
std::optional<std::string> appUrlToPath(const std::string& url, const std::string& applicationRoot,
                                        const std::string& storageRoot);
// resolveAppURL's joining: the relative URL (no scheme of its own) against
// an "app:" or "app-storage:" base, the relative URL's query kept. Null for
// another base, a relative URL with a colon, or a result that climbs above
// the root.
std::optional<std::string> joinAppUrl(const std::string& relative, const std::string& base);

}  // namespace runtime
