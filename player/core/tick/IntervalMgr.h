// The player's interval timers: script Timers, the classic setInterval and
// setTimeout calls and the runtime's deferred callbacks register intervals
// here. The core player drives the manager from its tick: once per frame
// (runFramePass) and, for intervals shorter than a frame, between frames
// (runBetweenFramesPass). It folds earliestSubFrameDue into its wake-up
// time, removes a movie's intervals when the movie unloads and empties the
// manager when its content stops.
//
// Main thread only: every pass, registration and removal runs inside the
// tick or inside a native called from script.
//
// The table is a chained hash of 127 buckets keyed by the identifier's
// integer value; a pass walks it bucket by bucket and each chain newest
// first, which is the order content sees for intervals due together.
// Intervals belong to the manager once added: removal only marks them
// (m_removed) and the purge at the end of a frame pass deletes them, so an
// interval stays valid for the whole pass that found it.
#pragma once

#include "player/foundation/tables/HashTable.h"
#include "vm/gc/GCHiddenPointer.h"

#include <array>
#include <cstdint>
#include <vector>

class CorePlayer;
class ScriptPlayer;
class SecurityContext;

class IntervalMgr {
public:
    // No sub-frame interval is due.
    static constexpr double kNoDueTime = 4294967295.0;
    // One 60 Hz slot: the shortest period while the frame rate is limited.
    static constexpr double kSnapPeriodMs = 16.666666666666668;
    static constexpr int kPacingSlots = 32;
    static constexpr int kInitialBuckets = 127;

    class Interval {
    public:
        // Stores the fields, then builds the fire pattern and schedules the
        // first due time from now. Not registered: the creator calls
        // addInterval.
        Interval(double period, bool repeat, CorePlayer* player, ScriptPlayer* ownerMovie, SecurityContext* context);
        Interval(const Interval&) = delete;
        Interval& operator=(const Interval&) = delete;
        virtual ~Interval();

        // The timer's action, called after the interval was rescheduled; a
        // one-shot subclass sets m_removed here.
        virtual void fire() = 0;
        // Called before the due test on every pass that looks at the
        // interval; may set m_removed.
        virtual void checkAlive() {}
        // The second half of a firing the core player deferred.
        virtual void completeFire() {}
        // The owner movie is unloading; the interval is marked removed next.
        virtual void ownerUnloaded(ScriptPlayer* /*movie*/) {}

        // m_period, raised to one 60 Hz slot while the frame rate is limited.
        double effectivePeriod() const;
        // The effective period is shorter than the root movie's frame.
        bool isSubFrame() const;
        // The snapped due time for a sub-frame interval while the frame rate
        // is limited, else the last schedule time plus the effective period.
        double nextDueTime() const;
        // Marks the 60 Hz slots, in a cycle of 32, at which the period fires.
        void buildFirePattern();
        // Schedules from now: the last time, and the snapped due time.
        void reschedule();

        double m_period;
        CorePlayer* m_player;
        // Compared only when a movie unloads: the collector does not see it.
        Krgc::GCHiddenPointer<ScriptPlayer*> m_ownerMovie;
        // Whole milliseconds of the elapsed clock at the last schedule.
        double m_lastTime = 0;
        bool m_removed = false;
        bool m_repeat;
        SecurityContext* m_securityContext;
        // The manager's pass number at registration.
        uint32_t m_passNumber = 0;
        std::array<bool, kPacingSlots> m_firePattern{};
        double m_snappedDue = 0;
        bool m_dueWithFrame = false;
        // The identifier addInterval gave (0 before).
        double identifier = 0;

    private:
        friend class IntervalMgr;
        // The pass serial at the last visit, so that a pass that sees the
        // table grow under it visits no interval twice.
        uint32_t m_visitSerial = 0;
    };

    class ClassicInterval;

    // The identifier table: integer key to interval; releasing an entry
    // deletes its interval.
    class IntervalCookies final : public HashTable {
    public:
        explicit IntervalCookies(CorePlayer* player);
        ~IntervalCookies() override;
        Interval* find(int32_t key) const;
        // The intervals of chain index, newest first.
        void chain(int index, std::vector<Interval*>* out) const;
        const Bucket* head(int index) const { return chainAt(index); }

        CorePlayer* m_player;

    protected:
        void releaseEntry(uintptr_t key, uintptr_t value) override;
    };

    explicit IntervalMgr(CorePlayer* player);
    ~IntervalMgr();
    IntervalMgr(const IntervalMgr&) = delete;
    IntervalMgr& operator=(const IntervalMgr&) = delete;

    // Registers the interval under the next identifier (written to *id);
    // false with *id 0 when that identifier's key is taken (the counter
    // stays; the interval is not taken and the caller deletes it).
    bool addInterval(Interval* interval, double* id);
    // Marks the interval of that identifier removed; false when unknown or
    // already removed.
    bool clearInterval(double id);
    // The identifier's key is in the table (removed or not).
    bool hasInterval(double id) const;
    // The caller's content may not clear that live interval.
    bool isClearDenied(double id, SecurityContext* caller) const;

    void runFramePass();
    void runBetweenFramesPass();
    // The earliest due time of a live sub-frame interval that is not due
    // with the frame; kNoDueTime when none.
    double earliestSubFrameDue();
    // Tells each interval of the movie, marks it removed, and purges unless
    // a pass walks the table.
    void removeIntervalsOfMovie(ScriptPlayer* movie);
    // Deletes every interval; inside a pass only marks them, and the pass
    // deletes them when it ends.
    void removeAll();
    // A deferred completion ran: the interval completes its firing.
    void completeInterval(Interval* interval);

    // The former name, while the benchmarks move.
    void runTimers(bool betweenFrames) { betweenFrames ? runBetweenFramesPass() : runFramePass(); }

    // Intervals not removed, and all intervals held.
    uint32_t liveCount() const;
    uint32_t size() const { return static_cast<uint32_t>(m_cookies.numItems()); }
    uint32_t passNumber() const { return m_passNumber; }
    int32_t subFrameCount() const { return m_subFrameCount; }
    bool inPass() const { return m_inPass; }

    // The integer key of an identifier: truncated toward zero (0 when not
    // representable).
    static int32_t keyOf(double id);

private:
    friend class Interval;
    double frameDuration() const;
    void countSubFrames();
    void noteSubFrameChange();
    // The pass guard and flags: false when a pass runs already.
    bool beginPass();
    // Restores the flags, purges (always after a frame pass), counts a
    // frame pass and lets the player act on a quit request.
    void endPass(bool frame);
    void service(Interval* interval, int mode);
    // Visits every interval in table order with service.
    void walk(int mode);
    void purge();
    // Every interval in table order (the callback must not change the
    // table).
    template <class Visit>
    void forEachInterval(Visit visit) const
    {
        for (int index = 0; index < m_cookies.size(); ++index) {
            for (const HashTable::Bucket* entry = m_cookies.head(index); entry; entry = entry->next)
                visit(reinterpret_cast<Interval*>(entry->value));
        }
    }

    IntervalCookies m_cookies;
    CorePlayer* m_player;
    double m_nextId = 1.0;
    int32_t m_subFrameCount = 0;
    double m_subFrameCountDelay = 0.0;
    // Compared only for equality: wraps as an unsigned count.
    uint32_t m_passNumber = 0;
    bool m_iterating = false;
    bool m_inPass = false;
    bool m_savedIterating = false;
    // removeAll came while a pass walked the table.
    bool m_removeAllPending = false;
    uint32_t m_visitSerial = 0;
};
