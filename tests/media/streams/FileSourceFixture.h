// A file source over a stream on a connection made to null: a stream that
// records its status events, a player that answers both the stream services
// and the file source's (URL resolution, request checks, the download
// request queue, the file-source lock), FLV files built byte by byte, and
// helpers that drive the worker's passes on the test thread.
#pragma once

#include "StreamFixture.h"
#include "media/streams/FileStream.h"
#include "media/streams/FileStreamServices.h"
#include "media/streams/files/BaseIO.h"
#include "platform/files/CTFileManager.h"
#include "player/foundation/platform/WKMessage.h"
#include "player/security/UrlResolution.h"
#include "tests/media/streams/files/TempFolder.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace filesourcetest {

using Bytes = std::vector<uint8_t>;

struct Status {
    std::string code;
    std::string level;
    std::string details;
};

class RecordingStream : public NetStream {
public:
    using NetStream::NetStream;
    void postStatusEvent(const char* code, const char* level, const char* description, const char* details) override
    {
        statuses.push_back({code ? code : "", level ? level : "", details ? details : ""});
        if (description && *description)
            descriptions.push_back(description);
    }
    void statusEvent(const char* code, const char* level, const char* const* names, const ScriptAtom* values) override
    {
        Status status{code ? code : "", level ? level : "", ""};
        if (names && names[0] && values && values[0].isNumberType()) {
            char text[64];
            std::snprintf(text, sizeof text, "%s=%g", names[0], values[0].numberValue());
            status.details = text;
        }
        statuses.push_back(status);
    }
    std::vector<std::string> codes() const
    {
        std::vector<std::string> out;
        for (const Status& s : statuses)
            out.push_back(s.code);
        return out;
    }
    std::vector<Status> statuses;
    std::vector<std::string> descriptions;
};

struct Request {
    std::string url;
    uint32_t flags;
    bool checkPolicyFile;
};

// Both services of a stream that plays files.
class FilePlayer final : public StreamPlayerServices, public FileSourceServices {
public:
    explicit FilePlayer(Krgc::GC* gc) : inner(gc) {}
    SoundPlayerServices* streamSoundServices() override { return inner.streamSoundServices(); }
    VideoPlayerServices* streamVideoServices() override { return inner.streamVideoServices(); }
    AudioConsumerStreamList* streamMicrophoneFor(ScriptAtom) override { return nullptr; }
    void streamRequestQuit() override {}

    int32_t fileSourceVersion() override { return version; }
    bool mapStreamUrl(const UrlResolution&, UrlResolution*) override { return false; }
    void resolveStreamURL(const char* name, UrlResolution* out) override { out->set(name, nullptr, false); }
    bool checkStreamRequest(const UrlResolution&) override { return allowRequests; }
    void addStreamURLRequest(const char* url, ScriptObject*, uint32_t flags, bool checkPolicyFile) override
    {
        requests.push_back({url, flags, checkPolicyFile});
    }
    SecurityContext* localStreamContext(const UrlResolution&) override { return nullptr; }
    CriticalSection& fileSourceLock() override { return globals; }
    CoreFileManager* fileSourceFileManager() override { return &files; }

    streamtest::FakeStreamPlayer inner;
    int32_t version = 11;
    bool allowRequests = true;
    std::vector<Request> requests;
    CriticalSection globals;
    CTFileManager files{2};
};

// ---- FLV files

inline void put24(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v >> 16));
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
inline void put32(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v >> 24));
    put24(b, v);
}

inline Bytes flvHeader()
{
    Bytes b = {'F', 'L', 'V', 1, 5, 0, 0, 0, 9};
    put32(b, 0);
    return b;
}

// One tag with its previous-tag size; answers the position of its header.
inline size_t addTag(Bytes& file, uint8_t type, uint32_t time, const Bytes& body)
{
    const size_t at = file.size();
    file.push_back(type);
    put24(file, uint32_t(body.size()));
    put24(file, time & 0xFFFFFF);
    file.push_back(uint8_t(time >> 24));
    put24(file, 0);
    file.insert(file.end(), body.begin(), body.end());
    put32(file, uint32_t(body.size() + 11));
    return at;
}

// Bodies of the FLV conventions, each with a marker byte to tell them apart.
inline Bytes avcConfig(uint8_t marker) { return {0x17, 0x00, 0, 0, 0, 1, marker}; }
inline Bytes avcKey(uint8_t marker) { return {0x17, 0x01, 0, 0, 0, marker}; }
inline Bytes avcInter(uint8_t marker) { return {0x27, 0x01, 0, 0, 0, marker}; }
inline Bytes avcEnd() { return {0x17, 0x02, 0, 0, 0}; }
inline Bytes aacConfig(uint8_t marker) { return {0xAF, 0x00, 0x12, marker}; }
inline Bytes aacFrame(uint8_t marker) { return {0xAF, 0x01, marker}; }
inline Bytes sorensonKey(uint8_t marker) { return {0x12, marker}; }
inline Bytes sorensonInter(uint8_t marker) { return {0x22, marker}; }

inline bool writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

inline UrlResolution fileUrl(const std::string& path)
{
    UrlResolution url;
    url.set(("file://" + path).c_str(), nullptr, false);
    return url;
}

// A message as the test reads it back.
struct Seen {
    int type;
    uint32_t time;
    Bytes body;
};

inline std::vector<Seen> drain(filesource::FileStream& source)
{
    std::vector<Seen> out;
    while (WKMessage* message = source.popMessage()) {
        out.push_back({message->type(), message->timestamp(),
                       Bytes(message->data(), message->data() + message->dataSize())});
        deleteMessage(message);
    }
    return out;
}

// Drives the worker's passes until one produces nothing (at most limit).
inline int runPasses(filesource::FileStream& source, int limit = 100000)
{
    int passes = 0;
    bool produced = true;
    while (produced && passes < limit) {
        if (!source.runPass(&produced))
            break;
        ++passes;
    }
    return passes;
}

class FileSourceTest : public streamtest::StreamFixture {
protected:
    void SetUp() override
    {
        StreamFixture::SetUp();
        files = std::make_unique<FilePlayer>(gc);
        connection->isLocal = true;
        ASSERT_TRUE(folder.valid());
    }
    void TearDown() override
    {
        // The connection's streams play through the file player's sound
        // services: they go first.
        delete connection;
        connection = nullptr;
        files.reset();
        StreamFixture::TearDown();
    }
    RecordingStream* newRecordingStream()
    {
        auto* stream = new RecordingStream(files.get(), connection, nullptr);
        connection->addStream(stream);
        return stream;
    }
    // A source driven on the test thread.
    std::unique_ptr<filesource::FileStream> drivenSource(RecordingStream* owner, int32_t version)
    {
        files->version = version;
        return std::make_unique<filesource::FileStream>(owner, version, files.get(), false);
    }
    std::string saved(const std::string& name, const Bytes& bytes)
    {
        const std::string path = folder.file(name);
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    }

    std::unique_ptr<FilePlayer> files;
    streamfiles::TempFolder folder;
};

}  // namespace filesourcetest
