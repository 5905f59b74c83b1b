#include "http/HttpServer.h"
#include "net/Http.h"
#include "net/SystemNetwork.h"
#include "net/Transfer.h"

#include "Outcome.h"
#include "TestCertificate.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace brindle;

namespace {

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

Outcome<TransferResult> fetch(const QUrl &url, const TransferOptions &options = {})
{
    return outcomeOf(Transfer::toMemory(url, 1000, {}, options));
}

} // namespace

/// Where requests go: redirects, TLS and proxies.
class TestTransferRedirects : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void follows_data();
    void follows();
    void toAnotherPortAndHost();
    void redirectsBodyIsNotAwaited();
    void withoutALocationIsAResult();
    void statusOfTheLastHopCounts();
    void loopEnds();
    void asManyAsAllowed();
    void unusableTargetFails_data();
    void unusableTargetFails();
    void httpsWorks();
    void untrustedCertificateFails();
    void wrongNameFails();
    void fromHttpToHttps();
    void neverFromHttpsToHttp();
    void neverFromHttpsToHttpLaterEither();
    void findsTheSystemsCertificates();
    void plainHttp_data();
    void plainHttp();
    void plainHttpIsNotAskedFor_data();
    void plainHttpIsNotAskedFor();
    void neverToPlainHttpElsewhere();
    void usesTheSystemsProxy();
    void proxyThatRefusesFails();

private:
    QUrl startOf(const HttpServer &server) const { return server.url(QStringLiteral("/start")); }

    QTemporaryDir folder_;
    TestCertificate certificate_;
    QSslConfiguration tls_;
    TransferOptions trusting_;
};

void TestTransferRedirects::initTestCase()
{
    qunsetenv("http_proxy");
    qunsetenv("https_proxy");
    qunsetenv("all_proxy");
    certificate_ = TestCertificate::make();
    tls_ = certificate_.serverConfiguration();
    trusting_.caFile = folder_.filePath(QStringLiteral("ca.pem"));
    QFile file(trusting_.caFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(certificate_.certificate), certificate_.certificate.size());
}

void TestTransferRedirects::follows_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QByteArray>("target");
    for (const int status : {301, 302, 303, 307, 308}) {
        QTest::addRow("%d", status) << status << QByteArray("/end") << QByteArray("/end");
    }
    QTest::newRow("relative") << 302 << QByteArray("deep/end?q=1") << QByteArray("/deep/end?q=1");
    QTest::newRow("up") << 302 << QByteArray("../../end") << QByteArray("/end");
    QTest::newRow("blanks") << 302 << QByteArray("/the end") << QByteArray("/the%20end");
    QTest::newRow("escapes") << 302 << QByteArray("/a%2Fb%20c") << QByteArray("/a%2Fb%20c");
    QTest::newRow("fragment") << 302 << QByteArray("/end#part") << QByteArray("/end");
}

void TestTransferRedirects::follows()
{
    QFETCH(const int, status);
    QFETCH(const QByteArray, location);
    QFETCH(const QByteArray, target);
    const HttpServer server(redirecting(status, location));
    const auto outcome = fetch(startOf(server));
    QVERIFY2(outcome.value, qPrintable(outcome.text()));
    QCOMPARE(outcome.value->status, 200);
    QCOMPARE(outcome.value->body, target);
}

void TestTransferRedirects::toAnotherPortAndHost()
{
    const HttpServer second(redirecting(302, {}));
    const QUrl end = second.url(QStringLiteral("/end"), QStringLiteral("localhost"));
    const HttpServer first(redirecting(302, end.toEncoded()));
    const auto outcome = fetch(startOf(first));
    QVERIFY2(outcome.value, qPrintable(outcome.text()));
    QCOMPARE(outcome.value->body, QByteArray("/end"));
    QCOMPARE(outcome.value->host, QStringLiteral("localhost"));
    QCOMPARE(first.requestCount(), 1);
    QCOMPARE(second.requestCount(), 1);
}

void TestTransferRedirects::redirectsBodyIsNotAwaited()
{
    const HttpServer server([](const HttpRequest &request, HttpConnection &connection) {
        if (request.target == "/start") {
            connection.respond(302, {{"Location", "/end"}, {"Content-Length", "1000"}}, "some");
            connection.waitUntilClosed();
        } else {
            connection.respond(200, {}, "end");
        }
    });
    const auto outcome = fetch(startOf(server));
    QVERIFY2(outcome.value, qPrintable(outcome.text()));
    QCOMPARE(outcome.value->body, QByteArray("end"));
}

void TestTransferRedirects::withoutALocationIsAResult()
{
    const HttpServer server(
        [](const HttpRequest &, HttpConnection &c) { c.respond(302, {}, "where?"); });
    const auto outcome = fetch(startOf(server));
    QVERIFY2(outcome.value, qPrintable(outcome.text()));
    QCOMPARE(outcome.value->status, 302);
}

