// The OBS plug-in end to end, as a user has it: "Install OBS plugin" from the
// application's menu unpacks the built zip into the sandbox's OBS folder; the
// real OBS Studio, under a private X server with software OpenGL, is driven
// through its websocket server (a test-written configuration, a random
// password) by a small Python client. OBS lists both sources; a video source
// shows the idle picture while no capture server runs, and the test-pattern
// camera, moving, once vidrelay serves it.
#include "zdloopbackport.h"
#include "zdpatterncode.h"
#include "zdpythonmodule.h"
#include "zdtestmain.h"
#include "zdxvfb.h"

#include "titlebartestsupport.h"

#include "cpublic.h"
#include "globalsettings.h"
#include "myevent.h"
#include "qmytitlebar.h"

#include <QAction>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>

#include <semaphore.h>

using titlebartest::MessageBoxScript;

namespace
{

const QString kPython = QStringLiteral("/usr/bin/python3");

// The idle picture as the source shows it: the file's first row on top.
QImage idlePicture()
{
    // mirrored(false, true) flips only vertically, and the conversion to RGB32 matches the format
    // screenshot() returns, so difference() compares pixels of one layout.
    QImage file(QStringLiteral(ZD_TEST_BIN_DIR "/../Core/obs_plug/obs_plug_veziv/vm_bk.bmp"));
    return file.mirrored(false, true).convertToFormat(QImage::Format_RGB32);
}

// Mean difference per colour channel of two pictures of one size.
double difference(const QImage& a, const QImage& b)
{
    // 255 is the largest mean a channel difference can reach, so pictures of unequal size count as
    // wholly unlike: they fail every "< 8" check.
    if (a.size() != b.size())
        return 255;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum +=
                qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
        }
    // The sum covers three channels per pixel, so it is divided by three times the pixel count.
    // Example: a 640x360 shot whose every pixel is off by 24 in red alone gives 24·230400 /
    // (3·230400) = 8.
    return sum / (3.0 * a.width() * a.height());
}

bool semaphoreExists(const char* name)
{
    // With oflag 0, sem_open only opens a named semaphore that already exists; it fails instead of
    // creating one.
    sem_t* s = sem_open(name, 0);
    if (s == SEM_FAILED)
        return false;
    // The handle is closed but the name is not unlinked, so the check leaves the semaphore as it
    // found it.
    sem_close(s);
    return true;
}

} // namespace

class TestObsStudioPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Each precondition that is absent skips the whole case, since every test after the first
        // needs OBS, Python's websocket module and an X server.
        if (QStandardPaths::findExecutable("obs").isEmpty())
            QSKIP("OBS Studio (obs) is not installed");
        QString missing;
        if (!zdtest::pythonImports("websocket", "python3-websocket", &missing)) {
            if (!missing.isEmpty())
                QSKIP(qPrintable(missing));
            return;
        }
        QString why;
        if (!xvfb.start(&why, "1280x720x24"))
            QSKIP(qPrintable("no private X server: " + why));
        titlebartest::openSettings();
        g_Global.langFile = QStringLiteral(ZD_TEST_RESOURCES_DIR "/lang/English.txt");
        // The temporary folder's path is handed to OBS and to vidrelay as ZD_REQUEST_DIR, so it
        // must exist before either starts.
        QVERIFY(requests.isValid());
        // A semaphore left by an earlier run would make the check after vidrelay stops
        // meaningless, so its name is removed up front and again at the end.
        sem_unlink("sem_cm_server_started");
    }

    void cleanupTestCase()
    {
        // vidrelay is stopped before OBS. Each gets 15 seconds to end on terminate(), then is
        // killed and given five more.
        for (QProcess* p : {&relay, &obs}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(15000)) {
                    p->kill();
                    p->waitForFinished(5000);
                }
            }
        }
        xvfb.stop();
        titlebartest::closeSettings();
        sem_unlink("sem_cm_server_started");
    }

    void installFromTheMenu()
    {
        QWidget mainWindow;
        // The title bar's actions presumably use the registered main window; it is reset before
        // the local widget is destroyed at the end of the scope.
        AfxSetMainWindow(&mainWindow);
        QMyTitleBar bar(&mainWindow);
        QMenu first, second;
        bar.CreateTopMenu(&first, &second);
        QAction* install = nullptr;
        // The install action is found by its menu id in the second menu, not by its text, so the
        // text comparison below is a separate check.
        for (QAction* a : second.actions())
            if (a->data().toInt() == QMyTitleBar::MENU_INSTALL_OBS_PLUGIN)
                install = a;
        QVERIFY(install);
        QCOMPARE(install->text(), QString("Install OBS plugin"));
        MessageBoxScript recorder;
        // Two scripted answers cover the two message boxes the install shows. The second box's
        // text must begin with the 13 characters "install done.".
        recorder.answers = {1, 1};
        install->trigger();
        AfxSetMainWindow(nullptr);
        QCOMPARE(recorder.texts().value(1).left(13), QString("install done."));
        const QString plugin = CPublic::GetOBSPluginPath() + "/veltranobox";
        QVERIFY(QFileInfo(plugin + "/bin/64bit/veltranobox.so").isFile());
        QVERIFY(QFileInfo(plugin + "/data/vm_bk.bmp").isFile());
        QVERIFY(QFileInfo(plugin + "/data/locale/en-US.ini").isFile());
    }

    // The test functions share OBS, its port, its password and the created source through members,
    // so they depend on running in this order.
    void obsListsTheSources()
    {
        startObs();
        const QList<QJsonObject> replies =
            ask({request("GetInputKindList", {{"unversioned", true}})}, 120);
        QCOMPARE(replies.size(), 1);
        const QJsonArray kinds = replies[0]["data"].toObject()["inputKinds"].toArray();
        QVERIFY2(kinds.contains("obs_veziv_source") && kinds.contains("obs_veziv_source_audio"),
                 qPrintable(QJsonDocument(kinds).toJson(QJsonDocument::Compact)));
    }

    void idlePictureWithoutServer()
    {
        const QList<QJsonObject> scenes = ask({request("GetSceneList")});
        QCOMPARE(scenes.size(), 1);
        scene = scenes[0]["data"].toObject()["currentProgramSceneName"].toString();
        QVERIFY(!scene.isEmpty());
        // The input's name is the one screenshot() asks for, so later shots all come from this
        // source.
        QCOMPARE(ask({request("CreateInput", {{"sceneName", scene},
                                              {"inputName", "Veltrano Box Video"},
                                              {"inputKind", "obs_veziv_source"},
                                              {"inputSettings", QJsonObject()}})})
                     .value(0)["ok"]
                     .toBool(),
                 true);
        const QImage expected =
            idlePicture().scaled(640, 360, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QVERIFY(!expected.isNull());
        QImage shot;
        QVERIFY2(waitForShot([&](const QImage& s) { return difference(s, expected) < 8; }, &shot),
                 qPrintable(QString("the source does not show the idle picture (difference %1)")
                                .arg(difference(shot, expected))));
    }

    void capturePictureWithServer()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZD_REQUEST_DIR", requests.path());
        relay.setProcessEnvironment(env);
        // vidrelay shares the request folder with OBS. Its arguments are "12345" and a log file
        // path.
        relay.start(QStringLiteral(ZD_TEST_BIN_DIR "/vidrelay"),
                    {"12345", requests.path() + "/vidrelay.log"});
        QVERIFY(relay.waitForStarted(10000));
        const QImage idle = idlePicture().scaled(640, 360);
        QImage first;
        QVERIFY2(waitForShot(
                     [&](const QImage& s) {
                         // The capture picture must both differ clearly from the idle one and
                         // carry a readable pattern frame code (non-negative), so a half-changed
                         // frame does not pass.
                         return difference(s, idle) > 30 &&
                                zdtest::patternFrameCode(s.constBits(), s.width(), s.height(),
                                                         int(s.bytesPerLine())) >= 0;
                     },
                     &first),
                 "the source does not show the capture server's picture");
        const int64_t code = zdtest::patternFrameCode(first.constBits(), first.width(),
                                                      first.height(), int(first.bytesPerLine()));
        // The pattern moves: a later shot is another frame.
        QImage later;
        QVERIFY(waitForShot(
            [&](const QImage& s) {
                // A larger frame code than the first shot's shows the camera pattern has moved on,
                // not just been shown again.
                return zdtest::patternFrameCode(s.constBits(), s.width(), s.height(),
                                                int(s.bytesPerLine())) > code;
            },
            &later));
        QVERIFY(difference(first, later) > 0.5);

        // The server goes: back to the idle picture.
        relay.terminate();
        QVERIFY(relay.waitForFinished(15000));
        // Once vidrelay has ended, the named semaphore it was started with no longer exists.
        QVERIFY(!semaphoreExists("sem_cm_server_started"));
        QVERIFY(waitForShot([&](const QImage& s) { return difference(s, idle) < 8; }));
    }

