// SIGTERM and SIGINT arrive as a Qt signal in the event loop, and the
// handlers before them come back afterwards.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <signal.h>

#include "Qira/Main/TerminationSignals.h"
#include "QiraTestUtil.h"

namespace Tavro::Test {
namespace {

using Corvane::Qira::TerminationSignals;

class TerminationSignalsTest : public QiraTest {};

TEST_F(TerminationSignalsTest, SignalsBecomeOneRequestInTheEventLoop)
{
    App();
    struct sigaction before {};
    ::sigaction(SIGTERM, nullptr, &before);
    for (int sig : {SIGTERM, SIGINT}) {
        int requests = 0;
        {
            TerminationSignals signals_;
            QObject::connect(&signals_, &TerminationSignals::TerminationRequested, [&] { ++requests; });
            ::raise(sig);
            ::raise(sig);  // a second one before the loop ran: still one request
            EXPECT_EQ(requests, 0);  // nothing happens inside the handler
            QElapsedTimer t;
            t.start();
            while (requests == 0 && t.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(requests, 1) << sig;
    }
    struct sigaction after {};
    ::sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace Tavro::Test
