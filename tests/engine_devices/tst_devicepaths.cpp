// Device paths and names of the machine's devices, built from a fake sysfs
// tree: USB ids and serial number (or port) for USB devices, the bus for
// others, names made distinct; sysfs text read with care.
#include "devices/alsadeviceprovider.h"
#include "devices/sysfsusb.h"
#include "devices/v4l2deviceprovider.h"
#include "zdtestfiles.h"
#include "zdtestmain.h"

#include <QDir>
#include <QFile>

#include <cstring>
#include <unistd.h>

using namespace zd;

namespace
{

using zdtest::writeFile;

// Parent folders are made first because symlink does not create them; a failed QVERIFY leaves only
// this helper, but the failure is still recorded for the test.
void link(const QString& target, const QString& linkPath)
{
    QDir().mkpath(QFileInfo(linkPath).path());
    QVERIFY(::symlink(target.toLocal8Bit().constData(), linkPath.toLocal8Bit().constData()) == 0);
}

// A USB device at port 1-1.4 with an interface; returns the interface folder.
QString usbDevice(const QString& sys, const QString& port, const QByteArray& vid,
                  const QByteArray& pid, const QByteArray& serial, int interfaceNumber)
{
    // The device folder sits under a fixed host-controller path, so the port string names both the
    // folder and its last segment.
    const QString dev = sys + "/devices/pci0000:00/0000:00:14.0/usb1/" + port;
    writeFile(dev + "/idVendor", vid + "\n");
    writeFile(dev + "/idProduct", pid + "\n");
    // A null serial writes no serial file at all, which is how video2 ends up with its port
    // standing in for the serial.
    if (!serial.isNull())
        writeFile(dev + "/serial", serial + "\n");
    // The interface folder is named port, ":1.", and the number, e.g. "1-1.4:1.0".
    const QString iface = dev + "/" + port + ":1." + QString::number(interfaceNumber);
    // The number is written as two hex digits: 2 becomes "02" and 10 becomes "0a", and the
    // expected path for video6 still reads if10.
    writeFile(iface + "/bInterfaceNumber",
              QByteArray::number(interfaceNumber, 16).rightJustified(2, '0') + "\n");
    return iface;
}

// Mirrors a sysfs class entry: an index file plus a device link to the device or interface folder.
void videoNode(const QString& sys, const QString& node, const QString& deviceFolder, int index)
{
    const QString entry = sys + "/class/video4linux/" + node;
    writeFile(entry + "/index", QByteArray::number(index) + "\n");
    link(deviceFolder, entry + "/device");
}

// Sets only the fields given here; everything else, such as the denied flag, keeps the type's
// default.
devices::AlsaPcmEntry pcm(int card, const char* id, const char* name, int device,
                          const char* pcmName)
{
    devices::AlsaPcmEntry e;
    e.card = card;
    e.cardId = id;
    e.cardName = name;
    e.device = device;
    e.pcmName = pcmName;
    return e;
}

// Reads a fixed-size char field up to its first NUL or size bytes, whichever comes first, so an
// unterminated field cannot be overrun.
QString text(const char* field, size_t size)
{
    return QString::fromUtf8(field, static_cast<int>(strnlen(field, size)));
}

} // namespace

