/*
 * Walks an open directory stream one entry per call, classing each entry as directory or not and
 * handing out its name, not its full path. A factory opens the stream first, so an iterator exists
 * only for a directory that could be opened, and its destructor closes the stream.
 */
#include "player/security/OSXFileIterator.h"

#include "player/security/OSXFileManager.h"

#include <sys/stat.h>

#include <cstring>

OSXFileIterator* OSXFileIterator::open(const std::string& basePath)
{
    DIR* enumerator = ::opendir(basePath.c_str());
    if (!enumerator)
        return nullptr;
    return new OSXFileIterator(enumerator, basePath);
}

OSXFileIterator::~OSXFileIterator()
{
    if (m_enumerator)
        ::closedir(m_enumerator);
}

namespace {

bool isAsciiName(const char* name)
{
    for (const char* p = name; *p; ++p) {
        if (static_cast<unsigned char>(*p) >= 0x80)
            return false;
    }
    return true;
}

}  // namespace

bool OSXFileIterator::next(FileIteratorEntry& entry)
{
    for (;;) {
        struct dirent* found = ::readdir(m_enumerator);
        // A null entry ends the listing whether the directory is exhausted or the read failed; the
        // caller sees the same false.
        if (!found)
            return false;
        const char* name = found->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        bool directory = false;
        if (found->d_type == DT_DIR) {
            directory = true;
        } else if (found->d_type == DT_LNK || found->d_type == DT_UNKNOWN) {
            // The entry's kind as the link's target (or the file system)
            // tells it.
            m_scratch.assign(m_basePath);
            if (m_scratch.empty() || m_scratch.back() != '/')
                m_scratch.push_back('/');
            m_scratch.append(name);
            struct stat info {};
            // A link whose target is gone fails the stat and is listed with kind 0, as a plain
            // file is.
            directory = ::stat(m_scratch.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        }
        entry.kind = directory ? 1 : 0;
        // ASCII is its own normal form.
        if (isAsciiName(name))
            entry.path.assignUtf8(name);
        else
            entry.path.assignUtf8(OSXFileManager::normalizedNFC(name).c_str());
        return true;
    }
}
