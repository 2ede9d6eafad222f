// The user's trash as the XDG trash rules lay it out: the folder "Trash" in
// the data directory ($XDG_DATA_HOME, else ~/.local/share), an item moved to
// "files/<name>" and described by "info/<name>.trashinfo" (its original
// path, escaped, and the deletion time). A name already in the trash gets
// ".2", ".3" ... before it is taken; the description is made first, with
// exclusive creation, so two removals never take one name.
#pragma once

#include <string>

class CoreFileManager;
class ZinthFileString;

namespace tolvane {

class FileTrash {
public:
    // The trash folder of the process (its two folders are made on first
    // use).
    static std::string trashFolder();
    // Moves the item (a link moves as itself) through the manager. False
    // with the manager's last error set: 3003 when nothing is at the path,
    // else the reason of the failed step; the description of a failed move
    // is removed again.
    static bool moveToTrash(CoreFileManager* files, const ZinthFileString& path);
};

}  // namespace tolvane
