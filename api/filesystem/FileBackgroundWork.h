// The asynchronous operations of File: one record per operation, queued on
// the player's background work manager, run on its worker thread with the
// worker's own file manager, and completed on the player's thread, where
// the File gets "complete", "directoryListing" or "ioError".
//
// A record is a collector root over itself (allocated by the fixed-size
// allocator): its counted reference keeps the File alive while the work is
// pending, even when script has let the File go. Detaching (cancel, the
// File going, the completion itself) releases the File and raises the
// record's cancelled flag, the one field both threads look at: the worker
// skips a cancelled work that has not started, and a completion after a
// detach dispatches nothing.
#pragma once

#include "render/software/BackgroundWork.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/RCPtr.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class CoreFileManager;
class CorePlayer;
class ZinthFileString;

namespace tolvane {

class FileObject;

class FileBackgroundWork : public Krgc::GCRoot, public BackgroundWork {
public:
    // The record for the File, which must not have a pending work; the File
    // takes it as its pending work.
    FileBackgroundWork(Krgc::GC* gc, FileObject* owner);
    ~FileBackgroundWork() noexcept(false) override;

    // Worker thread: nothing once cancelled, else the operation.
    void run(BackgroundServices& services) final;
    // Player's thread: nothing once detached; otherwise detaches and
    // dispatches "ioError" with the error id, or "complete".
    void complete(CorePlayer* player) override;
    // The manager stops: the work is not started.
    void cancel() override { m_cancelled.store(true, std::memory_order_release); }

    // Player's thread: the File lets the work go (its pending work cleared,
    // its reference released) and no event will follow.
    void detach();
    bool cancelled() const { return m_cancelled.load(std::memory_order_acquire); }
    FileObject* owner() const { return m_owner; }
    int32_t errorId() const { return m_errorId; }
    const std::string& path() const { return m_path; }

    // The names of a directory's entries, in the manager's order, without
    // entries of the kinds 2 and 3. An empty list when nothing is listed.
    static void listNames(CoreFileManager* files, const ZinthFileString& directory, std::vector<std::string>& names);

protected:
    // The operation on the worker's file manager; sets m_errorId on failure.
    virtual void work(CoreFileManager* files) = 0;
    // The manager's last error, 2038 when it set none.
    void failWith(CoreFileManager* files);

    int32_t m_errorId = 0;
    std::string m_path;
    // Set while the record may still dispatch; cleared on the player's
    // thread only.
    Krgc::RCPtr<FileObject*> m_owner;
    std::atomic<bool> m_cancelled{false};
};

// Copy and move: the destination's path and the overwrite argument; 3014
// when the destination is the source or one of its folders.
class TransferBackgroundWork : public FileBackgroundWork {
public:
    TransferBackgroundWork(Krgc::GC* gc, FileObject* owner, std::string destination, bool overwrite)
        : FileBackgroundWork(gc, owner), m_destination(std::move(destination)), m_overwrite(overwrite)
    {
    }

protected:
    void transfer(CoreFileManager* files, bool move);

    std::string m_destination;
    bool m_overwrite;
};

class CopyBackgroundWork final : public TransferBackgroundWork {
public:
    using TransferBackgroundWork::TransferBackgroundWork;

protected:
    void work(CoreFileManager* files) override { transfer(files, false); }
};

class MoveBackgroundWork final : public TransferBackgroundWork {
public:
    using TransferBackgroundWork::TransferBackgroundWork;

protected:
    void work(CoreFileManager* files) override { transfer(files, true); }
};

class FileDeleteBackgroundWork final : public FileBackgroundWork {
public:
    using FileBackgroundWork::FileBackgroundWork;

protected:
    void work(CoreFileManager* files) override;
};

class DirectoryDeleteBackgroundWork final : public FileBackgroundWork {
public:
    DirectoryDeleteBackgroundWork(Krgc::GC* gc, FileObject* owner, bool deleteContents)
        : FileBackgroundWork(gc, owner), m_deleteContents(deleteContents)
    {
    }

protected:
    void work(CoreFileManager* files) override;

private:
    bool m_deleteContents;
};

class MoveToTrashBackgroundWork final : public FileBackgroundWork {
public:
    using FileBackgroundWork::FileBackgroundWork;

protected:
    void work(CoreFileManager* files) override;
};

class DirectoryListBackgroundWork final : public FileBackgroundWork {
public:
    DirectoryListBackgroundWork(Krgc::GC* gc, FileObject* owner, uint32_t childFlags, uint32_t childRedline,
                                FileObject* directory);
    ~DirectoryListBackgroundWork() noexcept(false) override;

    // Detaches and dispatches "directoryListing" with a File per name
    // (under the File's code context), or "ioError" 3003 for a missing path.
    void complete(CorePlayer* player) override;

    const std::vector<std::string>& names() const { return m_names; }

protected:
    void work(CoreFileManager* files) override;

private:
    std::vector<std::string> m_names;
    uint32_t m_childFlags;
    uint32_t m_childRedline;
    Krgc::RCPtr<FileObject*> m_directory;
};

}  // namespace tolvane
