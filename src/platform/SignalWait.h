#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>

// An awaitable that waits for one emission of a signal, or for a time-out, whichever comes
// first:
//
//     const bool arrived = co_await SignalWait(item, &PlayerItem::statusChanged, 500ms);
//
// Contract:
// - The result is true when the signal was emitted, false when the time-out passed or the
//   sender was destroyed first. A sender that is already gone gives false without suspending.
// - The awaiting coroutine is resumed exactly once. The signal, the sender's destruction and
//   the time-out are connected directly (never queued), and the first of them disconnects all
//   three and stops the timer before anything else happens, so no second wake-up can be
//   pending anywhere. (Queued wake-ups can both be posted before either runs, and then the
//   second resumes a frame that has already moved on or been freed.)
// - The resumption itself runs on a later turn of the event loop, never inside the sender's
//   emission: the coroutine does not run on the emitter's stack, and the timer is not freed
//   inside its own time-out. That posted call is addressed to the awaiter's own timer, so it is
//   dropped if the awaiter is gone.
// - Ownership: the awaiter lives in the awaiting coroutine's frame and owns its timer; it holds
//   the sender weakly.
// - Threads: the sender, the awaiter and the coroutine belong to the calling thread, whose event
//   loop must run.
template<typename Sender, typename Signal>
class SignalWait {
public:
    SignalWait(Sender* sender, Signal signal, std::chrono::milliseconds timeout)
        : m_state(std::make_unique<State>(sender, signal, timeout))
    {
    }
    // Movable so that the coroutine machinery may move it into the frame before it waits; the
    // state that the connections refer to stays where it is.
    SignalWait(SignalWait&&) noexcept = default;
    SignalWait& operator=(SignalWait&&) noexcept = default;

    bool await_ready() const noexcept { return m_state->sender.isNull(); }
    void await_suspend(std::coroutine_handle<> awaiting) { m_state->suspend(awaiting); }
    bool await_resume() const noexcept { return m_state->arrived; }

private:
    struct State {
        State(Sender* s, Signal sig, std::chrono::milliseconds t) : sender(s), signal(sig), timeout(t) {}
        State(const State&) = delete;
        State& operator=(const State&) = delete;
        ~State() { disconnectAll(); }

        void suspend(std::coroutine_handle<> handle)
        {
            awaiting = handle;
            timer.setSingleShot(true);
            signalConnection = QObject::connect(
                sender.data(), signal, &timer, [this](auto&&...) { finish(true); }, Qt::DirectConnection);
            destroyedConnection = QObject::connect(
                sender.data(), &QObject::destroyed, &timer, [this] { finish(false); }, Qt::DirectConnection);
            timeoutConnection
                = QObject::connect(&timer, &QTimer::timeout, &timer, [this] { finish(false); }, Qt::DirectConnection);
            timer.start(timeout);
        }

        void disconnectAll()
        {
            QObject::disconnect(signalConnection);
            QObject::disconnect(destroyedConnection);
            QObject::disconnect(timeoutConnection);
            timer.stop();
        }

        void finish(bool signalArrived)
        {
            if (finished)
                return;
            finished = true;
            arrived = signalArrived;
            disconnectAll();
            QMetaObject::invokeMethod(
                &timer, [handle = awaiting] { handle.resume(); }, Qt::QueuedConnection);
        }

        QPointer<Sender> sender;
        Signal signal;
        std::chrono::milliseconds timeout;
        QTimer timer;
        QMetaObject::Connection signalConnection;
        QMetaObject::Connection destroyedConnection;
        QMetaObject::Connection timeoutConnection;
        std::coroutine_handle<> awaiting;
        bool finished = false;
        bool arrived = false;
    };

    std::unique_ptr<State> m_state;
};
