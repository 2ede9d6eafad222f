// The lines the core player answers for the platform services
// (PlatformPlayerServices: the player's background work manager, made on
// first use and stopped with the player). Each group names the folder that
// defines it.
#pragma once

#include "player/core/answers/SecurityAnswers.h"

class CorePlatformAnswers : public CoreSecurityAnswers {
public:
    using CoreSecurityAnswers::CoreSecurityAnswers;

    // ---- answered inline from the player's state (loading/ uses them)
    CorePlayerServices* backgroundMessagePlayer() override { return this; }
    CorePlayer* backgroundCompletionPlayer() override { return &self(); }
    BackgroundWorkManager*& backgroundWorkManagerSlot() override { return backgroundWorkManager; }
    bool acceptsBackgroundWork() const override { return !m_shutDown; }
};
