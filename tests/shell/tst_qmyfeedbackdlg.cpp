// The feedback form: its texts, the name and address remembered for next
// time, the empty-report check, and the report sent through the engine to a
// loopback feedback service, with the outcome shown and logged.
#include "zdloopbackhttp.h"
#include "zdtestmain.h"

#include "titlebartestsupport.h"

#include "qmyfeedbackdlg.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

using titlebartest::MessageBoxScript;

namespace
{

// Name of the environment variable that gives the dialog its feedback service address. init sets
// it to the loopback server, and cleanup clears it. The "no service configured" row of sending
// clears it before the dialog is built, and then the server must see no request.
const char* kFeedbackEnv = "ZDHELPER_FEEDBACK_SERVICE";

// Holds the dialog's five widgets, looked up by object name. findChild returns null for a name
// that is not there, so every test that builds a Form depends on these names matching the dialog's
// own.
struct Form {
    explicit Form(QMyFeedBackDlg& d)
        : name(d.findChild<QLineEdit*>("lineEdit")), email(d.findChild<QLineEdit*>("lineEdit_2")),
          report(d.findChild<QTextEdit*>("textEdit")),
          send(d.findChild<QPushButton*>("pushButton")), tip(d.findChild<QLabel*>("label_tip"))
    {
    }
    QLineEdit* name;
    QLineEdit* email;
    QTextEdit* report;
    QPushButton* send;
    QLabel* tip;
};

QString stored(const char* key)
{
    return AfxGetProfileString("Feedback", key, "<none>");
}

} // namespace

class TestQMyFeedBackDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void texts();
    void emptyReportIsRefused();
    void sending_data();
    void sending();
    void rememberedForNextTime();

private:
    // Built in init and deleted in cleanup, so each test and each data row of sending starts with
    // its own empty list of requests.
    zdtest::LoopbackHttpServer* server = nullptr;
};

void TestQMyFeedBackDlg::initTestCase()
{
    // Runs once, before any dialog is built, so that the settings are open when the dialog reads
    // or writes the remembered name and address.
    titlebartest::clearProxies();
    qputenv("VAZURIDAV_HTTP_TIMEOUT_MS", "1500");
    titlebartest::openSettings();
    // The English language file makes the texts compared below ("Feedback", "Send", "Send OK.")
    // come out in English.
    g_Global.langFile = QStringLiteral(ZD_TEST_RESOURCES_DIR "/lang/English.txt");
}

void TestQMyFeedBackDlg::cleanupTestCase()
{
    titlebartest::closeSettings();
}

void TestQMyFeedBackDlg::init()
{
    server = new zdtest::LoopbackHttpServer;
    QVERIFY(server->isListening());
    server->setReply(200, "OK\n");
    // url("") is the server's base address. Together with the default 200 "OK\n" reply, it is what
    // the successful rows of sending expect.
    qputenv(kFeedbackEnv, QByteArray::fromStdString(server->url("")));
    // Clears the engine trace so that texts() sees only the calls made by the dialog it builds.
    ZDT_ClearTrace();
}

void TestQMyFeedBackDlg::cleanup()
{
    delete server;
    server = nullptr;
    qunsetenv(kFeedbackEnv);
    // Removing the Feedback group under the settings lock stops a name or address stored by one
    // test from prefilling the next one. texts() relies on this when it expects an empty name
    // field.
    QMutexLocker lock(&g_iniLock);
    g_pIni->remove("Feedback");
}

void TestQMyFeedBackDlg::texts()
{
    QMyFeedBackDlg dialog(nullptr);
    Form form(dialog);
    QCOMPARE(dialog.windowTitle(), QString("Feedback"));
    QVERIFY(form.tip->text().startsWith("If you have any suggestion for program improvement"));
    QCOMPARE(form.name->placeholderText(), QString("Name (optional)"));
    QCOMPARE(form.email->placeholderText(), QString("Email (optional)"));
    QCOMPARE(form.report->placeholderText(), QString("Please fill in content."));
    QCOMPARE(form.send->text(), QString("Send"));
    QCOMPARE(form.name->text(), QString());
    // The screen is reported when the dialog is built, with no click needed.
    QVERIFY(titlebartest::engineTrace().contains("GA_TrackScreen(key=feedback)"));
}

void TestQMyFeedBackDlg::emptyReportIsRefused()
{
    QMyFeedBackDlg dialog(nullptr);
    Form form(dialog);
    form.name->setText("Ann");
    form.email->setText("ann@example.invalid");
    // Built before the click, so the message box raised by the refused send is recorded and read
    // back through texts() and boxes.
    MessageBoxScript recorder;
    QTest::mouseClick(form.send, Qt::LeftButton);
    QCOMPARE(recorder.texts(), QStringList({"Please fill in content."}));
    QCOMPARE(recorder.boxes.at(0).kind, int(MSGBOX_NOTICE));
    // The refusal happens before any network call: with the report left empty, the server records
    // no request.
    QCOMPARE(server->requests().size(), size_t(0));
    // Name and address are kept all the same.
    QCOMPARE(stored("name"), QString("Ann"));
    QCOMPARE(stored("email"), QString("ann@example.invalid"));
}

