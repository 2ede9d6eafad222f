#include "api/media/SoundObject.h"

#include "api/media/CScriptDecomp.h"
#include "api/media/SoundChannelObject.h"
#include "api/media/SoundTransformObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/swf/SCharacter.h"
#include "vm/core/ErrorIds.h"
#include "vm/objects/CodeContext.h"
#include "vm/objects/VTable.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/String.h"

namespace tolvane {

SoundObject::SoundObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate)
    , m_record(SoundDataRecord::initial())
{
    // The creator: the running code, when there is any (a Sound made by
    // the player itself has none).
    if (auto* context = static_cast<PlayerCodeContext*>(core()->currentCodeContext())) {
        m_creatorContext = context->securityContext();
        m_creatorMovie = context->movie();
    }
    m_record.flags = 0;
    m_record.sampleCount = kUnknownSampleCount;
    m_record.complete = 1;
    m_record.buffering = 0;
    m_record.originContext = m_creatorContext;
}

SoundObject::~SoundObject()
{
    m_sampleData = nullptr;
}

void SoundObject::_load(URLRequestObject* request, bool checkPolicyFile, double bufferTime)
{
    (void)checkPolicyFile;
    (void)bufferTime;
    PlayerToplevel* toplevel = playerToplevel();
    if (hasSoundData() || m_sampleData)
        ErrorClass::throwError(toplevel->resolveClassById(kIllegalOperationErrorClassId), kIncorrectSequence);
    if (request) {
        // Loads over URLs come with the URL-stream side of Sound.
        toplevel->throwErrorArgs1(kNotImplementedError, core()->newStringFromUtf8CString("zinth.media::Sound/_load"));
    }
    // An embedded sound: the sound character linked to this object's class
    // in the movies of the toplevel. Without one the Sound stays empty.
    SCharacter* character = toplevel->findLibrarySymbolForClass(vtable->traits, SCharacter::kSound);
    if (!character)
        return;
    m_record = character->u.sound;
    m_bytesLoaded = static_cast<uint32_t>(m_record.byteLength);
    m_bytesTotal = m_record.byteLength;
    m_loading = false;
    m_record.complete = 1;
    m_record.originContext = PlayerAvmCore::movieSecurityContext(character->m_player);
}

SoundChannelObject* SoundObject::play(double startTime, int32_t loops, SoundTransformObject* sndTransform)
{
    PlayerToplevel* toplevel = playerToplevel();
    if (!hasSoundData() && !m_loading && !m_sampleData) {
        // No data and no load: a dynamic sound when script listens for
        // "sampleData", else nothing to play.
        if (!hasEventListener(core()->newStringFromUtf8CString("sampleData")))
            ErrorClass::throwError(toplevel->argumentErrorClass(), kInvalidSound);
        ClassClosure* byteArrayClass = toplevel->byteArrayClass();
        Atom argv[1] = {byteArrayClass->toAtom()};
        auto* data = static_cast<ByteArrayObject*>(atomToObject(byteArrayClass->construct(0, argv)));
        data->byteArray().setEndian(DataIOBase::kBigEndian);
        m_sampleData = data;
        installScriptSoundDecoder();
        m_record.flags = kDynamicSoundFlags;
        m_record.data = nullptr;
        m_record.byteLength = INT32_MAX;
        m_record.sampleCount = kUnknownSampleCount;
        m_record.complete = 1;
        m_record.buffering = 1;
        loops = 0;
    }
    ClassClosure* cls = toplevel->resolveClassById(kSoundChannelClassId);
    auto* channel = static_cast<SoundChannelObject*>(toplevel->constructWithSignature(cls, ""));
    if (!channel || !channel->startChannel(this, m_loading, loops, startTime))
        return nullptr;
    if (sndTransform)
        channel->set_soundTransform(sndTransform);
    return channel;
}

}  // namespace tolvane
