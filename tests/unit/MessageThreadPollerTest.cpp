/*
 * Tests MessageThreadPoller, which runs its callback at most once per timer tick for any number of
 * raise() calls. A raise made from inside the callback waits for the next tick. Only a started
 * poller ticks by itself while the message loop is pumped. Destroying a poller drops a pending
 * run, and PollerRequest sets its flag before raising the poller.
 */
#include <processor/MessageThreadPoller.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

using Lumbrex::rt::MessageThreadPoller;

TEST (MessageThreadPoller, RequestsBetweenTwoTicksRunOnce)
{
    int runs = 0;
    MessageThreadPoller poller ([&] { ++runs; });

    for (int i = 0; i < 10; ++i)
        poller.raise();

    poller.timerCallback();
    EXPECT_EQ (runs, 1);

    poller.timerCallback();
    EXPECT_EQ (runs, 1) << "a tick with nothing raised does nothing";
}

TEST (MessageThreadPoller, RaiseDuringCallbackRunsAtNextTick)
{
    int runs = 0;
    // The callback needs the poller it is passed to, so the pointer is filled in after
    // construction. It is only dereferenced once timerCallback runs.
    MessageThreadPoller* self = nullptr;
    MessageThreadPoller poller ([&] {
        if (++runs == 1)
            self->raise();
    });
    self = &poller;

    poller.raise();
    // The raise made inside this run must not start a second run within the same tick.
    poller.timerCallback();
    EXPECT_EQ (runs, 1) << "never re-entrant";
    poller.timerCallback();
    EXPECT_EQ (runs, 2);
    poller.timerCallback();
    EXPECT_EQ (runs, 2);
}

TEST (MessageThreadPoller, OnlyAStartedPollerTicksByItself)
{
    int idleRuns = 0, startedRuns = 0;
    MessageThreadPoller idle ([&] { ++idleRuns; });
    MessageThreadPoller started ([&] { ++startedRuns; });

    started.start();
    EXPECT_TRUE (started.isRunning());
    EXPECT_FALSE (idle.isRunning());

    idle.raise();
    started.raise();

    // The started poller proves the message loop was really pumped while the idle one waited.
    EXPECT_TRUE (vyn::test::pumpMessagesUntil ([&] { return startedRuns > 0; }, 5000));
    for (int i = 0; i < 5; ++i)
        idle.raise();
    // Three periods are enough time for an idle poller to tick several times if it were running.
    vyn::test::pumpMessagesFor (3 * MessageThreadPoller::periodMs);

    EXPECT_EQ (startedRuns, 1);
    EXPECT_EQ (idleRuns, 0);
}

TEST (MessageThreadPoller, NothingRunsAfterDestruction)
{
    int runs = 0;
    {
        MessageThreadPoller poller ([&] { ++runs; });
        poller.start();
        poller.raise();
    }

    // The poller was destroyed with a raise still pending, and pumping afterwards shows that no
    // run happens later.
    vyn::test::pumpMessagesFor (3 * MessageThreadPoller::periodMs);
    EXPECT_EQ (runs, 0);
}

TEST (MessageThreadPoller, RequestRaisesPendingFlagBeforeWaking)
{
    std::atomic<bool> pending { false };
    bool pendingSeenByCallback = false;
    MessageThreadPoller poller ([&] { pendingSeenByCallback = pending.exchange (false); });

    // The request holds the flag and the poller. The callback's exchange shows whether the flag
    // was already set when the run happened.
    PollerRequest request { &pending, &poller };
    request.raise();
    EXPECT_TRUE (pending.load());

    poller.timerCallback();
    EXPECT_TRUE (pendingSeenByCallback);
    EXPECT_FALSE (pending.load());
}
