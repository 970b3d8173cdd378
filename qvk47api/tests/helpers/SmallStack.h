// Runs a function on a thread with a small stack, as a caller's worker thread
// may have, so that a call depth growing with the input shows up as a crash.
#pragma once

#include <pthread.h>

#include <functional>

#include <gtest/gtest.h>

namespace qvtest {

inline void runOnStack(size_t stackBytes, std::function<void()> work) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, stackBytes), 0);
    pthread_t thread;
    auto run = [](void* w) -> void* {
        (*static_cast<std::function<void()>*>(w))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, &work), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

} // namespace qvtest
