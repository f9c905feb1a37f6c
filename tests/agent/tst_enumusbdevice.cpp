// The USB listing from sysfs: records, device paths, the list file.
#include "enum_usb_device.h"
#include "usbfixture.h"

#include <QTemporaryDir>
#include <QtTest>

#include <ctime>

#include <sys/stat.h>
#include <unistd.h>

// Each test builds a fake sysfs tree under the temporary folder, points PLUGWARDEN_SYS_ROOT at it
// and checks the global g_usbDevices list that StartWatchUSBDeviceChange fills from that tree.
class TstEnumUsbDevice : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // root is made once for the whole test object, so init wipes sys on every run: a tree left
        // by an earlier test would add its devices to this one's snapshot.
        QVERIFY(root.isValid());
        sys = root.path() + "/sys";
        QDir(sys).removeRecursively();
        qputenv("PLUGWARDEN_SYS_ROOT", sys.toUtf8());
        // g_usbDevices is a global that outlives each test function, so it is emptied here;
        // without this, records from the previous test would still be counted.
        g_usbDevices.RemoveAll();
    }

    void devicePath()
    {
        // Each of the first two numbers comes out as two hex digits, the ids as four, and the last
        // two numbers as two each.
        QCOMPARE(UsbDevicePath(2, 3, 0x1234, 0x5678, 2, 0xef).GetPtr(),
                 "path_0000-02-03-1234-5678-02-ef");
        // Only the low byte of the first two numbers is kept: 0x1ff gives "ff" and 0x102 gives
        // "02".
        QCOMPARE(UsbDevicePath(0x1ff, 0x102, 0xabcd, 0xef01, 0, 0).GetPtr(),
                 "path_0000-ff-02-abcd-ef01-00-00");
    }

    void snapshot()
    {
        agenttest::addUsbDevice(sys, "3-1.2", agenttest::captureBox());
        // An interface of the device: no ids of its own.
        agenttest::addUsbDevice(sys, "3-1.2:1.0", {{"bInterfaceClass", "0e"}});
        // No path down the hubs: port 00.
        agenttest::addUsbDevice(
            sys, "usb3",
            {{"idVendor", "1d6b"}, {"idProduct", "0002"}, {"busnum", "3"}, {"bDeviceClass", "09"}});
        // Of the three entries, the interface has no ids and is left out, so two records are
        // expected: the capture box first, then the root hub.
        QCOMPARE(StartWatchUSBDeviceChange(), 0);
        QCOMPARE(g_usbDevices.GetSize(), 2);
        const USBDevAddress& box = g_usbDevices.ElementAt(0);
        QCOMPARE(box.vid, uint16_t(0x1234));
        QCOMPARE(box.pid, uint16_t(0x5678));
        QCOMPARE(box.release, uint16_t(0x0100));
        QCOMPARE(box.path.GetPtr(), "path_0000-02-03-1234-5678-02-ef");
        QCOMPARE(box.serial.GetPtr(), "ABC123");
        QCOMPARE(g_usbDevices.ElementAt(1).path.GetPtr(), "path_0000-00-03-1d6b-0002-00-09");
        // The service is kept so that the removal below can name the capture box's records.
        const uint32_t service = box.service;

        // A second snapshot lists the same devices once each.
        QCOMPARE(StartWatchUSBDeviceChange(), 0);
        // Still 2, not 4: a fresh scan does not append to the records already listed.
        QCOMPARE(g_usbDevices.GetSize(), 2);

        // A removal drops the records of its service.
        usbDeviceRemoveEvent(service);
        QCOMPARE(g_usbDevices.GetSize(), 1);
        QCOMPARE(g_usbDevices.ElementAt(0).vid, uint16_t(0x1d6b));
    }

    void longSerialIsCut()
    {
        auto values = agenttest::captureBox();
        values["serial"] = QByteArray(200, 's');
        agenttest::addUsbDevice(sys, "1-1", values);
        QCOMPARE(StartWatchUSBDeviceChange(), 0);
        // A 200-character serial is stored as its first 63 characters.
        QCOMPARE(g_usbDevices.ElementAt(0).serial.GetLength(), 63);
    }

    void unreadableTreeKeepsTheList()
    {
        agenttest::addUsbDevice(sys, "1-1", agenttest::captureBox());
        QCOMPARE(StartWatchUSBDeviceChange(), 0);
        QDir(sys).removeRecursively();
        // With no tree to read, the scan answers -2 and leaves the one record from the first scan
        // in place.
        QCOMPARE(StartWatchUSBDeviceChange(), -2);
        QCOMPARE(g_usbDevices.GetSize(), 1);
    }

    void listFile()
    {
        agenttest::addUsbDevice(sys, "3-1.2", agenttest::captureBox());
        QCOMPARE(StartWatchUSBDeviceChange(), 0);
        const QString path = root.path() + "/usb.log";
        // The 500-byte file written below stands for an older list; the checks that follow show
        // that its bytes are replaced, not appended to.
        QFile::remove(path);
        {
            QFile old(path);
            old.open(QIODevice::WriteOnly);
            old.write(QByteArray(500, 'o'));
        }
        // The list's clock: time() reads the coarse clock, which can still
        // show the last second for a few milliseconds after Qt's clock has
        // turned.
        const qint64 before = std::time(nullptr);
        dump_all_usb_device(path.toUtf8().constData());
        const qint64 after = std::time(nullptr);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        // "time:N\nusb:...\n" split on newlines gives three parts: the time line, the one device
        // and an empty tail after the last newline.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].startsWith("time:"));
        const qint64 written = lines[0].mid(5).toLongLong();
        // The stamp has to lie between the two readings of the same clock that the list uses.
        QVERIFY2(written >= before && written <= after, lines[0].constData());
        QCOMPARE(lines[1], QByteArray("usb:0x1234:0x5678:path_0000-02-03-1234-5678-02-ef"));
        QCOMPARE(lines[2], QByteArray());
    }

    void noDeviceOnlyTheTimeLine()
    {
        QDir().mkpath(sys + "/bus/usb/devices");
        QCOMPARE(StartWatchUSBDeviceChange(), 0);
        const QString path = root.path() + "/empty.log";
        dump_all_usb_device(path.toUtf8().constData());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY(text.startsWith("time:"));
        // No device means a single line: the time line and its newline.
        QCOMPARE(text.count('\n'), 1);
    }

    // The list is written neither through a symbolic link nor into a fifo.
    void listFileNeverThroughALink()
    {
        const QString target = root.path() + "/precious";
        {
            QFile f(target);
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write("keep");
        }
        const QString link = root.path() + "/link.log";
        QFile::remove(link);
        QVERIFY(QFile::link(target, link));
        dump_all_usb_device(link.toUtf8().constData());
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The link's target still holds "keep", so the dump did not write through the link.
        QCOMPARE(f.readAll(), QByteArray("keep"));
        // Nor into a pipe, where the agent would wait for a reader.
        const QString fifo = root.path() + "/fifo.log";
        QFile::remove(fifo);
        QCOMPARE(mkfifo(fifo.toUtf8().constData(), 0600), 0);
        // If the dump opened the fifo for writing, it would wait here for a reader, and the test
        // would hang instead of going on.
        dump_all_usb_device(fifo.toUtf8().constData());
    }

private:
    // Holds sys/ and the list files for every test; sys is set afresh in init.
    QTemporaryDir root;
    QString sys;
};

QTEST_APPLESS_MAIN(TstEnumUsbDevice)
#include "tst_enumusbdevice.moc"