class TstDevicePaths : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function, giving each one its own folder named after the function, so
    // their fake trees never mix.
    void init()
    {
        QVERIFY(tmp.isValid());
        base = tmp.path() + "/" + QTest::currentTestFunction();
        sys = base + "/sys";
    }

    void videoPaths()
    {
        // video0 and video1 share interface 0 of one device and differ only by index, the last
        // field of the path.
        videoNode(sys, "video0", usbDevice(sys, "1-1.4", "046d", "0825", "8A9F3C21", 0), 0);
        videoNode(sys, "video1", sys + "/devices/pci0000:00/0000:00:14.0/usb1/1-1.4/1-1.4:1.0", 1);
        // Vendor ids given in either case come out in upper case in the path, e.g. "046d" becomes
        // 046D.
        videoNode(sys, "video2", usbDevice(sys, "2-3", "048D", "9310", QByteArray(), 2), 0);
        // Leading and trailing blanks are trimmed, and the '#' and the control byte each become
        // '_', giving "_0001_".
        videoNode(sys, "video3", usbDevice(sys, "2-4", "1b3f", "2247", "  #0001\x01 ", 1), 0);
        // A PCI device with no idVendor is not USB, so the bus text passed by the caller names it.
        videoNode(sys, "video4", sys + "/devices/pci0000:00/0000:03:00.0", 0);
        videoNode(sys, "video6", usbDevice(sys, "2-5", "0fd9", "0066", "X", 10), 0);
        // The link targets are created only now; symlink does not need its target to exist when
        // the link is made.
        QDir().mkpath(sys + "/devices/pci0000:00/0000:03:00.0");
        QDir().mkpath(sys + "/devices/platform/v4l2loopback.0");
        videoNode(sys, "video5", sys + "/devices/platform/v4l2loopback.0", 0);
        const std::string root = sys.toStdString();

        // For USB nodes the path comes from sysfs ids, not from the bus text: video2 passes just
        // "usb-x".
        QCOMPARE(devices::V4l2DeviceProvider::devicePath(root, "video0", "usb-0000:00:14.0-1.4"),
                 std::string("USB#VID_046D&PID_0825#8A9F3C21#video-if00-0"));
        QCOMPARE(devices::V4l2DeviceProvider::devicePath(root, "video1", "usb-0000:00:14.0-1.4"),
                 std::string("USB#VID_046D&PID_0825#8A9F3C21#video-if00-1"));
        // No serial number: the port stands in.
        QCOMPARE(devices::V4l2DeviceProvider::devicePath(root, "video2", "usb-x"),
                 std::string("USB#VID_048D&PID_9310#2-3#video-if02-0"));
        // A serial number cannot break the path apart.
        QCOMPARE(devices::V4l2DeviceProvider::devicePath(root, "video3", "usb-x"),
                 std::string("USB#VID_1B3F&PID_2247#_0001_#video-if01-0"));
        // sysfs gives interface numbers in hex.
        QCOMPARE(devices::V4l2DeviceProvider::devicePath(root, "video6", "usb-x"),
                 std::string("USB#VID_0FD9&PID_0066#X#video-if10-0"));
        // Non-USB paths take the form V4L2#, bus, #video-, index.
        QCOMPARE(devices::V4l2DeviceProvider::devicePath(root, "video4", "PCI:0000:03:00.0"),
                 std::string("V4L2#PCI:0000:03:00.0#video-0"));
        QCOMPARE(
            devices::V4l2DeviceProvider::devicePath(root, "video5", "platform:v4l2loopback-000"),
            std::string("V4L2#platform:v4l2loopback-000#video-0"));
        // Not even a sysfs entry: the bus still names it, never "/dev/video9".
        QCOMPARE(devices::V4l2DeviceProvider::devicePath(root, "video9", ""),
                 std::string("V4L2#video9#video-0"));
    }

    // Broken or hostile trees give no USB identity, and never a hang.
    void brokenTrees()
    {
        // "zzzz" is not hex and "12345" has five digits, which is more than 16 bits holds; both
        // are rejected, as in the sysfsText rows.
        usbDevice(sys, "1-2", "zzzz", "0825", "x", 0);
        videoNode(sys, "video0", sys + "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0", 0);
        usbDevice(sys, "1-3", "12345", "0825", "x", 0);
        videoNode(sys, "video1", sys + "/devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0", 0);
        // A link out of the tree, to a folder that looks like a USB device.
        writeFile(base + "/outside/idVendor", "046d\n");
        writeFile(base + "/outside/idProduct", "0825\n");
        // This link leaves the sys root; identity files found outside the root must not count.
        videoNode(sys, "video2", base + "/outside", 0);
        // A link to itself.
        QDir().mkpath(sys + "/class/video4linux/video3");
        // A link to itself cannot be resolved, and the lookup must still return without hanging.
        link(sys + "/class/video4linux/video3/device", sys + "/class/video4linux/video3/device");
        // An attribute far longer than any sysfs text.
        usbDevice(sys, "1-5", "046d", "0825", QByteArray(100000, 'A'), 0);
        videoNode(sys, "video4", sys + "/devices/pci0000:00/0000:00:14.0/usb1/1-5/1-5:1.0", 0);

        const std::string root = sys.toStdString();
        // video8 has no entry at all.
        for (const char* node : {"video0", "video1", "video2", "video3", "video8"})
            QVERIFY2(!devices::SysfsUsb::lookup(root, std::string("class/video4linux/") + node).usb,
                     node);
        const devices::UsbIdentity id = devices::SysfsUsb::lookup(root, "class/video4linux/video4");
        QVERIFY(id.usb);
        QCOMPARE(id.serial.size(), devices::SysfsUsb::kMaxFieldBytes);
    }

    void sysfsText_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("hexOk");
        QTest::addColumn<int>("hex");
        QTest::addColumn<QByteArray>("clean");
        QTest::newRow("plain") << QByteArray("046d\n") << true << 0x046d << QByteArray("046d");
        QTest::newRow("upper") << QByteArray("FFFF") << true << 0xffff << QByteArray("FFFF");
        // Five hex digits overflow a uint16_t, so parsing fails, but cleaning keeps the text.
        QTest::newRow("too long") << QByteArray("10000") << false << 0 << QByteArray("10000");
        QTest::newRow("empty") << QByteArray("\n") << false << 0 << QByteArray("");
        QTest::newRow("sign") << QByteArray("-1") << false << 0 << QByteArray("-1");
        QTest::newRow("hash and blanks")
            << QByteArray(" a#b c ") << false << 0 << QByteArray("a_b_c");
        // Each of the two non-ASCII bytes becomes its own '_', so cleaning works per byte.
        QTest::newRow("utf-8") << QByteArray("Kamera\xc3\xa9") << false << 0
                               << QByteArray("Kamera__");
    }
    void sysfsText()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, hexOk);
        QFETCH(int, hex);
        QFETCH(QByteArray, clean);
        uint16_t id = 0;
        // id is compared only when parsing succeeds; on failure its value is not checked.
        QCOMPARE(devices::SysfsUsb::parseHexId(input.toStdString(), id), hexOk);
        if (hexOk)
            QCOMPARE(int(id), hex);
        QCOMPARE(QByteArray::fromStdString(devices::SysfsUsb::cleanField(input.toStdString())),
                 clean);
    }

    // Two cameras of one model get distinct names and paths, in list order.
    void distinctVideoDevices()
    {
        std::vector<devices::V4l2NodeInfo> nodes(3);
        for (auto& n : nodes) {
            std::strcpy(n.name.name, "Veltrano Cam 410");
            std::strcpy(n.name.path, "USB#VID_046D&PID_082D#2-1#video-if00-0");
        }
        std::strcpy(nodes[1].name.path, "USB#VID_046D&PID_082D#2-2#video-if00-0");
        // Names get " (n)" in list order regardless of path; a path gets "#2" only on its second
        // use, so node 2, which repeats node 0's path, changes and node 1 does not.
        devices::V4l2DeviceProvider::makeDistinct(nodes);
        QCOMPARE(text(nodes[0].name.name, 256), QString("Veltrano Cam 410"));
        QCOMPARE(text(nodes[1].name.name, 256), QString("Veltrano Cam 410 (2)"));
        QCOMPARE(text(nodes[2].name.name, 256), QString("Veltrano Cam 410 (3)"));
        QCOMPARE(text(nodes[1].name.path, 1024), QString("USB#VID_046D&PID_082D#2-2#video-if00-0"));
        QCOMPARE(text(nodes[2].name.path, 1024),
                 QString("USB#VID_046D&PID_082D#2-1#video-if00-0#2"));
    }

    void soundDevices()
    {
        // card1 links to a USB audio interface, number 2; card0 links to a PCI folder with no USB
        // ids.
        const QString iface = usbDevice(sys, "3-1", "046d", "0825", "8A9F3C21", 2);
        link(iface, sys + "/class/sound/card1/device");
        QDir().mkpath(sys + "/devices/pci0000:00/0000:00:1f.3/sound/card0");
        link(sys + "/devices/pci0000:00/0000:00:1f.3", sys + "/class/sound/card0/device");

        std::vector<devices::AlsaPcmEntry> entries = {
            pcm(0, "PCH", "Onboard Audio", 0, "Codec Analog"),
            pcm(0, "PCH", "Onboard Audio", 2, "Codec Alt Analog"),
            pcm(1, "U0x46d0x825", "USB Device 0x46d:0x825", 0, "USB Audio"),
            pcm(2, "Loop,back", "Loopback", 0, "Loopback PCM"),
            pcm(3, "Cam410", "USB Device 0x46d:0x825", 0, "USB Audio"),
        };
        const std::vector<devices::AlsaPcmInfo> infos =
            devices::AlsaDeviceProvider::describe(entries, sys.toStdString());
        QCOMPARE(infos.size(), size_t(5));
        // Non-USB names join the card name and the PCM name; the path is ALSA#, card id, #,
        // device.
        QCOMPARE(text(infos[0].name.name, 256), QString("Onboard Audio: Codec Analog"));
        QCOMPARE(text(infos[0].name.path, 1024), QString("ALSA#PCH#0"));
        QCOMPARE(text(infos[1].name.name, 256), QString("Onboard Audio: Codec Alt Analog"));
        QCOMPARE(text(infos[1].name.path, 1024), QString("ALSA#PCH#2"));
        // A USB card is named by its card name alone, with its path built from sysfs ids and
        // audio-if02.
        QCOMPARE(text(infos[2].name.name, 256), QString("USB Device 0x46d:0x825"));
        QCOMPARE(text(infos[2].name.path, 1024),
                 QString("USB#VID_046D&PID_0825#8A9F3C21#audio-if02-0"));
        QCOMPARE(infos[2].name.kind, uint32_t(ZD_DEVICE_KIND_AUDIO));
        // A card id that could break the PCM name is replaced by the number.
        QCOMPARE(infos[3].cardId, std::string("2"));
        QCOMPARE(devices::AlsaDevice::pcmName(infos[3].cardId, infos[3].device),
                 std::string("plughw:CARD=2,DEV=0"));
        // Card 3 repeats card 1's name and is given "(2)"; its own card id stays in its PCM name.
        QCOMPARE(text(infos[4].name.name, 256), QString("USB Device 0x46d:0x825 (2)"));
        QCOMPARE(devices::AlsaDevice::pcmName(infos[4].cardId, 0),
                 std::string("plughw:CARD=Cam410,DEV=0"));
    }

    // Cards the user may not open are found from their nodes and sysfs.
    void deniedSoundCards()
    {
        const QString iface = usbDevice(sys, "3-2", "046d", "0825", "8A9F3C21", 2);
        // The product name goes in the device folder, the parent of the interface.
        writeFile(QFileInfo(iface).path() + "/product", "Veltrano Cam 220\n");
        link(iface, sys + "/class/sound/card1/device");
        writeFile(sys + "/class/sound/card1/id", "Cam220\n");
        writeFile(sys + "/class/sound/card4/id", "PCH\n");
        // Only the node name before the colon is parsed: C0 is already known, "cx" has a trailing
        // character and C-1 is negative, so only C1D0 and C4D3 remain.
        const std::vector<std::string> nodes = {"pcmC0D0c:1:2", "pcmC1D0c:1:2", "pcmC4D3c:1:2",
                                                "pcmC9D0cx:1:2", "pcmC-1D0c:1:2"};
        const std::vector<devices::AlsaPcmEntry> known = {
            pcm(0, "Board", "Board Audio", 0, "Analog")};
        const std::vector<devices::AlsaPcmEntry> denied =
            devices::AlsaDeviceProvider::deniedEntries(nodes, known, "/dev", sys.toStdString());
        QCOMPARE(denied.size(), size_t(2));
        QVERIFY(denied[0].denied);
        // The node path is the given dev root plus "/snd/" and the node name without its suffix.
        QCOMPARE(denied[0].node, std::string("/dev/snd/pcmC1D0c"));
        QCOMPARE(denied[0].cardId, std::string("Cam220"));
        QCOMPARE(denied[0].cardName, std::string("Veltrano Cam 220"));
        QCOMPARE(denied[1].card, 4);
        QCOMPARE(denied[1].device, 3);
        // card4 has an id file but no device link or product, so no name is found.
        QCOMPARE(denied[1].cardName, std::string());

        const std::vector<devices::AlsaPcmInfo> infos =
            devices::AlsaDeviceProvider::describe(denied, sys.toStdString());
        QCOMPARE(text(infos[0].name.name, 256), QString("Veltrano Cam 220"));
        QCOMPARE(text(infos[0].name.path, 1024),
                 QString("USB#VID_046D&PID_0825#8A9F3C21#audio-if02-0"));
        // With no card name, the card id stands in as the display name.
        QCOMPARE(text(infos[1].name.name, 256), QString("PCH"));
        QCOMPARE(text(infos[1].name.path, 1024), QString("ALSA#PCH#3"));
        QVERIFY(infos[1].denied);
    }

private:
    // Created with the test object and removed with it, so every per-function tree is deleted
    // together at the end.
    QTemporaryDir tmp;
    QString base;
    QString sys;
};

ZD_TEST_MAIN(TstDevicePaths, QCoreApplication)
#include "tst_devicepaths.moc"
