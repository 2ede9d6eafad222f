// Mutated movies through the whole intake: FWS and CWS files with flipped
// bytes (header fields included), cut short or with lying lengths, and
// mutated sniff inputs, pushed in random splits and ended; and movies whose
// SymbolClass, export, import and scene bodies are damaged (flipped, cut or
// extended) or whose file is damaged the ways the corruption helpers know,
// loaded as the root movie with the real security-context table and
// played through every frame, so that each body is read. Nothing may crash
// (the asan preset checks every access), no exception escapes; a load
// either goes on or ends with a negative load state or a quit request. The
// iteration count comes from ZINTH_SWF_LOAD_FUZZ_ITERATIONS.
#include "player/swf/ScriptThread.h"
#include "tests/player/swf/SwfTest.h"
#include "tests/support/security/FakeSecurityPlayer.h"
#include "tests/support/swf/SwfCorruption.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfTags.h"
#include "tests/support/swfplayer/FakeTransport.h"

#include <zlib.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace swftest;

int iterations() {
    const char* text = std::getenv("ZINTH_SWF_LOAD_FUZZ_ITERATIONS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 1500;
}

SwfMovieBuilder fuzzMovie() {
    SwfMovieBuilder movie;
    movie.add(fileAttributes(kAttrActionScript3)).add(setBackgroundColor({1, 2, 3}));
    for (int frame = 0; frame < 4; ++frame) {
        movie.add(frameLabel("f" + std::to_string(frame))).add(metadata(std::string(30u + 17u * frame, 'q')));
        movie.add(showFrame());
    }
    movie.add(end());
    return movie;
}

// The tags whose bodies the script-tag fuzz damages, with a movie around
// them: a shape, a sprite, script blocks and init actions over three frames.
struct ScriptTagMovie {
    std::vector<SwfTag> damageable;
    SwfMovieBuilder build(uint8_t version, uint32_t attributes) const {
        DefineShape shape;
        shape.id = 1;
        DefineSprite sprite;
        sprite.id = 2;
        sprite.tags = {placeObject(1, 1), showFrame()};
        const uint8_t block[] = {0x10, 0x00, 0x2E, 0x00, 0x01, 0x02};
        const uint8_t actions[] = {0x07, 0x00};
        SwfMovieBuilder movie;
        movie.version(version);
        movie.add(fileAttributes(attributes)).add(defineShape(shape)).add(defineSprite(sprite));
        movie.add(doAbc(block)).add(damageable[0]).add(damageable[1]).add(doInitAction(2, actions));
        movie.add(placeObject(2, 1)).add(showFrame());
        movie.add(damageable[2]).add(damageable[3]).add(doAbc2(0, "f1", block)).add(damageable[0]);
        movie.add(showFrame());
        movie.add(damageable[4]).add(frameLabel("last")).add(showFrame()).add(end());
        return movie;
    }
};

ScriptTagMovie scriptTagMovie() {
    const AssetEntry symbols[] = {{0, "Main"}, {2, "Hero"}, {1, "Shape"}};
    const AssetEntry exported[] = {{2, "hero"}, {1, "box"}};
    const AssetEntry imported[] = {{30, "hero"}, {31, "box"}};
    const Scene scenes[] = {{0, "A"}, {2, "B"}};
    const FrameLabel labels[] = {{0, "start"}, {1, "middle"}};
    return {{symbolClass(symbols), exportAssets(exported), importAssets("lib.swf", imported),
             importAssets2("lib2.swf", imported), defineSceneAndFrameLabelData(scenes, labels)}};
}

// The body damaged the way the seed chooses: bytes flipped, cut short, or
// random bytes appended.
void damageBody(std::vector<uint8_t>& body, std::mt19937& random) {
    switch (random() % 3) {
    case 0:
        for (uint32_t k = 1 + random() % 3; k > 0 && !body.empty(); --k) {
            body[random() % body.size()] ^= static_cast<uint8_t>(1 + random() % 255);
        }
        break;
    case 1:
        body.resize(body.empty() ? 0 : random() % body.size());
        break;
    default:
        for (uint32_t k = 1 + random() % 8; k > 0; --k) {
            body.push_back(static_cast<uint8_t>(random()));
        }
        break;
    }
}

// FWS files made CWS through one zlib stream kept for the whole run (a
// stream per file costs more than the load it feeds).
class CwsWriter {
public:
    CwsWriter() { m_ready = deflateInit(&m_stream, Z_DEFAULT_COMPRESSION) == Z_OK; }
    ~CwsWriter() {
        if (m_ready) {
            deflateEnd(&m_stream);
        }
    }
    CwsWriter(const CwsWriter&) = delete;
    CwsWriter& operator=(const CwsWriter&) = delete;

    std::vector<uint8_t> operator()(const std::vector<uint8_t>& fws) {
        std::vector<uint8_t> cws(fws.begin(), fws.begin() + kFileHeaderBytes);
        cws[0] = 'C';
        const auto bodyLength = static_cast<uLong>(fws.size() - kFileHeaderBytes);
        if (!m_ready || deflateReset(&m_stream) != Z_OK) {
            ADD_FAILURE() << "zlib";
            return cws;
        }
        cws.resize(kFileHeaderBytes + deflateBound(&m_stream, bodyLength));
        m_stream.next_in = const_cast<Bytef*>(fws.data() + kFileHeaderBytes);
        m_stream.avail_in = static_cast<uInt>(bodyLength);
        m_stream.next_out = cws.data() + kFileHeaderBytes;
        m_stream.avail_out = static_cast<uInt>(cws.size() - kFileHeaderBytes);
        EXPECT_EQ(deflate(&m_stream, Z_FINISH), Z_STREAM_END);
        cws.resize(kFileHeaderBytes + m_stream.total_out);
        return cws;
    }

private:
    z_stream m_stream{};
    bool m_ready = false;
};

class MovieLoadFuzzTest : public SwfTest {};

TEST_F(MovieLoadFuzzTest, MutatedMoviesFailCleanly) {
    const SwfMovieBuilder builder = fuzzMovie();
    const std::vector<uint8_t> sources[] = {builder.bytes(), builder.bytes(Compression::Zlib)};
    const std::string sniffs[] = {"FWS", "CWS", "<?xml", "GIF89a", std::string("\x89PNG\r\n\x1a\n", 8), "\xFF\xD8\xFF",
                                  "RIFF", "\xFF\xFB\x90\x00"};
    std::mt19937 random(46);
    const int n = iterations();
    int failures = 0;
    for (int i = 0; i < n; ++i) {
        std::vector<uint8_t> file = sources[i % 2];
        const uint32_t seed = static_cast<uint32_t>(random());
        switch (i % 5) {
        case 0:
            file = flipBytes(file, seed, 1 + seed % 6, 0);
            break;
        case 1:
            file = flipBytes(file, seed, 1 + seed % 4);
            break;
        case 2:
            file = withFileLength(file, seed % 3 ? seed % 4096 : seed);
            break;
        case 3:
            file = truncatedAt(file, seed % file.size());
            break;
        default: {
            const std::string& head = sniffs[seed % std::size(sniffs)];
            std::vector<uint8_t> mutated(head.begin(), head.end());
            mutated.insert(mutated.end(), file.begin() + 3, file.end());
            file = flipBytes(mutated, seed, seed % 3, 0);
            break;
        }
        }
        ScriptPlayer* m = movie("fuzz");
        m->m_version = 8 + static_cast<int>(seed % 3);
        m->m_loadFlags = (i % 7 == 0) ? ScriptPlayer::kLoadAsEventSound
                         : (i % 11 == 0) ? ScriptPlayer::kLoadAsStreamingSound
                                         : 0;
        if (i % 3 == 0) {
            player->setRootMovie(m);
        }
        player->setQuitRequested(false);
        FakeTransport transport(m);
        if (seed % 2) {
            transport.announceTotal(static_cast<int32_t>(file.size()));
        }
        transport.push(FakeTransport::randomBlocks(file, seed, 1, 1 + seed % 200));
        transport.finish(true, 10);
        EXPECT_LE(m->m_loadState, 0);
        if (m->m_loadState < 0 || player->quitRequested()) {
            ++failures;
        }
        EXPECT_LE(m->m_scriptLength, std::max(m->m_fileLength, 0) + 0) << i;
        player->setRootMovie(nullptr);
        destroy(m);
        player->calls.clear();
    }
    EXPECT_GT(failures, 0) << "the mutations reach the failure paths";
}

TEST_F(MovieLoadFuzzTest, DamagedScriptAndAssetTagsAndFilesFailCleanly) {
    FakeSecurityPlayer security(gc);
    player->contexts = &security.securityContextTable();
    player->vmCore = true;
    FakeView* view = player->newView();
    view->root = player->newNode();
    FakeNode* rootNode = player->newNode(view->root);
    const ScriptTagMovie intact = scriptTagMovie();
    CwsWriter toCws;
    std::mt19937 random(4646);
    const int n = iterations();
    int failures = 0;
    size_t blocksHandedOver = 0;
    size_t importsChecked = 0;
    int quits = 0;
    for (int i = 0; i < n; ++i) {
        const uint32_t seed = static_cast<uint32_t>(random());
        ScriptTagMovie damaged = intact;
        for (uint32_t k = 1 + seed % 2; k > 0; --k) {
            damageBody(damaged.damageable[random() % damaged.damageable.size()].body, random);
        }
        const uint8_t versions[] = {6, 7, 8, 10};
        const uint8_t version = versions[seed % std::size(versions)];
        const uint32_t attributes = (seed / 4) % 2 ? static_cast<uint32_t>(kAttrActionScript3) : 0u;
        const SwfMovieBuilder builder = damaged.build(version, attributes);
        const bool compressed = (seed / 8) % 2;
        const std::vector<uint8_t> fws = builder.bytes();
        std::vector<uint8_t> file = compressed ? toCws(fws) : fws;
        // Some files are damaged as a whole as well.
        switch (i % 8) {
        case 0:
            file = flipBytes(file, seed, 1 + seed % 3);
            break;
        case 1:
            file = compressed ? damagedZlibStream(file, static_cast<ZlibDamage>(seed % 3))
                              : fileLengthShortOfBody(file, 1 + seed % 40);
            break;
        case 2:
            // Compressed: a body that inflates beyond the stated length.
            file = compressed ? toCws(fileLengthShortOfBody(fws, 1 + seed % 64)) : fileLengthPastBody(file, 1 + seed % 40);
            break;
        case 3: {
            const uint8_t extra[] = {1, 2, 3};
            file = compressed ? withBytesAfterZlibEnd(file, extra) : withVersion(file, static_cast<uint8_t>(seed));
            break;
        }
        case 4:
            file = seed % 2 ? lowerCaseSignature(file) : garbageSignature(file);
            break;
        default:
            break;
        }
        ScriptPlayer* m = movie("fuzz");
        // The table keeps one context per URL: one URL per script kind.
        m->m_url.set(attributes ? "http://host.example/as3.swf?x=1" : "http://host.example/as2.swf?x=1", nullptr,
                     false);
        player->setRootMovie(m);
        ScriptThread::attachToPlayer(m, player.get());
        ScriptThread::setDisplayList(m, view->opaque(), false);
        rootNode->firstChild = nullptr;
        m->setRootNode(rootNode->opaque());
        player->setQuitRequested(false);
        player->started = false;
        FakeTransport transport(m);
        EXPECT_NO_THROW({
            transport.announceTotal(static_cast<int32_t>(file.size()));
            transport.push(FakeTransport::randomBlocks(file, seed, 1, 1 + seed % 120));
            transport.finish(true, 10);
            // Every frame's tags are read: played through, looped, sought.
            for (int step = 0; step < 4 && m->m_loadState == 0 && m->m_framesLoaded > 0; ++step) {
                m->advanceFrame(1, false);
            }
            if (m->m_loadState == 0 && m->m_framesLoaded > 0) {
                m->seekFrame(0, true);
            }
        }) << i;
        EXPECT_LE(m->m_loadState, 0) << i;
        EXPECT_LE(m->m_scriptLength, std::max(m->m_fileLength, 0)) << i;
        if (m->m_loadState < 0 || player->quitRequested()) {
            ++failures;
        }
        blocksHandedOver += player->abcBlocks.size();
        importsChecked += player->callsStartingWith("check url").size();
        quits += player->quitRequested() ? 1 : 0;
        player->abcBlocks.clear();
        player->placements.clear();
        m->setRootNode(nullptr);
        player->setRootMovie(nullptr);
        destroy(m);
        player->calls.clear();
    }
    EXPECT_GT(failures, 0) << "the damage reaches the failure paths";
    EXPECT_GT(blocksHandedOver, 0u) << "script blocks of intact frames reach the VM";
    EXPECT_GT(importsChecked, 0u) << "import bodies are read";
    EXPECT_GT(quits, 0) << "damaged bodies reach the quit requests";
    player->contexts = nullptr;
}

}  // namespace
