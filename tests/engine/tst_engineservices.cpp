// The maker's news and feedback services as the engine speaks to them: the
// request that reaches a loopback server, the reading of its replies, and the
// clean failure without a configured address.
#include "zdloopbackhttp.h"
#include "zdtestmain.h"
#include "zdunqueuedtime.h"

#include "vazURIdav.h"
#include "vazURIdav_test.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <memory>

namespace
{

// The news service's address comes from this variable; while it is unset or only blanks,
// ZD_GetPopupAd_Data returns null without sending a request.
const char* kNewsEnv = "ZDHELPER_NEWS_SERVICE";
const char* kFeedbackEnv = "ZDHELPER_FEEDBACK_SERVICE";
// The query holds ':', '=', ' ' and '&', which reach the service percent-encoded in the q
// parameter, e.g. "appname=" becomes "appname%3D" and the blank becomes "%20".
const char* kQuery = "tarnex:appname=Veltrano Helper&ver=1.10";

// Each record the news call returns is released here with delete when its News holder goes out of
// scope.
struct NewsDeleter {
    void operator()(POPUP_AD_DATA* p) const { delete p; }
};
using News = std::unique_ptr<POPUP_AD_DATA, NewsDeleter>;

// Owns the packet from ZD_package_feedback_data, freed with std::free; message receives the
// engine's text, such as the packet id.
struct Packet {
    char* data = nullptr;
    int length = 0;
    char message[ZD_TEXT_BUFFER_BYTES];
    ~Packet() { std::free(data); }
};

void pack(Packet& p, const QByteArray& name, const QByteArray& email, const QByteArray& report)
{
    // Filled with 'x' and no terminator, so a check on the message shows that the engine itself
    // wrote a terminated string.
    std::memset(p.message, 'x', sizeof p.message);
    p.data = ZD_package_feedback_data(name.constData(), email.constData(), report.constData(),
                                      &p.length, p.message);
}

} // namespace

class TestEngineServices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void newsWithoutServiceAsksNobody();
    void newsQueryReachesTheService();
    void newsReplies_data();
    void newsReplies();
    void newsServiceFailures_data();
    void newsServiceFailures();
    void feedbackPacket();
    void feedbackPacketBounds();
    void feedbackWithoutServiceAsksNobody();
    void feedbackPost_data();
    void feedbackPost();
};

void TestEngineServices::initTestCase()
{
    // Without these variables the requests to the loopback server go straight to it, not through a
    // proxy.
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
    // A one-second limit per request; the hanging-server rows depend on it to end in time.
    qputenv("VAZURIDAV_HTTP_TIMEOUT_MS", "1000");
}

void TestEngineServices::cleanup()
{
    // Each test starts with neither service configured, whatever the one before set.
    qunsetenv(kNewsEnv);
    qunsetenv(kFeedbackEnv);
}

void TestEngineServices::newsWithoutServiceAsksNobody()
{
    // Timed without the turns this thread waited for a processor: asking
    // anybody would wait for an answer or the time limit (1 s).
    bool unset = true, blank = true;
    const qint64 askingMs = zdtest::unqueuedMs([&] {
        unset = bool(News(ZD_GetPopupAd_Data(kQuery)));
        // A value of two blanks must count the same as an unset variable.
        qputenv(kNewsEnv, "  ");
        blank = bool(News(ZD_GetPopupAd_Data(kQuery)));
    });
    QVERIFY(!unset);
    QVERIFY(!blank);
    // 500 ms is half the time limit, so a request that waited for an answer or the limit fails
    // this check.
    QVERIFY2(askingMs < 500, qPrintable(QString::number(askingMs)));
}

