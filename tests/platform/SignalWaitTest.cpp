#include "platform/SignalWait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

// What a waiting coroutine saw. After its first wait it waits again on an object nobody
// signals: a second, stray wake-up of the first wait would resume that second suspension.
struct Outcome {
    int resumes = 0;
    std::optional<bool> arrived;
    bool secondWaitEnded = false;
};

QCoro::Task<> waitOnce(QObject* sender, std::chrono::milliseconds timeout, std::shared_ptr<Outcome> outcome,
                       QObject* silent)
{
    const bool arrived = co_await SignalWait(sender, &QObject::objectNameChanged, timeout);
    ++outcome->resumes;
    outcome->arrived = arrived;
    co_await SignalWait(silent, &QObject::objectNameChanged, 60s);
    outcome->secondWaitEnded = true;
}

// Gives every pending event, posted call and due timer a chance to run.
void drainEvents()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents();
    }
}

class SignalWaitTest : public ::testing::Test {
protected:
    QObject sender;
    QObject silent;
    std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();

    // Ends the second waits, so no coroutine outlives its test.
    void TearDown() override
    {
        silent.setObjectName(QStringLiteral("end"));
        drainEvents();
    }

    void expectOneResume(bool arrived)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome->resumes > 0; }, 5000));
        drainEvents();
        // Later emissions and timers must not reach the wait that has ended.
        sender.setObjectName(QStringLiteral("after-%1").arg(outcome->resumes));
        QThread::msleep(30);
        drainEvents();
        EXPECT_EQ(outcome->resumes, 1);
        EXPECT_EQ(outcome->arrived, arrived);
        EXPECT_FALSE(outcome->secondWaitEnded);
    }
};

TEST_F(SignalWaitTest, SignalBeforeTimeoutResumesWithTrue)
{
    waitOnce(&sender, 5s, outcome, &silent);
    EXPECT_EQ(outcome->resumes, 0);
    QTimer::singleShot(10ms, &sender, [this] { sender.setObjectName(QStringLiteral("now")); });
    expectOneResume(true);
}

TEST_F(SignalWaitTest, TimeoutWithoutSignalResumesWithFalse)
{
    waitOnce(&sender, 20ms, outcome, &silent);
    expectOneResume(false);
}

TEST_F(SignalWaitTest, ResumesOnALaterTurnNotInsideTheEmission)
{
    waitOnce(&sender, 5s, outcome, &silent);
    sender.setObjectName(QStringLiteral("now"));
    EXPECT_EQ(outcome->resumes, 0);
    expectOneResume(true);
}

// The time-out is due and its timer has not run yet when the signal is emitted: the signal
// wins and the overdue timer must not wake the coroutine a second time.
TEST_F(SignalWaitTest, SignalWhileTheTimeoutIsOverdueResumesOnce)
{
    waitOnce(&sender, 1ms, outcome, &silent);
    QThread::msleep(30);
    sender.setObjectName(QStringLiteral("late"));
    expectOneResume(true);
}

// Both the time-out and a queued delivery of the signal are pending when the event loop runs
// again, the time-out first: the time-out wins and the delivery that follows must not wake the
// coroutine again (the case that freed a frame and then resumed it).
TEST_F(SignalWaitTest, QueuedDeliveryAfterTheDueTimeoutResumesOnce)
{
    QObject relay;
    QObject::connect(
        &relay, &QObject::objectNameChanged, &sender,
        [this](const QString& name) { sender.setObjectName(name); }, Qt::QueuedConnection);
    waitOnce(&sender, 1ms, outcome, &silent);
    // A timer due after the wait's own: at the next turn the wait's timer runs first, then
    // this one posts the relayed emission.
    QTimer::singleShot(5ms, &relay, [&relay] { relay.setObjectName(QStringLiteral("queued")); });
    QThread::msleep(30);
    expectOneResume(false);
    EXPECT_EQ(sender.objectName().left(6), QStringLiteral("after-"));
}

// The same race as it happens in the player: the emission is queued first, the time-out
// falls due while the thread is busy, and both are pending at the next turn in whichever
// order the event loop picks. Repeated to meet both orders.
TEST_F(SignalWaitTest, QueuedDeliveryAndDueTimeoutTogetherResumeOnce)
{
    for (int round = 0; round < 20; ++round) {
        outcome = std::make_shared<Outcome>();
        QObject relay;
        QObject::connect(
            &relay, &QObject::objectNameChanged, &sender,
            [this](const QString& name) { sender.setObjectName(name); }, Qt::QueuedConnection);
        waitOnce(&sender, 1ms, outcome, &silent);
        relay.setObjectName(QStringLiteral("round-%1").arg(round));
        QThread::msleep(10);
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome->resumes > 0; }, 5000));
        drainEvents();
        QThread::msleep(5);
        drainEvents();
        EXPECT_EQ(outcome->resumes, 1) << "round " << round;
        EXPECT_FALSE(outcome->secondWaitEnded) << "round " << round;
    }
}

TEST_F(SignalWaitTest, DestroyedSenderResumesWithFalseAtOnce)
{
    auto* doomed = new QObject;
    waitOnce(doomed, 60s, outcome, &silent);
    QTimer::singleShot(10ms, doomed, [doomed] { delete doomed; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome->resumes > 0; }, 2000));
    drainEvents();
    EXPECT_EQ(outcome->resumes, 1);
    EXPECT_EQ(outcome->arrived, false);
}

TEST_F(SignalWaitTest, SenderAlreadyGoneDoesNotSuspend)
{
    waitOnce(nullptr, 60s, outcome, &silent);
    EXPECT_EQ(outcome->resumes, 1);
    EXPECT_EQ(outcome->arrived, false);
}

}  // namespace
