// Tests redirects, certificates, proxies and kept connections.

#include "NetFixture.h"
#include "net/HttpRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace brindle;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

const QString insecureText =
    u"The server redirected to an insecure address (plain http), which was not followed."_s;

HttpServer::Handler redirecting(int status, const QByteArray &location)
{
    return [=](const HttpRequest &request, HttpConnection &connection) {
        if (request.target == "/start") {
            connection.respond(status, {{"Location", location}}, "moved");
        } else {
            connection.respond(200, {}, request.target);
        }
    };
}

/// Returns a proxy that connects every CONNECT to one port of this machine.
HttpServer::Handler leadingTo(quint16 port)
{
    return [port](const HttpRequest &request, HttpConnection &connection) {
        if (request.method == "CONNECT" && connection.write("HTTP/1.1 200 OK\r\n\r\n")) {
            connection.tunnel(port);
        }
    };
}

QUrl startOf(const HttpServer &server)
{
    return server.url(u"/start"_s);
}

void setProxies(const QList<QNetworkProxy> &proxies)
{
    StandIns::proxies = [proxies](const QUrl &) { return proxies; };
}

QNetworkProxy proxyAt(quint16 port, QNetworkProxy::ProxyType type = QNetworkProxy::HttpProxy)
{
    return {type, u"127.0.0.1"_s, port};
}

} // namespace

