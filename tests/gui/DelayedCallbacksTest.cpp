// Interface delays that go with their owner: nothing of a closed window may still be waiting in
// JUCE's timer list, to run into freed memory or to be reported as a leak when the host exits.

#include "GuiTestSupport.h"
#include "TestSupport.h"

#include <ui/DelayedCallbacks.h>

#include <gtest/gtest.h>

#include <memory>

using namespace vyn::test;
using Lumbrex::ui::DelayedCallbacks;

TEST (DelayedCallbacks, EachCallRunsOnceAfterItsDelay)
{
    DelayedCallbacks calls;
    int first = 0, second = 0;

    calls.callAfterDelay (1, [&] { ++first; });
    calls.callAfterDelay (30, [&] { ++second; });
    EXPECT_EQ (calls.getNumPending(), 2);
    EXPECT_EQ (first + second, 0) << "nothing runs before the message loop does";

    ASSERT_TRUE (pumpMessagesUntil ([&] { return second > 0; }, 3000));
    pumpMessagesFor (60);
    EXPECT_EQ (first, 1);
    EXPECT_EQ (second, 1);
    EXPECT_EQ (calls.getNumPending(), 0) << "a call that ran is gone";
}

TEST (DelayedCallbacks, CallsGoWithTheirOwnerOrWhenCancelled)
{
    int ran = 0;
    DelayedCallbacks kept;
    kept.callAfterDelay (20, [&] { ran += 100; });

    {
        DelayedCallbacks owner;
        owner.callAfterDelay (1, [&] { ++ran; });
        owner.callAfterDelay (10, [&] { ++ran; });
    }

    DelayedCallbacks cancelled;
    cancelled.callAfterDelay (1, [&] { ++ran; });
    cancelled.cancelAll();
    EXPECT_EQ (cancelled.getNumPending(), 0);

    // The kept call is the clock: by the time it has run, the others were long due.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ran >= 100; }, 3000));
    pumpMessagesFor (30);
    EXPECT_EQ (ran, 100) << "only the call whose owner lives ran";

    // A cancelled owner takes new calls again.
    cancelled.callAfterDelay (1, [&] { ++ran; });
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ran == 101; }, 3000));
}

TEST (DelayedCallbacks, ACallMayDeleteItsOwnerOrScheduleAnother)
{
    auto owner = std::make_unique<DelayedCallbacks>();
    int ran = 0;

    owner->callAfterDelay (1, [&]
    {
        ++ran;
        owner->callAfterDelay (1, [&]
        {
            ++ran;
            owner.reset(); // from inside its own call; the sanitizer builds check the rest
        });
    });
    owner->callAfterDelay (40, [&] { ran += 100; }); // dropped with the owner

    ASSERT_TRUE (pumpMessagesUntil ([&] { return owner == nullptr; }, 3000));
    pumpMessagesFor (60);
    EXPECT_EQ (ran, 2);
}
