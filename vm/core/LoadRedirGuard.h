// The load-redirect guard: a range of address space without access rights
// whose loads are turned, on their first fault, into loads of real values.
//
// A guard is installed on the thread that creates it and serves only that
// thread's faults. One process-wide SIGSEGV action (startGuardHandler) looks
// at every segmentation fault: a protection fault (SEGV_ACCERR) of a thread
// that owns guards is offered to that thread's guards in list order; the
// guard whose region [regionStart, regionEnd) holds the faulting address
// decodes the faulting instruction, which must be a register-indirect load
// (opcode 8B, ModRM mod 00, no SIB byte, not RIP-relative, an optional REX
// prefix), asks resolve for the address to load from instead, sets the
// load's base register to it in the saved machine context and lets the
// thread run the load again: every other register, the flags and the SSE
// state are as they were. Any other fault goes to the action installed
// before (its handler, or the default disposition, under which the fault
// happens again and ends the process as it would have).
//
// resolve runs inside the signal handler on the faulting thread: it must not
// allocate from the collector, take locks the faulting code may hold, or
// throw.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <cstddef>
#include <cstdint>

namespace tolvane {

class GenericGuard {
public:
    GenericGuard() = default;
    virtual ~GenericGuard() { uninstall(); }
    GenericGuard(const GenericGuard&) = delete;
    GenericGuard& operator=(const GenericGuard&) = delete;

    // Lists the guard, newest first, for the calling thread.
    void install();
    // Unlists it; nothing when it is not installed.
    void uninstall();

    // Offered a protection fault of the guard's thread: true when taken.
    // context is the signal's ucontext_t.
    virtual bool handleFault(const siginfo_t* info, void* context) = 0;

    pthread_t thread{};
    GenericGuard* next = nullptr;
    bool installed = false;
};

class LoadRedirGuard : public GenericGuard {
public:
    // Unlists the guard and unmaps its region when it has one.
    ~LoadRedirGuard() override;

    // Maps bytes of address space without access rights (rounded up to
    // whole pages), sets the region to its first bytes and installs the guard
    // on the calling thread. False when the mapping fails (no region, not
    // installed).
    bool reserveRegion(size_t bytes);

    // Takes a protection fault inside the region at a load it can redirect.
    bool handleFault(const siginfo_t* info, void* context) override;
    // The address the load at faultAddress reads from instead.
    virtual uintptr_t resolve(uintptr_t faultAddress) = 0;

    bool containsAddress(uintptr_t address) const { return address >= regionStart && address < regionEnd; }

    // The guarded range [regionStart, regionEnd) and the subclass's cursor.
    uintptr_t regionStart = 0;
    uintptr_t cursor = 0;
    uintptr_t regionEnd = 0;
    // The last fault taken: its address and the faulting instruction.
    uintptr_t faultAddress = 0;
    uintptr_t savedPC = 0;

private:
    size_t m_mappedBytes = 0;
};

// The base register (0 to 15, x86-64 numbering) of a load the guard can
// redirect at code, or -1 for any other instruction.
int32_t redirectableLoadBaseRegister(const uint8_t* code);

// Installs the process-wide SIGSEGV action, keeping the one installed
// before; stopGuardHandler puts that one back. Each runs once per process,
// from the player's global initialisation and teardown. Answers false when
// the action could not be installed (guards then have no effect).
bool startGuardHandler();
void stopGuardHandler();

}  // namespace tolvane
