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

private:
    SharedObjectObject* m_owner;
};

}  // namespace tolvane
