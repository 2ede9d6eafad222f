// Real use of the player's core and toplevel: a movie made with the test
// movie builder whose DoABC tag carries the stub of a generated block (its
// script initialiser constructs a Sprite subclass, whose constructor traces
// and then fails), handed to a headless core player and ticked twice. The
// trace line and the uncaught error reach the player's trace output through
// the real core, its toplevel for the movie and its console.
#include "tests/support/coreplayer/BlockMovieTest.h"

#include "coredoc.ids.h"

#include "api/toplevel/PlayerToplevel.h"
#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/core/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityDomain.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "tests/support/vmcore/CapturedStream.h"
#include "tests/support/coreplayer/TextLines.h"
#include "vm/abc/AbcLoader.h"
#include "vm/compiled/ApplicationDescriptors.h"
#include "vm/gc/GCRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace document_movie_test {

std::vector<uint8_t> blockStub()
{
    return coreplayer_test::fileBytes(ZINTH_COREDOC_STUB);
}

// A one-frame ActionScript 3 movie whose DoABC tag carries the stub.
std::vector<uint8_t> documentMovie(const std::vector<uint8_t>& stub, uint32_t doAbcFlags)
{
    swftest::SwfMovieBuilder b;
    b.version(10).frameRate(0x1800);
    b.add(swftest::fileAttributes());
    b.add(swftest::doAbc2(doAbcFlags, "coredoc", stub));
    b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

class DocumentMovieTest : public coreplayer_test::BlockMovieTest {
protected:
    DocumentMovieTest() : BlockMovieTest(&tolvane::aot::coredoc::kAbcInfo) {}
};

TEST_F(DocumentMovieTest, TheConstructorsTraceLineComesBeforeTheUncaughtError)
{
    const std::vector<uint8_t> stub = blockStub();
    ASSERT_EQ(stub.size(), tolvane::AbcLoader::kStubBytes);
    ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), documentMovie(stub, 0));
    ASSERT_NE(movie, nullptr);
    for (int tick = 0; tick < 2; ++tick)
        coreplayer_test::tickOneFrame(player.get(), clock);

    const std::vector<std::string> lines = coreplayer_test::linesOf(trace->text);
    size_t traced = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == "Main constructed") {
            traced = i;
            break;
        }
    }
    ASSERT_LT(traced, lines.size()) << trace->text;
    ASSERT_LT(traced + 1, lines.size()) << trace->text;
    // Without detailed errors the message is the number alone.
    EXPECT_EQ(lines[traced + 1], "TypeError: Error #1009") << trace->text;
    // The block ran once: a replayed frame decodes nothing again.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Main constructed"), 1) << trace->text;

    // The movie's security domain keeps the toplevel the block ran in, and
    // the movie took the domain's environment.
    SecurityContext* context = tolvane::PlayerAvmCore::movieSecurityContext(movie);
    ASSERT_NE(context, nullptr);
    SecurityDomain* domain = context->securityDomain(0);
    ASSERT_NE(domain, nullptr);
    EXPECT_TRUE(player->domainHasToplevel(domain));
    EXPECT_EQ(player->toplevelForMovie(movie), domain->globalObject());
    EXPECT_EQ(static_cast<void*>(movie->m_domainEnv.value()), domain->secondObjectSlot());
}

TEST_F(DocumentMovieTest, ALazyBlockIsParsedButItsEntryScriptDoesNotRun)
{
    const std::vector<uint8_t> stub = blockStub();
    ScriptPlayer* movie = coreplayer_test::loadRootMovie(
        player.get(), documentMovie(stub, swftest::kDoAbcLazyInitialize));
    ASSERT_NE(movie, nullptr);
    for (int tick = 0; tick < 2; ++tick)
        coreplayer_test::tickOneFrame(player.get(), clock);
    EXPECT_EQ(trace->text.find("Main constructed"), std::string::npos) << trace->text;
    EXPECT_EQ(trace->text.find("Error #1009"), std::string::npos) << trace->text;
    SecurityContext* context = tolvane::PlayerAvmCore::movieSecurityContext(movie);
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(player->domainHasToplevel(context->securityDomain(0)));
}

}  // namespace document_movie_test