class TestTransferWays : public NetFixture
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { StandIns::proxies = nullptr; }

    void follows_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<QByteArray>("target");
        for (const int status : {301, 302, 303, 307, 308}) {
            QTest::addRow("%d", status) << status << QByteArray("/end") << QByteArray("/end");
        }
        const auto row = [](const char *name, const char *location, const char *target) {
            QTest::newRow(name) << 302 << QByteArray(location) << QByteArray(target);
        };
        row("relative", "deep/end?q=1", "/deep/end?q=1");
        row("up", "../../end", "/end");
        row("blanks", "/the end", "/the%20end");
        row("escapes", "/a%2Fb%20c", "/a%2Fb%20c");
        row("signature", "/a?sig=a%2Bb%3D&x=+%25", "/a?sig=a%2Bb%3D&x=+%25");
        row("fragment", "/end#part", "/end");
    }
    void follows()
    {
        QFETCH(const int, status);
        QFETCH(const QByteArray, location);
        QFETCH(const QByteArray, target);
        const HttpServer server(redirecting(status, location));
        const auto outcome = fetch(startOf(server));
        QVERIFY2(outcome.value, qPrintable(outcome.text()));
        QCOMPARE(outcome.value->status, 200);
        QCOMPARE(bodyOf(outcome), target);
    }

    void redirectsBodyIsNotRead_data()
    {
        QTest::addColumn<QByteArray>("rest");
        QTest::newRow("never ends") << QByteArray("Content-Length: 1000\r\n\r\nsome");
        QTest::newRow("chunks and no length")
            << QByteArray("Content-Length: 0\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nevil\r\n");
    }
    void redirectsBodyIsNotRead()
    {
        QFETCH(const QByteArray, rest);
        const HttpServer server([&](const HttpRequest &request, HttpConnection &connection) {
            if (request.target == "/start") {
                connection.write("HTTP/1.1 302 Found\r\nLocation: /end\r\n" + rest);
                connection.waitUntilClosed();
            } else {
                connection.respond(200, {}, "end");
            }
        });
        const auto outcome = fetch(startOf(server));
        QVERIFY2(outcome.value, qPrintable(outcome.text()));
        QCOMPARE(bodyOf(outcome), QByteArray("end"));
    }

    void redirectsAreCounted()
    {
        const HttpServer server([](const HttpRequest &request, HttpConnection &connection) {
            const int left = request.target.mid(1).toInt();
            if (left > 0) {
                connection.respond(302, {{"Location", '/' + QByteArray::number(left - 1)}}, {});
            } else {
                connection.respond(200, {}, "end");
            }
        });
        QCOMPARE(bodyOf(fetch(server.url(u"/20"_s))), QByteArray("end"));
        QCOMPARE(fetch(server.url(u"/21"_s)).text(),
                 u"The server redirected more than 20 times."_s);
    }

    void unusableTargetFails_data()
    {
        QTest::addColumn<QByteArray>("location");
        QTest::newRow("file") << QByteArray("file:///etc/hostname");
        QTest::newRow("ftp") << QByteArray("ftp://127.0.0.1/x");
        QTest::newRow("unknown") << QByteArray("thing://127.0.0.1/x");
        QTest::newRow("bad port") << QByteArray("http://127.0.0.1:99999999/x");
    }
    void unusableTargetFails()
    {
        QFETCH(const QByteArray, location);
        const HttpServer server(redirecting(302, location));
        const auto outcome = fetch(startOf(server));
        QVERIFY(outcome.as<TransferError>());
        QCOMPARE(outcome.text(), u"The server redirected to an address that can't be used."_s);
    }

    void untrustedServersFail()
    {
        const HttpServer server(redirecting(302, "/end"), 0, &tls_);
        const auto unknown = fetch(startOf(server));
        QVERIFY(unknown.as<TransferError>());
        QVERIFY2(unknown.text().contains(u"certificate"), qPrintable(unknown.text()));
        // The certificate names another host.
        QVERIFY(fetch(server.url(u"/start"_s, u"localhost"_s), trusting_).as<TransferError>());
        QCOMPARE(server.requestCount(), 0);
    }

    void neverFromHttpsToHttp()
    {
        // The addresses are http, https, https, and http again in capital letters.
        const HttpServer last(redirecting(302, {}));
        const QByteArray end = last.url(u"/end"_s).toEncoded().replace("http", "HTTP");
        const HttpServer third(redirecting(302, end), 0, &tls_);
        const HttpServer second(redirecting(302, startOf(third).toEncoded()), 0, &tls_);
        const HttpServer first(redirecting(302, startOf(second).toEncoded()));
        const auto outcome = fetch(startOf(first), trusting_);
        QVERIFY(outcome.as<TransferError>());
        QCOMPARE(outcome.text(), insecureText);
        QCOMPARE(third.requestCount(), 1);
        QCOMPARE(last.requestCount(), 0);
    }

    void findsTheSystemsCertificates()
    {
        const QString there = trusting_.caFile;
        const QString missing = path(u"missing"_s);
        const QStringList others{missing, there, folder_.path()};
        QCOMPARE(HttpRules::certificateFile(there, {missing}), there);
        QCOMPARE(HttpRules::certificateFile(missing, others), there);
        QCOMPARE(HttpRules::certificateFile({}, others), there);
        QCOMPARE(HttpRules::certificateFile(missing, {missing}), QString());
        QVERIFY(QDir::isAbsolutePath(HttpRules::certificateFiles().first()));
    }

    void plainHttp_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("isRefused");
        const auto row = [](const char *address, bool isRefused) {
            QTest::newRow(address) << QString::fromLatin1(address) << isRefused;
        };
        row("http://127.0.0.1:80/a", false);
        row("http://127.1.2.3/a", false);
        row("http://[::1]:80/a", false);
        row("HTTP://LocalHost/a", false);
        row("https://example.org/a", false);
        row("http://example.org/a", true);
        row("HTTP://example.org/a", true);
        row("http://localhost.example.org/a", true);
        row("http://127.0.0.1.example.org/a", true);
        row("http://localhost@example.org/a", true);
        row("http://user:127.0.0.1@example.org/a", true);
        row("http://0.0.0.0/a", true);
        row("http://192.168.1.1/a", true);
        row("http://[::]/a", true);
        row("http://[fe80::1]/a", true);
        row("http:///a", true);
    }
    void plainHttp()
    {
        QFETCH(const QString, address);
        QFETCH(const bool, isRefused);
        QCOMPARE(HttpRules::isInsecure(QUrl(address)), isRefused);
    }

    void plainHttpIsNotAskedFor_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("a name") << u"far.invalid"_s;
        QTest::newRow("every address of this machine") << u"0.0.0.0"_s;
    }
    void plainHttpIsNotAskedFor()
    {
        QFETCH(const QString, host);
        // A request would reach the proxy.
        const HttpServer proxy(redirecting(302, "/end"));
        setProxies({proxyAt(proxy.port())});
        const QUrl address = proxy.url(u"/end"_s, host);
        const auto outcome = fetch(address);
        QVERIFY(outcome.as<TransferError>());
        QCOMPARE(outcome.text(), u"The address %1 is not secure (plain http), so nothing was "
                                 "downloaded from it."_s.arg(address.toString()));
        QCOMPARE(proxy.requestCount(), 0);

        StandIns::proxies = [&](const QUrl &url) {
            const bool isFar = url.host() == host;
            return QList{isFar ? proxyAt(proxy.port()) : QNetworkProxy(QNetworkProxy::NoProxy)};
        };
        const HttpServer server(redirecting(302, address.toEncoded()));
        QCOMPARE(fetch(startOf(server)).text(), insecureText);
        QCOMPARE(proxy.requestCount(), 0);
    }

    void usesTheEnvironmentsProxy()
    {
        HttpRequest seen;
        const HttpServer proxy([&](const HttpRequest &request, HttpConnection &connection) {
            seen = request;
            connection.respond(200, {}, "by the proxy");
        });
        qputenv("http_proxy", proxy.url().toEncoded());
        const auto outcome = fetch(QUrl(u"http://127.0.0.2:9/file"_s));
        qunsetenv("http_proxy");
        QVERIFY2(outcome.value, qPrintable(outcome.text()));
        QCOMPARE(bodyOf(outcome), QByteArray("by the proxy"));
        QCOMPARE(outcome.value->host, u"127.0.0.2"_s);
        QCOMPARE(seen.target, QByteArray("http://127.0.0.2:9/file"));
        QVERIFY(!seen.headers.contains("proxy-authorization"));
    }

    void usesTheFirstProxy_data()
    {
        using Type = QNetworkProxy::ProxyType;
        QTest::addColumn<QList<Type>>("types");
        QTest::addColumn<int>("requests");
        QTest::newRow("first of two") << QList{Type::HttpProxy, Type::NoProxy} << 1;
        QTest::newRow("caching") << QList{Type::HttpCachingProxy} << 1;
        QTest::newRow("direct first") << QList{Type::NoProxy, Type::HttpProxy} << 0;
        QTest::newRow("of no use here") << QList{Type::FtpCachingProxy} << 0;
        QTest::newRow("none") << QList<Type>() << 0;
    }
    void usesTheFirstProxy()
    {
        QFETCH(const QList<QNetworkProxy::ProxyType>, types);
        QFETCH(const int, requests);
        const HttpServer server(answering("far"), 0, &tls_);
        const HttpServer proxy(leadingTo(server.port()));
        QList<QNetworkProxy> proxies;
        for (const auto type : types) {
            proxies.append(proxyAt(proxy.port(), type));
        }
        setProxies(proxies);
        qputenv("no_proxy", "127.0.0.1"); // part of the system's settings
        const auto outcome = fetch(server.url(), trusting_);
        qunsetenv("no_proxy");
        QVERIFY2(outcome.value, qPrintable(outcome.text()));
        QCOMPARE(bodyOf(outcome), QByteArray("far"));
        QCOMPARE(proxy.requestCount(), requests);
    }

    void proxiesNameAndPasswordAreSent()
    {
        QList<QByteArray> seen;
        const HttpServer proxy([&](const HttpRequest &request, HttpConnection &connection) {
            seen << request.headers.value("proxy-authorization");
            connection.respond(200, {}, "hello");
        });
        QNetworkProxy wish = proxyAt(proxy.port());
        wish.setUser(u"a@b:c/%41 é"_s);
        wish.setPassword(u"p:#?&+\\"_s);
        setProxies({wish});
        QVERIFY(fetch(QUrl(u"http://127.0.0.2:9/file"_s)).value);
        QCOMPARE(seen, QList<QByteArray>{"Basic " + QByteArray("a@b:c/%41 é:p:#?&+\\").toBase64()});
    }

    void socksProxiesLookUpNames()
    {
        setProxies({proxyAt(7, QNetworkProxy::Socks5Proxy)});
        QCOMPARE(HttpRules::proxyFor(QUrl(u"https://example.org"_s)),
                 QByteArray("socks5h://127.0.0.1:7"));
    }

    void eachRedirectHasItsProxy()
    {
        const HttpServer second(answering("far"));
        const HttpServer first(redirecting(302, second.url(u"/end"_s).toEncoded()));
        QList<QUrl> asked;
        StandIns::proxies = [&](const QUrl &url) {
            asked.append(url);
            return QList{QNetworkProxy(QNetworkProxy::NoProxy)};
        };
        QVERIFY(fetch(startOf(first)).value);
        QCOMPARE(asked, (QList{startOf(first), second.url(u"/end"_s)}));
    }

    void transfersAtOnceShareNoConnection()
    {
        constexpr int count = 3;
        std::counting_semaphore<count> arrived(0);
        std::counting_semaphore<count> go(0);
        const HttpServer server(
            [&](const HttpRequest &request, HttpConnection &connection) {
                connection.keepOpen();
                arrived.release();
                go.acquire();
                connection.respond(200, {}, request.target);
            },
            0, &tls_);
        for (int round = 0; round < 3; ++round) {
            std::vector<QCoro::Task<TransferResult>> tasks;
            for (int i = 0; i < count; ++i) {
                const QUrl url = server.url(u"/%1"_s.arg(i));
                tasks.push_back(Transfer::toFile(url, newFile(), {}, {}, trusting_));
            }
            for (int i = 0; i < count; ++i) {
                arrived.acquire();
            }
            go.release(count);
            for (int i = 0; i < count; ++i) {
                const auto outcome = outcomeOf(std::move(tasks.at(static_cast<std::size_t>(i))));
                QVERIFY2(outcome.value, qPrintable(outcome.text()));
                QCOMPARE(bodyOf(outcome), '/' + QByteArray::number(i));
            }
        }
        QCOMPARE(server.requestCount(), 3 * count);
    }

    /// The answers include redirects and a chunked body.
    void theNextRequestFindsTheConnection()
    {
        const HttpServer server(
            [&](const HttpRequest &request, HttpConnection &connection) {
                connection.keepOpen();
                if (request.target == "/start") {
                    connection.redirect(302, QUrl(u"/end"_s));
                } else {
                    connection.respond(200, {{"Transfer-Encoding", "chunked"}},
                                       "5\r\nhello\r\n0\r\n\r\n");
                }
            },
            0, &tls_);
        for (int i = 0; i < 10; ++i) {
            QVERIFY(fetch(startOf(server), trusting_).value);
        }
        QCOMPARE(server.connectionCount(), 1);
        // The kept connection was made with other certificates, so it must not serve this request.
        QVERIFY(fetch(startOf(server)).as<TransferError>());
        QCOMPARE(server.requestCount(), 20);
    }

    /// A server without TLS answers the TLS handshake with a page.
    void webPageInPlaceOfTls()
    {
        const HttpServer plain(sending({}));
        QUrl url = plain.url();
        url.setScheme(u"https"_s);
        QCOMPARE(fetch(url, trusting_).text(),
                 u"The network answered with a web page in place of 127.0.0.1. It may want you to "
                 "sign in first: open any page in your web browser, then try again."_s);
    }
};

QTEST_GUILESS_MAIN(TestTransferWays)
#include "tst_transferways.moc"
