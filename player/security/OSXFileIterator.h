// The iterators of the platform file manager: one level of a directory, and
// the device's volumes (only the root).
#pragma once

#include "player/foundation/platform/CoreFileManager.h"

#include <dirent.h>

#include <string>

// Lists a directory one level deep, "." and ".." left out. Each entry's
// name is in Unicode form NFC (a name that is not valid UTF-8 is kept as it
// is stored); kind 1 marks a directory, links followed.
class OSXFileIterator final : public IFileIterator {
public:
    // None when the directory cannot be opened.
    static OSXFileIterator* open(const std::string& basePath);
    ~OSXFileIterator() override;
    OSXFileIterator(const OSXFileIterator&) = delete;
    OSXFileIterator& operator=(const OSXFileIterator&) = delete;

    bool next(FileIteratorEntry& entry) override;

    const std::string& basePath() const { return m_basePath; }

private:
    OSXFileIterator(DIR* enumerator, std::string basePath) : m_enumerator(enumerator), m_basePath(std::move(basePath)) {}

    DIR* m_enumerator;
    std::string m_basePath;
    // The base path with a '/' after it, and the entry's name after that.
    std::string m_scratch;
};

// The device has exactly one root: the iterator that follows it has nothing.
class TrivialVolumeIterator final : public IFileIterator {
public:
    bool next(FileIteratorEntry&) override { return false; }
};
