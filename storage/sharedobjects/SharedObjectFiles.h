// SharedObjectFiles: the file operations of the shared-object store, as one
// seam. The store reads files whole, lists and measures folders, and replaces
// an object's file atomically: the new image goes whole to a temporary file,
// the temporary file is synced, renamed over the target and the folder is
// synced, so that a crash, a full disk or a refused rename leaves either the
// old file or the new one, never none and never a mix.
//
// The default implementation works on the POSIX file system; tests replace
// single steps with failing ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class SharedObjectFiles {
public:
    // One entry of a folder listing.
    struct Entry {
        std::string name;
        bool isFolder = false;
        uint64_t size = 0;
    };

    virtual ~SharedObjectFiles() = default;

    // The whole file; false when it cannot be opened or read, or is larger
    // than limit bytes (nothing is read then).
    virtual bool readFile(const std::string& path, std::vector<uint8_t>& out, uint64_t limit);
    // The first n bytes at most.
    virtual bool readPrefix(const std::string& path, std::vector<uint8_t>& out, size_t n);
    virtual bool exists(const std::string& path);
    virtual bool isFolder(const std::string& path);
    // The folder with all its missing parents.
    virtual bool makeFolders(const std::string& path);
    // Files and folders of a folder ("." and ".." left out); false when it
    // cannot be listed.
    virtual bool list(const std::string& folder, std::vector<Entry>& out);
    // A file; true when it is gone afterwards (also when it never was).
    virtual bool removeFile(const std::string& path);
    virtual bool removeFolder(const std::string& path);

    // The steps of an atomic replace, each its own seam.
    // Creates or truncates path and writes the bytes whole.
    virtual bool writeWhole(const std::string& path, const uint8_t* bytes, size_t n);
    // Flushes a written file to the disk.
    virtual bool syncFile(const std::string& path);
    // Renames from over to (an atomic replace on POSIX).
    virtual bool rename(const std::string& from, const std::string& to);
    // Flushes a folder's entries (the rename) to the disk.
    virtual bool syncFolder(const std::string& path);
};

// The folder part of a path (up to its last "/"), or "" without one.
std::string parentFolderOf(const std::string& path);

// Writes bytes to temporary and moves them over target (see the file
// comment). On any failure the temporary file is removed, the target is left
// as it was and the answer is false.
bool replaceFileAtomically(SharedObjectFiles& files, const std::string& target, const std::string& temporary,
                           const uint8_t* bytes, size_t n);
