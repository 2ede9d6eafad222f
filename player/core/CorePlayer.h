// CorePlayer: the player object. This first cut holds only the list of
// socket records of classic script objects whose sockets wait for their
// connection; the core player's work builds on it.
#pragma once

class SocketRecord;

class CorePlayer {
public:
    CorePlayer() = default;
    // Destroys the records still listed.
    ~CorePlayer();
    CorePlayer(const CorePlayer&) = delete;
    CorePlayer& operator=(const CorePlayer&) = delete;

    // Puts a record at the head of the list (the player owns it from then on).
    void addSocketRecord(SocketRecord* record);
    // Unlinks and destroys the first record whose handle resolves to the
    // script object. True when a record was removed whose weak reference
    // still yields its object; false when none matched (the list is then
    // unchanged).
    bool removeSocketRecord(const void* scriptObject);

    SocketRecord* socketRecords() const { return m_socketRecords; }

private:
    SocketRecord* m_socketRecords = nullptr;
};
