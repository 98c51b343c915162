/*
 * Turns SIGTERM and SIGINT into an ordinary Qt signal by way of a non-blocking pipe. OnSignal
 * writes one byte, the notifier wakes the event loop, and OnReadable drains the pipe and emits
 * TerminationRequested. The pipe and the saved handlers are file-level state, so one object at a
 * time may exist.
 */
#include "Qira/Main/TerminationSignals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace Corvane::Qira {

namespace {

int pipeFds[2] = {-1, -1};
struct sigaction previousTerm {};
struct sigaction previousInt {};

void OnSignal(int)
{
    // write can change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a request.
    [[maybe_unused]] ssize_t n = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipeFds[0] = pipeFds[1] = -1;
        return;
    }
    notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &TerminationSignals::OnReadable);
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, &previousTerm);
    ::sigaction(SIGINT, &sa, &previousInt);
}

TerminationSignals::~TerminationSignals()
{
    if (pipeFds[0] < 0) return;
    ::sigaction(SIGTERM, &previousTerm, nullptr);
    ::sigaction(SIGINT, &previousInt, nullptr);
    // The old handlers are back before the pipe closes; otherwise a signal arriving in between
    // would write to a closed descriptor.
    delete notifier;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

void TerminationSignals::OnReadable()
{
    char buffer[64];
    while (::read(pipeFds[0], buffer, sizeof buffer) > 0) {
    }
    emit TerminationRequested();
}

}  // namespace Corvane::Qira
