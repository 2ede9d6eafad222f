// Notifications by name between parts of the shell that do not know each
// other (rotation, stage loaded, keyboard shown ...).
//
// An observer names the notification it wants (an empty name: every one) and
// the object it wants it from (null: any object). Posting calls the matching
// observers at once, on the posting thread, in the order they were added; an
// observer removed while a post is under way is not called after its
// removal. Observers may add and remove observers and post from inside their
// callbacks. Safe to use from any thread.
#pragma once

#include <any>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace host {

struct Notification {
    std::string name;
    const void* object = nullptr;  // the sender, compared by identity only
    std::any userInfo;
};

class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;
    // A pointer-sized handle of one observation; 0 is never one.
    using Token = uintptr_t;

    // The process-wide centre (never destroyed).
    static NotificationCenter& defaultCenter();

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // `owner` groups observations for removeObserversOf (an object that goes
    // away removes all of its observations at once); it may be null.
    Token addObserver(std::string name, const void* object, Observer observer, const void* owner = nullptr);
    bool removeObserver(Token token);
    size_t removeObserversOf(const void* owner);

    void post(const Notification& notification);
    void post(std::string name, const void* object = nullptr, std::any userInfo = {});

    size_t observerCount() const;

private:
    struct Entry {
        Token token;
        std::string name;
        const void* object;
        const void* owner;
        Observer observer;
        bool removed = false;  // under m_lock
    };

    mutable std::mutex m_lock;
    std::vector<std::shared_ptr<Entry>> m_entries;
    Token m_lastToken = 0;
};

}  // namespace host
