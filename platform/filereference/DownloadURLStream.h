// DownloadURLStream: the transfer of a FileReference download. It fetches
// the URL over the platform transfer and appends the body to the file the
// user chose in the download dialog (through the dialog's save target, which
// writes under a temporary name in the chosen folder), reports open,
// progress and the outcome to the reference, and lets the player's security
// manager decide on the URL before the transfer starts and again on the URL
// that answers. It has no movie and no classic target.
//
// Every way a download can end other than success (a failed transfer, a
// refused URL, a cancel, the player shutting down, a failed write, a file
// that cannot be committed) discards the temporary file, so no truncated file is left under
// the user's chosen name. A transfer that ends while the decision on the
// answering URL is still pending completes once, when the decision allows.
#pragma once

#include "platform/filereference/FileReferencePlayerServices.h"
#include "platform/url/PlatformURLStream.h"
#include "player/security/UrlResolution.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class CoreFileManager;
class FileReference;
class IZinthFileAppendOnly;
class SecurityCallbackData;

class DownloadURLStream final : public PlatformURLStream {
public:
    // Progress is reported once more than this many bytes were written.
    static constexpr uint32_t kProgressThreshold = 11;
    // The content version from which the stream holds the script owner.
    static constexpr int32_t kOwnerHoldVersion = 10;

    // The stream takes over the save target.
    DownloadURLStream(URLStreamPlayerServices* player, FileReference* fileReference,
                      std::optional<std::string> destPath, std::unique_ptr<SaveTarget> saveTarget);
    ~DownloadURLStream() noexcept override;

    // ---- URLStream
    ScriptPlayer* targetPlayer() override { return nullptr; }
    void resolveTarget() override {}
    bool replacesRootMovie() override { return false; }
    bool onStart() override;
    void onResponse(int32_t expectedLength) override;
    void onData(const uint8_t* bytes, int32_t length) override;
    void finishLoad() override;
    void failLoad() override;
    bool checkFinalURL(const char* urlText) override;

    // The decision callback of the opener's request and of checkFinalURL.
    static void securityDecision(SecurityCallbackData* data, int32_t decision);
    void completeDownload();
    // Closes the writer and commits the file; false when nothing was
    // written, there is no writer or target, or the commit fails.
    bool finalizeDownloadFile();
    // The reference is cancelled or goes away: its file is discarded, the
    // reference is forgotten, and the stream ends without a report.
    void abandon();

    // The stream of the id among the player's clients, closed or not.
    static DownloadURLStream* findClientForMessage(URLStreamPlayerServices* player, int32_t id);

    FileReference* fileReference() const { return m_fileReference; }
    uint32_t written() const { return m_written; }
    int32_t expected() const { return m_expected; }
    bool finishDeferred() const { return m_finishDeferred; }
    const UrlResolution& downloadUrl() const { return m_downloadUrl; }

private:
    void closeWriter();
    // Discards the unfinished file and drops the target.
    void discardTarget();
    void releaseOwnerHold();

    std::unique_ptr<IZinthFileAppendOnly> m_writer;
    uint32_t m_written = 0;
    int32_t m_expected = 0;
    bool m_finishDeferred = false;
    // The transfer ended while the final-URL decision was pending.
    bool m_transferEnded = false;
    std::optional<std::string> m_destPath;
    FileReferenceScriptOwner* m_ownerHold = nullptr;
    FileReference* m_fileReference;
    std::unique_ptr<SaveTarget> m_saveTarget;
    UrlResolution m_downloadUrl;
    // The reference's player's file manager, kept so that a stream whose
    // reference went away can still discard its file.
    CoreFileManager* m_files = nullptr;
};
