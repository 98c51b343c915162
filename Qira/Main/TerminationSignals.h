#pragma once
// SIGTERM and SIGINT as a Qt signal on the GUI thread: the handler only writes
// a byte into a pipe, a socket notifier reads it in the event loop, so that
// shut-down runs in its normal order. The previous handlers come back when the
// object is destroyed.

#include <QObject>

class QSocketNotifier;

namespace Corvane::Qira {

class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void TerminationRequested();

private:
    void OnReadable();

    QSocketNotifier* notifier = nullptr;
};

}  // namespace Corvane::Qira
