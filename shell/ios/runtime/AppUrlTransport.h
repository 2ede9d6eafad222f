// The player's transfers of the application's own URLs: an "app:" URL that
// names the initial window's content is served from the movie the
// executable carries (CTPlayer::embeddedRootMovie); other "app:" and
// "app-storage:" URLs read their file below the bundle or the storage
// folder (never outside it, at most kMaxFileBytes); every other URL goes to
// the next transport (none: the transfer cannot start).
#pragma once

#include "player/core/loading/CorePlayerUrlQueue.h"

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

class CTPlayer;

namespace runtime {

class AppUrlTransport final : public coreplayer::PlayerStreamTransport {
public:
    // The largest file an "app:" URL reads.
    static constexpr size_t kMaxFileBytes = 256u * 1024 * 1024;

    // The roots of the two schemes are asked at each transfer.
    using RootSource = std::function<std::string()>;
    AppUrlTransport(CTPlayer* player, RootSource applicationRoot, RootSource storageRoot,
                    coreplayer::PlayerStreamTransport* next = nullptr)
        : m_player(player), m_applicationRoot(std::move(applicationRoot)), m_storageRoot(std::move(storageRoot)),
          m_next(next)
    {
    }

    bool start(coreplayer::PlayerURLStream& stream) override;
    bool poll(coreplayer::PlayerURLStream& stream) override;
    void cancel(coreplayer::PlayerURLStream& stream) override;

    void setNext(coreplayer::PlayerStreamTransport* next) { m_next = next; }
    // Transfers served from the embedded movie, and from files.
    int embeddedServed() const { return m_embeddedServed; }
    int filesServed() const { return m_filesServed; }

private:
    // Whether the stream is one this transport answered (else the next
    // transport's).
    bool isOwn(const coreplayer::PlayerURLStream& stream) const;

    CTPlayer* m_player;
    RootSource m_applicationRoot;
    RootSource m_storageRoot;
    coreplayer::PlayerStreamTransport* m_next;
    int m_embeddedServed = 0;
    int m_filesServed = 0;
    std::unordered_set<const coreplayer::PlayerURLStream*> m_own;
};

// The whole file when it is a regular file of at most limit bytes.
bool readBoundedFile(const std::string& path, size_t limit, std::vector<uint8_t>& out);

}  // namespace runtime