private:
    static QJsonObject request(const QString& type, const QJsonObject& data = {})
    {
        // The object carries the websocket request's type and data. Data defaults to an empty
        // object, as GetSceneList needs none.
        return QJsonObject{{"requestType", type}, {"requestData", data}};
    }

    void startObs()
    {
        port = zdtest::freeLoopbackPort();
        QVERIFY(port > 0);
        // A random 64-bit number written in base 36 gives a password of up to 13 characters.
        password = QString::number(QRandomGenerator::system()->generate64(), 36);
        // OBS's websocket server listens on every interface: a password keeps
        // others out while it runs.
        const QString config = QDir::homePath() + "/.config/obs-studio";
        QDir().mkpath(config);
        // Truncate replaces any earlier global.ini, so the port and password are always this
        // run's.
        QFile ini(config + "/global.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(QString("[General]\nFirstRun=true\nEnableAutoUpdates=false\n\n"
                          "[OBSWebSocket]\nFirstLoad=false\nServerEnabled=true\nServerPort=%1\n"
                          "AlertsEnabled=false\nAuthRequired=true\nServerPassword=%2\n")
                      .arg(port)
                      .arg(password)
                      .toUtf8());
        ini.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", xvfb.display());
        env.insert("LIBGL_ALWAYS_SOFTWARE", "1");
        // OBS draws on the private X server through the xcb platform, with Mesa's software OpenGL
        // instead of a GPU.
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("ZD_REQUEST_DIR", requests.path());
        obs.setProcessEnvironment(env);
        obs.setProcessChannelMode(QProcess::MergedChannels);
        obs.setStandardOutputFile(QDir::homePath() + "/obs-output.txt");
        // These flags keep OBS from stopping at its prompts about multiple instances or an unclean
        // earlier shutdown.
        obs.start("obs", {"--multi", "--disable-shutdown-check"});
        QVERIFY(obs.waitForStarted(30000));
    }

    // Sends the requests in one connection; OBS may take up to waitSeconds
    // to answer at all.
    QList<QJsonObject> ask(const QList<QJsonObject>& list, int waitSeconds = 60)
    {
        QJsonArray array;
        for (const QJsonObject& r : list)
            array.append(r);
        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The password reaches the client through its environment, not its arguments.
        env.insert("OBS_WS_PASSWORD", password);
        client.setProcessEnvironment(env);
        client.start(kPython, {QStringLiteral(ZD_TEST_SOURCE_DIR "/tests/common/obsclient.py"),
                               QString::number(port), QString::number(waitSeconds)});
        client.write(QJsonDocument(array).toJson());
        // Closing the write channel ends the client's input, which marks the end of the request
        // list.
        client.closeWriteChannel();
        // The client may wait up to waitSeconds for OBS; another minute of slack is allowed before
        // it is killed.
        if (!client.waitForFinished((waitSeconds + 60) * 1000))
            client.kill();
        QList<QJsonObject> replies;
        // The client prints one JSON object per line. Blank lines are dropped, and a reply count
        // unlike the request count logs the client's errors and OBS's output.
        for (const QByteArray& line : client.readAllStandardOutput().split('\n'))
            if (!line.trimmed().isEmpty())
                replies << QJsonDocument::fromJson(line).object();
        if (replies.size() != list.size())
            qWarning("%s\nOBS: %s", client.readAllStandardError().constData(),
                     qPrintable(obsOutput()));
        return replies;
    }

    QString obsOutput() const
    {
        QFile f(QDir::homePath() + "/obs-output.txt");
        // Only the last 4000 bytes are returned, enough to show why OBS did not answer.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll().right(4000)) : QString();
    }

    QImage screenshot()
    {
        const QList<QJsonObject> r =
            ask({request("GetSourceScreenshot", {{"sourceName", "Veltrano Box Video"},
                                                 {"imageFormat", "png"},
                                                 {"imageWidth", 640},
                                                 {"imageHeight", 360}})});
        // imageData is a data URL: the text after its first comma is the base64 PNG. A missing
        // reply yields a null image, which waitForShot() treats as not passing.
        const QString data = r.value(0)["data"].toObject()["imageData"].toString();
        const QByteArray png = QByteArray::fromBase64(data.section(',', 1).toLatin1());
        return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
    }

    // Takes screenshots until one passes; the source and OBS are given time.
    template <typename Check> bool waitForShot(Check check, QImage* last = nullptr)
    {
        // Each screenshot is a full ask() of up to two minutes, so the 60-second limit is only
        // checked between shots, 200 ms apart.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000) {
            const QImage shot = screenshot();
            // The latest shot is stored even when it fails, so the caller can report how far it
            // was from the expected picture.
            if (last)
                *last = shot;
            if (!shot.isNull() && check(shot))
                return true;
            QThread::msleep(200);
        }
        return false;
    }

    // These members outlive each test function and carry state from one to the next.
    zdtest::XvfbServer xvfb;
    QTemporaryDir requests;
    QProcess obs, relay;
    int port = 0;
    QString password;
    QString scene;
};

ZD_TEST_MAIN(TestObsStudioPlugin, QApplication)
#include "tst_obsstudioplugin.moc"
