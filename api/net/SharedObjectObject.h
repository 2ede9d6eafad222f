// The native side of the script SharedObject: a bridge object whose classic
// core object (the peer) carries the player's shared-object record, an
// AS3SharedObject bound back to the script object. getLocal finds or makes
// the pair through the classic natives of class 2106; the record loads and
// flushes the script object's data through the encodings' coders (AMF3 for
// object encoding 3, AMF0 below); flush, size, clear and close reach the
// record through the bridge's numbered invoke. The record's class is in
// AS3SharedObject.h, so that files which see this one see no classic type.
// getRemote binds a remote object the same way; its record applies the
// server's messages to the script object's data and raises "sync".
#pragma once

#include "api/net/AvmBridgeObject.h"
#include "vm/gc/WriteBarrierRC.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace tolvane {

class AS3SharedObject;
class PlayerToplevel;
struct SharedObjectBindRequest;
class String;

class SharedObjectObject : public AvmBridgeObject {
public:
    // The classic native class of shared objects.
    static constexpr int32_t kSharedObjectNatives = 2106;
    // Errors of the natives.
    static constexpr int32_t kCreateFailedError = 2134;
    static constexpr int32_t kNetworkingNoneError = 2146;
    static constexpr int32_t kInvalidObjectError = 2159;
    static constexpr int32_t kBadEncodingError = 2008;
    static constexpr int32_t kNotAnObjectError = 2004;
    static constexpr int32_t kWrongTypeError = 2005;
    static constexpr int32_t kReadOnlyError = 1074;
    // Bits of a property's state.
    static constexpr uint8_t kChangedLocally = 1;
    static constexpr uint8_t kSentToServer = 2;

    // The bridge's construction with the given object encoding and a new
    // empty data object; unbound (no peer) until getLocal binds it.
    SharedObjectObject(VTable* vtable, ScriptObject* delegate, uint32_t objectEncoding = 3);
    ~SharedObjectObject() override;

    // Makes a new unbound instance (the class's construction, the compiled
    // constructor run).
    using InstanceMaker = std::function<SharedObjectObject*()>;
    // The one script object of the local shared object of that name and
    // path: the open one, else a new instance from make bound to a new
    // record (its stored data loaded). TypeError 2007 for a null name,
    // SecurityError 2146 when networking is "none", Error 2134 when the
    // record cannot be made.
    static SharedObjectObject* getLocal(PlayerToplevel* toplevel, String* name, String* localPath, bool secure,
                                        const InstanceMaker& make);
    // The one script object of the remote shared object of that name, URI
    // and persistence (a String: a local path, the object persistent with a
    // local copy; true: persistent on the server), found or made as getLocal
    // does. ArgumentError 2005 for a persistence neither a Boolean nor a
    // String.
    static SharedObjectObject* getRemote(PlayerToplevel* toplevel, String* name, String* remotePath,
                                         Atom persistence, bool secure, const InstanceMaker& make);
    // deleteAll and getDiskUsage: the classic folder operation (206 or 207)
    // on the url under the running code's context, its answer as an int.
    // TypeError 2007 for a null url, IllegalOperationError 2014 when the
    // operation answers no number.
    static int32_t folderOperation(PlayerToplevel* toplevel, String* url, bool deleting);

    // ---- Instance natives
    ScriptObject* get_data() const { return m_data.value(); }
    uint32_t get_objectEncoding();
    void set_objectEncoding(uint32_t version);
    Atom get_client() { return clientOrSelf()->toAtom(); }
    void set_client(Atom object);
    void setDirty(String* propertyName);
    // invoke and invokeWithArgsArray are the bridge's.

    // The encoding field itself (no peer check), for the record's bodies.
    uint32_t objectEncodingField() const { return m_objectEncoding; }
    ScriptObject* clientOrSelf() { return m_client.value() ? m_client.value() : this; }
    // Calls aimed at this object go to the client.
    bool callClientMethod(const char* methodName, const ::ScriptAtom* argv, int32_t argc, AvmBridgeObject* target,
                          ::ScriptAtom* result) override;
    // The state of a property (0 without an entry).
    uint8_t propertyState(const std::string& name) const;
    // A new empty data object (a clear, a body that fails to load).
    void resetData();
    // The record bound to this object, or null (set and cleared by the
    // record, so that nothing here reads the peer, which the player may have
    // destroyed first at its shut-down).
    AS3SharedObject* record() const { return m_record; }
    void setRecord(AS3SharedObject* record) { m_record = record; }

    // The states by property name (bit 0: changed here and not sent; bit 1:
    // sent and not confirmed).
    std::unordered_map<std::string, uint8_t>& propertyStates() { return m_propertyStates; }
    // Whether the bound record is a remote one.
    bool isRemote() const;

private:
    // Error 2159 without a peer.
    void requirePeer();
    // Finds or makes the object through the classic find and create
    // operations of the request (getLocal's and getRemote's steps).
    static SharedObjectObject* bind(PlayerToplevel* toplevel, String* name, const SharedObjectBindRequest& request,
                                    const InstanceMaker& make);

    uint32_t m_objectEncoding;
    Krgc::WriteBarrierRC<ScriptObject*> m_data;
    Krgc::WriteBarrierRC<ScriptObject*> m_client;
    std::unordered_map<std::string, uint8_t> m_propertyStates;
    AS3SharedObject* m_record = nullptr;
};

}  // namespace tolvane
