#include "vm/core/LoadRedirGuard.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstring>

namespace tolvane {

namespace {

pthread_mutex_t s_listMutex = PTHREAD_MUTEX_INITIALIZER;
GenericGuard* s_guards = nullptr;

struct sigaction s_previousAction;
bool s_handlerInstalled = false;

// The guards one fault is offered to: a thread owns few.
constexpr int kMaxGuardsPerFault = 16;

class ListLock {
public:
    ListLock() { pthread_mutex_lock(&s_listMutex); }
    ~ListLock() { pthread_mutex_unlock(&s_listMutex); }
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;
};

// The first guards of the calling thread, in list order; the list lock is
// let go before any of them runs.
int guardsOfThisThread(GenericGuard** out)
{
    ListLock lock;
    int count = 0;
    const pthread_t self = pthread_self();
    for (GenericGuard* g = s_guards; g && count < kMaxGuardsPerFault; g = g->next) {
        if (pthread_equal(g->thread, self))
            out[count++] = g;
    }
    return count;
}

// Hands the fault to the action installed before ours.
void forwardFault(int signal, siginfo_t* info, void* context)
{
    const struct sigaction& previous = s_previousAction;
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction) {
            previous.sa_sigaction(signal, info, context);
            return;
        }
    } else if (previous.sa_handler == SIG_IGN) {
        return;
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler) {
        previous.sa_handler(signal);
        return;
    }
    // The default disposition: with it back in place, the faulting
    // instruction faults again on return and ends the process as it would
    // have without us.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
}

void guardSignalHandler(int signal, siginfo_t* info, void* context)
{
    if (info->si_code == SEGV_ACCERR) {
        GenericGuard* guards[kMaxGuardsPerFault];
        const int count = guardsOfThisThread(guards);
        for (int i = 0; i < count; ++i) {
            if (guards[i]->handleFault(info, context))
                return;
        }
    }
    forwardFault(signal, info, context);
}

#if defined(__x86_64__)
// The saved register of an x86-64 register number.
constexpr int kRegisterSlots[16] = {
    REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP, REG_RSI, REG_RDI,
    REG_R8,  REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15,
};
#endif

}  // namespace

void GenericGuard::install()
{
    ListLock lock;
    if (installed)
        return;
    thread = pthread_self();
    next = s_guards;
    s_guards = this;
    installed = true;
}

void GenericGuard::uninstall()
{
    ListLock lock;
    if (!installed)
        return;
    for (GenericGuard** link = &s_guards; *link; link = &(*link)->next) {
        if (*link == this) {
            *link = next;
            break;
        }
    }
    next = nullptr;
    installed = false;
}

LoadRedirGuard::~LoadRedirGuard()
{
    if (!regionStart)
        return;
    uninstall();
    munmap(reinterpret_cast<void*>(regionStart), m_mappedBytes);
}

bool LoadRedirGuard::reserveRegion(size_t bytes)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t mapped = (bytes + page - 1) / page * page;
    void* region = mmap(nullptr, mapped, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (region == MAP_FAILED)
        return false;
    m_mappedBytes = mapped;
    regionStart = reinterpret_cast<uintptr_t>(region);
    cursor = regionStart;
    regionEnd = regionStart + bytes;
    install();
    return true;
}

int32_t redirectableLoadBaseRegister(const uint8_t* code)
{
    constexpr uint8_t kLoadOpcode = 0x8B;
    constexpr uint8_t kRexMask = 0xF0;
    constexpr uint8_t kRex = 0x40;
    constexpr uint8_t kRexB = 0x01;
    constexpr uint8_t kSibRm = 4;
    constexpr uint8_t kRipRelativeRm = 5;
    uint8_t rex = 0;
    if ((code[0] & kRexMask) == kRex)
        rex = *code++;
    if (code[0] != kLoadOpcode)
        return -1;
    const uint8_t modrm = code[1];
    const uint8_t mod = modrm >> 6;
    const uint8_t rm = modrm & 7;
    if (mod != 0 || rm == kSibRm || rm == kRipRelativeRm)
        return -1;
    return rm + ((rex & kRexB) ? 8 : 0);
}

bool LoadRedirGuard::handleFault(const siginfo_t* info, void* context)
{
#if defined(__x86_64__)
    const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
    if (!containsAddress(address))
        return false;
    auto* uc = static_cast<ucontext_t*>(context);
    greg_t* registers = uc->uc_mcontext.gregs;
    const auto pc = static_cast<uintptr_t>(registers[REG_RIP]);
    const int32_t base = redirectableLoadBaseRegister(reinterpret_cast<const uint8_t*>(pc));
    if (base < 0)
        return false;
    faultAddress = address;
    savedPC = pc;
    registers[kRegisterSlots[base]] = static_cast<greg_t>(resolve(address));
    return true;
#else
    (void)info;
    (void)context;
    return false;
#endif
}

bool startGuardHandler()
{
    if (s_handlerInstalled)
        return true;
    struct sigaction action {};
    action.sa_sigaction = guardSignalHandler;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGSEGV, &action, &s_previousAction) != 0)
        return false;
    s_handlerInstalled = true;
    return true;
}

void stopGuardHandler()
{
    if (!s_handlerInstalled)
        return;
    sigaction(SIGSEGV, &s_previousAction, nullptr);
    s_handlerInstalled = false;
}

}  // namespace tolvane
