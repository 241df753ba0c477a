#pragma once

#include <QObject>

#include <initializer_list>

class QSocketNotifier;

// Turns termination signals (SIGTERM, SIGHUP) into a Qt signal on the main thread, so that
// the application quits through its event loop: windows close, positions and preferences are
// stored as on a quit from the menu.
//
// Contract:
// - One instance per process, made on the main thread after the QApplication; installing it
//   replaces the handlers of the given signals, and its destruction restores the default ones.
// - The handler only writes one byte to a socket pair (async-signal-safe); `received(signal)`
//   is emitted from the event loop, once per delivered signal.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(std::initializer_list<int> signalNumbers, QObject* parent = nullptr);
    ~TerminationSignals() override;

    bool isInstalled() const { return m_notifier != nullptr; }

signals:
    void received(int number);

private:
    void drain();

    QList<int> m_signals;
    QSocketNotifier* m_notifier = nullptr;
};
