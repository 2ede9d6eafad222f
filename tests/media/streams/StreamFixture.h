// Streams over a test classic player: a connection with its stand-in
// transport (whose chunk writer the streams register their channels with),
// the fake sound player (the streams' speakers play to a null output), a
// recording video services, timelines to attach as consumers, and classic
// stream objects whose "onStatus" is recorded.
#pragma once

#include "media/streams/NetStream.h"
#include "net/rtmp/ChunkStreamWriter.h"
#include "net/rtmp/NetConnection.h"
#include "net/rtmp/NetConnectionIO.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/swf/ScriptThread.h"
#include "render/software/VideoDecompressor.h"
#include "tests/support/classic/TestClassicPlayer.h"
#include "tests/support/net/FakeRtmpPlayer.h"
#include "tests/support/sound/FakeSoundPlayer.h"
#include "tests/support/swfplayer/TestSwfPlayer.h"
#include "tests/support/vmcore/CollectorTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <memory>
#include <string>
#include <vector>

namespace streamtest {

class FakeVideoServices final : public VideoPlayerServices {
public:
    void setVideoActive(bool active) override { this->active += active ? 1 : -1; }
    bool keyFrameResume() override { return false; }
    int32_t stageWidth() override { return 550; }
    int32_t stageHeight() override { return 400; }
    int32_t active = 0;
};

class FakeStreamPlayer final : public StreamPlayerServices {
public:
    explicit FakeStreamPlayer(Krgc::GC* gc) : sound(gc) {}
    SoundPlayerServices* streamSoundServices() override { return &sound; }
    VideoPlayerServices* streamVideoServices() override { return &video; }
    AudioConsumerStreamList* streamMicrophoneFor(ScriptAtom object) override
    {
        for (auto& [atom, list] : microphones) {
            if (atom == object)
                return list;
        }
        return nullptr;
    }
    void streamRequestQuit() override { ++quitRequests; }
    // Decoding and the periodic work: the mixer (none unless the test gives
    // one), the content version, the gate hold, tracing and the trace lines.
    CoreSoundMix* streamSoundMix() override { return mix; }
    int32_t streamContentVersion() override { return contentVersion; }
    uint32_t streamVideoGateHold() override { return gateHold; }
    bool streamStatisticsTracing() override { return tracing; }
    void streamTrace(const char* line) override { traces.emplace_back(line); }
    SecurityContext* streamSoundContext(const char* url) override
    {
        soundContextUrls.emplace_back(url ? url : "");
        return soundContext;
    }
    // What the player's context table gives a server's URL.
    SecurityContext* soundContext = nullptr;
    std::vector<std::string> soundContextUrls;
    CoreSoundMix* mix = nullptr;
    int32_t contentVersion = 10;
    uint32_t gateHold = 0;
    bool tracing = false;
    std::vector<std::string> traces;
    std::vector<std::pair<ScriptAtom, AudioConsumerStreamList*>> microphones;
    int quitRequests = 0;
    soundtest::FakeSoundPlayer sound;
    FakeVideoServices video;
};

class StreamFixture : public tolvane::CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        classic = std::make_unique<TestClassicPlayer>(gc);
        classic->rootVersion = 8;
        rtmp = std::make_unique<FakeRtmpPlayer>(*classic, gc);
        players = std::make_unique<FakeStreamPlayer>(gc);
        swf = std::make_unique<TestSwfPlayer>(gc);
        connection = new NetConnection(rtmp.get());
    }
    void TearDown() override
    {
        for (ScriptThread* timeline : timelines)
            delete timeline;
        timelines.clear();
        delete connection;
        connection = nullptr;
        rtmp.reset();
        swf.reset();
        players.reset();
        classic.reset();
        CollectorTest::TearDown();
    }

    // A stream listed by the connection (which destroys it at its end).
    NetStream* newStream()
    {
        auto* stream = new NetStream(players.get(), connection, nullptr);
        connection->addStream(stream);
        return stream;
    }
    ScriptThread* newTimeline()
    {
        auto* timeline = new (gc) ScriptThread(swf.get());
        timelines.push_back(timeline);
        return timeline;
    }
    ChunkStreamWriter& writer() { return connection->io->writer(); }

    std::unique_ptr<TestClassicPlayer> classic;
    std::unique_ptr<FakeRtmpPlayer> rtmp;
    std::unique_ptr<FakeStreamPlayer> players;
    std::unique_ptr<TestSwfPlayer> swf;
    NetConnection* connection = nullptr;
    std::vector<ScriptThread*> timelines;
};

}  // namespace streamtest
