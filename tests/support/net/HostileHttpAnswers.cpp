/*
 * Builds random HTTP answers, most of them malformed, to try a client's parsing. hostileAnswer
 * draws one of nine kinds and names it in kind, so that a failing test can tell what was served.
 * pushEndingHostileAnswer queues such an answer, sometimes behind a redirect, and makes sure the
 * server does not hold the connection open. All randomness comes from the caller's generator,
 * whose state advances with each draw.
 */
#include "tests/support/net/HostileHttpAnswers.h"

#include <cstdio>
#include <iterator>

namespace testsupport {

namespace {

std::string randomBytes(std::mt19937& random, size_t length, bool printable)
{
    std::string bytes(length, '\0');
    // Printable bytes run from 0x20 to 0x20 + 0x5E = 0x7E, so they never contain a line break and
    // cannot split a header line.
    for (char& c : bytes)
        c = static_cast<char>(printable ? 0x20 + random() % 0x5F : random() % 256);
    return bytes;
}

std::string hex(size_t value)
{
    // Chunk sizes are bare hex, so 255 gives "ff"; a 64-bit value needs 16 digits and the
    // terminator.
    char text[32];
    std::snprintf(text, sizeof text, "%zx", value);
    return text;
}

}  // namespace

ScriptedHttpServer::Answer hostileAnswer(std::mt19937& random, std::string& kind)
{
    ScriptedHttpServer::Answer answer;
    // Drawn before the choice, so even kinds that ignore the body advance the generator for it.
    const std::string body = randomBytes(random, random() % 3000, false);
    switch (random() % 9) {
    case 0: {
        kind = "random status line";
        const char* versions[] = {"HTTP/1.1", "HTTP/1.0", "HTTP/9.9", "HTTP/", "http/1.1", ""};
        // Numbers are not padded, so 7 is sent as "7" rather than as three digits.
        const std::string status = random() % 2 ? std::to_string(random() % 1000) : randomBytes(random, 5, true);
        answer.bytes = std::string(versions[random() % std::size(versions)]) + " " + status + " " +
                       randomBytes(random, random() % 40, random() % 2) + "\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\n\r\n" + body;
        break;
    }
    case 1: {
        kind = "header flood";
        std::string head = "HTTP/1.1 200 OK\r\n";
        // Between 100 and 4099 header lines, followed by a correct length and body.
        const size_t lines = 100 + random() % 4000;
        for (size_t i = 0; i < lines; ++i)
            head += "X-F" + std::to_string(i) + ": " + randomBytes(random, random() % 60, true) + "\r\n";
        answer.bytes = head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        break;
    }
    case 2: {
        kind = "chunked lies";
        std::string coded = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        const int chunks = 1 + static_cast<int>(random() % 5);
        for (int i = 0; i < chunks; ++i) {
            const std::string piece = randomBytes(random, random() % 500, false);
            // In turn: a size at least one too large, a size that starts with non-hex letters, a
            // negative size without the closing line break, and a correct chunk. An empty piece in
            // the correct form reads "0" and a blank line, which already ends the body.
            switch (random() % 4) {
            case 0: coded += hex(piece.size() + 1 + random() % 100000) + "\r\n" + piece + "\r\n"; break;
            case 1: coded += "zz" + hex(piece.size()) + "\r\n" + piece + "\r\n"; break;
            case 2: coded += "-" + hex(piece.size()) + "\r\n" + piece; break;
            default: coded += hex(piece.size()) + "\r\n" + piece + "\r\n"; break;
            }
        }
        // Half of the answers lack this final chunk.
        if (random() % 2)
            coded += "0\r\n\r\n";
        answer.bytes = coded;
        break;
    }
    case 3:
        kind = "length smaller than the body";
        // A 100-byte body is announced as 50, leaving 50 bytes beyond the declared end.
        answer.bytes = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size() / 2) + "\r\n\r\n" + body;
        break;
    case 4:
        kind = "length larger than the body";
        answer.bytes =
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size() + 1 + random() % 5000) + "\r\n\r\n" + body;
        break;
    case 5:
        kind = "a gigabyte promised, one byte sent";
        answer.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\n\r\nx";
        // Now and then the server keeps the connection: the idle time-out
        // ends the load.
        answer.holdOpen = random() % 8 == 0;
        break;
    case 6:
        kind = "slow drip";
        // The cap of 300 bytes keeps the drip short: even at one byte per pause, the body takes
        // about 300 pauses.
        answer.bytes = ScriptedHttpServer::response(200, {"Content-Type: text/plain"}, body.substr(0, 300));
        answer.dripBytes = 1 + random() % 40;
        answer.dripPauseMs = 1;
        break;
    case 7:
        kind = "random bytes";
        answer.bytes = randomBytes(random, 1 + random() % 2000, false);
        break;
    default:
        kind = "a valid answer";
        answer.bytes = ScriptedHttpServer::response(200, {}, body);
        break;
    }
    return answer;
}

std::string pushEndingHostileAnswer(ScriptedHttpServer& server, std::mt19937& random, const char* redirectPath)
{
    std::string kind;
    ScriptedHttpServer::Answer answer = hostileAnswer(random, kind);
    // Overrides the occasional held connection of the gigabyte kind, so the load need not wait for
    // an idle time-out.
    answer.holdOpen = false;
    // About one call in four queues two answers instead of one, the redirect first. redirectPath
    // must not be null, as it is joined to a string.
    if (random() % 4 == 0) {
        kind = "redirect, then " + kind;
        server.push(std::string("HTTP/1.1 302 Found\r\nLocation: ") + redirectPath + "\r\nContent-Length: 0\r\n\r\n");
    }
    server.push(answer);
    return kind;
}

}  // namespace testsupport