void TestEngineServices::newsQueryReachesTheService()
{
    zdtest::LoopbackHttpServer server;
    QVERIFY(server.isListening());
    // A reply with only an id is enough for a record; every other field takes its default.
    server.setReply(200, "id=3\n");
    qputenv(kNewsEnv, QByteArray::fromStdString(server.url("/")));
    QVERIFY(News(ZD_GetPopupAd_Data(kQuery)));
    QCOMPARE(server.requests().size(), size_t(1));
    QCOMPARE(server.requests()[0].method, std::string("GET"));
    QCOMPARE(server.requests()[0].path,
             std::string("/cgi-bin/popupad?q=tarnex%3Aappname%3DVeltrano%20Helper%26ver%3D1.10"));
}

void TestEngineServices::newsReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("show");
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("force");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QByteArray>("url");

    QTest::newRow("everything") << QByteArray(
                                       "id=12\nshow=1\ndelay=5\nforce=1\nwidth=640\nheight=480\n"
                                       "url=https://news.example.org/item?id=12&x=1\n")
                                << true << 12 << 1 << 5 << 1 << 640 << 480
                                << QByteArray("https://news.example.org/item?id=12&x=1");
    // CRLF endings, '#' comments, blank lines and unknown keys are passed over; show, delay and
    // force default to 0, width to 600 and height to 400, and a negative id is accepted.
    QTest::newRow("defaults, CRLF, comment, unknown key")
        << QByteArray("# news\r\nid=-7\r\n\r\ncolour=blue\r\n") << true << -7 << 0 << 0 << 0 << 600
        << 400 << QByteArray();
    QTest::newRow("no final line end")
        << QByteArray("url=http://a.example/x\nshow=1\nid=32767") << true << 32767 << 1 << 0 << 0
        << 600 << 400 << QByteArray("http://a.example/x");
    QTest::newRow("upper-case scheme")
        << QByteArray("id=2\nshow=1\nurl=HTTP://a.example/x\n") << true << 2 << 1 << 0 << 0 << 600
        << 400 << QByteArray("HTTP://a.example/x");
    const QByteArray longUrl = "https://a.example/" + QByteArray(1023 - 18, 'p');
    QTest::newRow("address of 1023 bytes") << QByteArray("id=1\nshow=1\nurl=" + longUrl) << true
                                           << 1 << 1 << 0 << 0 << 600 << 400 << longUrl;

    // For a refused reply only the null result is checked; the zero fields are never compared.
    auto invalid = [](const char* name, const QByteArray& reply) {
        QTest::newRow(name) << reply << false << 0 << 0 << 0 << 0 << 0 << 0 << QByteArray();
    };
    invalid("empty", QByteArray());
    invalid("no id", "show=0\n");
    invalid("id out of range", "id=40000\n");
    invalid("id not a number", "id=12a\n");
    invalid("id with blank", "id= 12\n");
    invalid("id twice", "id=1\nid=2\n");
    invalid("show 2", "id=1\nshow=2\n");
    invalid("negative delay", "id=1\ndelay=-1\n");
    invalid("huge width", "id=1\nwidth=99999999999\n");
    invalid("tiny height", "id=1\nheight=10\n");
    invalid("shown without address", "id=1\nshow=1\n");
    invalid("file address", "id=1\nshow=1\nurl=file:///etc/passwd\n");
    invalid("address with a blank", "id=1\nurl=http://a.example/a b\n");
    invalid("bare scheme", "id=1\nurl=https://\n");
    invalid("address of 1024 bytes", "id=1\nurl=https://a.example/" + QByteArray(1024 - 18, 'p'));
    invalid("line without =", "id=1\nshow\n");
    // The explicit length 13 keeps the NUL inside the reply instead of ending the literal there.
    invalid("NUL byte", QByteArray("id=1\n\0show=1\n", 13));
    // The size bound holds even when all the extra bytes are a comment.
    invalid("longer than 4096 bytes", "id=1\n# " + QByteArray(5000, 'c') + "\n");
}

