// The data intake: what the first bytes decide, what is held back, and the
// refusals of attachments and of code a Loader forbids. The header stage is
// replaced by a recorder here, so each test sees exactly the blocks the
// intake passes on.
#include "player/swf/ContentSniffing.h"
#include "tests/player/swf/SwfTest.h"
#include "player/classic/model/ScriptObject.h"
#include "player/security/SecurityContext.h"
#include "tests/support/media/GifWriter.h"
#include "tests/support/media/JpegWriter.h"
#include "tests/support/media/Mp3Writer.h"
#include "host/cg/PngWriter.h"
#include "tests/support/security/FakeSecurityPlayer.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <climits>
#include <string>
#include <vector>

namespace {

// A movie whose header stage records the blocks it is given.
class RecordingMovie : public ScriptPlayer {
public:
    using ScriptPlayer::ScriptPlayer;
    void processHeader(const uint8_t* data, int32_t length, uint8_t* refused) override {
        blocks.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
        refusedPointers.push_back(refused != nullptr);
        if (refused && refuse) {
            *refused = 1;
        }
    }
    std::vector<std::string> blocks;
    std::vector<bool> refusedPointers;
    bool refuse = false;
};

const auto* bytesOf(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

class MovieIntakeTest : public SwfTest {
protected:
    RecordingMovie* newMovie(int version = 10) {
        RecordingMovie* m = movie<RecordingMovie>("m");
        m->m_version = version;
        m->m_url.set("http://host.example/movie.swf", nullptr, false);
        return m;
    }
    void push(ScriptPlayer* m, const std::string& block) { m->pushData(bytesOf(block), static_cast<int32_t>(block.size())); }
    void push(ScriptPlayer* m, const std::vector<uint8_t>& block) {
        m->pushData(block.data(), static_cast<int32_t>(block.size()));
    }
    tolvane::LoaderObject* loader() {
        auto* l = reinterpret_cast<tolvane::LoaderObject*>(0x10AD);
        player->name(l, "L");
        return l;
    }
};

TEST(ContentSniffingTest, SignatureTests) {
    struct Case {
        std::string data;
        bool swf, xml, gif, png;
    };
    const std::string png("\x89PNG\r\n\x1a\n", 8);
    const Case cases[] = {
        {"FWS", true, false, false, false},
        {"cWs\x0a", true, false, false, false},
        {"FW", false, false, false, false},
        {std::string("F\0S", 3), false, false, false, false},
        {"<?x", false, true, false, false},
        {"<?", false, false, false, false},
        {"GIF89a", false, false, true, false},
        {"GIF87a!", false, false, true, false},
        {"gif89a", false, false, false, false},
        {"GIF88a", false, false, false, false},
        {png, false, false, false, true},
        {png.substr(0, 7), false, false, false, false},
    };
    for (const Case& c : cases) {
        const auto* d = bytesOf(c.data);
        const auto n = static_cast<int32_t>(c.data.size());
        EXPECT_EQ(isSwfSignature(d, n), c.swf) << c.data;
        EXPECT_EQ(isXmlPrologue(d, n), c.xml) << c.data;
        EXPECT_EQ(isGifSignature(d, n), c.gif) << c.data;
        EXPECT_EQ(isPngSignature(d, n), c.png) << c.data;
    }
    EXPECT_TRUE(isRiffSignature(bytesOf("rIfF...."), 8));
}

TEST(ContentSniffingTest, Mp3FramesAndTheResumedScan) {
    mediatest::Mp3Frame frame;
    const std::vector<uint8_t> one = mediatest::writeMp3Frames(frame, 1);
    const std::vector<uint8_t> two = mediatest::writeMp3Frames(frame, 2);
    int32_t resume = 0;
    EXPECT_TRUE(holdsMp3Frames(one.data(), static_cast<int32_t>(one.size()), &resume)) << "one frame fills the data";

    // A frame followed by fewer than 4 bytes waits; the scan resumes at it.
    std::vector<uint8_t> held(one.begin(), one.end());
    held.insert(held.end(), two.begin() + static_cast<std::ptrdiff_t>(one.size()),
                two.begin() + static_cast<std::ptrdiff_t>(one.size()) + 3);
    std::vector<uint8_t> junk(50 + held.size(), 0x11);
    std::copy(held.begin(), held.end(), junk.begin() + 50);
    resume = 0;
    EXPECT_FALSE(holdsMp3Frames(junk.data(), static_cast<int32_t>(junk.size()), &resume));
    EXPECT_EQ(resume, 50) << "the junk before the frame is decided for good";
    junk.push_back(two[one.size() + 3]);
    EXPECT_TRUE(holdsMp3Frames(junk.data(), static_cast<int32_t>(junk.size()), &resume));

    // The resumed scan answers as a scan from the start, for every split.
    std::vector<uint8_t> data(37 + two.size(), 0xFF);
    std::copy(two.begin(), two.end(), data.begin() + 37);
    for (size_t cut = 1; cut < data.size(); cut += 7) {
        int32_t from = 0;
        const bool early = holdsMp3Frames(data.data(), static_cast<int32_t>(cut), &from);
        int32_t fresh = 0;
        const bool whole = holdsMp3Frames(data.data(), static_cast<int32_t>(data.size()), &fresh);
        const bool resumed = early || holdsMp3Frames(data.data(), static_cast<int32_t>(data.size()), &from);
        EXPECT_EQ(resumed, whole) << cut;
    }
}

TEST_F(MovieIntakeTest, HeldBackSignatureIsPassedOnAsOneBlock) {
    RecordingMovie* m = newMovie();
    m->m_loader = loader();
    push(m, "FW");
    EXPECT_TRUE(m->blocks.empty());
    EXPECT_EQ(m->m_dataKind, 0);
    EXPECT_EQ(m->m_sniffLength, 2);
    push(m, "S");
    ASSERT_EQ(m->blocks, std::vector<std::string>{"FWS"});
    EXPECT_FALSE(m->refusedPointers[0]) << "held-back data goes on without a refused flag";
    EXPECT_EQ(m->m_dataKind, 1);
    EXPECT_EQ(m->m_sniffBuffer, nullptr);
    EXPECT_EQ(m->m_bytesPushed, 3);
    push(m, "\x0a\x20");
    EXPECT_EQ(m->blocks.back(), "\x0a\x20");
    EXPECT_TRUE(m->refusedPointers.back());
    EXPECT_EQ(player->callsStartingWith("loader progress"),
              (std::vector<std::string>{"loader progress L 2", "loader progress L 1", "loader progress L 2"}));
    EXPECT_EQ(player->callsStartingWith("preload").size(), 3u);
}

TEST_F(MovieIntakeTest, RefusedBlockSendsNoProgress) {
    RecordingMovie* m = newMovie();
    m->m_loader = loader();
    m->refuse = true;
    push(m, "FWS\x0a");
    EXPECT_EQ(m->blocks.size(), 1u);
    EXPECT_TRUE(player->callsStartingWith("loader progress").empty());
}

TEST_F(MovieIntakeTest, ImageKindsByVersion) {
    auto text = [](const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); };
    host::PngImage pngImage;
    pngImage.width = 3;
    pngImage.height = 2;
    mediatest::GifImage gifImage;
    gifImage.screenWidth = 3;
    gifImage.screenHeight = 2;
    gifImage.globalColors = {{0, 0, 0}, {255, 255, 255}};
    mediatest::GifFrame gifFrame;
    gifFrame.width = 3;
    gifFrame.height = 2;
    gifFrame.minCodeSize = 2;
    gifFrame.indices = {0, 1, 0, 1, 0, 1};
    gifImage.frames = {gifFrame};
    const std::string png = text(host::writePng(pngImage));
    const std::string gif = text(mediatest::writeGif(gifImage));
    const std::string jpeg = text(mediatest::writeJpeg({}));
    struct Case {
        const std::string* data;
        int version;
        int32_t kind;
    };
    const Case cases[] = {
        {&png, 7, 0}, {&png, 8, 0x10}, {&gif, 7, 0}, {&gif, 8, 0x20}, {&jpeg, 5, 2}, {&jpeg, 10, 2},
    };
    for (const Case& c : cases) {
        RecordingMovie* m = newMovie(c.version);
        push(m, c.data->substr(0, 5));
        push(m, c.data->substr(5));
        EXPECT_EQ(m->m_dataKind, c.kind) << "version " << c.version << " " << c.data->substr(0, 3);
        EXPECT_TRUE(m->blocks.empty()) << "images are collected whole";
        m->endOfData();
        ASSERT_EQ(m->blocks.size(), 1u);
        if (c.kind == 0) {
            // An unknown kind goes to the header stage at the end.
            EXPECT_EQ(m->blocks, std::vector<std::string>{*c.data});
        } else {
            // The image arrives as a movie written around it: a JPEG with
            // its table-block prefix, the others as they are.
            const std::string& movie = m->blocks.front();
            EXPECT_EQ(movie.substr(0, 3), "FWS");
            const std::string carried = c.kind == 2 ? std::string("\xFF\xD9\xFF\xD8", 4) + *c.data : *c.data;
            EXPECT_NE(movie.find(carried), std::string::npos) << c.kind;
        }
        EXPECT_EQ(m->m_sniffBuffer, nullptr);
        destroy(m);
    }
}

TEST_F(MovieIntakeTest, SoundLoadsRecogniseMp3) {
    mediatest::Mp3Frame frame;
    const std::vector<uint8_t> one = mediatest::writeMp3Frames(frame, 1);
    const std::vector<uint8_t> two = mediatest::writeMp3Frames(frame, 2);

    // A single frame that fills the data exactly.
    RecordingMovie* exact = newMovie();
    exact->m_loadFlags = ScriptPlayer::kLoadAsEventSound;
    push(exact, one);
    EXPECT_EQ(exact->m_dataKind, 4);

    // A frame followed by fewer than 4 bytes waits for more.
    RecordingMovie* waits = newMovie();
    waits->m_loadFlags = ScriptPlayer::kLoadAsEventSound;
    push(waits, std::vector<uint8_t>(two.begin(), two.begin() + static_cast<std::ptrdiff_t>(one.size()) + 3));
    EXPECT_EQ(waits->m_dataKind, 0);
    push(waits, std::vector<uint8_t>(two.begin() + static_cast<std::ptrdiff_t>(one.size()) + 3, two.end()));
    EXPECT_EQ(waits->m_dataKind, 4);
    EXPECT_EQ(waits->m_sniffLength, static_cast<int32_t>(two.size()));

    // "RIFF" data is never MP3, whatever it holds.
    RecordingMovie* riff = newMovie();
    riff->m_loadFlags = ScriptPlayer::kLoadAsEventSound;
    std::vector<uint8_t> wave = {'R', 'I', 'F', 'F'};
    wave.insert(wave.end(), two.begin(), two.end());
    push(riff, wave);
    EXPECT_EQ(riff->m_dataKind, 0);
    riff->endOfData();
    EXPECT_TRUE(riff->blocks.empty()) << "a sound load's unknown data never reaches the header stage";

    // The same data is no MP3 on a load that is not a sound load.
    RecordingMovie* plain = newMovie();
    push(plain, two);
    EXPECT_EQ(plain->m_dataKind, 0);

    // A streaming load decodes the held data as it comes and keeps the
    // buffer empty for the next blocks.
    RecordingMovie* stream = newMovie();
    stream->m_loadFlags = ScriptPlayer::kLoadAsStreamingSound;
    push(stream, two);
    EXPECT_EQ(stream->m_dataKind, 8);
    EXPECT_EQ(stream->m_sniffLength, 0);
    ASSERT_EQ(stream->blocks.size(), 1u) << "both frames became one piece of the streaming movie";
    EXPECT_EQ(stream->blocks[0].substr(0, 3), "FWS");
    push(stream, one);
    ASSERT_EQ(stream->blocks.size(), 2u);
    EXPECT_NE(stream->blocks[1].substr(0, 3), "FWS") << "the header is written once";
    EXPECT_NE(stream->blocks[1].find(std::string(one.begin(), one.end())), std::string::npos);
    EXPECT_EQ(stream->m_frameCount, 3);
}

TEST_F(MovieIntakeTest, AttachmentIsRefused) {
    struct Case {
        const char* disposition;
        bool refused;
    };
    const Case cases[] = {
        {"inline; filename=attachment.swf", true},
        {"ATTACHMENT", true},
        {"inline", false},
        {"", false},
    };
    for (const Case& c : cases) {
        for (const bool withLoader : {false, true}) {
            RecordingMovie* m = newMovie();
            if (withLoader) {
                m->m_loader = loader();
            }
            const std::string headers = std::string("HTTP/1.1 200 OK\r\nContent-Disposition: ") + c.disposition + "\r\n";
            m->setResponseHeaders(headers.c_str());
            EXPECT_EQ(m->isAttachment(), c.refused) << c.disposition;
            const size_t mark = player->calls.size();
            push(m, "FWS\x0a\x20\0\0\0");
            const std::vector<std::string> calls = callsSince(mark);
            if (!c.refused) {
                EXPECT_EQ(m->blocks.size(), 1u);
                EXPECT_EQ(m->m_loadState, 0);
            } else {
                EXPECT_TRUE(m->blocks.empty());
                EXPECT_EQ(m->m_loadState, -5);
                EXPECT_EQ(m->m_refusedAttachment, 1);
                const std::vector<std::string> expected =
                    withLoader ? std::vector<std::string>{"preload", "loader refused L",
                                                          "loader error L 2190 http://host.example/movie.swf"}
                               : std::vector<std::string>{"preload",
                                                          "log 100 IDS_CONSOLE_FORCE_DOWNLOAD_WAS_SET 3 "
                                                          "http://host.example/movie.swf"};
                EXPECT_EQ(calls, expected) << "no progress, no event";
            }
            destroy(m);
        }
    }
}

TEST_F(MovieIntakeTest, CodeImportRefusal) {
    struct Case {
        bool fromBytes;
        int32_t apiLevel;
        std::string report;
    };
    const Case cases[] = {
        {false, 661, "loader error L 3226"},
        {true, 667, "security error 3015"},
        {true, 668, "security error 3226"},
    };
    for (const Case& c : cases) {
        RecordingMovie* m = newMovie();
        m->m_loader = loader();
        player->allowCodeImport = false;
        player->loadFromBytes = c.fromBytes;
        player->apiLevelValue = c.apiLevel;
        const size_t mark = player->calls.size();
        push(m, "FWS\x0a");
        EXPECT_TRUE(m->blocks.empty()) << "the refused block is dropped";
        EXPECT_EQ(m->m_loader, nullptr);
        EXPECT_EQ(callsSince(mark), (std::vector<std::string>{"preload", "loader stop L", "purge m", c.report}));
        push(m, "next");
        EXPECT_EQ(m->blocks, std::vector<std::string>{"next"}) << "the next block passes";
        destroy(m);
    }
    player->allowCodeImport = true;

    // A load from bytes unwinds into the script after the state is stored.
    RecordingMovie* m = newMovie();
    m->m_loader = loader();
    player->allowCodeImport = false;
    player->loadFromBytes = true;
    player->throwSecurityErrors = true;
    EXPECT_THROW(push(m, "FWS\x0a"), TestSwfPlayer::SecurityErrorThrown);
    EXPECT_EQ(m->m_loader, nullptr);
    EXPECT_EQ(m->m_dataKind, 1);
    player->throwSecurityErrors = false;
}

// Raw content of 64 MiB in 64 KiB blocks: the buffer grows by doubling, so
// the bytes are copied a bounded number of times (a buffer regrown to the
// exact size at each block copied 32 GiB and took seconds).
TEST_F(MovieIntakeTest, RawContentGrowsByDoubling) {
    RecordingMovie* raw = newMovie();
    raw->m_isDebugInfoLoad = 1;
    raw->m_rawMode = 4;
    constexpr int32_t kBlock = 64 << 10;
    constexpr int32_t kBlocks = 1024;
    std::vector<uint8_t> block(kBlock);
    int regrowths = 0;
    const double start = testsupport::threadCpuSeconds();
    for (int32_t i = 0; i < kBlocks; ++i) {
        for (int32_t k = 0; k < kBlock; k += 4096)
            block[static_cast<size_t>(k)] = static_cast<uint8_t>(i + k / 4096);
        const uint8_t* before = raw->m_rawData;
        push(raw, block);
        regrowths += raw->m_rawData != before;
        ASSERT_EQ(raw->m_rawLength, (i + 1) * kBlock);
        ASSERT_GE(raw->m_rawCapacity, raw->m_rawLength);
        ASSERT_LE(raw->m_rawCapacity, 2 * raw->m_rawLength);
    }
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 10.0 * testsupport::kSanitizerSlowdown);
    EXPECT_LE(regrowths, 11) << "one buffer per doubling from the first block";
    for (int32_t i = 0; i < kBlocks; ++i) {
        for (int32_t k = 0; k < kBlock; k += 4096)
            ASSERT_EQ(raw->m_rawData[static_cast<size_t>(i) * kBlock + k], static_cast<uint8_t>(i + k / 4096));
    }
    EXPECT_TRUE(raw->blocks.empty());
}

