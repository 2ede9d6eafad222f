#include "player/core/ClassicNativeTable.h"

#include "media/sound/live/MicrophoneNatives.h"
#include "media/streams/NetStream.h"
#include "net/rtmp/NetConnection.h"
#include "platform/localconnection/ClassicLocalConnection.h"
#include "platform/sockets/ClassicXmlSocket.h"
#include "player/classic/model/TextField.h"
#include "player/classic/natives/ClassicArrayNatives.h"
#include "player/classic/natives/ClassicConversionNatives.h"
#include "player/classic/natives/ClassicDate.h"
#include "player/classic/natives/ClassicNumberNatives.h"
#include "player/classic/natives/ClassicPropertyNatives.h"
#include "player/classic/natives/ClassicStringNatives.h"
#include "player/classic/natives/ClassicXmlTokens.h"
#include "player/classic/natives/ExternalInterface.h"
#include "player/classic/natives/StyleSheetObject.h"
#include "player/classic/natives/TextFormat.h"
#include "player/classic/xml/XMLNode.h"
#include "player/core/CorePlayer.h"
#include "player/core/classic/ClassicClipNatives.h"
#include "player/core/classic/ClassicColorNatives.h"
#include "player/core/classic/ClassicCoreNatives.h"
#include "player/core/classic/ClassicDrawingNative.h"
#include "player/core/classic/ClassicInterval.h"
#include "player/core/classic/ClassicKeyNative.h"
#include "player/core/classic/ClassicSelectionNative.h"
#include "player/core/classic/ClassicSmallNatives.h"
#include "player/core/classic/ClassicSound.h"
#include "player/core/classic/ClassicMovieClipLoader.h"
#include "player/core/classic/ClassicUrlVariables.h"
#include "player/core/classic/ClassicSystemNatives.h"
#include "player/core/globals/CapabilitiesRecord.h"
#include "player/core/text/ClassicTextRenderer.h"
#include "player/core/tick/CoreSharedObjects.h"
#include "player/display/text/ClassicTextSnapshot.h"

void idleClassicNative(NativeCallInfo*) {}

void emptyClassicNative(NativeCallInfo*) {}

namespace {

// The capabilities query (method 0 on the capabilities object): the
// player's record, then the members filled from it and by the platform.
void capabilitiesQueryNative(NativeCallInfo* call)
{
    ScriptObject* object = call->thisAtom.isObject() ? call->thisAtom.objectValue() : nullptr;
    auto* player = static_cast<CorePlayer*>(call->player);
    CapabilitiesRecord record;
    player->capabilitiesNative(static_cast<int32_t>(call->methodIndex), object != nullptr, &record, nullptr);
    if (call->methodIndex == 0)
        player->fillCapabilitiesObject(record, object);
}

// The classic Microphone natives, on the player's microphone manager (made
// by the first call).
void coreMicrophoneNatives(NativeCallInfo* call)
{
    if (call && call->player)
        static_cast<CorePlayer*>(call->player)->microphoneManager();
    MicrophoneNatives(call);
}

// The classic Camera natives, on the player's cameras (made by the first
// call); nothing for a player without capture.
void coreCameraNatives(NativeCallInfo* call)
{
    PlayerCameras* cameras = call && call->player ? static_cast<CorePlayer*>(call->player)->cameras() : nullptr;
    if (cameras)
        cameras->classicNative(call);
}

// In the order of the class list. The idle rows: 12 the sandbox settings and
// 2108 NetGroup (not filed yet). Forwarded above the core, to the handlers api/classic installs:
// 1100–1103 and 1107–1112.
constexpr ClassicNativeEntry kClassicNativeTable[] = {
    {1, propertyFlagsNative},
    {2, constructorCallNative},
    {3, conversionNative},
    {4, installNativesNative},
    {5, mouseNative},
    {9, updateAfterEventNative},
    {11, capabilitiesQueryNative},
    {12, idleClassicNative},
    {13, imeNative},
    {14, ExternalInterface::nativeMethods},
    {15, urlResolveNative},
    {100, globalFunctionsNative},
    {101, objectNative},
    {102, stringCaseNative},
    {103, classicDateNative},
    {104, TextField::classicNatives},
    {105, buttonNative},
    {106, numberNative},
    {107, booleanNative},
    {110, TextFormat::classicNatives},
    {112, movieClipLoaderNative},
    {113, StyleSheetObject::classicNatives},
    {200, mathNative},
    {250, classicIntervalNative},
    {251, ClassicStringNatives::dispatch},
    {252, ClassicArrayNatives::dispatch},
    {253, XMLNode::nativeMethods},
    {300, xmlTokensNative},
    {301, urlVariablesNative},
    {400, classicXmlSocketNative},
    {500, classicSoundNative},
    {600, selectionNative},
    {666, stageNative},
    {667, videoNative},
    {700, colorNative},
    {800, keyNative},
    {900, classicMovieClipNative},
    {901, drawingNative},
    {1021, showRedrawRegionsNative},
    {1066, setClipboardNative},
    {1067, classictextsnapshot::textSnapshotNative},
    {1100, forwardedClassicNative<1100>},
    {1101, forwardedClassicNative<1101>},
    {1102, forwardedClassicNative<1102>},
    {1103, forwardedClassicNative<1103>},
    {1107, forwardedClassicNative<1107>},
    {1105, colorTransformNative},
    {1106, transformNative},
    {1108, forwardedClassicNative<1108>},
    {1109, forwardedClassicNative<1109>},
    {1110, forwardedClassicNative<1110>},
    {1111, forwardedClassicNative<1111>},
    {1112, forwardedClassicNative<1112>},
    {1999, viewStateNative},
    {2100, NetConnection::dispatchNative},
    {2101, NetStream::nativeDispatch},
    {2102, coreCameraNatives},
    {2104, coreMicrophoneNatives},
    {2106, coreSharedObjectNative},
    {2107, emptyClassicNative},
    {2108, idleClassicNative},
    {2150, classictextrenderer::classicTextRendererNative},
    {2151, classictextrenderer::classicTextRendererNative},
    {2198, sandboxQueryNative},
    {2200, classicLocalConnectionNative},
    {2204, coreClassicFileReferenceNative},
    {2205, coreClassicFileReferenceListNative},
    {2401, assetCacheNative},
};
static_assert(std::size(kClassicNativeTable) == kClassicNativeTableLength);

}  // namespace

std::span<const ClassicNativeEntry, kClassicNativeTableLength> classicNativeTable()
{
    return std::span<const ClassicNativeEntry, kClassicNativeTableLength>(kClassicNativeTable);
}
