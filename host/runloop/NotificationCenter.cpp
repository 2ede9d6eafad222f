/*
 * Keeps the observations in one list, in the order they were added, and delivers each post from a
 * snapshot of it. A post collects the matching entries under m_lock, then calls them with the lock
 * released, so a callback can come back into the centre without deadlock. Entries are shared, so
 * one erased during a post stays alive until the snapshot goes, and its removed flag tells the
 * post to skip it.
 */
#include "host/runloop/NotificationCenter.h"

#include <algorithm>

namespace host {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* const center = new NotificationCenter();
    return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(std::string name, const void* object,
                                                          Observer observer, const void* owner) {
    auto entry = std::make_shared<Entry>();
    entry->name = std::move(name);
    entry->object = object;
    entry->owner = owner;
    entry->observer = std::move(observer);
    std::lock_guard<std::mutex> hold(m_lock);
    // Counts up before use, so the first token is 1 and 0 stays free.
    entry->token = ++m_lastToken;
    m_entries.push_back(entry);
    return entry->token;
}

bool NotificationCenter::removeObserver(Token token) {
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [token](const std::shared_ptr<Entry>& entry) { return entry->token == token; });
    if (it == m_entries.end()) {
        return false;
    }
    (*it)->removed = true;
    m_entries.erase(it);
    return true;
}

size_t NotificationCenter::removeObserversOf(const void* owner) {
    // Observations added without an owner store null, so a null argument would otherwise match and
    // remove them all.
    if (!owner) {
        return 0;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    return std::erase_if(m_entries, [owner](const std::shared_ptr<Entry>& entry) {
        if (entry->owner != owner) {
            return false;
        }
        entry->removed = true;
        return true;
    });
}

void NotificationCenter::post(std::string name, const void* object, std::any userInfo) {
    post(Notification{std::move(name), object, std::move(userInfo)});
}

void NotificationCenter::post(const Notification& notification) {
    std::vector<std::shared_ptr<Entry>> matching;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (const auto& entry : m_entries) {
            // A post with a null object reaches just the entries whose own object is null.
            if ((entry->name.empty() || entry->name == notification.name) &&
                (!entry->object || entry->object == notification.object)) {
                matching.push_back(entry);
            }
        }
    }
    for (const auto& entry : matching) {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (entry->removed) {
                continue;
            }
        }
        entry->observer(notification);
    }
}

size_t NotificationCenter::observerCount() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_entries.size();
}

}  // namespace host
