// A microphone whose sound card does not take 48 kHz is told to the panel
// that opened it, at every opening, and one that takes 48 kHz is not. The
// cards are the test's own: sysfs entries and capture nodes in the test's
// device folders, and an ALSA configuration in the test's HOME that makes
// each card's PCM one of a single rate (tests/engine/plugins/fixedrate.c).
#include "enginetestsupport.h"
#include "zdtestfiles.h"
#include "zdtestmain.h"

namespace
{

using zdtest::writeFile;

// The cards, under numbers no real card of the machine has (ALSA itself is
// asked about the real ones), and the one rate each offers.
struct FakeCard {
    int number;
    const char* id;
    int rate;
};
const FakeCard kCards[] = {{27, "Rate44k", 44100}, {28, "Rate48k", 48000}};

// The machine's plughw of a card here is the plug layer over the card's
// fixed-rate PCM, as the plug layer over a card's hardware.
QByteArray alsaConfig()
{
    QByteArray text = "pcm_type.zdfixedrate {\n  lib \"" ZD_TEST_FIXED_RATE_LIB "\"\n}\n"
                      "pcm.!plughw {\n"
                      "  @args [ CARD DEV SUBDEV ]\n"
                      "  @args.CARD { type string }\n"
                      "  @args.DEV { type integer default 0 }\n"
                      "  @args.SUBDEV { type integer default -1 }\n"
                      "  type plug\n"
                      "  slave.pcm { @func concat strings [ \"zdcard_\" $CARD ] }\n"
                      "}\n";
    for (const FakeCard& c : kCards)
        text += QByteArray("pcm.zdcard_") + c.id + " {\n  type zdfixedrate\n  rate " +
                QByteArray::number(c.rate) + "\n}\n";
    return text;
}

DEV_NAME microphone(void* h, const char* id)
{
    DEV_NAME list[ZD_MAX_DEVICES];
    int count = ZD_MAX_DEVICES;
    if (ZD_GetCaptureDevices(h, list, &count, 1) != 1)
        return {};
    for (int i = 0; i < count; ++i) {
        if (QString::fromUtf8(list[i].name) == QLatin1String(id))
            return list[i];
    }
    return {};
}

} // namespace

class TstEngineMicrophoneRate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Written before the first ALSA call of the process, which reads it.
        writeFile(QDir::homePath() + "/.asoundrc", alsaConfig());
        const QString sys = QString::fromLocal8Bit(qgetenv("VAZURIDAV_SYS_ROOT"));
        const QString dev = QString::fromLocal8Bit(qgetenv("VAZURIDAV_DEV_ROOT"));
        for (const FakeCard& c : kCards) {
            const QString card = QString::number(c.number);
            writeFile(sys + "/class/sound/card" + card + "/id", QByteArray(c.id) + "\n");
            writeFile(dev + "/snd/pcmC" + card + "D0c", QByteArray());
        }
    }
    void cleanup()
    {
        if (h)
            ZD_Release(&h);
        ZD_SetMainMessageCallBack(nullptr, nullptr);
    }

    void toldAtEveryOpening_data()
    {
        QTest::addColumn<QByteArray>("card");
        QTest::addColumn<int>("toldPerOpening");
        QTest::newRow("44.1 kHz only") << QByteArray(kCards[0].id) << 1;
        QTest::newRow("48 kHz") << QByteArray(kCards[1].id) << 0;
    }
    void toldAtEveryOpening()
    {
        QFETCH(QByteArray, card);
        QFETCH(int, toldPerOpening);
        ReportSink sink;
        ZD_SetMainMessageCallBack(&ReportSink::callback, &sink);
        h = initEngine();
        QVERIFY(h);
        const DEV_NAME mic = microphone(h, card.constData());
        QCOMPARE(QByteArray(mic.name), card);
        const DEV_NAME cam = testCamera();
        int panel = 0;
        for (int opening = 1; opening <= 2; ++opening) {
            // A microphone that failed to open would fail the opening.
            QCOMPARE(ZD_OpenDevice(h, 0, &panel, 1, 0, &cam, &mic, nullptr, 10000000), 1);
            QCOMPARE(ZD_CloseDevice(h), 1);
            sink.drain(h);
            const QList<ReceivedReport> told = sink.ofMessage(ZD_MSG_AUDIO_NOT_48KHZ);
            QCOMPARE(sink.ofMessage(ZD_MSG_DEVICE_OPENED).size(), opening);
            QCOMPARE(told.size(), opening * toldPerOpening);
            QVERIFY(sink.ofMessage(ZD_MSG_PREVIEW_ERROR_CODE).isEmpty());
            for (const ReceivedReport& r : told) {
                QCOMPARE(r.target, static_cast<void*>(&panel));
                QCOMPARE(r.wParam, 0ul);
                QCOMPARE(r.lParam, 0ll);
                QVERIFY(!r.ptr);
            }
        }
    }

private:
    void* h = nullptr;
};

ZD_TEST_MAIN(TstEngineMicrophoneRate, QCoreApplication)
#include "tst_enginemicrophonerate.moc"