TEST_F(MovieIntakeTest, VariableTargetsAndUnsniffedLoads) {
    // Debugging information and policy files are never sniffed.
    RecordingMovie* policy = newMovie();
    policy->m_isPolicyLoad = 1;
    push(policy, "<cross-domain-policy/>");
    EXPECT_EQ(policy->blocks, std::vector<std::string>{"<cross-domain-policy/>"});
    EXPECT_EQ(policy->m_sniffBuffer, nullptr);

    // Raw content is collected whole; sizes beyond 32 bits drop the block.
    RecordingMovie* raw = newMovie();
    raw->m_isDebugInfoLoad = 1;
    raw->m_rawMode = 4;
    push(raw, "abc");
    push(raw, "de");
    ASSERT_EQ(raw->m_rawLength, 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw->m_rawData), 5), "abcde");
    const int32_t kept = raw->m_rawLength;
    raw->m_rawLength = INT32_MAX - 2;
    push(raw, "xyz");
    EXPECT_EQ(raw->m_rawLength, INT32_MAX - 2) << "dropped, nothing allocated";
    raw->m_rawLength = kept;
    EXPECT_TRUE(raw->blocks.empty());

    // Unknown text stays held back; the end hands it to the header stage,
    // which finds no movie in it.
    RecordingMovie* text = newMovie();
    push(text, "a=1&b=2");
    EXPECT_TRUE(text->blocks.empty());
    text->endOfData();
    EXPECT_EQ(text->blocks, std::vector<std::string>{"a=1&b=2"});
    EXPECT_EQ(text->m_loadState, -1);
}

