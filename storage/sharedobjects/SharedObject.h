// SharedObject: one live local shared object of a player: its key, its
// storage paths, its flags and the classic object that stands for it. It is
// made by getLocal, kept in its player's SharedObjectRegistry, loaded from its
// file, written back by flush (on request, at a forced clear and at shut-down)
// and detached when its script object goes or the player is destroyed.
//
// Main thread only. The record lives outside the collected heap; its classic
// object (m_object) carries it as native data.
#pragma once

#include "player/classic/model/ScriptAtom.h"
#include "storage/sharedobjects/SharedObjectPaths.h"

#include <cstdint>
#include <string>
#include <vector>

class ScriptObject;
class SharedObjectConnection;
class SharedObjectPlayerServices;
class SharedObjectRegistry;
class WKScriptVariableParser;
struct SharedObjectSyncEvent;

// The kept image of an object's data, for change detection by comparison
// (objects whose data the change hooks cannot watch).
// It is the whole file image (a flush writes it as it is), or, right after a
// load, the file's own bytes.
struct SharedObjectDataImage {
    std::vector<uint8_t> bytes;
    // No property was written into the image.
    bool empty = true;
};

class SharedObject {
public:
    enum Flags : uint16_t {
        kLocalCopy = 1,
        kServerPersistent = 2,
        kLocalOnly = 4,
        kSecure = 8,
    };

    SharedObject(SharedObjectPlayerServices* player, SharedObjectRegistry* registry);
    virtual ~SharedObject();
    SharedObject(const SharedObject&) = delete;
    SharedObject& operator=(const SharedObject&) = delete;

    // ---- Virtual operations, in slot order after the destructor.
    // Closes the object, unties its data and leaves the registry.
    virtual void detach();
    // The holder of the kept data image, or null. The classic object keeps
    // one too: a plain property store on its data calls no change hook, so
    // a flush compares the data's image with the one last taken.
    virtual SharedObjectDataImage* dataImage();
    // A new empty "data" object (kind 20) on the classic object; what hung
    // below the old one is untied.
    virtual void resetData();
    // Calls the method of that name on the classic object with the
    // arguments (the player runs its queued actions after it); whether a
    // method was called.
    virtual bool invokeHandler(const char* name, const ScriptAtom* args, int argc);
    // The body of the file: the u32 word (the version number for classic
    // objects) and every storable property of "data" with its name, AMF0
    // value and state byte; true when a property was written.
    virtual bool writeData(WKScriptVariableParser& writer, bool reset);
    // Reads a body (the reader starts at its encoding word) up to endOffset
    // into "data".
    virtual void readData(WKScriptVariableParser& reader, uint32_t endOffset, uint32_t encoding);
    // Ties the loaded Objects and Arrays of "data" (and what hangs below
    // them) to the data object through the parent links, so that their
    // later changes mark the data (SharedDataLinks.h).
    virtual void linkLoadedData();
    // A reader for this object's bodies (the classic coder here).
    virtual WKScriptVariableParser* newReader(const uint8_t* bytes, uint32_t length);
    virtual WKScriptVariableParser* newWriter();
    // A writer for the object's next image, with room for about the size of
    // the last one taken at once (an image is most often about the size of
    // the one before it) rather than grown into.
    WKScriptVariableParser* newImageWriter();
    // A status report: an Object with "code", "level", and "description"
    // and "details" when given, handed to "onStatus" while m_inCallback is
    // set.
    virtual void raiseStatus(const char* code, const char* level, const char* description, const char* details);

    // A failed create: "SharedObject.Failed" to the global "System" object's
    // onStatus (the global object's own when "System" is not an object).
    static void reportCreateFailure(SharedObjectPlayerServices* player);

    // ---- Store operations.
    // Builds the whole file image into writer; its length, and in *empty
    // whether no property was written.
    uint32_t serialize(WKScriptVariableParser& writer, bool* empty);
    // Reads the object's file (or the raw legacy path, then migrates).
    void load(const std::string& rawLegacyPath);
    // Reads one file image into "data": false (data left empty) when the
    // image fails a check or its body cannot be read whole.
    bool loadImage(const uint8_t* bytes, size_t size);
    bool flush(double minimumDiskSpace, bool force);
    void checkForChanges();
    bool writeFile(const uint8_t* image, uint32_t length, bool empty);
    void close();

