// What the core player answers the classic FileReference and
// FileReferenceList natives (groups 2204 and 2205): the player's file
// reference manager, the administrator's file settings for the asking
// content, its networking permission and user interaction, the URL check of
// an upload or download, and the owner's notifications as broadcasts
// ("onSelect", "onProgress" ...) with the owner as first argument.
//
// The natives find these answers by their classic player; the player
// registers them on the first call of either group and withdraws them when
// its file reference manager goes, so a later player made at the same
// address never finds a stale entry.
#pragma once

#include "platform/filereference/ClassicFileReferenceNatives.h"

class CorePlayer;

class CoreClassicFileReferenceAnswers final : public ClassicFileReferenceServices {
public:
    explicit CoreClassicFileReferenceAnswers(CorePlayer& player);
    ~CoreClassicFileReferenceAnswers() override;
    CoreClassicFileReferenceAnswers(const CoreClassicFileReferenceAnswers&) = delete;
    CoreClassicFileReferenceAnswers& operator=(const CoreClassicFileReferenceAnswers&) = delete;

    FileReferenceManager* fileReferenceManager() override;
    bool localFileReadDisabled(SecurityContext* context) override;
    bool downloadsBlocked(SecurityContext* context) override;
    bool uploadsBlocked(SecurityContext* context) override;
    int32_t allowNetworking(SecurityContext* context) override;
    bool hasTrustedAccess(SecurityContext* context) override;
    int32_t checkUrlRequest(const char* url, SecurityContext* context, int32_t kind) override;
    void callOwner(ScriptObject* owner, const char* method, const char* extra) override;
    void callOwnerProgress(ScriptObject* owner, double done, double total) override;

private:
    CorePlayer& m_player;
};

// The table's handlers of groups 2204 and 2205: they make sure the calling
// player's answers are registered, then run the natives.
void coreClassicFileReferenceNative(NativeCallInfo* call);
void coreClassicFileReferenceListNative(NativeCallInfo* call);
