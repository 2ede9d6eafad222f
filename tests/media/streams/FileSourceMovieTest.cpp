// A classic movie's NetStream on a NetConnection made to null, on the
// headless core player with its own URL loader: "play" of an HTTP URL
// queues the download (request flags 0x4000), the loader's bytes reach the
// stream's file source through the player, and the worker starts the play;
// a URL the server does not have is not found. The movie makes its objects
// through the classic globals and the natives of row 2101 as the classic
// NetStream class does; every "onStatus" records its code. ffmpeg writes
// the MP4 at test time (skipped with a message when it is missing).
#include "tests/media/streams/ClassicStreamMovie.h"

#include "media/streams/FileStream.h"
#include "tests/media/streams/files/TempFolder.h"
#include "tests/support/net/LoopbackHttpServer.h"

#include <unistd.h>

#include <fstream>
#include <iterator>

namespace {

class FileSourceMovieTest : public ClassicStreamMovieTest {};

TEST_F(FileSourceMovieTest, AnMp4DownloadReachesTheStreamThroughThePlayersLoader)
{
    if (::access("/usr/bin/ffmpeg", X_OK) != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    streamfiles::TempFolder folder;
    ASSERT_TRUE(folder.valid());
    const std::string encode = "cd '" + folder.path() +
                                "' && /usr/bin/ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=25 "
                                "-f lavfi -i sine=frequency=440 -t 3 -c:v libx264 -preset ultrafast -pix_fmt yuv420p "
                                "-c:a aac -movflags +faststart clip.mp4";
    ASSERT_EQ(std::system(encode.c_str()), 0);
    std::ifstream in(folder.file("clip.mp4"), std::ios::binary);
    const std::string movie((std::istreambuf_iterator<char>(in)), {});
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.serve("/clip.mp4", "video/mp4", movie);

    ScriptObject* object = nullptr;
    NetStream* stream = newNullStream(&object);
    ASSERT_NE(stream, nullptr);
    ASSERT_NE(stream->connection, nullptr);
    EXPECT_TRUE(stream->connection->isLocal);
    command(object, "play", {str(server.url("/clip.mp4").c_str())});
    ASSERT_NE(stream->fileSource, nullptr);
    ASSERT_TRUE(playUntil("NetStream.Play.Start")) << "codes: " << codes.size();
    EXPECT_EQ(codes.front(), "NetStream.Play.Start");
    EXPECT_GT(stream->fileSource->available, 0);

    // A URL the server does not have ends without bytes.
    codes.clear();
    command(object, "play", {str(server.url("/absent.flv").c_str())});
    ASSERT_TRUE(playUntil("NetStream.Play.StreamNotFound"));
}

}  // namespace
