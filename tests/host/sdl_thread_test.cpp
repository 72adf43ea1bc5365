// The audio callback's thread asks for real-time scheduling: where the system grants
// it the thread is round-robin at the priority asked, and its children start as
// ordinary threads; where it refuses, the thread stays as it was.
#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

#include "host/sdl_interrupts.h"

namespace {

TEST(CallbackThread, RealTimeWhereAllowedUnchangedWhereNot) {
    std::thread t([] {
        const int before = ::sched_getscheduler(0);
        sched_param before_param{};
        ::sched_getparam(0, &before_param);
        const bool granted = host::make_thread_real_time(10);
        const int after = ::sched_getscheduler(0);
        sched_param after_param{};
        ::sched_getparam(0, &after_param);
        if (granted) {
            EXPECT_EQ(after & ~SCHED_RESET_ON_FORK, SCHED_RR);
            EXPECT_NE(after & SCHED_RESET_ON_FORK, 0);
            EXPECT_EQ(after_param.sched_priority, 10);
            // A thread started from it (a clone, as a process is) is an ordinary one.
            int child = -1;
            std::thread([&] { child = ::sched_getscheduler(0); }).join();
            EXPECT_EQ(child, SCHED_OTHER);
        } else {
            EXPECT_EQ(after, before);
            EXPECT_EQ(after_param.sched_priority, before_param.sched_priority);
        }
    });
    t.join();
}

} // namespace
