// The lines the core player answers for the platform services
// (PlatformPlayerServices: the player's background work manager, made on
// first use and stopped with the player). Each group names the folder that
// defines it.
#pragma once

#include "player/core/answers/SecurityAnswers.h"
#include "player/core/loading/CoreClassicFileReferenceAnswers.h"
#include "player/core/loading/CoreFileReferenceAnswers.h"
#include "player/core/loading/CoreStreamSecurityHolds.h"

#include <memory>

class CorePlatformAnswers : public CoreSecurityAnswers {
public:
    using CoreSecurityAnswers::CoreSecurityAnswers;

    // ---- answered inline from the player's state (loading/ uses them)
    CorePlayerServices* backgroundMessagePlayer() override { return this; }
    CorePlayer* backgroundCompletionPlayer() override { return &self(); }
    BackgroundWorkManager*& backgroundWorkManagerSlot() override { return backgroundWorkManager; }
    bool acceptsBackgroundWork() const override { return !m_shutDown; }

    // ---- URL streams (platform/url/; loading/CorePlayerStreams.cpp): the
    // hooks of a stream's load and what its transfer reads of the player
    CorePlayerServices* urlStreamMessagePlayer() override { return this; }
    Krgc::GC* urlStreamCollector() override { return m_gc; }
    bool beginStreamLoad(URLStream* stream) override;
    void streamResponse(URLStream* stream, int32_t expectedLength) override;
    void streamData(URLStream* stream, const uint8_t* bytes, int32_t length) override;
    void streamComplete(URLStream* stream) override;
    void streamFailed(URLStream* stream) override;
    bool streamPlayerQuitting() override { return isQuitting(); }
    int32_t streamApiVersion() override;
    bool resolveNativePathUrl(const UrlResolution& url, UrlResolution& out) override;
    const uint8_t* findEmbeddedMovie(const char* url, uint32_t* length) override
    {
        return embeddedMovieForUrl(url, length);
    }
    OSXFileManager* streamFileManager() override;
    int32_t decodeMultipartVariables(void* context, const char* contentType, const uint8_t* body,
                                     int32_t length) override;
    // No opener of this player asks for a multipart body's variables: the
    // decoder reads the parts into no object.
    void* multipartContext() override { return nullptr; }
    // The security checks of a stream with a security record.
    SecurityPlayerServices* streamSecurity() override { return this; }
    void checkStreamURLSecurity(SecurityCallbackData* decision) override { checkURLSecurity(decision); }
    bool streamLocalFileReadDisabled(SecurityContext* context) override;
    void holdForSecurity(ScriptPlayer* movie, int32_t kind) override;
    void releaseSecurityHold(ScriptPlayer* movie, bool allowed) override;
    void noteMovieFinalUrl(ScriptPlayer* movie, SecurityContext* requester, bool differs) override;
    // The movies that wait for a decision (loading/CorePlayerStreamSecurity.cpp).
    const coreplayer::StreamSecurityHolds& securityHolds() const { return m_securityHolds; }
    // A stream's end of a waiting movie's load: a success is noted for the
    // decision (true); a failure ends the wait, its kept bytes dropped, and
    // runs now (false), as does the end of a movie that does not wait.
    bool deferMovieLoadEnd(ScriptPlayer* movie, coreplayer::MovieLoadEnd& end);
    // Bytes a waiting movie would be given now are kept; false when the
    // movie does not wait.
    bool keepHeldBytes(ScriptPlayer* movie, const uint8_t* bytes, int32_t length);
    // Every waiting movie's load fails (the load queue is cancelled).
    void failSecurityHolds();
    bool reportSecurityError(ScriptPlayer* movie, int32_t errorId, const char* first,
                                   const char* second) override;
    void callClassicMethod(ScriptObject* object, const char* name, const ScriptAtom* args, int32_t count) override;
    bool reportRemotingRefusal(ScriptObject* request) override;
    // The classic notifications of a stream's load.
    int32_t streamContentVersion() override { return currentVersion(); }
    ScriptThread* findClipByPath(SecurityContext* context, const char* path) override;
    // The main timeline of the context's content: its own movie, else the
    // root movie (null without a context).
    ScriptPlayer* timelineForContext(SecurityContext* context);
    void clipByteCounts(ScriptThread* clip, int32_t* loaded, int32_t* total) override;
    bool movieReportsFailedLoad(ScriptPlayer* movie) override;
    void passLoaderRecordToMovie(ScriptPlayer* movie, ScriptThread* clip, MovieClipLoader* record) override;

