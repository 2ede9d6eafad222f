// Reads the response heads of one HTTP exchange from their bytes, as the
// transport hands them over (whole lines or any pieces of them).
//
// An exchange may bring several heads: interim 1xx responses, and the
// responses of redirects or authentication rounds the transport follows.
// Each status line starts a new head; the last complete head with a status
// of 200 or more is the final one. The text of all heads together is bounded
// (kMaxHeadBytes): a server that sends more, in one huge line, in thousands of
// fields or in an endless run of interim responses, fails the exchange
// instead of growing memory. The reader never looks at more than it keeps.
#pragma once

#include "host/net/HttpMessage.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace host {

class HttpHeadReader {
public:
    // Below the transport's own limit of 100 KB for one header line, so that
    // ours is the one that applies.
    static constexpr size_t kMaxHeadBytes = 64 * 1024;

    enum class Failure { kNone, kTooLarge, kBadStatusLine };

    explicit HttpHeadReader(size_t limit = kMaxHeadBytes) : m_limit(limit) {}

    // Takes the next bytes of head text. False once the reader has failed
    // (it then takes nothing more).
    bool feed(std::string_view bytes);

    Failure failure() const { return m_failure; }
    bool failed() const { return m_failure != Failure::kNone; }
    // The last complete head whose status is 200 or more.
    const HttpResponseHead* finalHead() const { return m_final ? &*m_final : nullptr; }
    // Complete heads seen so far, interim ones included.
    size_t completeHeads() const { return m_completeHeads; }
    // Bytes taken so far (never more than the limit plus one piece).
    size_t bytesSeen() const { return m_seen; }
    // Bytes of head text held (the partial line and the head in progress).
    size_t bytesHeld() const;

    // Forgets everything (a new exchange).
    void reset();

private:
    void takeLine(std::string_view line);
    bool startHead(std::string_view line);

    size_t m_limit;
    size_t m_seen = 0;
    Failure m_failure = Failure::kNone;
    std::string m_partial;
    bool m_inHead = false;
    HttpResponseHead m_current;
    std::optional<HttpResponseHead> m_final;
    size_t m_completeHeads = 0;
};

}  // namespace host
