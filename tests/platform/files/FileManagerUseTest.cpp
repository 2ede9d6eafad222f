// The device's file manager in real use, in a temporary home: the documents
// folder is made, 10 MB are written, copied, moved and renamed, the folder
// is listed with the iterator and the bytes are read back; a folder of
// 10,000 files is listed in full and deleted as a tree.
#include "platform/files/CTFileManager.h"
#include "tests/support/foundation/HostPathsForTests.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace file_manager_use_test {

using Folder = OSXFileManager::Folder;

// The bytes come from a linear congruential generator whose 32-bit state wraps around as unsigned
// arithmetic does, so the same size and seed give the same content in every run. The top byte of
// the state is taken because the low ones repeat soon: the lowest byte would come round every 256
// steps and make exchanged chunks look alike. With seed 7 the first state is 1025555898 and the
// first byte 61.
std::vector<uint8_t> patternBytes(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed;
    for (uint8_t& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

// The name is appended to a copy, so the caller's folder path stays as it was. The text is copied
// into the returned string before the local path is destroyed.
std::string joined(const ZinthFileString& folder, const char* name)
{
    ZinthFileString path(folder);
    path.appendPathCString(name);
    return path.utf8();
}

// Every entry of a directory through the manager's iterator: name to kind.
std::map<std::string, uint32_t> listing(CoreFileManager& files, const std::string& folder)
{
    std::map<std::string, uint32_t> entries;
    FileIteratorEntry entry;
    // Opening already fills in the first entry, which is why the loop below stores before it
    // advances; a plain while loop on iteratorNext would lose that entry. An empty map therefore
    // means that no iterator was opened.
    IFileIterator* iterator = files.openDirectoryIterator(ZinthFileString(folder.c_str()), entry);
    if (!iterator)
        return entries;
    do {
        // The key is the entry's bare name, not its full path. A name given twice keeps one key,
        // with the last kind.
        entries[entry.path.utf8()] = entry.kind;
    } while (files.iteratorNext(iterator, entry));
    // Running to the end does not stand in for closing: the iterator is still closed, and
    // successfully, after iteratorNext has answered false.
    EXPECT_TRUE(files.iteratorClose(iterator));
    return entries;
}

TEST(FileManagerUse, TenMegabytesGoThroughWriteCopyMoveRenameListAndReadBack)
{
    // Declared before the manager, so it is destroyed after it and the temporary home is there for
    // as long as the manager is.
    HostPathsForTests paths;
    CTFileManager files(2);
    ZinthFileString documents;
    ASSERT_TRUE(files.getDocumentsDirectory(documents));
    EXPECT_EQ(std::string(documents.utf8()), paths.path(Folder::Documents));
    EXPECT_TRUE(files.isDirectory(documents)) << "made on first use";
    ZinthFileString data;
    ASSERT_TRUE(files.getDataDirectory(data));
    EXPECT_TRUE(data.equals(documents));

    const std::vector<uint8_t> bytes = patternBytes(10u << 20, 7);
    ZinthFileString written(joined(documents, "big.bin").c_str());
    {
        // The block ends the writer's life before the size is asked for and the file is copied, so
        // those steps meet a finished file.
        std::unique_ptr<IZinthFileAppendOnly> file(files.openForWriting(written, 1));
        ASSERT_NE(file, nullptr);
        constexpr size_t kChunk = 1u << 20;
        // Ten appends of 1,048,576 bytes, the last from offset 9,437,184. The chunk length is not
        // cut at the end of the data, so the size of the data must stay a multiple of kChunk or
        // the last append would read past the vector.
        for (size_t at = 0; at < bytes.size(); at += kChunk)
            ASSERT_TRUE(file->append(bytes.data() + at, static_cast<int32_t>(kChunk)));
    }
    uint64_t size = 0;
    ASSERT_TRUE(files.getSize(written, &size));
    EXPECT_EQ(size, bytes.size());

    ZinthFileString copied(joined(documents, "copy.bin").c_str());
    ASSERT_TRUE(files.copyPath(written, copied, false)) << files.getLastError();
    ZinthFileString moved(joined(documents, "sub/moved.bin").c_str());
    // Nothing has made "sub" before this call: the move itself has to create the missing parent
    // folder.
    ASSERT_TRUE(files.movePath(copied, moved, false)) << files.getLastError();
    EXPECT_FALSE(files.exists(copied));
    // The new name comes first, as a bare name, and the existing path second. The file stays in
    // the folder it is in, here "sub".
    ASSERT_TRUE(files.renameFile(ZinthFileString("renamed.bin"), moved)) << files.getLastError();
    ZinthFileString renamed(joined(documents, "sub/renamed.bin").c_str());
    EXPECT_FALSE(files.exists(moved));

    // The maps are compared whole, so a leftover "copy.bin" would fail here as a missing entry
    // would. Files have kind 0 and folders kind 1, and what lies inside "sub" is not listed with
    // its parent.
    EXPECT_EQ(listing(files, documents.utf8()), (std::map<std::string, uint32_t>{{"big.bin", 0}, {"sub", 1}}));
    EXPECT_EQ(listing(files, joined(documents, "sub")), (std::map<std::string, uint32_t>{{"renamed.bin", 0}}));

    std::unique_ptr<IZinthFileReadOnly> file(files.openForReading(renamed));
    ASSERT_NE(file, nullptr);
    int64_t fileSize = 0;
    ASSERT_TRUE(file->getSize(&fileSize));
    ASSERT_EQ(static_cast<size_t>(fileSize), bytes.size());
    std::vector<uint8_t> back;
    std::vector<uint8_t> buffer(65536);
    // The end of the file is a successful read of 0 bytes, not a failed one. The count is set to 0
    // before each read, and only that many bytes are kept, so short reads are put together
    // correctly and old buffer content is not added.
    for (;;) {
        int32_t got = 0;
        ASSERT_TRUE(file->read(buffer.data(), static_cast<int32_t>(buffer.size()), &got));
        if (got == 0)
            break;
        back.insert(back.end(), buffer.begin(), buffer.begin() + got);
    }
    EXPECT_TRUE(back == bytes) << "the bytes came back unchanged";
}

TEST(FileManagerUse, AFolderOfTenThousandFilesIsListedInFullAndDeletedAsATree)
{
    constexpr int kCount = 10000;
    HostPathsForTests paths;
    CTFileManager files(0);
    ZinthFileString documents;
    ASSERT_TRUE(files.getDocumentsDirectory(documents));
    ZinthFileString folder(joined(documents, "many").c_str());
    ASSERT_TRUE(files.createDirectory(folder));
    std::set<std::string> names;
    for (int i = 0; i < kCount; ++i) {
        std::string name = "entry" + std::to_string(i);
        names.insert(name);
        // The writer lives for one turn of the loop, so the ten thousand files never need more
        // than one writer open at a time. Each file holds its own name as content, which makes the
        // tree to be deleted one of non-empty files.
        std::unique_ptr<IZinthFileAppendOnly> file(files.openForWriting(ZinthFileString(joined(folder, name.c_str()).c_str()), 1));
        ASSERT_NE(file, nullptr) << name;
        ASSERT_TRUE(file->append(name.data(), static_cast<int32_t>(name.size())));
    }
    std::map<std::string, uint32_t> entries = listing(files, folder.utf8());
    ASSERT_EQ(entries.size(), static_cast<size_t>(kCount));
    std::set<std::string> listed;
    for (const auto& [name, kind] : entries) {
        EXPECT_EQ(kind, 0u) << name;
        listed.insert(name);
    }
    // The count alone would miss a wrong name in place of a right one. Both sets sort the same
    // way, so the order in which the iterator gives the entries does not matter.
    EXPECT_EQ(listed, names);

    ASSERT_TRUE(files.deleteDirectoryTree(folder)) << files.getLastError();
    EXPECT_FALSE(files.exists(folder));
    EXPECT_TRUE(files.isDirectory(documents)) << "only the tree went";
    // The error is cleared first so that the code checked below can only come from the second
    // delete, which finds no folder.
    files.setLastError(0);
    EXPECT_FALSE(files.deleteDirectoryTree(folder));
    EXPECT_EQ(files.getLastError(), OSXFileManager::kErrorNotFound);
}

// The device's directories as the lookup gives them; the cache directory is
// the temporary directory's ".telvo/Zinth_Player", neither made nor
// normalised.
TEST(FileManagerUse, TheDevicesDirectoriesComeFromTheHostsPaths)
{
    HostPathsForTests paths;
    CTFileManager files(0);
    // One row for each lookup: the member to call, the path it must give, and whether that path is
    // a directory once the lookup has returned. The members are named through CoreFileManager and
    // called on the derived manager.
    struct Row {
        const char* name;
        bool (CoreFileManager::*get)(ZinthFileString&);
        std::string expected;
        bool made;
    } rows[] = {
        {"home", &CoreFileManager::getHomeDirectory, paths.path(Folder::Home), true},
        {"user", &CoreFileManager::getUserDirectory, paths.path(Folder::Home), true},
        {"documents", &CoreFileManager::getDocumentsDirectory, paths.path(Folder::Documents), true},
        {"desktop", &CoreFileManager::getDesktopDirectory, paths.path(Folder::Desktop), true},
        {"application support", &CoreFileManager::getApplicationSupportDirectory,
         paths.path(Folder::ApplicationSupport), true},
        {"temporary", &CoreFileManager::getTemporaryDirectory, paths.path(Folder::Temporary), true},
        {"cache", &CoreFileManager::getCacheDirectory, paths.path(Folder::Temporary) + "/.telvo/Zinth_Player", false},
    };
    for (const Row& row : rows) {
        ZinthFileString path;
        ASSERT_TRUE((files.*row.get)(path)) << row.name;
        EXPECT_EQ(std::string(path.utf8()), row.expected) << row.name;
        // Compared with the flag rather than just expected true, so the cache row also fails if
        // the lookup starts to make its directory.
        EXPECT_EQ(files.isDirectory(path), row.made) << row.name;
    }
    ZinthFileString bundle;
    ASSERT_TRUE(files.getBundleDirectory(bundle));
    EXPECT_EQ(std::string(bundle.utf8()), paths.path(Folder::Bundle));

    // The current directory answers the process's; "/" gives the home.
    ZinthFileString current;
    ASSERT_TRUE(files.getCurrentDirectory(current));
    // With a null buffer getcwd allocates the text itself, so it is copied into a string before it
    // is freed.
    char* cwd = ::getcwd(nullptr, 0);
    std::string expected = std::string(cwd) == "/" ? paths.path(Folder::Home) : std::string(cwd);
    std::free(cwd);
    EXPECT_EQ(std::string(current.utf8()), expected);

    // A manager with a root keeps the application's folders below it.
    CTFileManager rooted(0, paths.root().c_str());
    ZinthFileString documents;
    ASSERT_TRUE(rooted.getDocumentsDirectory(documents));
    // Documents lies directly below the given root, the logs inside Documents, and the player data
    // in a separate Library branch.
    EXPECT_EQ(std::string(documents.utf8()), paths.root() + "/Documents");
    ZinthFileString logs;
    ASSERT_TRUE(rooted.getLogsDirectory(logs));
    EXPECT_EQ(std::string(logs.utf8()), paths.root() + "/Documents/Logs");
    ZinthFileString playerData;
    ASSERT_TRUE(rooted.getPlayerDataDirectory(playerData));
    EXPECT_EQ(std::string(playerData.utf8()), paths.root() + "/Library/PlayerData");
}

// The volume iterator names the one root and nothing after it.
TEST(FileManagerUse, TheDeviceHasOneVolume)
{
    CTFileManager files(0);
    FileIteratorEntry entry;
    // As with a folder, opening fills in the first entry, so the root is checked before
    // iteratorNext is called at all.
    IFileIterator* volumes = files.openVolumeIterator(entry);
    ASSERT_NE(volumes, nullptr);
    EXPECT_EQ(entry.kind, 1u);
    EXPECT_STREQ(entry.path.utf8(), "/");
    EXPECT_FALSE(files.iteratorNext(volumes, entry));
    EXPECT_TRUE(files.iteratorClose(volumes));
    EXPECT_TRUE(files.iteratorClose(nullptr)) << "closing none is fine";
}

}  // namespace file_manager_use_test