void TestEngineServices::newsReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, valid);

    zdtest::LoopbackHttpServer server;
    QVERIFY(server.isListening());
    server.setReply(200, reply.toStdString());
    qputenv(kNewsEnv, QByteArray::fromStdString(server.url("")));
    News news(ZD_GetPopupAd_Data(kQuery));
    QCOMPARE(bool(news), valid);
    if (!valid)
        return;
    QTEST(int(news->newsId), "id");
    QTEST(int(news->show), "show");
    QTEST(int(news->closeDelaySecs), "delay");
    QTEST(int(news->force), "force");
    QTEST(int(news->width), "width");
    QTEST(int(news->height), "height");
    // strnlen is bounded by the array, so an unterminated url cannot be read past its end; the
    // next line then requires a terminator.
    QTEST(QByteArray(news->url, int(strnlen(news->url, sizeof news->url))), "url");
    QVERIFY(strnlen(news->url, sizeof news->url) < sizeof news->url);
}

void TestEngineServices::newsServiceFailures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("hang");
    // Error statuses fail even though the body would parse; the hang row keeps the connection open
    // without answering.
    QTest::newRow("server error") << 500 << false;
    QTest::newRow("not found") << 404 << false;
    QTest::newRow("no answer") << 200 << true;
}

void TestEngineServices::newsServiceFailures()
{
    QFETCH(int, status);
    QFETCH(bool, hang);
    zdtest::LoopbackHttpServer server;
    QVERIFY(server.isListening());
    server.setReply(status, "id=1\nshow=0\n", hang);
    qputenv(kNewsEnv, QByteArray::fromStdString(server.url("")));
    bool got = true;
    // A hanging service holds the call only for the time limit (1 s).
    const qint64 askingMs =
        zdtest::unqueuedMs([&] { got = bool(News(ZD_GetPopupAd_Data(kQuery))); });
    QVERIFY(!got);
    // The bound leaves room above the one-second limit for a slow machine.
    QVERIFY2(askingMs < 5000, qPrintable(QString::number(askingMs)));
}

