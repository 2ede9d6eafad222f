// The native side of the script NetStream: a bridge object whose core
// counterpart is the player's stream (classic native class 2101), made by
// ctor on a connected connection and handed its server stream number by
// onResult. The compiled members run the stream's numbered commands through
// the bridge's invoke and invokeWithArgsArray; the natives here add the
// argument and security checks of play, play2 and preloadEmbeddedData, the
// appended bytes of data generation, the statistics records, the
// reliability, sample-access and policy-file flags, the sound transform,
// the client and the multicast settings, reading and writing the core
// stream (the classic core object's native data) directly. Included by the
// API block's ids header.
#pragma once

#include "api/net/AvmBridgeObject.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"

#include "api.slots.h"

#include <cstdint>

class NetConnection;
class NetStream;
struct SoundXform;

namespace tolvane {

class ArrayObject;
class ByteArrayObject;
class NetConnectionObject;
class NetStreamPlayOptionsObject;
class SoundTransformObject;
class String;

class NetStreamObject final : public AvmBridgeObject {
public:
    static constexpr int32_t kNullParameterError = 2007;
    static constexpr int32_t kNotConnectedError = 2126;
    static constexpr int32_t kUnservedPeerError = 2129;
    static constexpr int32_t kNoCoreStreamError = 2154;
    static constexpr int32_t kMissingArgumentsError = 2001;
    static constexpr int32_t kAsfunctionError = 2157;
    static constexpr int32_t kNotALocalStreamError = 2037;
    static constexpr int32_t kBadValueError = 2004;
    // The core stream's command that takes the server's stream number.
    static constexpr uint32_t kStreamCreated = 201;
    // The core stream's named command ("play", "play2", "loadMetadata" ...).
    static constexpr uint32_t kStreamCommand = 202;
    // The core stream dispatcher's construction for a script front end.
    static constexpr int32_t kScriptConstructor = 203;
    // The core stream's peer texts and its statistics.
    static constexpr int32_t kFarIdSelector = 340;
    static constexpr int32_t kNearNonceSelector = 341;
    static constexpr int32_t kFarNonceSelector = 342;
    static constexpr int32_t kInfoSelector = 343;
    static constexpr int32_t kNetStreamClassIndex = 357;
    static constexpr int32_t kNetStreamInfoClassIndex = 184;
    static constexpr int32_t kNetStreamMulticastInfoClassIndex = 185;
    static constexpr int32_t kSoundTransformClassIndex = 95;
    // The multicast settings by index.
    enum MulticastProperty : int32_t {
        kPushNeighborLimit = 0,
        kWindowDuration = 1,
        kRelayMarginDuration = 2,
        kAvailabilityUpdatePeriod = 3,
        kFetchPeriod = 4,
        kAvailabilitySendToAll = 5,
    };

    // The bridge's construction, then an empty list of peer streams and no
    // client.
    NetStreamObject(VTable* vtable, ScriptObject* delegate);
    // The core stream goes with its classic core object's native data.
    ~NetStreamObject() override;