void TestTransferRedirects::statusOfTheLastHopCounts()
{
    const HttpServer server([](const HttpRequest &request, HttpConnection &connection) {
        if (request.target == "/start") {
            connection.redirect(302, QUrl(QStringLiteral("/end")));
        } else {
            connection.respond(404, {}, "gone");
        }
    });
    const QString target = folder_.filePath(QStringLiteral("gone"));
    const auto outcome = outcomeOf(Transfer::toFile(startOf(server), target, {}, {}));
    QVERIFY2(outcome.value, qPrintable(outcome.text()));
    QCOMPARE(outcome.value->status, 404);
    QVERIFY(!QFileInfo::exists(target));
}

void TestTransferRedirects::loopEnds()
{
    const HttpServer server(redirecting(302, "/start"));
    const auto outcome = fetch(startOf(server));
    QVERIFY(outcome.transferError);
    QCOMPARE(outcome.text(), QStringLiteral("The server redirected more than 20 times."));
    QCOMPARE(server.requestCount(), 21);
}

void TestTransferRedirects::asManyAsAllowed()
{
    const HttpServer server([](const HttpRequest &request, HttpConnection &connection) {
        const int left = request.target.mid(1).toInt();
        if (left > 0) {
            connection.respond(302, {{"Location", '/' + QByteArray::number(left - 1)}}, {});
        } else {
            connection.respond(200, {}, "end");
        }
    });
    const auto outcome = fetch(server.url(QStringLiteral("/20")));
    QVERIFY2(outcome.value, qPrintable(outcome.text()));
    QCOMPARE(outcome.value->body, QByteArray("end"));
    QVERIFY(fetch(server.url(QStringLiteral("/21"))).transferError);
}

void TestTransferRedirects::unusableTargetFails_data()
{
    QTest::addColumn<QByteArray>("location");
    QTest::newRow("file") << QByteArray("file:///etc/hostname");
    QTest::newRow("ftp") << QByteArray("ftp://127.0.0.1/x");
    QTest::newRow("unknown") << QByteArray("thing://127.0.0.1/x");
    QTest::newRow("bad port") << QByteArray("http://127.0.0.1:99999999/x");
}

void TestTransferRedirects::unusableTargetFails()
{
    QFETCH(const QByteArray, location);
    const HttpServer server(redirecting(302, location));
    const auto outcome = fetch(startOf(server));
    QVERIFY(outcome.transferError);
    QCOMPARE(outcome.text(),
             QStringLiteral("The server redirected to an address that can't be used."));
}

void TestTransferRedirects::httpsWorks()
{
    const HttpServer server(redirecting(302, "/end"), 0, &tls_);
    QCOMPARE(server.url().scheme(), QStringLiteral("https"));
    const auto outcome = fetch(startOf(server), trusting_);
    QVERIFY2(outcome.value, qPrintable(outcome.text()));
    QCOMPARE(outcome.value->body, QByteArray("/end"));
}

void TestTransferRedirects::untrustedCertificateFails()
{
    const HttpServer server(redirecting(302, "/end"), 0, &tls_);
    const auto outcome = fetch(startOf(server));
    QVERIFY(outcome.transferError);
    QVERIFY2(outcome.text().contains(QStringLiteral("certificate")), qPrintable(outcome.text()));
    QCOMPARE(server.requestCount(), 0);
}

void TestTransferRedirects::wrongNameFails()
{
    const HttpServer server(redirecting(302, "/end"), 0, &tls_);
    const QUrl other = server.url(QStringLiteral("/start"), QStringLiteral("localhost"));
    QVERIFY(fetch(other, trusting_).transferError);
    QCOMPARE(server.requestCount(), 0);
}

void TestTransferRedirects::fromHttpToHttps()
{
    const HttpServer secure(redirecting(302, {}), 0, &tls_);
    const HttpServer plain(redirecting(302, secure.url(QStringLiteral("/end")).toEncoded()));
    const auto outcome = fetch(startOf(plain), trusting_);
    QVERIFY2(outcome.value, qPrintable(outcome.text()));
    QCOMPARE(outcome.value->body, QByteArray("/end"));
}

void TestTransferRedirects::neverFromHttpsToHttp()
{
    const HttpServer plain(redirecting(302, {}));
    const HttpServer secure(redirecting(302, plain.url(QStringLiteral("/end")).toEncoded()), 0,
                            &tls_);
    const auto outcome = fetch(startOf(secure), trusting_);
    QVERIFY(outcome.transferError);
    QCOMPARE(outcome.text(),
             QStringLiteral("The server redirected to an insecure address (plain http), which was "
                            "not followed."));
    QCOMPARE(plain.requestCount(), 0);
}

