// Devices: the engine's own test devices, the device script read at start,
// opening with its result rules and reports, hot plug and device loss.
#include "enginetestsupport.h"
#include "zdtestmain.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>

namespace
{

// Path of the scripted capture box. The tests open it, fix a device's path to it and remove it by
// this string.
const char* const kCapturePath = "usb-VID_048D&PID_9310-0001";

// Builds one script format entry. fpsChoices and codec are written only when given, so entries
// without them test the reader's defaults.
QJsonObject format(int w, int h, int fps, const char* fourcc, QJsonArray choices = {},
                   const char* codec = nullptr)
{
    QJsonObject f{{"width", w}, {"height", h}, {"fps", fps}, {"fourcc", fourcc}};
    if (!choices.isEmpty())
        f["fpsChoices"] = choices;
    if (codec)
        f["codec"] = codec;
    return f;
}

// A scripted device with two formats, ten picture controls and 4K source info. Its first format
// offers the further rates 30 and 25, and its second names codec P010.
QJsonObject captureBox()
{
    QJsonArray amp;
    // Ten controls, each at value 10 in 0..100 with default 50. The "eleven controls" script row
    // shows that one more is refused.
    for (int i = 0; i < 10; ++i)
        amp.append(
            QJsonObject{{"value", 10}, {"min", 0}, {"max", 100}, {"default", 50}, {"auto", false}});
    return QJsonObject{{"name", "Veltrano Box 4K"},
                       {"path", kCapturePath},
                       {"kind", 3},
                       {"formats", QJsonArray{format(1920, 1080, 60, "YUY2", {30, 25}),
                                              format(3840, 2160, 30, "NV12", {}, "P010")}},
                       {"amp", amp},
                       {"sourceInfo", QJsonObject{{"signal", 1},
                                                  {"width", 3840},
                                                  {"height", 2160},
                                                  {"bitDepth", 10},
                                                  {"fps", 30},
                                                  {"hdr", 1}}}};
}

QByteArray writeScript(const QByteArray& text)
{
    // Every call overwrites the same file, so each test sees only the script it wrote itself.
    const QString path = QDir::homePath() + "/devices.json";
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text);
    f.close();
    // Returned as bytes so it can be passed straight to qputenv for VAZURIDAV_DEVICES.
    return path.toUtf8();
}

QByteArray writeScript(const QJsonArray& devices)
{
    return writeScript(QJsonDocument(QJsonObject{{"devices", devices}}).toJson());
}

// On a failed call the result is the single entry "<failed>", so a QCOMPARE against expected names
// shows the failure rather than an empty list.
QStringList listNames(void* h, int ignoreVirtual, int capacity = ZD_MAX_DEVICES)
{
    // The array always has ZD_MAX_DEVICES slots, so capacity must not be larger.
    DEV_NAME devices[ZD_MAX_DEVICES];
    int count = capacity;
    if (ZD_GetCaptureDevices(h, devices, &count, ignoreVirtual) != 1)
        return {"<failed>"};
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QString::fromUtf8(devices[i].name);
    return names;
}

} // namespace

