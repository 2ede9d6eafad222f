// Starting a program with an argument vector, never through a shell: each
// argument reaches the program as it is, whatever characters it holds.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace host {

class ProcessStarter {
public:
    virtual ~ProcessStarter() = default;
    // Starts argv[0] (found on PATH) with the arguments, without waiting for
    // it to end; true when it started.
    virtual bool start(const std::vector<std::string>& argv) = 0;
};

// posix_spawnp, with the child reaped in the background when it ends.
class SpawnProcessStarter final : public ProcessStarter {
public:
    bool start(const std::vector<std::string>& argv) override;
};

}  // namespace host
