// The device's file manager: the platform manager with the device's rules on
// top. Its data directory is the documents directory, its cache directory
// lies in the temporary directory (".telvo/Zinth_Player", made by whoever
// writes there), canonical paths follow a link once and take each missing
// name as it is stored with another letter case, and it names the
// application bundle's directory.
//
// The player owns two of these (its core services and the file API natives);
// code on a worker thread makes one of its own for that thread.
#pragma once

#include "player/security/OSXFileManager.h"

class CTFileManager final : public OSXFileManager {
public:
    // The value (callers pass 2, 0 or a player setting) has no effect.
    explicit CTFileManager(int32_t unused = 0);
    // A manager whose application folders lie below a root folder.
    CTFileManager(int32_t unused, const char* rootFolder);
    ~CTFileManager() override = default;

    // The documents directory (NFC).
    bool getDataDirectory(ZinthFileString& path) override;
    // The temporary directory with ".telvo" and "Zinth_Player" after it; not
    // created and not normalised.
    bool getCacheDirectory(ZinthFileString& path) override;
    // A symbolic link becomes its target (NFC, joined to the link's folder
    // when relative), and that is the step. Otherwise the path is
    // standardised ("~", "//", "/./", ".." and a trailing '/'), and each
    // name after the first that does not exist as written is replaced by the
    // name in its folder that equals it when letter case is ignored; none
    // such fails, leaving the path as it was. The result is in NFC.
    bool getCanonicalPath(ZinthFileString& path) override;
    // The application bundle's directory as the platform gives it.
    bool getBundleDirectory(ZinthFileString& path);

    // The standardised form of a path (see getCanonicalPath), home given for
    // a leading '~'.
    static std::string standardizedPath(const std::string& path, const std::string& home);
};