class TstEngineDevices : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Clearing the variable and any scripted results keeps the previous row's script or
        // ZDT_ScriptResult from leaking into this test.
        qunsetenv("VAZURIDAV_DEVICES");
        ZDT_ClearScript(nullptr);
        sink.reset();
        // The sink receives every engine report; tests read them only after sink.drain(h).
        ZD_SetMainMessageCallBack(&ReportSink::callback, &sink);
    }
    void cleanup()
    {
        // The engine is released while the sink is still registered, and the callback is unhooked
        // only afterwards.
        if (h)
            ZD_Release(&h);
        ZD_SetMainMessageCallBack(nullptr, nullptr);
        qunsetenv("VAZURIDAV_DEVICES");
    }

    void ownDevicesAlwaysListed_data()
    {
        QTest::addColumn<int>("ignoreVirtual");
        QTest::addColumn<QStringList>("names");
        // With ignoreVirtual 0 the scripted virtual device comes first, ahead of the engine's own
        // two. With 1 it is dropped, while the built-in test pattern camera stays listed.
        QTest::newRow("all") << 0
                             << QStringList{"Loopback Cam", "Test Pattern Camera",
                                            "Test Tone Microphone"};
        QTest::newRow("ignore virtual")
            << 1 << QStringList{"Test Pattern Camera", "Test Tone Microphone"};
    }
    void ownDevicesAlwaysListed()
    {
        QFETCH(int, ignoreVirtual);
        QFETCH(QStringList, names);
        qputenv("VAZURIDAV_DEVICES",
                writeScript(QJsonArray{QJsonObject{{"name", "Loopback Cam"},
                                                   {"path", "platform-v4l2loopback-000"},
                                                   {"virtual", true}}}));
        h = initEngine();
        QCOMPARE(listNames(h, ignoreVirtual), names);
    }

    void virtualCameraFormats()
    {
        h = initEngine();
        DEV_NAME cam = testCamera();
        DEV_CAPACITY caps[ZD_MAX_CAPACITIES];
        int count = ZD_MAX_CAPACITIES;
        QCOMPARE(ZD_GetCaptureDeviceCapacity(h, &cam, caps, &count), 1);
        // The built-in camera offers at least five formats. The first is 1920x1080@60 YUY2 with at
        // least one further rate.
        QVERIFY(count >= 5);
        QCOMPARE(caps[0].width, 1920);
        QCOMPARE(caps[0].height, 1080);
        QCOMPARE(caps[0].fps, 60);
        QCOMPARE(caps[0].fourcc, 0x32595559u); // "YUY2"
        QVERIFY(caps[0].fpsChoices[0] > 0);
        bool nv12 = false, vga = false;
        for (int i = 0; i < count; ++i) {
            // The loop only needs some format with the value treated as NV12 and some 640x480@30,
            // in any positions.
            nv12 |= caps[i].fourcc == 0x3231564Eu;
            vga |= caps[i].width == 640 && caps[i].height == 480 && caps[i].fps == 30;
        }
        QVERIFY(nv12 && vga);
        // Fewer slots than formats: only that many are written.
        DEV_CAPACITY two[3]{};
        // The third slot is a sentinel: count 2 allows only two writes, and -7 surviving proves
        // slot 2 was not touched.
        two[2].width = -7;
        count = 2;
        QCOMPARE(ZD_GetCaptureDeviceCapacity(h, &cam, two, &count), 1);
        QCOMPARE(count, 2);
        QCOMPARE(two[2].width, -7);
        // A device that is not there.
        DEV_NAME gone = devName("Gone", "usb-gone", 1);
        count = ZD_MAX_CAPACITIES;
        // An unknown device gives 0 rather than an empty list.
        QCOMPARE(ZD_GetCaptureDeviceCapacity(h, &gone, caps, &count), 0);
    }

    // The round trip the record panel makes with a scripted capture box.
    void scriptRoundTrip()
    {
        qputenv("VAZURIDAV_DEVICES",
                writeScript(QJsonArray{captureBox(), QJsonObject{{"name", "Denied Cam"},
                                                                 {"path", "usb-denied"},
                                                                 {"openResult", -2}}}));
        h = initEngine();
        // Scripted devices come first, in script order, then the engine's own. Nothing here is
        // marked virtual, so ignoreVirtual 1 drops none of them.
        QCOMPARE(listNames(h, 1), (QStringList{"Veltrano Box 4K", "Denied Cam",
                                               "Test Pattern Camera", "Test Tone Microphone"}));

        DEV_NAME box = devName("Veltrano Box 4K", kCapturePath, 3);
        DEV_CAPACITY caps[ZD_MAX_CAPACITIES];
        int count = ZD_MAX_CAPACITIES;
        QCOMPARE(ZD_GetCaptureDeviceCapacity(h, &box, caps, &count), 1);
        QCOMPARE(count, 2);
        QCOMPARE(caps[1].width, 3840);
        QCOMPARE(QByteArray(caps[1].codecName), QByteArray("P010"));
        QCOMPARE(caps[0].fpsChoices[0], 30);

        int target = 0;
        DEV_NAME denied = devName("Denied Cam", "usb-denied", 1);
        // Kind audio with no name or path asks the engine to choose the microphone itself.
        DEV_NAME autoAudio{};
        autoAudio.kind = ZD_DEVICE_KIND_AUDIO;
        // Denied Cam's scripted openResult -2 comes back as ZD_OPEN_CAMERA_DENIED and opens
        // nothing.
        QCOMPARE(ZD_OpenDevice(h, 0, &target, 1, 0, &denied, &autoAudio, nullptr, 10000000),
                 ZD_OPEN_CAMERA_DENIED);
        // Listening uses the same target, so the later hot-plug reports carry &target.
        QVERIFY(ZD_StartUSBDeviceListen(h, &target) == 1);

        // Clears the trace so the contains check below sees only this open.
        ZDT_ClearTrace();
        DEV_CAPACITY asked = caps[0];
        // 30 is one of the first format's fpsChoices, so the open keeps 1920x1080 at 30, as the
        // trace line fmt=1920x1080@30 shows.
        asked.fps = 30; // one of the further rates
        QCOMPARE(ZD_OpenDevice(h, 0, &target, 1, 0, &box, &autoAudio, &asked, 10000000), 1);
        QVERIFY(
            engineTrace().contains("ZD_OpenDevice(video=Veltrano Box 4K,audio=,fmt=1920x1080@30)"));
        sink.drain(h);
        // A successful open sends exactly two reports, preview loading then device opened. Both
        // carry the target pointer given to the open.
        QCOMPARE(sink.reports.size(), 2);
        QCOMPARE(sink.reports[0].msg, unsigned(ZD_MSG_PREVIEW_LOADING));
        QCOMPARE(sink.reports[1].msg, unsigned(ZD_MSG_DEVICE_OPENED));
        QCOMPARE(sink.reports[1].wParam, 0ul);
        QCOMPARE(sink.reports[1].target, static_cast<void*>(&target));

        // recording starts at 1, so reading 0 proves ZD_CheckState wrote it.
        int open = 0, previewing = 0, recording = 1;
        QCOMPARE(ZD_CheckState(h, &open, &previewing, &recording, nullptr, nullptr), 1);
        QCOMPARE(open, 1);
        QCOMPARE(previewing, 1);
        QCOMPARE(recording, 0);
        DEV_CAPACITY current{};
        char description[ZD_TEXT_BUFFER_BYTES];
        // Filling with 'x' makes the memchr check prove that the engine NUL-terminated the text
        // inside the buffer.
        std::memset(description, 'x', sizeof description);
        QCOMPARE(ZD_GetCurrentDeviceCapacity(h, &current, description), 1);
        QCOMPARE(current.width, 1920);
        QCOMPARE(current.fps, 30);
        QCOMPARE(current.fourcc, 0x32595559u);
        QVERIFY(std::memchr(description, 0, sizeof description));
        QVERIFY(QByteArray(description).contains("Veltrano Box 4K"));

        // Another device arrives.
        sink.reports.clear();
        // An arrival gives one DEVICE_CHANGED report with wParam 0, whose ptr points at the new
        // device's path text.
        QCOMPARE(ZDT_AddDevice(h, R"({"name":"Desk Cam","path":"usb-VID_046D&PID_0825-9"})"), 1);
        sink.drain(h);
        QCOMPARE(sink.reports.size(), 1);
        ReceivedReport arrival = sink.reports[0];
        QCOMPARE(arrival.msg, unsigned(ZD_MSG_DEVICE_CHANGED));
        QCOMPARE(arrival.wParam, 0ul);
        QCOMPARE(arrival.target, static_cast<void*>(&target));
        QCOMPARE(arrival.ptrText, QByteArray("usb-VID_046D&PID_0825-9"));
        // lost starts at 7, so reading 0 proves it was written. An arrival is never a loss of the
        // open device.
        int lost = 7;
        QCOMPARE(ZD_QueryDeviceLost(h, nullptr, arrival.ptr, &lost), 1);
        QCOMPARE(lost, 0);
        QVERIFY(listNames(h, 1).contains("Desk Cam"));

        // It goes again: the open device is still there.
        sink.reports.clear();
        QCOMPARE(ZDT_RemoveDevice(h, "usb-VID_046D&PID_0825-9"), 1);
        sink.drain(h);
        QCOMPARE(sink.reports.size(), 1);
        // A removal report has wParam 1, but lost stays 0 because the removed device is not the
        // open one. A layer of "" is accepted like nullptr.
        QCOMPARE(sink.reports[0].wParam, 1ul);
        QCOMPARE(ZD_QueryDeviceLost(h, "", sink.reports[0].ptr, &lost), 1);
        QCOMPARE(lost, 0);

        // The open device goes.
        sink.reports.clear();
        QCOMPARE(ZDT_RemoveDevice(h, kCapturePath), 1);
        // A second removal of the same path returns 0 because the device is already gone.
        QCOMPARE(ZDT_RemoveDevice(h, kCapturePath), 0);
        sink.drain(h);
        QCOMPARE(sink.reports.size(), 1);
        void* removal = sink.reports[0].ptr;
        QCOMPARE(sink.reports[0].wParam, 1ul);
        QCOMPARE(ZD_QueryDeviceLost(h, nullptr, removal, &lost), 1);
        QCOMPARE(lost, 1);
        // Not answered: a layer, a pointer the engine never gave, no output.
        QCOMPARE(ZD_QueryDeviceLost(h, "3", removal, &lost), 0);
        // strange holds the same text as the real report, yet it is refused, so the engine matches
        // the report pointer it handed out, not the text.
        char strange[1024] = "usb-VID_048D&PID_9310-0001";
        QCOMPARE(ZD_QueryDeviceLost(h, nullptr, strange, &lost), 0);
        QCOMPARE(ZD_QueryDeviceLost(h, nullptr, removal, nullptr), 0);
        // The earlier notifications are still readable.
        QCOMPARE(QByteArray(static_cast<const char*>(arrival.ptr)),
                 QByteArray("usb-VID_046D&PID_0825-9"));

        sink.reports.clear();
        QCOMPARE(ZD_CloseDevice(h), 1);
        // With nothing open, a second close returns 0.
        QCOMPARE(ZD_CloseDevice(h), 0);
        sink.drain(h);
        QCOMPARE(sink.reports.size(), 1);
        QCOMPARE(sink.reports[0].msg, unsigned(ZD_MSG_DEVICE_CLOSED));
        QCOMPARE(ZD_CheckState(h, &open, &previewing, nullptr, nullptr, nullptr), 1);
        QCOMPARE(open + previewing, 0);
        // With no open device, there is no current format to report.
        QCOMPARE(ZD_GetCurrentDeviceCapacity(h, &current, description), 0);
    }

    void hotPlugWithoutListenerIsQuiet()
    {
        h = initEngine();
        // Without ZD_StartUSBDeviceListen no reports are sent. A repeated path, a missing name,
        // text that is not JSON and null are each refused with 0.
        QCOMPARE(ZDT_AddDevice(h, R"({"name":"Quiet","path":"usb-quiet"})"), 1);
        QCOMPARE(ZDT_AddDevice(h, R"({"name":"Quiet again","path":"usb-quiet"})"), 0);
        QCOMPARE(ZDT_AddDevice(h, R"({"path":"no name"})"), 0);
        QCOMPARE(ZDT_AddDevice(h, "not json"), 0);
        QCOMPARE(ZDT_AddDevice(h, nullptr), 0);
        QCOMPARE(ZDT_RemoveDevice(h, "usb-quiet"), 1);
        sink.drain(h);
        QCOMPARE(sink.reports.size(), 0);
    }

    void openResults_data()
    {
        QTest::addColumn<QByteArray>("video");
        QTest::addColumn<QByteArray>("audio");
        QTest::addColumn<QByteArray>("scripted");
        QTest::addColumn<int>("result");
        // The result is 1 on success, -1 for no such device or a device of the wrong kind, and
        // otherwise the scripted openResult of the camera or microphone.
        QTest::newRow("virtual camera")
            << QByteArray("Test Pattern Camera") << QByteArray() << QByteArray() << 1;
        // "NULL" names the canvas; as both video and audio it opens with no real device.
        QTest::newRow("live canvas")
            << QByteArray("NULL") << QByteArray("NULL") << QByteArray() << 1;
        QTest::newRow("no such device")
            << QByteArray("Gone Cam") << QByteArray() << QByteArray() << -1;
        QTest::newRow("microphone as video")
            << QByteArray("Test Tone Microphone") << QByteArray() << QByteArray() << -1;
        QTest::newRow("camera denied")
            << QByteArray("Denied Cam") << QByteArray() << QByteArray() << -2;
        QTest::newRow("preview failed")
            << QByteArray("Broken Cam") << QByteArray() << QByteArray() << -3;
        QTest::newRow("microphone denied")
            << QByteArray("Test Pattern Camera") << QByteArray("Denied Mic") << QByteArray() << -4;
        QTest::newRow("own microphone") << QByteArray("Test Pattern Camera")
                                        << QByteArray("Test Tone Microphone") << QByteArray() << 1;
        // Automatic takes the camera's own microphone: the test-pattern
        // camera's is the tone microphone.
        QTest::newRow("automatic microphone, the camera's own")
            << QByteArray("Test Pattern Camera") << QByteArray("auto") << QByteArray() << 1;
        // A camera without one takes the first microphone listed: here the
        // denied one.
        QTest::newRow("automatic microphone, the first listed")
            << QByteArray("Plain Cam") << QByteArray("auto") << QByteArray() << -4;
        // A named microphone that is not listed does not fail the open; the open goes ahead
        // without audio.
        QTest::newRow("missing microphone: none")
            << QByteArray("Test Pattern Camera") << QByteArray("Gone Mic") << QByteArray() << 1;
        // ZDT_ScriptResult makes ZD_OpenDevice return -3 even for the working virtual camera.
        QTest::newRow("scripted wins") << QByteArray("Test Pattern Camera") << QByteArray()
                                       << QByteArray("ZD_OpenDevice") << -3;
    }
    void openResults()
    {
        QFETCH(QByteArray, video);
        QFETCH(QByteArray, audio);
        QFETCH(QByteArray, scripted);
        QFETCH(int, result);
        qputenv("VAZURIDAV_DEVICES",
                writeScript(QJsonArray{
                    QJsonObject{{"name", "Denied Cam"}, {"path", "Denied Cam"}, {"openResult", -2}},
                    QJsonObject{{"name", "Broken Cam"}, {"path", "Broken Cam"}, {"openResult", -3}},
                    QJsonObject{{"name", "Plain Cam"}, {"path", "Plain Cam"}},
                    QJsonObject{{"name", "Denied Mic"},
                                {"path", "Denied Mic"},
                                {"kind", 2},
                                {"openResult", -4}}}));
        h = initEngine();
        if (!scripted.isEmpty())
            ZDT_ScriptResult(scripted.constData(), result);
        // Devices are named as the list names them.
        DEV_NAME devices[ZD_MAX_DEVICES];
        int count = ZD_MAX_DEVICES;
        ZD_GetCaptureDevices(h, devices, &count, 0);
        // Listed devices keep the engine's own name, path and kind. Unlisted names such as Gone
        // Cam get a made-up entry that uses the name as its path.
        auto byName = [&](const QByteArray& name, uint32_t kind) {
            for (int i = 0; i < count; ++i) {
                if (name == devices[i].name)
                    return devices[i];
            }
            return devName(name.constData(), name.constData(), kind);
        };
        DEV_NAME v = byName(video, 1);
        // No audio device at all, or the automatic one (kind 2, no path).
        DEV_NAME a{};
        if (audio == "auto")
            a.kind = ZD_DEVICE_KIND_AUDIO;
        else if (!audio.isEmpty())
            a = byName(audio, 2);
        QCOMPARE(ZD_OpenDevice(h, 0, nullptr, 1, 0, &v, &a, nullptr, 10000000), result);
        int open = -1;
        ZD_CheckState(h, &open, nullptr, nullptr, nullptr, nullptr);
        // A failed open leaves nothing open, and only a successful one sends DEVICE_OPENED.
        QCOMPARE(open, result == 1 ? 1 : 0);
        sink.drain(h);
        QCOMPARE(sink.ofMessage(ZD_MSG_DEVICE_OPENED).size(), result == 1 ? 1 : 0);
        // An open with no devices gives -1, but a scripted result still overrides it, so the
        // script outlives the first call.
        QCOMPARE(ZD_OpenDevice(h, 0, nullptr, 1, 0, nullptr, nullptr, nullptr, 0),
                 scripted.isEmpty() ? -1 : result);
    }

    void formatInUse_data()
    {
        QTest::addColumn<QByteArray>("device");
        QTest::addColumn<QList<int>>("asked"); // w, h, fps; empty = none
        QTest::addColumn<QList<int>>("inUse");
        // The virtual camera takes any sane size it is asked for. No request, or an impossible
        // one, falls back to its 1920x1080@60.
        QTest::newRow("virtual: any asked size")
            << QByteArray("Test Pattern Camera") << QList<int>{1024, 768, 25}
            << QList<int>{1024, 768, 25};
        QTest::newRow("virtual: none asked")
            << QByteArray("Test Pattern Camera") << QList<int>{} << QList<int>{1920, 1080, 60};
        QTest::newRow("virtual: insane asked")
            << QByteArray("Test Pattern Camera") << QList<int>{100000, 5, 0}
            << QList<int>{1920, 1080, 60};
        QTest::newRow("canvas default")
            << QByteArray("NULL") << QList<int>{} << QList<int>{1920, 1080, 30};
        QTest::newRow("offered") << QByteArray("Veltrano Box 4K") << QList<int>{3840, 2160, 30}
                                 << QList<int>{3840, 2160, 30};
        // 25 is a further rate of the box's first format, so it is honoured as asked.
        QTest::newRow("further rate") << QByteArray("Veltrano Box 4K") << QList<int>{1920, 1080, 25}
                                      << QList<int>{1920, 1080, 25};
        QTest::newRow("not offered: first")
            << QByteArray("Veltrano Box 4K") << QList<int>{1280, 720, 60}
            << QList<int>{1920, 1080, 60};
        // An unoffered rate at an offered size does not keep 3840x2160; the open falls back to the
        // whole first format.
        QTest::newRow("rate not offered: first")
            << QByteArray("Veltrano Box 4K") << QList<int>{3840, 2160, 60}
            << QList<int>{1920, 1080, 60};
    }
    void formatInUse()
    {
        QFETCH(QByteArray, device);
        QFETCH(QList<int>, asked);
        QFETCH(QList<int>, inUse);
        qputenv("VAZURIDAV_DEVICES", writeScript(QJsonArray{captureBox()}));
        h = initEngine();
        // The path is filled in below for each device: the virtual camera's fixed path, the
        // canvas, or the box's path.
        DEV_NAME v = devName(device.constData(), "", 1);
        if (device == "NULL")
            v = devName("NULL", "NULL", 0);
        else if (device == "Test Pattern Camera")
            std::strcpy(v.path, "VIRTUAL_TEST_PATTERN_CAMERA");
        else
            std::strcpy(v.path, kCapturePath);
        DEV_CAPACITY f{};
        if (!asked.isEmpty()) {
            f.width = asked[0];
            f.height = asked[1];
            f.fps = asked[2];
        }
        QCOMPARE(ZD_OpenDevice(h, 0, nullptr, 1, 0, &v, nullptr, asked.isEmpty() ? nullptr : &f, 0),
                 1);
        DEV_CAPACITY current{};
        // A null description pointer is accepted when only the format is wanted.
        QCOMPARE(ZD_GetCurrentDeviceCapacity(h, &current, nullptr), 1);
        QCOMPARE((QList<int>{current.width, current.height, current.fps}), inUse);
        // Every case, the canvas and the virtual camera included, reports a non-zero fourcc.
        QVERIFY(current.fourcc != 0);
    }

    void malformedScript_data()
    {
        QTest::addColumn<QByteArray>("script");
        // For every row below, the whole script is refused: only the engine's own two devices are
        // listed, and the log mentions "device script".
        QTest::newRow("not json") << QByteArray("devices: none");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("devices not a list") << QByteArray(R"({"devices":{"name":"x"}})");
        QTest::newRow("no name") << QByteArray(R"({"devices":[{"path":"x"}]})");
        QTest::newRow("name not text") << QByteArray(R"([{"name":5}])");
        QTest::newRow("negative width") << QByteArray(R"([{"name":"a","formats":[{"width":-1}]}])");
        QTest::newRow("width not a number")
            << QByteArray(R"([{"name":"a","formats":[{"width":"wide"}]}])");
        QTest::newRow("fractional fps")
            << QByteArray(R"([{"name":"a","formats":[{"fps":29.97}]}])");
        QTest::newRow("short fourcc")
            << QByteArray(R"([{"name":"a","formats":[{"fourcc":"YUY"}]}])");
        QTest::newRow("three rates")
            << QByteArray(R"([{"name":"a","formats":[{"fpsChoices":[1,2,3]}]}])");
        QTest::newRow("eleven controls")
            << QByteArray(R"([{"name":"a","amp":[{},{},{},{},{},{},{},{},{},{},{}]}])");
        QTest::newRow("huge number")
            << QByteArray(R"([{"name":"a","openResult":99999999999999999999}])");
        QTest::newRow("deep nesting") << QByteArray(200000, '[');
        QTest::newRow("bad utf-8") << QByteArray("[{\"name\":\"\xff\xfe\"}]");
        // Only a known picture source: no text from the file reaches a graph.
        QTest::newRow("unknown pictures")
            << QByteArray(R"([{"name":"a","pictures":"movie=/etc/passwd"}])");
        QTest::newRow("pictures not text") << QByteArray(R"([{"name":"a","pictures":1}])");
        QTest::newRow("unknown sound") << QByteArray(R"([{"name":"a","kind":2,"sound":"tone"}])");
        // A pulse must be shorter than its period. A 50 ms period is refused as too short even
        // with a 10 ms pulse.
        QTest::newRow("pulse as long as its period") << QByteArray(
            R"([{"name":"a","pictures":"flash","pulse":{"periodMs":200,"lengthMs":200}}])");
        QTest::newRow("pulse period too short") << QByteArray(
            R"([{"name":"a","pictures":"flash","pulse":{"periodMs":50,"lengthMs":10}}])");
        QTest::newRow("pulse not an object")
            << QByteArray(R"([{"name":"a","sound":"beep","pulse":1000}])");
    }
    void malformedScript()
    {
        QFETCH(QByteArray, script);
        qputenv("VAZURIDAV_DEVICES", writeScript(script));
        // A named data directory lets the test find and read this engine's Log.txt.
        h = initEngine("malformed");
        QCOMPARE(listNames(h, 0), (QStringList{"Test Pattern Camera", "Test Tone Microphone"}));
        QFile log(QString::fromUtf8(engineDataDir("malformed")) + "/Log.txt");
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("device script"));
    }

    void missingScriptFile()
    {
        qputenv("VAZURIDAV_DEVICES", QDir::homePath().toUtf8() + "/no-such-file.json");
        h = initEngine();
        // A missing file is not an error: the engine starts with just its own two devices.
        QCOMPARE(listNames(h, 0).size(), 2);
    }

    // Counts, texts and lists from the script never go past their bounds.
    void scriptIsBounded()
    {
        QJsonArray devices;
        QJsonArray formats;
        // 150 formats are more than ZD_MAX_CAPACITIES, and 60 scripted devices plus the engine's
        // two are more than ZD_MAX_DEVICES.
        for (int i = 0; i < 150; ++i)
            formats.append(format(100 + i, 100, 30, "YUY2"));
        devices.append(QJsonObject{{"name", QString(300, QChar(0xE9))},
                                   {"path", QString(2000, 'p')},
                                   {"formats", formats}});
        for (int i = 1; i < 60; ++i)
            devices.append(QJsonObject{{"name", QString("Cam %1").arg(i)},
                                       {"path", QString("usb-%1").arg(i)}});
        qputenv("VAZURIDAV_DEVICES", writeScript(devices));
        h = initEngine();

        DEV_NAME list[ZD_MAX_DEVICES];
        int count = ZD_MAX_DEVICES;
        QCOMPARE(ZD_GetCaptureDevices(h, list, &count, 0), 1);
        // The list is cut at ZD_MAX_DEVICES, which these checks put at 50. Scripted devices 0 to
        // 47 fill slots 0 to 47, the engine's two take 48 and 49, and Cam 48 to Cam 59 are
        // dropped.
        QCOMPARE(count, ZD_MAX_DEVICES);
        // The engine's own devices keep their places at the end.
        QCOMPARE(QByteArray(list[48].name), QByteArray("Test Pattern Camera"));
        QCOMPARE(QByteArray(list[49].name), QByteArray("Test Tone Microphone"));
        QCOMPARE(QByteArray(list[47].name), QByteArray("Cam 47"));
        // Cut to the field, whole characters only.
        const QByteArray name(list[0].name);
        // 300 two-byte characters are 600 UTF-8 bytes. The cut keeps 254 bytes, 127 whole
        // characters, instead of splitting one.
        QCOMPARE(name.size(), 254);
        QCOMPARE(QString::fromUtf8(name), QString(127, QChar(0xE9)));
        // The 2000-byte path is cut to 1023 bytes with its terminator still inside the field.
        QCOMPARE(qstrnlen(list[0].path, sizeof list[0].path), 1023u);

        DEV_CAPACITY caps[ZD_MAX_CAPACITIES + 1];
        // Sentinel in the one extra slot: the caller offers ZD_MAX_CAPACITIES + 1 slots, but only
        // ZD_MAX_CAPACITIES are written.
        caps[ZD_MAX_CAPACITIES].width = -7;
        count = ZD_MAX_CAPACITIES + 1;
        QCOMPARE(ZD_GetCaptureDeviceCapacity(h, &list[0], caps, &count), 1);
        QCOMPARE(count, ZD_MAX_CAPACITIES);
        QCOMPARE(caps[ZD_MAX_CAPACITIES].width, -7);

        // A caller with few slots gets only those filled.
        DEV_NAME few[4]{};
        // Sentinel: count 3 must leave slot 3 untouched.
        few[3].kind = 77;
        count = 3;
        QCOMPARE(ZD_GetCaptureDevices(h, few, &count, 0), 1);
        QCOMPARE(count, 3);
        QCOMPARE(few[3].kind, 77u);
    }

    void pictureControls()
    {
        qputenv("VAZURIDAV_DEVICES",
                writeScript(QJsonArray{captureBox(),
                                       QJsonObject{{"name", "Plain Cam"}, {"path", "usb-plain"}}}));
        h = initEngine();
        VIDEOAMPVALUE v{};
        QCOMPARE(ZD_GetCaptureAmpValue(h, "Veltrano Box 4K", &v), 1);
        QCOMPARE(v.items[0].value, 10);
        QCOMPARE(v.items[0].maximum, 100);

        // Only value and automatic are taken; the device keeps its ranges.
        VIDEOAMPVALUE wanted{};
        // 500 is above the scripted maximum of 100 and reads back as 100. The item's ranges and
        // the default of 50 come from the script, not from wanted.
        wanted.items[0].value = 500;
        wanted.items[1].value = 42;
        wanted.items[1].automatic = 1;
        QCOMPARE(ZD_SetCaptureAmpValue(h, "Veltrano Box 4K", &wanted), 1);
        QCOMPARE(ZD_GetCaptureAmpValue(h, "Veltrano Box 4K", &v), 1);
        QCOMPARE(v.items[0].value, 100);
        QCOMPARE(v.items[0].maximum, 100);
        QCOMPARE(v.items[1].value, 42);
        QCOMPARE(v.items[1].automatic, uint8_t{1});
        QCOMPARE(v.items[1].defaultValue, 50);

        QCOMPARE(ZD_GetCaptureAmpValue(h, "Test Pattern Camera", &v), 1);
        // The built-in camera has its own controls with a non-empty range.
        QVERIFY(v.items[0].maximum > v.items[0].minimum);
        // A device with no controls, a microphone or an unknown name returns 0, and so does a null
        // output pointer.
        QCOMPARE(ZD_GetCaptureAmpValue(h, "Plain Cam", &v), 0);
        QCOMPARE(ZD_GetCaptureAmpValue(h, "Test Tone Microphone", &v), 0);
        QCOMPARE(ZD_GetCaptureAmpValue(h, "Nobody", &v), 0);
        QCOMPARE(ZD_GetCaptureAmpValue(h, "Test Pattern Camera", nullptr), 0);
    }

    // The device setup dialog asks with no device name: the open device.
    void pictureControlsOfTheOpenDevice()
    {
        h = initEngine();
        VIDEOAMPVALUE v{};
        // A null or empty name means the open device, so with nothing open both calls return 0.
        QCOMPARE(ZD_GetCaptureAmpValue(h, nullptr, &v), 0);
        QCOMPARE(ZD_GetCaptureAmpValue(h, "", &v), 0);
        DEV_NAME cam = testCamera();
        QCOMPARE(ZD_OpenDevice(h, 0, nullptr, 1, 0, &cam, nullptr, nullptr, 0), 1);
        QCOMPARE(ZD_GetCaptureAmpValue(h, nullptr, &v), 1);
        VIDEOAMPVALUE wanted = v;
        wanted.items[0].value = v.items[0].maximum;
        QCOMPARE(ZD_SetCaptureAmpValue(h, nullptr, &wanted), 1);
        // A value set through the null name is read back under the camera's name, so the null name
        // addresses the open device.
        QCOMPARE(ZD_GetCaptureAmpValue(h, "Test Pattern Camera", &v), 1);
        QCOMPARE(v.items[0].value, wanted.items[0].value);
        ZD_CloseDevice(h);
        QCOMPARE(ZD_GetCaptureAmpValue(h, nullptr, &v), 0);
    }

    void fourKSourceInfo()
    {
        h = initEngine();
        SOURCE_INFO_4K30 info{};
        int flag = 1;
        // Without scripted source info, both 4K calls return 0.
        QCOMPARE(ZD_4k30_hdr_getSourceInfo(h, &info), 0);
        QCOMPARE(ZD_4k30_hdr_getset_hdrflag(h, 0, &flag), 0);
        ZD_Release(&h);

        // A fresh engine is needed so that the new script is read.
        qputenv("VAZURIDAV_DEVICES", writeScript(QJsonArray{captureBox()}));
        h = initEngine();
        QCOMPARE(ZD_4k30_hdr_getSourceInfo(h, &info), 1);
        QCOMPARE(info.signal, uint16_t{1});
        QCOMPARE(info.width, uint16_t{3840});
        QCOMPARE(info.height, uint16_t{2160});
        QCOMPARE(info.bitDepth, uint8_t{10});
        QCOMPARE(info.fps, uint8_t{30});
        QCOMPARE(info.hdr, uint8_t{1});
        // 7 is a sentinel. A second argument of 0 reads the flag, here 0 even though the source
        // reports hdr 1; 1 writes it, and the next read returns 1.
        flag = 7;
        QCOMPARE(ZD_4k30_hdr_getset_hdrflag(h, 0, &flag), 1);
        QCOMPARE(flag, 0);
        flag = 1;
        QCOMPARE(ZD_4k30_hdr_getset_hdrflag(h, 1, &flag), 1);
        flag = 0;
        QCOMPARE(ZD_4k30_hdr_getset_hdrflag(h, 0, &flag), 1);
        QCOMPARE(flag, 1);
    }

    void previewSwitch()
    {
        h = initEngine();
        // A null argument reads the switch, which starts on. Passing &off turns it off and returns
        // 1, after which a read gives 0.
        QCOMPARE(ZD_PreviewEnable(h, nullptr), 1);
        int off = 0;
        QCOMPARE(ZD_PreviewEnable(h, &off), 1);
        QCOMPARE(ZD_PreviewEnable(h, nullptr), 0);
        int on = 1;
        QCOMPARE(ZD_PreviewEnable(h, &on), 1);
        QCOMPARE(ZD_PreviewEnable(h, nullptr), 1);
    }

    // A scripted device that draws testsrc2 delivers its pictures at the rate
    // of its format, and they can be recorded: the benchmark's camera.
    void testsrc2DeviceDeliversPictures()
    {
        // "testsrc2" is a known picture source, drawn at the 320x240@25 I420 format given.
        QJsonObject device{{"name", "testsrc2"},
                           {"path", "BENCH_TESTSRC2"},
                           {"kind", 1},
                           {"pictures", "testsrc2"},
                           {"formats", QJsonArray{format(320, 240, 25, "I420")}}};
        qputenv("VAZURIDAV_DEVICES", writeScript(QJsonArray{device}));
        h = initEngine("testsrc2");
        DEV_NAME cam = devName("testsrc2", "BENCH_TESTSRC2", 1);
        DEV_CAPACITY asked{};
        asked.width = 320;
        asked.height = 240;
        asked.fps = 25;
        QCOMPARE(ZD_OpenDevice(h, 0, nullptr, 1, 0, &cam, nullptr, &asked, 0), 1);
        // Frames arrive at about the format's rate (measured over a second).
        QTRY_VERIFY_WITH_TIMEOUT(ZD_GetFrameDataFps(h, nullptr) >= 10, 10000);
        const QString file = QDir::homePath() + "/testsrc2.mp4";
        QCOMPARE(
            ZD_StartRecord(h, QFile::encodeName(file).constData(), 0, 0, 0, 320, 240, 25, 500000),
            1);
        // Recording stops only once the file has passed 1000 bytes, and the file on disk must
        // still be over 1000 bytes after the stop.
        QTRY_VERIFY_WITH_TIMEOUT(ZD_GetRecordFileSize(h) > 1000, 10000);
        QCOMPARE(ZD_StopRecord(h), 1);
        QVERIFY(QFileInfo(file).size() > 1000);
        ZD_CloseDevice(h);
    }

    // Opening another device closes the first one, with its report.
    void reopenClosesFirst()
    {
        h = initEngine();
        DEV_NAME cam = testCamera();
        DEV_NAME canvas = devName("NULL", "NULL", 0);
        QCOMPARE(ZD_OpenDevice(h, 0, nullptr, 1, 0, &cam, nullptr, nullptr, 0), 1);
        // The canvas serves as both video and audio, with the test camera still open.
        QCOMPARE(ZD_OpenDevice(h, 0, nullptr, 1, 0, &canvas, &canvas, nullptr, 0), 1);
        sink.drain(h);
        QList<unsigned int> msgs;
        for (const auto& r : sink.reports)
            msgs << r.msg;
        // The first device's DEVICE_CLOSED comes between the two opens, before the second
        // PREVIEW_LOADING.
        QCOMPARE(msgs, (QList<unsigned int>{ZD_MSG_PREVIEW_LOADING, ZD_MSG_DEVICE_OPENED,
                                            ZD_MSG_DEVICE_CLOSED, ZD_MSG_PREVIEW_LOADING,
                                            ZD_MSG_DEVICE_OPENED}));
    }

private:
    // Collects reports from the engine's message callback; its reports list is filled only by
    // drain(h).
    ReportSink sink;
    // Engine handle for the current test; cleanup releases it when set.
    void* h = nullptr;
};

ZD_TEST_MAIN(TstEngineDevices, QCoreApplication)
#include "tst_enginedevices.moc"
