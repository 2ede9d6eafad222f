// The background shader jobs as the core player sees them: the play step
// polls them for finished work and shutdown drops what is pending. The
// display natives make the one object behind it on a player's first job.
#pragma once

class ShaderJobService {
public:
    virtual ~ShaderJobService() = default;
    // Hands finished jobs back (results and "complete" events), in the
    // order they were started; wakes the workers for the rest.
    virtual void poll() = 0;
    // Stops the workers and drops every pending job without result or event.
    virtual void shutdown() = 0;
};
