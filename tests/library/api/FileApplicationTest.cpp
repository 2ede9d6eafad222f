// Real use of the file classes by application content: the file
// application block, loaded through its stub under the application
// sandbox, writes more than a megabyte of UTF-8 notes into the storage
// directory with a FileStream, copies them asynchronously and, from the
// copy's "complete", lists the notes folder asynchronously; the listing's
// files keep the storage kind, so their URLs are "app-storage:" URLs.
#include "fileapp.ids.h"
#include "tests/library/api/FileContentFixture.h"
#include "tests/library/api/PlayerApplicationBlock.h"

#include "player/swf/ScriptPlayer.h"
#include "vm/abc/AbcLoader.h"
#include "vm/abc/ScriptBuffer.h"
#include "vm/compiled/ApplicationDescriptors.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/Domain.h"
#include "vm/objects/DomainEnv.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tolvane {
namespace file_application_test {

class FileApplicationTest : public FileContentFixture {
protected:
    void TearDown() override
    {
        ApplicationDescriptors::install(nullptr, 0);
        FileContentFixture::TearDown();
    }
};

TEST_F(FileApplicationTest, ContentWritesCopiesAndListsItsNotes)
{
    const AotAbcInfo* const table[] = {&aot::fileapp::kAbcInfo};
    ApplicationDescriptors::install(table, 1);
    std::vector<uint8_t> bytes = readApplicationStub(ZINTH_FILEAPP_STUB);
    ASSERT_EQ(bytes.size(), AbcLoader::kStubBytes);
    ScriptEnv* entry = nullptr;
    SecurityContext* security = static_cast<PlayerCodeContext*>(applicationCode)->securityContext();
    const Raised loadFailed = raised([&] { entry = loadPlayerApplicationBlock(core, toplevel, bytes, security); });
    ASSERT_FALSE(loadFailed.raised) << loadFailed.className << " " << loadFailed.id;
    ASSERT_NE(entry, nullptr);
    const Raised escaped = raised([&] { core->runScriptEntry(entry); });
    ASSERT_FALSE(escaped.raised) << escaped.className << " " << escaped.id;
    ScriptObject* global = keep(entry->global());
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(utf8(toplevel->getPublicProperty(global, "noteUrl")), "app-storage:/notes/today.txt");
    ASSERT_TRUE(finishBackgroundWork());
    EXPECT_EQ(utf8(toplevel->getPublicProperty(global, "listed")),
              "app-storage:/notes/copy.txt,app-storage:/notes/today.txt");

    std::string expected = "Tuesday: caf\xC3\xA9, \xE2\x82\xAC" "12, notes and more notes.\n";
    while (expected.size() < 1000000)
        expected += expected;
    const auto read = [](const std::string& at) {
        std::ifstream in(at, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    };
    EXPECT_GT(expected.size(), 1u << 20);
    EXPECT_TRUE(read(storage + "/notes/today.txt") == expected) << "the UTF-8 text, whole";
    EXPECT_TRUE(read(storage + "/notes/copy.txt") == expected);
}

}  // namespace file_application_test
}  // namespace tolvane