    // ---- Local connections (platform/localconnection/;
    // loading/CorePlayerLocalConnections.cpp): the managers the play step
    // polls, and what the classic LocalConnection natives read of the player
    LocalConnectionManager*& localConnectionManagerSlot(bool perUser) override
    {
        return m_localConnectionManagers[perUser ? 1 : 0];
    }
    Krgc::GC* localConnectionCollector() override { return m_gc; }
    SecurityPlayerServices& localConnectionSecurity() override { return *this; }
    void setLastLocalConnectionTime(double milliseconds) override { m_lastLocalConnectionTime = milliseconds; }
    void reportLocalConnectionAccess(const char* localPath, const char* remotePath, int32_t receiverType,
                                     int32_t localVersion, int32_t remoteVersion) override;
    ClassicPlayer& localConnectionClassicPlayer() override { return *this; }
    int32_t localConnectionNetworking() override { return getAllowNetworking(); }
    void logLocalConnectionDiagnostic(int32_t messageId) override;
    // Polls the global manager, then the per-user one (the play step).
    void pollLocalConnections();
    // Destroys both managers (shut-down).
    void destroyLocalConnectionManagers();

    // ---- Classic XML sockets (platform/sockets/;
    // loading/CorePlayerXmlSockets.cpp): what the natives of group 400 and
    // the frame's time-out check read of the player
    ClassicPlayer& xmlSocketClassicPlayer() override { return *this; }
    SecurityPlayerServices& xmlSocketSecurity() override { return *this; }
    SocketRecord*& socketRecordList() override { return m_socketRecords; }
    void evaluateXmlSocketSecurity(SecurityCallbackData* request) override { checkURLSecurity(request); }
    bool socketsDisabled() override;
    const std::vector<std::string>& socketHostsAllowed() override;
    bool classicScriptCallsOff() override;

    // ---- File references (platform/filereference/;
    // loading/CorePlayerFileReferences.cpp): the player's manager and its
    // answers to the references
    // The host's file dialogs the player runs, set before the first use of
    // the manager (the caller keeps them); without them the player makes
    // its own (makeFileDialogs).
    void setFileDialogs(host::FileDialogs* dialogs);
    FileReferencePlayerServices& fileReferenceServices();
    // The manager, made on first use (createFileReferenceManager); none
    // once the player has shut down.
    FileReferenceManager* fileReferenceManager();
    // The error alerts of file references, each "title: message".
    const std::vector<std::string>& fileReferenceAlerts() const;
    // The manager's per-tick service (the play step, after the local
    // connection managers).
    void serviceFileReferences();
    // Destroys the manager with its threads, then its answers (shut-down).
    void destroyFileReferenceManager();
    // The answers of the classic FileReference natives, made and registered
    // by their first call; none once the player has shut down.
    CoreClassicFileReferenceAnswers* classicFileReferenceAnswers();

private:
    friend class CoreFileReferenceAnswers;
    std::unique_ptr<host::FileDialogs> m_ownFileDialogs;
    host::FileDialogs* m_fileDialogs = nullptr;
    std::unique_ptr<CoreFileReferenceAnswers> m_fileReferenceAnswers;
    std::unique_ptr<CoreClassicFileReferenceAnswers> m_classicFileReferenceAnswers;
    coreplayer::StreamSecurityHolds m_securityHolds;
    FileReferenceManager* m_fileReferenceManager = nullptr;
};