void TestQMyFeedBackDlg::sending_data()
{
    // status and reply are what the loopback server answers, service false removes the address,
    // and ok is the outcome the user should see.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("report");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("service");
    QTest::addColumn<bool>("ok");

    QTest::newRow("sent") << "Ann"
                          << "ann@example.invalid"
                          << "The preview flickers." << 200 << QByteArray("OK\n") << true << true;
    // A non-ASCII name with an empty address checks the UTF-8 round trip through the JSON packet.
    QTest::newRow("non-ASCII name") << QString::fromUtf8("Zoë Łukasz 测试") << ""
                                    << "Report" << 200 << QByteArray("OK\n") << true << true;
    // Three spaces count as content. The empty check does not trim, and the spaces reach the
    // service unchanged.
    QTest::newRow("blanks only are a report") << ""
                                              << ""
                                              << "   " << 200 << QByteArray("OK\n") << true << true;
    // A 200 status is not enough: the body must also be "OK\n". The next row shows that "OK\n"
    // with status 500 fails too.
    QTest::newRow("refused by the service")
        << "Ann"
        << ""
        << "Report" << 200 << QByteArray("FAIL\n") << true << false;
    QTest::newRow("server error") << "Ann"
                                  << ""
                                  << "Report" << 500 << QByteArray("OK\n") << true << false;
    QTest::newRow("no service configured")
        << "Ann"
        << ""
        << "Report" << 200 << QByteArray("OK\n") << false << false;
}

void TestQMyFeedBackDlg::sending()
{
    QFETCH(QString, name);
    QFETCH(QString, email);
    QFETCH(QString, report);
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(bool, service);
    QFETCH(bool, ok);

    // The reply is set before the dialog is built, so the single send in this row gets this row's
    // answer.
    server->setReply(status, reply.toStdString());
    if (!service)
        qunsetenv(kFeedbackEnv);
    QMyFeedBackDlg dialog(nullptr);
    Form form(dialog);
    form.name->setText(name);
    form.email->setText(email);
    form.report->setPlainText(report);
    // Shown so that isVisible() after the send tells whether sending closed the form.
    dialog.show();
    MessageBoxScript recorder;
    QTest::mouseClick(form.send, Qt::LeftButton);

    QCOMPARE(recorder.texts(), QStringList({ok ? "Send OK." : "Send failed."}));
    // The user closes the form; sending never does.
    QVERIFY(dialog.isVisible());
    // After a success the report field is emptied. After a failure the typed text is still there.
    QCOMPARE(form.report->toPlainText(), ok ? QString() : report);
    QVERIFY(titlebartest::logText().contains(ok ? "Feedback send OK." : "Feedback send failed."));
    // One request per send when a service is configured, and none when it is not.
    QCOMPARE(server->requests().size(), size_t(service ? 1 : 0));
    if (!service)
        return;
    // What reached the service: the fields in UTF-8, with the stand-ins for
    // the empty ones.
    const QJsonObject packet =
        QJsonDocument::fromJson(QByteArray::fromStdString(server->requests()[0].body)).object();
    // An empty name arrives as "noname" and an empty address as QMyFeedBackDlg::kNoEmail. A filled
    // field arrives as typed.
    QCOMPARE(packet["name"].toString(), name.isEmpty() ? QString("noname") : name);
    QCOMPARE(packet["email"].toString(),
             email.isEmpty() ? QString(QMyFeedBackDlg::kNoEmail) : email);
    QCOMPARE(packet["report"].toString(), report);
}

// Three dialogs in a row, each destroyed before the next is built, so each new dialog has to read
// its prefill from the settings. click() is used because the dialogs are never shown.
void TestQMyFeedBackDlg::rememberedForNextTime()
{
    {
        QMyFeedBackDlg dialog(nullptr);
        Form form(dialog);
        form.name->setText("Ann");
        form.email->setText("ann@example.invalid");
        form.report->setPlainText("first");
        MessageBoxScript recorder;
        form.send->click();
    }
    {
        QMyFeedBackDlg dialog(nullptr);
        Form form(dialog);
        QCOMPARE(form.name->text(), QString("Ann"));
        QCOMPARE(form.email->text(), QString("ann@example.invalid"));
        // An emptied field is not stored: the earlier value comes back.
        form.name->clear();
        form.email->clear();
        form.report->setPlainText("second");
        MessageBoxScript recorder;
        form.send->click();
        // Both sends reached the server, so the cleared name and address did not stop the second
        // send.
        QCOMPARE(server->requests().size(), size_t(2));
    }
    QMyFeedBackDlg dialog(nullptr);
    Form form(dialog);
    QCOMPARE(form.name->text(), QString("Ann"));
    QCOMPARE(form.email->text(), QString("ann@example.invalid"));
    // The stand-in address is never stored.
    QCOMPARE(stored("email"), QString("ann@example.invalid"));
}

ZD_TEST_MAIN(TestQMyFeedBackDlg, QApplication)
#include "tst_qmyfeedbackdlg.moc"
