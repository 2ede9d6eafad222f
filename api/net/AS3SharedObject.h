// The record of a script shared object (the store's record bound to its
// SharedObjectObject), apart from SharedObjectObject.h so that the classic
// types it derives from stay out of the files that see the script class.
#pragma once

#include "api/net/SharedObjectObject.h"
#include "storage/sharedobjects/SharedObject.h"

namespace tolvane {

// The record of a script shared object: the store's record whose data is
// the script object's, written and read in the owner's object encoding, and
// whose status reports are "netStatus" events of the owner.
class AS3SharedObject final : public ::SharedObject {
public:
    AS3SharedObject(SharedObjectPlayerServices* player, SharedObjectRegistry* registry, SharedObjectObject* owner);
    ~AS3SharedObject() override;

    SharedObjectObject* scriptObject() const { return m_owner; }
    // The owner is going: nothing is written for it any more.
    void ownerGone();

    void resetData() override;
    bool invokeHandler(const char* name, const ::ScriptAtom* args, int argc) override;
    void raiseStatus(const char* code, const char* level, const char* description, const char* details) override;
    // The encoding word (the owner's objectEncoding), then every enumerable
    // dynamic property of the data that is not a function, with its state
    // byte (0: local); a value that cannot be encoded fails the writer.
    bool writeData(WKScriptVariableParser& writer, bool reset) override;
    // Reads the properties of a body in its own encoding word's encoding
    // into the data; a body that cannot be read whole fails the reader.
    void readData(WKScriptVariableParser& reader, uint32_t endOffset, uint32_t encoding) override;

    // ---- Remote objects
    // Coders whose classic values carry the owner's script values (AMF3
    // after the switch marker from object encoding 3 up).
    WKScriptVariableParser* newReader(const uint8_t* bytes, uint32_t length) override;
    WKScriptVariableParser* newWriter() override;
    // The server's events applied to the owner's data and property states;
    // the change list raised as a "sync" SyncEvent.
    void applySyncEvents(std::vector<SharedObjectSyncEvent>& events) override;
    // The properties of the owner's data in state 1, as request change or
    // request remove events.
    bool writeUpdateEvents(WKScriptVariableParser& writer) override;
    void returnSentChanges() override;
    bool followsConnectionEncoding() const override { return true; }

private:
    SharedObjectObject* m_owner;
};

}  // namespace tolvane
