// The classic FileReference and FileReferenceList natives: one native
// function each, called by the classic object model with a call record and a
// selector. They check the administrator settings and the networking
// permission, convert the classic arguments and call the file reference
// machinery; results are classic values and events come back later as
// classic callbacks on the owner object.
//
// FileReference selectors: 0 browse (typelist), 1 upload (url,
// uploadDataFieldName, testUpload), 2 download (url, defaultFileName),
// 3 cancel, 200 the constructor, 300-310 the property accessors (1000: a
// property without a setter, which does nothing). FileReferenceList: 0
// browse (typelist); every other selector does nothing.
//
// What the natives need of the core player comes through the
// ClassicFileReferenceServices registered for its classic half; a player
// without them answers every call with undefined.
#pragma once

#include "player/classic/model/NativeCallInfo.h"

#include <cstdint>

class ClassicPlayer;
class FileReferenceManager;
class ScriptObject;
class SecurityContext;

class ClassicFileReferenceServices {
public:
    // checkUrlRequest's answer that allows the request.
    static constexpr int32_t kRequestAllowed = 1;
    // allowNetworking's answer "none".
    static constexpr int32_t kNetworkingNone = 2;

    virtual ~ClassicFileReferenceServices() = default;
    // The player's file reference manager, made on first use.
    virtual FileReferenceManager* fileReferenceManager() = 0;
    // The administrator settings for the content of the context:
    // "LocalFileReadDisable"; "FileDownloadDisable" for a host not among the
    // "FileDownloadEnabledDomain" entries; the same for uploads.
    virtual bool localFileReadDisabled(SecurityContext* context) = 0;
    virtual bool downloadsBlocked(SecurityContext* context) = 0;
    virtual bool uploadsBlocked(SecurityContext* context) = 0;
    virtual int32_t allowNetworking(SecurityContext* context) = 0;
    // Whether a dialog may open now (user interaction).
    virtual bool hasTrustedAccess(SecurityContext* context) = 0;
    virtual int32_t checkUrlRequest(const char* url, SecurityContext* context, int32_t kind) = 0;
    // Calls the owner's method with the owner as first argument and, when
    // extra is set, that text as the second.
    virtual void callOwner(ScriptObject* owner, const char* method, const char* extra) = 0;
    // "onProgress" with (owner, done, total) as numbers.
    virtual void callOwnerProgress(ScriptObject* owner, double done, double total) = 0;
};

// Property selectors.
enum ClassicFileReferenceSelector : uintptr_t {
    kClassicBrowse = 0,
    kClassicUpload = 1,
    kClassicDownload = 2,
    kClassicCancel = 3,
    kClassicConstructor = 200,
    kClassicGetName = 300,
    kClassicGetType = 301,
    kClassicGetSize = 303,
    kClassicGetModificationDate = 304,
    kClassicGetCreationDate = 305,
    kClassicGetCreator = 307,
    kClassicGetPostData = 309,
    kClassicSetPostData = 310,
    kClassicNoSetter = 1000,
};

// The services of a player's classic half (null clears them). The core
// player registers its own when it starts and clears them at teardown.
void setClassicFileReferenceServices(const ClassicPlayer* player, ClassicFileReferenceServices* services);
ClassicFileReferenceServices* classicFileReferenceServices(const ClassicPlayer* player);

void classicFileReferenceNative(NativeCallInfo* call);
void classicFileReferenceListNative(NativeCallInfo* call);
