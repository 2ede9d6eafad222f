// The upload body: the boundary's form (40 characters, ten dashes and ten
// groups chosen by the clock's mixed bits, kept once made), the header and
// trailer around the file with the post data's variables, the file read
// through one reused chunk (including a file whose reads come back short),
// and a whole body split by Python's email parser into its parts.
#include "platform/filereference/MultipartUploadBody.h"

#include "platform/filereference/FileReference.h"
#include "platform/files/CTFileManager.h"
#include "platform/files/PlatformFileReference.h"
#include "tests/platform/filereference/FileReferenceFixture.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace fileref {
namespace multipart_upload_body_test {

// Hands out the real file, each read giving at most kMost bytes.
class ShortReads final : public ForwardingFile {
public:
    static constexpr int32_t kMost = 1000;
    using ForwardingFile::ForwardingFile;
    bool read(void* buffer, int32_t count, int32_t* countRead) override
    {
        return ForwardingFile::read(buffer, std::min(count, kMost), countRead);
    }
};

class ShortReadFiles final : public OSXFileManager {
public:
    IZinthFileReadOnly* openForReading(const ZinthFileString& path) override
    {
        IZinthFileReadOnly* file = OSXFileManager::openForReading(path);
        return file ? new ShortReads(file) : nullptr;
    }
};

class MultipartUploadBodyTest : public FileReferenceTest {
protected:
    std::string writeFile(const std::string& name, const std::string& bytes)
    {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string randomBytes(size_t count, uint32_t seed)
    {
        std::mt19937 random(seed);
        std::string bytes(count, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random() & 0xFF);
        return bytes;
    }
    // The sender's loop: header, the file chunk by chunk, trailer; the
    // chunk sizes taken come back in sizes.
    static std::string send(MultipartUploadBody& body, uint32_t total, std::vector<uint32_t>* sizes = nullptr)
    {
        std::string out = body.header;
        body.setChunkPosition(body.chunkSize());
        uint32_t remaining = total;
        while (remaining > 0) {
            const uint32_t n = body.fill(remaining);
            if (n == 0)
                return "<failed>";
            out.append(reinterpret_cast<const char*>(body.chunk()) + body.chunkPosition(), n);
            body.advanceChunk(n);
            remaining -= n;
            if (sizes)
                sizes->push_back(n);
        }
        return out + body.trailer;
    }
};

TEST_F(MultipartUploadBodyTest, TheBoundaryHasItsFormAndIsMadeOnce)
{
    std::mt19937 random(7);
    for (int i = 0; i < 1000; ++i) {
        const int32_t clock = static_cast<int32_t>(random());
        MultipartUploadBody body(nullptr);
        body.makeBoundaryAt(clock);
        const std::string first = body.boundary;
        body.makeBoundaryAt(clock + 1);
        ASSERT_EQ(body.boundary, first) << "a second boundary replaced the first";
        ASSERT_EQ(first.size(), MultipartUploadBody::kBoundaryLength);
        ASSERT_EQ(first.substr(0, 10), std::string(10, '-'));
        for (size_t g = 10; g < 40; g += 3) {
            const int a = first[g + 2] - '0';
            ASSERT_TRUE(a >= 0 && a <= 7) << first;
            // Bit 0 of the group's value is its low bit, bit 1 the next one.
            EXPECT_EQ(first[g], (a & 1) ? 'D' + a : 'a' + a) << first;
            EXPECT_EQ(first[g + 1], (a & 2) ? 'F' + a : 'e' + a) << first;
        }
    }
    MultipartUploadBody a(nullptr);
    MultipartUploadBody b(nullptr);
    a.makeBoundaryAt(1000);
    b.makeBoundaryAt(1001);
    EXPECT_NE(a.boundary, b.boundary) << "neighbouring clock readings must give different boundaries";
    MultipartUploadBody clocked(nullptr);
    clocked.makeBoundary();
    EXPECT_EQ(clocked.boundary.size(), MultipartUploadBody::kBoundaryLength);
    clocked.setMultipartContentType();
    clocked.appendContentType("; charset=x");
    EXPECT_EQ(clocked.contentType, "multipart/form-data; boundary=" + clocked.boundary + "; charset=x");
}

// The boundary of each upload never occurs in the bytes it delimits: over
// 1,000 random files, the whole body holds exactly the delimiters the form
// puts there (the file name part, the file part, the "Upload" part and the
// closing one).
TEST_F(MultipartUploadBodyTest, TheBoundaryNeverOccursInTheFile)
{
    std::mt19937 random(0x165B);
    CTFileManager files;
    PlatformFileReference ref(manager.get());
    ref.name = "random.bin";
    ref.uploadFieldName = "Filedata";
    for (int i = 0; i < 1000; ++i) {
        const std::string bytes = randomBytes(random() % 8192, static_cast<unsigned>(random()));
        const std::string path = writeFile("random.bin", bytes);
        MultipartUploadBody body(&files);
        ASSERT_TRUE(body.open(path));
        body.setChunkSize(static_cast<uint32_t>(bytes.size()));
        body.makeBoundaryAt(static_cast<int32_t>(random()));
        body.buildHeader(ref);
        body.buildTrailer();
        ASSERT_EQ(bytes.find(body.boundary), std::string::npos) << "iteration " << i;
        const std::string sent = send(body, static_cast<uint32_t>(bytes.size()), nullptr);
        size_t delimiters = 0;
        for (size_t at = sent.find("--" + body.boundary); at != std::string::npos;
             at = sent.find("--" + body.boundary, at + 1))
            ++delimiters;
        ASSERT_EQ(delimiters, 4u) << "iteration " << i;
    }
}

TEST_F(MultipartUploadBodyTest, PostDataBecomesVariablesWhenBothSidesHaveText)
{
    using Vars = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char* postData;
        Vars variables;
    } cases[] = {
        {"", {}},
        {"a=1&b", {{"a", "1"}}},
        {"=x", {}},
        {"a%20b=c+d", {{"a b", "c d"}}},
        {"x=1&y=&=z&w=2", {{"x", "1"}, {"w", "2"}}},
        {"k=%41%42&&k=%3d", {{"k", "AB"}, {"k", "="}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.postData);
        EXPECT_EQ(MultipartUploadBody::postVariables(c.postData, 10, false), c.variables);
    }
    // Content writes the post data: megabytes of pairs without "=", of
    // escapes and of one long pair are read in one pass each.
    const struct {
        const char* name;
        std::string postData;
        size_t variables;
    } large[] = {
        {"pairs without =", [] {
             std::string s;
             for (int i = 0; i < 500000; ++i)
                 s += "a&";
             return s;
         }(),
         0},
        {"many pairs", [] {
             std::string s;
             for (int i = 0; i < 200000; ++i)
                 s += "k=%41&";
             return s;
         }(),
         200000},
        {"one long pair", "n=" + std::string(2 << 20, '+'), 1},
    };
    for (const auto& c : large) {
        SCOPED_TRACE(c.name);
        const double start = testsupport::threadCpuSeconds();
        const auto variables = MultipartUploadBody::postVariables(c.postData, 10, false);
        EXPECT_LT(testsupport::threadCpuSeconds() - start, 2.0 * testsupport::kSanitizerSlowdown);
        EXPECT_EQ(variables.size(), c.variables);
    }
}

TEST_F(MultipartUploadBodyTest, FilesGoThroughOneChunkWhateverTheirSizeAndReads)
{
    const std::string small = randomBytes(100000, 1);
    const struct {
        const char* name;
        size_t size;
        bool shortReads;
        std::vector<uint32_t> chunks;
    } cases[] = {
        {"empty", 0, false, {}},
        {"one small chunk", 10, false, {10}},
        {"100000 bytes", 100000, false, {32768, 32768, 32768, 1696}},
        {"short reads", 2500, true, {1000, 1000, 500}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = small.substr(0, c.size);
        const std::string path = writeFile("f.bin", bytes);
        CTFileManager plain;
        ShortReadFiles shortened;
        MultipartUploadBody body(c.shortReads ? static_cast<CoreFileManager*>(&shortened) : &plain);
        ASSERT_TRUE(body.open(path));
        body.setChunkSize(static_cast<uint32_t>(c.size));
        EXPECT_EQ(body.chunkSize(), std::min<uint32_t>(static_cast<uint32_t>(c.size), 32768));
        EXPECT_EQ(body.chunk() == nullptr, c.size == 0);
        PlatformFileReference ref(manager.get());
        ref.name = "f.bin";
        ref.uploadFieldName = "Filedata";
        body.makeBoundaryAt(5);
        body.buildHeader(ref);
        body.buildTrailer();
        std::vector<uint32_t> sizes;
        const std::string sent = send(body, static_cast<uint32_t>(c.size), &sizes);
        EXPECT_EQ(sizes, c.chunks);
        EXPECT_EQ(sent.size(), body.header.size() + c.size + body.trailer.size());
        EXPECT_EQ(sent, body.header + bytes + body.trailer);
    }
    MultipartUploadBody missing(nullptr);
    EXPECT_FALSE(missing.open((folder / "none").string()));
    CTFileManager files;
    MultipartUploadBody absent(&files);
    EXPECT_FALSE(absent.open((folder / "none").string()));
}

TEST_F(MultipartUploadBodyTest, PythonsEmailParserFindsEveryPartWithItsBytes)
{
    // Python's parser rewrites line ends inside a part, so the file holds
    // bytes without CR or LF (all the others, 8-bit ones included).
    std::string bytes = randomBytes(70000, 3);
    for (char& c : bytes)
        if (c == '\r' || c == '\n')
            c = 'x';
    const std::string path = writeFile("photo one.jpg", bytes);
    CTFileManager files;
    MultipartUploadBody body(&files);
    ASSERT_TRUE(body.open(path));
    body.setChunkSize(static_cast<uint32_t>(bytes.size()));
    PlatformFileReference ref(manager.get());
    ref.name = "photo one.jpg";
    ref.uploadFieldName = "Filedata";
    ref.postData = "x=1&title=Hello+world";
    body.makeBoundary();
    body.setMultipartContentType();
    body.buildHeader(ref);
    body.buildTrailer();
    const std::string sent = send(body, static_cast<uint32_t>(bytes.size()));
    ASSERT_EQ(sent.find(body.boundary, body.header.size()), body.header.size() + bytes.size() + 4)
        << "the boundary appears inside the file's bytes";
    const std::string message = writeFile("message", "Content-Type: " + body.contentType + "\r\n\r\n" + sent);
    writeFile("file.bin", bytes);
    const std::string script = writeFile("split.py",
                                         "import email, email.policy, sys\n"
                                         "m = email.message_from_binary_file(open(sys.argv[1], 'rb'),"
                                         " policy=email.policy.HTTP)\n"
                                         "want = open(sys.argv[2], 'rb').read()\n"
                                         "for p in m.iter_parts():\n"
                                         "    data = p.get_payload(decode=True)\n"
                                         "    same = 'same' if data == want else repr(data.decode('latin-1'))\n"
                                         "    print(p.get_param('name', header='content-disposition'),"
                                         " p.get_filename(), same)\n");
    const std::string command = "python3 '" + script + "' '" + message + "' '" + (folder / "file.bin").string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char line[512];
    while (std::fgets(line, sizeof line, pipe))
        output += line;
    ASSERT_EQ(::pclose(pipe), 0) << output;
    EXPECT_EQ(output,
              "Filename None 'photo one.jpg'\n"
              "x None '1'\n"
              "title None 'Hello world'\n"
              "Filedata photo one.jpg same\n"
              "Upload None 'Submit Query'\n");
}

}  // namespace multipart_upload_body_test
}  // namespace fileref
