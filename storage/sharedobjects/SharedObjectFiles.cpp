/*
 * Carries out the store's file operations with POSIX calls and reports each outcome as a bool,
 * without passing on the error code. Opened files are held by a small owner that closes them on
 * every return path. The atomic replace is a free function that calls the single steps through the
 * virtual interface, so an overridden step takes effect there too.
 */
#include "storage/sharedobjects/SharedObjectFiles.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads up to n bytes of an open descriptor; false on a read error.
bool readUpTo(int fd, std::vector<uint8_t>& out, size_t n) {
    // Sized for the full request first and cut to the bytes received afterwards. A file that ends
    // early is therefore a success with a shorter result, while a read error leaves the buffer
    // empty.
    out.resize(n);
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, out.data() + got, n - got);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r < 0) {
            out.clear();
            return false;
        }
        if (r == 0) {
            break;
        }
        got += static_cast<size_t>(r);
    }
    out.resize(got);
    return true;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        // A negative descriptor from a failed open is accepted and never closed, so callers can
        // wrap open() directly and test get() afterwards.
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    // A copy would close the same descriptor a second time, possibly after its number had been
    // given to another file.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    // Closes now and tells whether the close succeeded (a delayed write error
    // shows here).
    bool close() {
        const int fd = m_fd;
        // Cleared before closing so that the destructor does not close the number again.
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

}  // namespace

bool SharedObjectFiles::readFile(const std::string& path, std::vector<uint8_t>& out, uint64_t limit) {
    out.clear();
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    // The open descriptor is examined, not the path, so the checks apply to the very file that is
    // read. Folders can be opened read-only too, hence the regular-file test.
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) > limit) {
        return false;
    }
    // At most the size measured above is read, so a file that grows meanwhile cannot exceed the
    // limit.
    return readUpTo(fd.get(), out, static_cast<size_t>(st.st_size));
}

bool SharedObjectFiles::readPrefix(const std::string& path, std::vector<uint8_t>& out, size_t n) {
    out.clear();
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return fd.get() >= 0 && readUpTo(fd.get(), out, n);
}

bool SharedObjectFiles::exists(const std::string& path) {
    struct stat st;
    // Follows symbolic links, so a link whose target is gone counts as absent.
    return ::stat(path.c_str(), &st) == 0;
}

bool SharedObjectFiles::isFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SharedObjectFiles::makeFolders(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    // Each prefix ending before a "/", then the whole path.
    for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        // For "/a/b/c" the rounds make "/a", "/a/b" and "/a/b/c"; the search starts at index 1 to
        // pass over the root slash.
        const std::string prefix = at == std::string::npos ? path : path.substr(0, at);
        if (!prefix.empty() && ::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
        if (at == std::string::npos) {
            break;
        }
    }
    // EEXIST is also the answer when a plain file has the name, so only this test proves that a
    // folder is there.
    return isFolder(path);
}

bool SharedObjectFiles::list(const std::string& folder, std::vector<Entry>& out) {
    out.clear();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        return false;
    }
    while (dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) {
            continue;
        }
        Entry entry;
        entry.name = e->d_name;
        struct stat st;
        // lstat does not follow links, so a link to a folder is listed as a non-folder. If the
        // call fails, the entry is still listed, with size 0.
        if (::lstat((folder + "/" + entry.name).c_str(), &st) == 0) {
            entry.isFolder = S_ISDIR(st.st_mode);
            entry.size = entry.isFolder ? 0 : static_cast<uint64_t>(st.st_size);
        }
        out.push_back(std::move(entry));
    }
    ::closedir(dir);
    return true;
}

bool SharedObjectFiles::removeFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool SharedObjectFiles::removeFolder(const std::string& path) {
    // rmdir takes only an empty folder, so the contents must be removed first.
    return ::rmdir(path.c_str()) == 0 || errno == ENOENT;
}

bool SharedObjectFiles::writeWhole(const std::string& path, const uint8_t* bytes, size_t n) {
    // Opening truncates an existing file at once, so its old contents are lost even if the writing
    // then fails.
    Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() < 0) {
        return false;
    }
    size_t done = 0;
    while (done < n) {
        // A write may take fewer bytes than offered: if 4 of 10 are taken, the next round offers
        // the other 6 from offset 4.
        const ssize_t w = ::write(fd.get(), bytes + done, n - done);
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            return false;
        }
        done += static_cast<size_t>(w);
    }
    return fd.close();
}

bool SharedObjectFiles::syncFile(const std::string& path) {
    // Opened without O_CREAT, so a missing file is a failure and not a new empty file.
    Descriptor fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    return fd.get() >= 0 && ::fsync(fd.get()) == 0 && fd.close();
}

bool SharedObjectFiles::rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool SharedObjectFiles::syncFolder(const std::string& path) {
    // An empty path is what parentFolderOf gives for a name without a slash, and stands for the
    // working folder.
    Descriptor fd(::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.get() >= 0 && ::fsync(fd.get()) == 0;
}

std::string parentFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool replaceFileAtomically(SharedObjectFiles& files, const std::string& target, const std::string& temporary,
                           const uint8_t* bytes, size_t n) {
    // The order matters: renaming before the sync could, after a crash, leave the target's name on
    // data that never reached the disk. Both paths must lie on one file system, because rename()
    // does not move files across them.
    if (!files.writeWhole(temporary, bytes, n) || !files.syncFile(temporary) ||
        !files.rename(temporary, target)) {
        files.removeFile(temporary);
        return false;
    }
    // The new file is in place; a folder that cannot be synced may still
    // lose the rename in a crash, so the write is not reported as done.
    return files.syncFolder(parentFolderOf(target));
}
