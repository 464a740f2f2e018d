#include "app/config/ProtectRunning.h"
#include "app/config/RefBase.h"
#include "app/config/RunEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Zorvan::Intelli;

TEST(Config_ProtectRunning, entersOnlyWhileStarted) {
    ProtectRunning guard;
    std::shared_ptr<ProtectRunning::_AutoFuncProtect> token;
    EXPECT_FALSE(guard.tryEnter(token));
    EXPECT_EQ(token, nullptr);
    EXPECT_TRUE(guard.idle());
    guard.stop();  // nothing in flight: returns at once

    guard.start();
    ASSERT_TRUE(guard.tryEnter(token));
    EXPECT_FALSE(guard.idle());
    token.reset();
    EXPECT_TRUE(guard.idle());
    guard.stop();
    EXPECT_FALSE(guard.tryEnter(token));
    guard.start();  // may start again after a stop
    EXPECT_TRUE(guard.tryEnter(token));
}

TEST(Config_ProtectRunning, aRefusedEntryLeavesTheCallersToken) {
    // A worker that still holds the token of another guard must keep it when this one refuses.
    ProtectRunning other;
    other.start();
    std::shared_ptr<ProtectRunning::_AutoFuncProtect> token;
    ASSERT_TRUE(other.tryEnter(token));
    auto held = token;
    ProtectRunning stopped;
    EXPECT_FALSE(stopped.tryEnter(token));
    EXPECT_EQ(token, held);
    EXPECT_TRUE(stopped.idle());
    token.reset();
    EXPECT_FALSE(other.idle());  // the copy still counts
    held.reset();
    EXPECT_TRUE(other.idle());
}

TEST(Config_ProtectRunning, stopWaitsForEveryToken) {
    for (int order = 0; order < 2; ++order) {
        ProtectRunning guard;
        guard.start();
        std::shared_ptr<ProtectRunning::_AutoFuncProtect> first, second;
        ASSERT_TRUE(guard.tryEnter(first));
        ASSERT_TRUE(guard.tryEnter(second));
        std::atomic<bool> stopped(false);
        std::thread stopper([&] {
            guard.stop();
            stopped = true;
        });
        // Tokens are released in either order; stop returns only after the last.
        (order == 0 ? first : second).reset();
        EXPECT_FALSE(guard.idle());
        // Once stop has closed the guard it must still be waiting for the other token.
        for (int i = 0; i < 1000 && guard.isRunning(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_FALSE(guard.isRunning());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(stopped);
        std::shared_ptr<ProtectRunning::_AutoFuncProtect> late;
        (order == 0 ? second : first).reset();
        stopper.join();
        EXPECT_TRUE(stopped);
        EXPECT_TRUE(guard.idle());
        EXPECT_FALSE(guard.tryEnter(late));
    }
}

TEST(Config_ProtectRunning, stackTokensCountLikeSharedOnes) {
    ProtectRunning guard;
    {
        ProtectRunning::ScopedToken refused(guard);
        EXPECT_FALSE(refused.entered());
        EXPECT_FALSE(guard.isRunning());
    }
    guard.start();
    EXPECT_TRUE(guard.isRunning());
    std::atomic<bool> stopped(false);
    std::thread stopper;
    {
        ProtectRunning::ScopedToken token(guard);
        ASSERT_TRUE(token.entered());
        EXPECT_FALSE(guard.idle());
        stopper = std::thread([&] {
            guard.stop();
            stopped = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(stopped);  // stop waits for the token on the stack
    }
    stopper.join();
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(guard.idle());
    EXPECT_FALSE(guard.isRunning());
}

TEST(Config_RunEvent, aNewEventIsClearAndOnlyAnAutoResetWaitClearsIt) {
    for (bool autoReset : {false, true}) {
        SCOPED_TRACE(autoReset);
        CRunEvent event;
        event.state = true;  // whatever the memory held before
        ASSERT_EQ(RunEvent::init(&event, autoReset), 0);
        EXPECT_FALSE(event.state);
        EXPECT_EQ(RunEvent::set(&event), 0);
        EXPECT_EQ(RunEvent::wait(&event), 0);
        EXPECT_EQ(event.state, !autoReset);
        EXPECT_EQ(RunEvent::destroy(&event), 0);
    }
}

TEST(Config_RunEvent, autoResetClearsForTheWaiter) {
    CRunEvent event;
    ASSERT_EQ(RunEvent::init(&event, true), 0);
    EXPECT_EQ(RunEvent::set(&event), 0);
    EXPECT_EQ(RunEvent::wait(&event), 0);
    EXPECT_FALSE(event.state);
    std::thread setter([&] { RunEvent::set(&event); });
    EXPECT_EQ(RunEvent::wait(&event), 0);
    setter.join();
    EXPECT_EQ(RunEvent::reset(&event), 0);
    EXPECT_EQ(RunEvent::destroy(&event), 0);
}

namespace {
struct Counted : CRefBase {
    explicit Counted(bool registered, int* destroyed)
        : CRefBase(registered), m_destroyed(destroyed) {}
    ~Counted() override { ++*m_destroyed; }
    std::string getClassName() const override { return "Counted"; }
    int* m_destroyed;
};

// Made before any case runs, so these are the first two objects of the process; they live as
// long as it does.
int g_firstDestroyed = 0;
Counted* const g_first = new Counted(false, &g_firstDestroyed);
Counted* const g_second = new Counted(true, &g_firstDestroyed);
}  // namespace

TEST(Config_RefBase, theFirstObjectsOfTheProcessGetIdsTwoAndThree) {
    EXPECT_EQ(g_first->getId(), 2u);
    EXPECT_EQ(g_second->getId(), 3u);
    EXPECT_EQ(CRefBase::findRegistered(3), g_second);
    EXPECT_EQ(CRefBase::findRegistered(2), nullptr);
}

TEST(Config_RefBase, idsCountsAndRegistry) {
    int destroyed = 0;
    Counted* first = new Counted(true, &destroyed);
    Counted* second = new Counted(false, &destroyed);
    // Ids count up through the process (the first object made in it has id 2).
    const auto id = first->getId();
    EXPECT_GE(id, 2u);
    EXPECT_EQ(second->getId(), id + 1);
    EXPECT_EQ(CRefBase::findRegistered(id), first);
    EXPECT_EQ(CRefBase::findRegistered(id + 1), nullptr);
    EXPECT_EQ(first->addRef(), 2);
    EXPECT_EQ(first->release(), 1);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(first->release(), 0);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(CRefBase::findRegistered(id), nullptr);
    second->release();
    EXPECT_EQ(destroyed, 2);
}