    // ---- Natives
    // TypeError 2007 ("connection") for null, ArgumentError 2126 while the
    // connection is not connected; on a server connection ArgumentError
    // 2129 naming the identifier when it begins with "G:" or is neither
    // null nor "connectToQVS", on a peer-to-peer (rtmfp:) connection 2129
    // for a null identifier. Then the core stream: the classic "NetStream"
    // constructed with the connection and the identifier.
    void ctor(NetConnectionObject* connection, String* peerID);
    // Error 2154 without a core stream; else the number to the core stream.
    void onResult(int32_t streamId);
    // "play" with the name, start and length (seconds made milliseconds)
    // and the reset flag; ArgumentError 2001 without arguments. On a
    // connection made to null the name passes the URL policy first.
    void play(const Atom* rest, uint32_t restCount);
    // "play2" with the options object converted once; a transition "stop"
    // passes without a stream name and despite a policy refusal.
    void play2(NetStreamPlayOptionsObject* options);
    // "loadMetadata" with the options on a connection made to null (Error
    // 2037 on any other).
    void preloadEmbeddedData(NetStreamPlayOptionsObject* options);
    // The whole array (whatever its position) to the stream's input in
    // data-generation mode; TypeError 2004 otherwise or for null.
    void appendBytes(ByteArrayObject* bytes);
    // "resetBegin", "resetSeek" or "endSequence" in data-generation mode;
    // TypeError 2004 for another text, null or another mode.
    void appendBytesAction(String* action);
    // The stream's statistics as a NetStreamInfo (null without stream).
    ScriptObject* get_info();
    // The multicast statistics (null unless the stream is a multicast
    // one with a record to give).
    ScriptObject* get_multicastInfo();
    SoundTransformObject* get_soundTransform();
    void set_soundTransform(SoundTransformObject* value);
    bool get_checkPolicyFile();
    void set_checkPolicyFile(bool state);
    Atom get_client() { return clientOrSelf()->toAtom(); }
    // TypeError 2004 for a non-object; the stream itself is kept as null.
    void set_client(Atom object);
    // The connection's encoding, else the NetConnection class default.
    uint32_t get_objectEncoding();
    double get_multicastPushNeighborLimit() { return multicastValue(kPushNeighborLimit); }
    void set_multicastPushNeighborLimit(double value) { setMulticastValue(kPushNeighborLimit, value); }
    double get_multicastWindowDuration() { return multicastValue(kWindowDuration); }
    void set_multicastWindowDuration(double value) { setMulticastValue(kWindowDuration, value); }
    double get_multicastRelayMarginDuration() { return multicastValue(kRelayMarginDuration); }
    void set_multicastRelayMarginDuration(double value) { setMulticastValue(kRelayMarginDuration, value); }
    double get_multicastAvailabilityUpdatePeriod() { return multicastValue(kAvailabilityUpdatePeriod); }
    void set_multicastAvailabilityUpdatePeriod(double value) { setMulticastValue(kAvailabilityUpdatePeriod, value); }
    double get_multicastFetchPeriod() { return multicastValue(kFetchPeriod); }
    void set_multicastFetchPeriod(double value) { setMulticastValue(kFetchPeriod, value); }
    bool get_multicastAvailabilitySendToAll() { return multicastValue(kAvailabilitySendToAll) != 0; }
    void set_multicastAvailabilitySendToAll(bool value) { setMulticastValue(kAvailabilitySendToAll, value ? 1 : 0); }
    String* get_farID() { return peerText(kFarIdSelector); }
    String* get_nearNonce() { return peerText(kNearNonceSelector); }
    String* get_farNonce() { return peerText(kFarNonceSelector); }
    // A new Array of the peer streams that are objects.
    ArrayObject* get_peerStreams();
    bool get_audioReliable();
    void set_audioReliable(bool reliable);
    bool get_videoReliable();
    void set_videoReliable(bool reliable);
    bool get_dataReliable();
    void set_dataReliable(bool reliable);
    bool get_audioSampleAccess() { return sampleAccess(true, false, false); }
    void set_audioSampleAccess(bool value) { sampleAccess(true, true, value); }
    bool get_videoSampleAccess() { return sampleAccess(false, false, false); }
    void set_videoSampleAccess(bool value) { sampleAccess(false, true, value); }
    // invoke and invokeWithArgsArray are the bridge's.

    // ---- For the core and the compiled members
    // The client, or this object while none other is set.
    ScriptObject* clientOrSelf() { return m_client.value() ? m_client.value() : this; }
    // Calls aimed at this object go to the client (no fallback).
    bool callClientMethod(const char* methodName, const ::ScriptAtom* argv, int32_t argc, AvmBridgeObject* target,
                          ::ScriptAtom* result) override;
    // The front end of the stream's connection (null when the stream has
    // none or its connection has no front end); Error 2154 without core
    // object.
    NetConnectionObject* connectionObject();
    // The core stream (null when the core object carries none).
    ::NetStream* coreStream() const;
    // The list the peer streams subscribed to this stream are kept in.
    ArrayObject* peerStreamList() const { return m_peerStreams.value(); }

    // The sound system's record of a SoundTransform and the reverse.
    static void soundTransformToXform(const SoundTransformObject* value, SoundXform* out);
    static void soundTransformFromXform(SoundTransformObject* value, const SoundXform& in);

private:
    // Error 2154 without core object.
    void requireCoreObject();
    // The core stream's connection, or null.
    ::NetConnection* coreConnection() const;
    // connectionObject without the check.
    NetConnectionObject* connectionFrontEnd() const;
    // ArgumentError 2126 unless the connection's front end is connected.
    void requireConnectedFrontEnd();
    // The URL policy for a name played on a connection made to null:
    // SecurityError 2157 for "asfunction:" when checkAsfunction, then the
    // violation of a refusal (unless ignoreRefusal).
    void checkPlayPolicy(String* name, bool checkAsfunction, bool ignoreRefusal);
    String* peerText(int32_t selector);
    double multicastValue(MulticastProperty property);
    void setMulticastValue(MulticastProperty property, double value);
    bool sampleAccess(bool audio, bool write, bool value);

    Krgc::WriteBarrierRC<ArrayObject*> m_peerStreams;
    Krgc::WriteBarrierRC<ScriptObject*> m_client;
};

class NetStreamClass final : public ClassClosure {
public:
    // A stream handed to the classic side converts to its classic core
    // object (the core's commands find their stream through it).
    explicit NetStreamClass(VTable* cvtable);
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<NetStreamObject>(ivtable, prototype);
    }

    // The compiled class's constants, embedded as the last member.
    aot::api::NetStreamClassSlots slots;
};

// The info object of the "onPlayStatus" call the stream core makes on its
// own for a bound stream: the compiled class's static
// createOnPlayStatusCompleteObject, called in an exception frame; null when
// it throws or answers no object.
ScriptObject* createOnPlayStatusCompleteObject(NetStreamObject* frontEnd);

}  // namespace tolvane