void TestTransferRedirects::neverFromHttpsToHttpLaterEither()
{
    // http, https, https, and then http again under another spelling of the scheme.
    const HttpServer last(redirecting(302, {}));
    const QByteArray end = last.url(QStringLiteral("/end")).toEncoded().replace("http", "HTTP");
    const HttpServer third(redirecting(302, end), 0, &tls_);
    const HttpServer second(redirecting(302, startOf(third).toEncoded()), 0, &tls_);
    const HttpServer first(redirecting(302, startOf(second).toEncoded()));
    QVERIFY(fetch(startOf(first), trusting_).transferError);
    QCOMPARE(third.requestCount(), 1);
    QCOMPARE(last.requestCount(), 0);
}

void TestTransferRedirects::findsTheSystemsCertificates()
{
    const QString there = trusting_.caFile;
    const QString missing = folder_.filePath(QStringLiteral("missing"));
    const QStringList others{missing, there, folder_.path()};
    QCOMPARE(SystemNetwork::certificateFile(there, {missing}), there);
    QCOMPARE(SystemNetwork::certificateFile(missing, others), there);
    QCOMPARE(SystemNetwork::certificateFile({}, others), there);
    QCOMPARE(SystemNetwork::certificateFile(missing, {missing}), QString());
    QVERIFY(QDir::isAbsolutePath(SystemNetwork::certificateFiles().first()));
}

void TestTransferRedirects::plainHttp_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("refused");
    const auto row = [](const char *address, bool refused) {
        QTest::newRow(address) << QString::fromLatin1(address) << refused;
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

void TestTransferRedirects::plainHttp()
{
    QFETCH(const QString, address);
    QFETCH(const bool, refused);
    QCOMPARE(Http::isInsecure(QUrl(address)), refused);
}

void TestTransferRedirects::plainHttpIsNotAskedFor_data()
{
    QTest::addColumn<QString>("host");
    QTest::newRow("a name") << QStringLiteral("far.invalid");
    QTest::newRow("every address of this machine") << QStringLiteral("0.0.0.0");
}

void TestTransferRedirects::plainHttpIsNotAskedFor()
{
    QFETCH(const QString, host);
    const HttpServer server(redirecting(302, "/end"));
    // Were it asked for, the proxy would be.
    qputenv("http_proxy", server.url().toEncoded());
    const QUrl address = server.url(QStringLiteral("/end"), host);
    const auto outcome = fetch(address);
    qunsetenv("http_proxy");
    QVERIFY(outcome.transferError);
    QCOMPARE(outcome.text(), QStringLiteral("The address %1 is not secure (plain http), so nothing "
                                            "was downloaded from it.")
                                 .arg(address.toString()));
    QCOMPARE(server.requestCount(), 0);
}

void TestTransferRedirects::neverToPlainHttpElsewhere()
{
    const HttpServer proxy(redirecting(302, {}));
    const HttpServer server(redirecting(302, "http://far.invalid/end"));
    qputenv("http_proxy", proxy.url().toEncoded());
    qputenv("no_proxy", "127.0.0.1");
    const auto outcome = fetch(startOf(server));
    qunsetenv("http_proxy");
    qunsetenv("no_proxy");
    QVERIFY(outcome.transferError);
    QCOMPARE(outcome.text(),
             QStringLiteral("The server redirected to an insecure address (plain http), which was "
                            "not followed."));
    QCOMPARE(server.requestCount(), 1);
    QCOMPARE(proxy.requestCount(), 0);
}

void TestTransferRedirects::usesTheSystemsProxy()
{
    HttpRequest seen;
    const HttpServer proxy([&](const HttpRequest &request, HttpConnection &connection) {
        seen = request;
        connection.respond(200, {}, "by the proxy");
    });
    qputenv("http_proxy", proxy.url().toEncoded());
    const auto outcome = fetch(QUrl(QStringLiteral("http://127.0.0.2:9/file")));
    qunsetenv("http_proxy");
    QVERIFY2(outcome.value, qPrintable(outcome.text()));
    QCOMPARE(outcome.value->body, QByteArray("by the proxy"));
    QCOMPARE(outcome.value->host, QStringLiteral("127.0.0.2"));
    QCOMPARE(seen.target, QByteArray("http://127.0.0.2:9/file"));
}

void TestTransferRedirects::proxyThatRefusesFails()
{
    const HttpServer proxy(
        [](const HttpRequest &, HttpConnection &c) { c.respond(403, {}, "no tunnels"); });
    qputenv("https_proxy", proxy.url().toEncoded());
    const auto outcome = fetch(QUrl(QStringLiteral("https://far.invalid/file")));
    qunsetenv("https_proxy");
    // The proxy's own status is not the server's.
    QVERIFY(outcome.transferError);
    QCOMPARE(proxy.requestCount("far.invalid:443"), 1);
}

QTEST_GUILESS_MAIN(TestTransferRedirects)
#include "tst_transferredirects.moc"
