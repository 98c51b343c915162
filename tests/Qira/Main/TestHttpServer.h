/*
 * Answers HTTP requests on a private thread while the test thread sets up routes and reads back
 * the request log. The constructor returns only after the server has tried to listen and stored
 * its port, so the host string can be used at once. Requests are then handled in the server
 * thread, which logs the path and looks up the route under the mutex that also guards the test's
 * calls. Destruction removes the server in its own thread before that thread ends.
 */
#pragma once
// A small HTTP/1.1 responder on 127.0.0.1 for the network tests, on a thread
// of its own so that callers may block: answers come from a table of routes
// (by the request path as sent), every request path is logged, and a route
// may stall (send nothing) or cut its body off half-way.

#include <QByteArray>
#include <QMap>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <utility>
#include <memory>

namespace Tavro::Test {

class TestHttpServer {
public:
    enum Mode { Normal, Stall, Cut };
    struct Response {
        // Callable without arguments, as the route map's value() needs, and not explicit, so a
        // bare status converts to a response.
        Response(int s = 200, QByteArray b = {}, Mode m = Normal, QByteArray h = {})
            : status(s), body(std::move(b)), mode(m), headers(std::move(h))
        {
        }
        int status;
        QByteArray body;
        Mode mode;
        QByteArray headers;  // further header lines, each ending "\r\n"
    };

    TestHttpServer()
    {
        thread.start();
        QObject* context = new QObject;
        context->moveToThread(&thread);
        holder = context;
        // Blocks until the server thread has run the lambda, so the thread must already be
        // started. The server is created there because it must live in the thread whose event loop
        // serves it.
        QMetaObject::invokeMethod(
            context,
            [this, context] {
                auto* server = new QTcpServer(context);
                server->listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
                port = server->serverPort();
                QObject::connect(server, &QTcpServer::newConnection, context, [this, server] {
                    while (QTcpSocket* socket = server->nextPendingConnection()) Serve(socket);
                });
            },
            Qt::BlockingQueuedConnection);
    }
    ~TestHttpServer()
    {
        QObject* context = holder;
        // Deleting the context takes its child server along. The queued call needs a running event
        // loop, so it comes before quit().
        QMetaObject::invokeMethod(
            context, [context] { delete context; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }

    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(port.load()); }
    void Route(const QString& path, const Response& response)
    {
        QMutexLocker lock(&mutex);
        routes[path] = response;
    }
    QStringList Requests() const
    {
        QMutexLocker lock(&mutex);
        return requests;
    }
    int Count(const QString& path) const { return Requests().count(path); }

private:
    void Serve(QTcpSocket* socket)
    {
        // Collects the request head over several readyRead signals, since TCP may deliver it in
        // pieces.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            const int end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            const QList<QByteArray> line = buffer->left(buffer->indexOf("\r\n")).split(' ');
            buffer->clear();
            const QString path = line.size() >= 2 ? QString::fromLatin1(line[1]) : QString();
            Response r;
            r.status = 404;
            r.body = "not here";
            {
                QMutexLocker lock(&mutex);
                requests << path;
                if (routes.contains(path)) r = routes.value(path);
            }
            // The path is already logged, so a test can count a request that gets no answer.
            if (r.mode == Stall) return;
            // Cut announces twice the bytes it sends: a 100-byte body gets Content-Length 200. An
            // empty body announces 0, so nothing is missing from it.
            const QByteArray length = QByteArray::number(r.mode == Cut ? r.body.size() * 2 : r.body.size());
            QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\nContent-Length: " + length +
                              "\r\nConnection: close\r\n" + r.headers + "\r\n";
            socket->write(head);
            socket->write(r.body);
            socket->flush();
            if (r.mode == Cut)
                socket->abort();
            else
                socket->disconnectFromHost();
        });
    }

    QThread thread;
    QObject* holder = nullptr;
    std::atomic<quint16> port{0};
    mutable QMutex mutex;
    QMap<QString, Response> routes;
    QStringList requests;
};

}  // namespace Tavro::Test