    // The "data" object of the classic object, or null.
    ScriptObject* dataObject() const;

    // ---- Remote synchronisation (SharedObjectRemote.cpp)
    // Sends the properties changed here: only with changes, connected and
    // not awaiting an acknowledgement; unless forced, paced by the update
    // interval on the connection's network timer.
    void sendUpdate(bool force);
    // Reads the events from the reader's position to endOffset and applies
    // them. Every event is read and checked first: a broken message changes
    // nothing and answers false.
    bool handleSyncEvents(WKScriptVariableParser& reader, uint32_t endOffset);
    // The reading half: every event from the reader's position to
    // endOffset, each payload read as its type says; false when the bytes
    // break anywhere.
    bool readSyncEvents(WKScriptVariableParser& reader, uint32_t endOffset,
                        std::vector<SharedObjectSyncEvent>& events);
    // The applying half, on "data": the classic object's here; the script
    // API's record applies them to its script object's data and raises a
    // "sync" event.
    virtual void applySyncEvents(std::vector<SharedObjectSyncEvent>& events);
    // A received send event: its handler called with its arguments while
    // m_inCallback is set.
    void runSendEvent(const SharedObjectSyncEvent& event);
    // An update's events: for every property of "data" changed here and not
    // sent (state 1) a request change, or a request remove for undefined
    // and null, the property then counted as sent (state 2); whether any
    // event was written.
    virtual bool writeUpdateEvents(WKScriptVariableParser& writer);
    // Disconnected: every property sent and not confirmed counts as changed
    // here again.
    virtual void returnSentChanges();
    // Whether the object's messages take the encoding of the connection it
    // is connected to (the script API's objects; classic ones always send
    // AMF0).
    virtual bool followsConnectionEncoding() const { return false; }
    // Ties the object to a connection and sends the use event (name, then
    // "?" and the parameters when given); awaits the initial sync.
    void connectRemote(SharedObjectConnection* connection, const std::string& parameters);
    // A send event: the handler's name (the first value) and the arguments
    // as values of the object model's encoding, for the server to relay.
    void sendCall(const ScriptAtom* args, int argc);
    // The last update (forced), the release event, then disconnect.
    void closeRemote();
    // Clears the connection; sent properties count as changed again.
    void disconnect();
    bool isConnected() const { return m_connection != nullptr; }
    // The message kind this object sends: AMF3 when its script object's
    // encoding is 3.
    uint8_t messageKind() const;

    // ---- Fields (the storage strings are SharedObject::buildPaths's).
    static bool buildPaths(SharedObjectRegistry& registry, const SharedObjectContext& context,
                           const std::string* urlOverride, const std::string* remoteUri,
                           const std::string* localPath, const std::string& name, bool create, bool secure,
                           SharedObjectPaths* out);

    SharedObjectPlayerServices* m_player;
    SharedObjectRegistry* m_registry;
    std::string m_key;
    std::string m_name;
    std::string m_remoteUri;
    std::string m_longName;
    std::string m_legacyFile;
    std::string m_file;
    std::string m_existingFile;
    std::string m_legacyDir;
    std::string m_dir;
    uint32_t m_version = 0;
    uint32_t m_reserved = 0;
    std::string m_contextUrl;
    SharedObject* m_next = nullptr;
    int m_serial = 0;
    ScriptObject* m_object = nullptr;
    uint16_t m_flags = 0;
    bool m_dirty = false;
    bool m_changesPending = false;
    bool m_inCallback = false;
    bool m_deferredClose = false;
    // Whether the creating context is privileged (its files then live under
    // root 0).
    bool m_privilegedContext = false;
    // The domain folder name the storage limit is asked for.
    std::string m_domain;
    SharedObjectDataImage m_image;
    // ---- Remote state
    SharedObjectConnection* m_connection = nullptr;
    // Milliseconds between updates (infinite: only forced ones are sent).
    double m_updateIntervalMs = 0;
    uint32_t m_lastSendTime = 0;
    bool m_awaitingAck = false;
    bool m_awaitingInitialSync = false;
    // The object encoding of the script object (0 for the classic model).
    uint32_t m_objectEncoding = 0;
    // Set while the store itself writes "data" (a load, the server's
    // events): those stores are no changes made here.
    bool m_storing = false;
};