void TestEngineServices::feedbackPacket()
{
    Packet p;
    const QByteArray name = QString::fromUtf8("Zoë Łukasz 测试").toUtf8();
    // A newline, quotes, a backslash and a tab must be escaped for the JSON to parse back to the
    // same text.
    pack(p, name, "someone@example.invalid", "Line one\nline \"two\" with \\ and \t");
    QVERIFY(p.data);
    // The packet is terminated and holds no NUL before its length.
    QCOMPARE(int(strlen(p.data)), p.length);
    QJsonParseError error;
    const QJsonObject json = QJsonDocument::fromJson(QByteArray(p.data, p.length), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(json["format"].toInt(), 1);
    QCOMPARE(json["name"].toString(), QString::fromUtf8(name));
    QCOMPARE(json["email"].toString(), QStringLiteral("someone@example.invalid"));
    QCOMPARE(json["report"].toString(), QStringLiteral("Line one\nline \"two\" with \\ and \t"));
    QVERIFY(json["system"].toString().startsWith("Linux"));
    // The message names the packet by its id.
    const QString id = json["id"].toString();
    QCOMPARE(id.size(), 16);
    // The message is exactly the 16-character id the packet carries.
    QCOMPARE(QString::fromUtf8(p.message), id);

    Packet other;
    pack(other, "a", "b", "c");
    // Two packets get different ids.
    QVERIFY(QString::fromUtf8(other.message) != id);
}

void TestEngineServices::feedbackPacketBounds()
{
    // A report over 64 KiB is cut at a character boundary; bytes that are not
    // UTF-8 do not break the packet.
    QByteArray report = QByteArray(65535, 'a') + QString::fromUtf8("é").toUtf8() + "tail";
    Packet p;
    pack(p, QByteArray(300, 'n'), QByteArray("bad \xff\xfe bytes"), report);
    QVERIFY(p.data);
    const QJsonObject json = QJsonDocument::fromJson(QByteArray(p.data, p.length)).object();
    QCOMPARE(json["report"].toString(), QString(65535, 'a'));
    // A 300-byte name comes back as 256 characters.
    QCOMPARE(json["name"].toString().size(), 256);
    // Only the prefix is checked; the invalid bytes after it may be replaced but must not break
    // the JSON.
    QVERIFY(json["email"].toString().startsWith("bad "));

    // Preset values show that the failing call clears the length to 0 and the message to an empty
    // string.
    int length = 7;
    char message[ZD_TEXT_BUFFER_BYTES] = "x";
    QVERIFY(!ZD_package_feedback_data("n", "e", nullptr, &length, message));
    QCOMPARE(length, 0);
    QCOMPARE(message[0], '\0');
    // A null length pointer also makes the call fail.
    QVERIFY(!ZD_package_feedback_data("n", "e", "r", nullptr, message));
}

void TestEngineServices::feedbackWithoutServiceAsksNobody()
{
    Packet p;
    pack(p, "n", "e@example.invalid", "report");
    QVERIFY(p.data);
    // Starts at -1 so that the compared 0 can only come from the call.
    int posted = -1;
    const qint64 postingMs =
        zdtest::unqueuedMs([&] { posted = ZD_PostFeedback(p.data, p.length, p.message); });
    QCOMPARE(posted, 0);
    QVERIFY2(postingMs < 500, qPrintable(QString::number(postingMs)));
    // Null data or a zero length are refused even before any address is looked for.
    QCOMPARE(ZD_PostFeedback(nullptr, 5, p.message), 0);
    QCOMPARE(ZD_PostFeedback(p.data, 0, p.message), 0);
}

void TestEngineServices::feedbackPost_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("hang");
    QTest::addColumn<int>("expected");
    // With status 200, a body whose first line is "OK", with or without CRLF or further lines,
    // means accepted; any other text, lower case, an empty body, an error status or no answer
    // gives 0.
    QTest::newRow("OK") << 200 << QByteArray("OK\n") << false << 1;
    QTest::newRow("OK with CRLF and more") << 200 << QByteArray("OK\r\nthanks\r\n") << false << 1;
    QTest::newRow("OK without line end") << 200 << QByteArray("OK") << false << 1;
    QTest::newRow("refusal") << 200 << QByteArray("FAIL: too long\n") << false << 0;
    QTest::newRow("lower case") << 200 << QByteArray("ok\n") << false << 0;
    QTest::newRow("empty") << 200 << QByteArray() << false << 0;
    QTest::newRow("server error") << 500 << QByteArray("OK\n") << false << 0;
    QTest::newRow("no answer") << 200 << QByteArray() << true << 0;
}

void TestEngineServices::feedbackPost()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(bool, hang);
    QFETCH(int, expected);

    zdtest::LoopbackHttpServer server;
    QVERIFY(server.isListening());
    server.setReply(status, reply.toStdString(), hang);
    qputenv(kFeedbackEnv, QByteArray::fromStdString(server.url("/")));

    Packet p;
    pack(p, "name", "e@example.invalid", "the report");
    QVERIFY(p.data);
    ZDT_ClearTrace();
    QCOMPARE(ZD_PostFeedback(p.data, p.length, p.message), expected);
    // The message stays terminated whatever the outcome.
    QVERIFY(strnlen(p.message, sizeof p.message) < sizeof p.message);

    const auto requests = server.requests();
    // Exactly one request reaches the server in every row, refusals and hangs included.
    QCOMPARE(requests.size(), size_t(1));
    QCOMPARE(requests[0].method, std::string("POST"));
    QCOMPARE(requests[0].path, std::string("/cgi-bin/feedback"));
    // The body sent is exactly the packet's bytes.
    QCOMPARE(requests[0].body, std::string(p.data, size_t(p.length)));
    // Lowered so the header name matches in any case; the leading CRLF makes it match only at the
    // start of a header line.
    QVERIFY(QByteArray::fromStdString(requests[0].head)
                .toLower()
                .contains("\r\ncontent-type: application/json"));
}

ZD_TEST_MAIN(TestEngineServices, QCoreApplication)
#include "tst_engineservices.moc"