TEST_F(MovieIntakeTest, ImageContentGetsTheContextOfItsUrl) {
    FakeSecurityPlayer security(gc);
    SecurityContextTable& table = security.securityContextTable();
    player->contexts = &table;
    const std::string jpeg("\xFF\xD8\xFF\xE0....", 8);

    // Without a Loader: the context for the URL with the default version.
    RecordingMovie* plain = newMovie();
    push(plain, jpeg);
    ASSERT_EQ(plain->m_dataKind, 2);
    ScriptObject* object = plain->m_scriptObject;
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->securityContext(), table.contextForUrl("http://host.example/movie.swf", 0));
    // Later blocks only append: the context is not chosen again.
    object->setSecurityContext(nullptr);
    push(plain, "more");
    EXPECT_EQ(object->securityContext(), nullptr);

    // With a Loader: the Loader context's version, and the movie notes
    // whether the Loader's domain has a toplevel.
    SecurityContext* loaderContext = table.contextForUrl("http://other.example/main.swf", 9);
    player->loaderContextValue = loaderContext;
    player->domainToplevel = true;
    RecordingMovie* loaded = newMovie();
    loaded->m_loader = loader();
    push(loaded, jpeg);
    ScriptObject* loadedObject = loaded->m_scriptObject;
    ASSERT_NE(loadedObject, nullptr);
    SecurityContext* chosen = loadedObject->securityContext();
    ASSERT_NE(chosen, nullptr);
    EXPECT_STREQ(chosen->urlText(), "http://host.example/movie.swf");
    EXPECT_EQ(loaded->m_loaderDomainHasToplevel, 1);

    // With a core: the version, the namespace and the content's own domain
    // (the Loader's domain differs), wrapped since it has a toplevel.
    player->vmCore = true;
    RecordingMovie* bound = newMovie(0);
    bound->m_loader = loader();
    push(bound, jpeg);
    EXPECT_EQ(bound->m_version, bound->getVersion());
    EXPECT_EQ(bound->m_namespaceValue, player->namespaceValue);
    ScriptObject* boundObject = bound->m_scriptObject;
    const std::vector<std::string> domains = player->callsStartingWith("content domain");
    ASSERT_EQ(domains.size(), 1u);
    EXPECT_NE(domains[0].find(" wrapped"), std::string::npos);
    EXPECT_EQ(static_cast<void*>(bound->m_domainEnv), static_cast<void*>(player->contentDomain));
    EXPECT_NE(boundObject->securityContext(), nullptr);
    player->vmCore = false;

    // The end of an unknown load gives the movie the context for its URL,
    // version 1 with a Loader.
    RecordingMovie* unknown = newMovie();
    unknown->m_loader = loader();
    push(unknown, "text");
    unknown->endOfData();
    ScriptObject* unknownObject = unknown->m_scriptObject;
    ASSERT_NE(unknownObject, nullptr);
    EXPECT_EQ(unknownObject->securityContext(), table.contextForUrl("http://host.example/movie.swf", 1));
    destroyAll();
    player->contexts = nullptr;
}

}  // namespace
