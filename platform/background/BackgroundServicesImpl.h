// The services a running job is given: one per run of the worker loop, on
// the worker thread's stack, with a file manager of that thread's own made
// on first use and destroyed when the loop ends.
#pragma once

#include "platform/files/CTFileManager.h"
#include "render/software/BackgroundWork.h"

#include <memory>

class BackgroundWorkManager;

class BackgroundServicesImpl final : public BackgroundServices {
public:
    explicit BackgroundServicesImpl(BackgroundWorkManager* manager) : m_manager(manager) {}
    ~BackgroundServicesImpl() override = default;
    BackgroundServicesImpl(const BackgroundServicesImpl&) = delete;
    BackgroundServicesImpl& operator=(const BackgroundServicesImpl&) = delete;

    // The worker's own manager, tagged as a worker thread's.
    CoreFileManager* getFileManager() override;

    BackgroundWorkManager* manager() const { return m_manager; }
    bool hasFileManager() const { return m_fileManager != nullptr; }

private:
    BackgroundWorkManager* m_manager;
    std::unique_ptr<CTFileManager> m_fileManager;
};
