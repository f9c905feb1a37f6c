// The live canvas: layers of pictures, text, capture devices and movies
// composed in z order into the base device "NULL", edited while it runs, and
// the records it refuses.
#include "livecanvassupport.h"
#include "zdtestmain.h"
#include "zdwaitfor.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace livetest;

// Each test gets a fresh engine and a 640 by 360 canvas from init. Layers are added with
// ZD_AddOverlayDevice under a decimal key, and the engine's reports about them are collected in
// sink. Frames are judged by reading the composed canvas and sampling pixels.
class TstEngineLiveCanvas : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        sink.reset();
        // Registered before the engine and canvas exist, so any report raised while they open
        // already reaches the sink.
        ZD_SetMainMessageCallBack(&ReportSink::callback, &sink);
        h = initEngine("livecanvas");
        QVERIFY(h);
        QVERIFY(dir.isValid());
        // Later tests rely on this size: the composed frame is read back as 640 by 360.
        QCOMPARE(openCanvas(h, &sink, 640, 360, 30), 1);
    }
    void cleanup()
    {
        // The engine is released while the callback is still registered, and only then is the
        // callback cleared.
        ZD_Release(&h);
        ZD_SetMainMessageCallBack(nullptr, nullptr);
    }

    void pictureLayerIsDrawnInItsRectangle()
    {
        // A 64 by 48 red bitmap and a one-entry list naming it; that size comes back in the
        // layer's opened report.
        const QString list = pictureList("red", 255, 0, 0);
        // record takes x, y, width and height first, as the composed rectangle read back below
        // confirms.
        LIVEPIP_PARAMTERS p = record(100, 60, 200, 120);
        setPictures(p, list);
        QCOMPARE(ZD_AddOverlayDevice(h, "101", 1, &p), 1);
        // Composition runs on its own, so the test waits for the rectangle's centre to turn red
        // before it samples edges.
        QVERIFY(waitCanvas([](const Canvas& c) { return isRed(c.at(200, 120)); }));
        Canvas c;
        QVERIFY(c.read(h));
        QCOMPARE(c.width, 640);
        QCOMPARE(c.height, 360);
        // Inside the rectangle's edges red, just outside black.
        QVERIFY(isRed(c.at(102, 62)));
        // The rectangle covers x 100..299 and y 60..179, so these points lie two or three pixels
        // inside it and those below lie four pixels outside.
        QVERIFY(isRed(c.at(297, 177)));
        QVERIFY(isBlack(c.at(96, 120)));
        QVERIFY(isBlack(c.at(304, 120)));
        QVERIFY(isBlack(c.at(200, 184)));
        int rect[4] = {};
        QCOMPARE(ZDT_LayerComposedRect(h, "101", rect), 1);
        QCOMPARE(QVector<int>(rect, rect + 4), QVector<int>({100, 60, 200, 120}));
        // The source's size is reported for the layer, and its open result.
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Reports are queued in the engine until drained, so every wait drains first and
                // then searches the sink.
                sink.drain(h);
                return !reportsFor(ZD_MSG_DEVICE_OPENED, 101).isEmpty() &&
                       !reportsFor(ZD_MSG_OVERLAY_OPEN_RESULT, 101).isEmpty();
            },
            5000));
        // The opened report packs width into the high 16 bits and height into the low ones: 64 <<
        // 16 | 48 = 4194352 for the 64 by 48 bitmap.
        QCOMPARE(reportsFor(ZD_MSG_DEVICE_OPENED, 101).first().lParam, (64LL << 16) | 48);
        QCOMPARE(reportsFor(ZD_MSG_OVERLAY_OPEN_RESULT, 101).first().lParam, 0LL);
        // The report carries the pointer that was handed to openCanvas as its target.
        QCOMPARE(reportsFor(ZD_MSG_OVERLAY_OPEN_RESULT, 101).first().target,
                 static_cast<void*>(&sink));
    }

    // The higher z value is drawn on top, and alpha runs from 0 (invisible) to 100 (opaque).
    void zOrderAndAlphaDecideWhatShows_data()
    {
        QTest::addColumn<int>("redZ");
        QTest::addColumn<int>("blueZ");
        QTest::addColumn<int>("blueAlpha");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blue on top") << 0 << 1 << 100 << "blue";
        QTest::newRow("red on top") << 2 << 1 << 100 << "red";
        // Half-opaque blue over red gives red and blue channels both near 127, which is the purple
        // band checked below.
        QTest::newRow("half blue over red") << 0 << 1 << 50 << "purple";
        QTest::newRow("invisible blue") << 0 << 1 << 0 << "red";
    }
    void zOrderAndAlphaDecideWhatShows()
    {
        QFETCH(int, redZ);
        QFETCH(int, blueZ);
        QFETCH(int, blueAlpha);
        QFETCH(QString, expected);
        // The arguments after the rectangle are alpha, the flag that enables the layer, and z.
        LIVEPIP_PARAMTERS red = record(0, 0, 320, 180, 100, 1, redZ);
        setPictures(red, pictureList("red", 255, 0, 0));
        LIVEPIP_PARAMTERS blue = record(160, 90, 320, 180, blueAlpha, 1, blueZ);
        setPictures(blue, pictureList("blue", 0, 0, 255));
        QCOMPARE(ZD_AddOverlayDevice(h, "1", 1, &red), 1);
        QCOMPARE(ZD_AddOverlayDevice(h, "2", 1, &blue), 1);
        // Where only one layer lies it shows alone; where both lie, the
        // expected one.
        QVERIFY(waitCanvas([&](const Canvas& c) {
            // Red covers 0..319 by 0..179 and blue covers 160..479 by 90..269, so (240, 135) lies
            // in both.
            const Bgrx o = c.at(240, 135);
            const bool overlap = expected == "red" ? isRed(o)
                                 : expected == "blue"
                                     ? isBlue(o)
                                     : (o.r > 90 && o.r < 170 && o.b > 90 && o.b < 170 && o.g < 40);
            // Half of blue over black elsewhere is a dark blue.
            const Bgrx alone = c.at(440, 250);
            // (440, 250) lies in blue alone: at alpha 50 over black it becomes a dark blue near
            // 127, and at alpha 0 it stays black.
            const bool blueAlone = blueAlpha == 100 ? isBlue(alone)
                                   : blueAlpha == 0 ? isBlack(alone)
                                                    : alone.b > 90 && alone.b < 170 && alone.r < 40;
            // (40, 40) lies in red alone, which shows unchanged in every row.
            return overlap && isRed(c.at(40, 40)) && blueAlone;
        }));
    }

    // The GUI thread moves layers up and down while the canvas composes;
    // each frame is drawn in one order, whatever the edits do meanwhile,
    // and in the end the one on top shows.
    void layersMovedWhileComposing()
    {
        // Each layer is 320 by 180 and is offset by (8i, 4i), so all 14 cover (200, 120); with z
        // equal to i, the last red layer starts on top of blue layer 0.
        constexpr int kLayers = 14;
        const QString red = pictureList("red", 255, 0, 0), blue = pictureList("blue", 0, 0, 255);
        for (int i = 0; i < kLayers; ++i) {
            LIVEPIP_PARAMTERS p = record(i * 8, i * 4, 320, 180, 100, 1, i);
            setPictures(p, i == 0 ? blue : red);
            // Keys 500 to 513 are distinct decimal keys; key 500 is the blue layer.
            QCOMPARE(ZD_AddOverlayDevice(h, QByteArray::number(500 + i).constData(), 1, &p), 1);
        }
        // Editing starts only after composition has begun, so edits race with frames being drawn.
        QVERIFY(waitCanvas([](const Canvas& c) { return isRed(c.at(200, 120)); }));
        QElapsedTimer moving;
        moving.start();
        // Rounds repeat for three seconds of wall time, so the number of rounds depends on the
        // machine.
        for (int round = 0; moving.elapsed() < 3000; ++round) {
            for (int i = 0; i < kLayers; ++i) {
                // Even rounds give z ascending (0..13) and odd rounds descending (14..1). Mask 8
                // names z alone, so the zero rectangle in the record is ignored.
                LIVEPIP_PARAMTERS e = record(0, 0, 0, 0, 100, 1, round % 2 ? kLayers - i : i);
                QCOMPARE(ZD_EditOverlayDeviceCfg(h, QByteArray::number(500 + i).constData(), 8, &e),
                         1);
            }
        }
        // z 100 is above every value the loop can set (at most 14), so blue layer 500 must end on
        // top.
        LIVEPIP_PARAMTERS top = record(0, 0, 0, 0, 100, 1, 100);
        QCOMPARE(ZD_EditOverlayDeviceCfg(h, "500", 8, &top), 1);
        QVERIFY(waitCanvas([](const Canvas& c) { return isBlue(c.at(200, 120)); }));
    }

    // Mask bits: 1 rectangle, 2 alpha, 4 the kind's own block (here the pictures' delay), 8 z, 16
    // enable, 32 volume. Rows combine them, as 3 = 1 | 2 does.
    void editMasksChangeOnlyWhatTheyName_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("enabled");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<int>("alpha");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("delay");
        QTest::newRow("rectangle") << 1 << 1 << true << 100 << true << 3;
        QTest::newRow("alpha") << 2 << 1 << false << 40 << true << 3;
        QTest::newRow("kind block") << 4 << 1 << false << 100 << true << 7;
        // enabled is 0 in the edit, but mask 8 does not name the enable bit, so the layer stays
        // shown.
        QTest::newRow("z order alone") << 8 << 0 << false << 100 << true << 3;
        // Only mask 16 lets the edit's enabled 0 take effect, which hides the layer.
        QTest::newRow("enable") << 16 << 0 << false << 100 << false << 3;
        QTest::newRow("volume") << 32 << 0 << false << 100 << true << 3;
        QTest::newRow("rectangle and alpha") << 3 << 1 << true << 40 << true << 3;
    }
    void editMasksChangeOnlyWhatTheyName()
    {
        QFETCH(int, mask);
        QFETCH(int, enabled);
        QFETCH(bool, moved);
        QFETCH(int, alpha);
        QFETCH(bool, shown);
        QFETCH(int, delay);
        const QString list = pictureList("red", 255, 0, 0);
        // The starting layer has delay 3 and covers 0..199 by 0..119, with (100, 60) at its
        // centre.
        LIVEPIP_PARAMTERS p = record(0, 0, 200, 120);
        setPictures(p, list, 3);
        QCOMPARE(ZD_AddOverlayDevice(h, "300", 1, &p), 1);
        QVERIFY(waitCanvas([](const Canvas& c) { return isRed(c.at(100, 60)); }));

        // Everything differs in the edit; the mask says what counts.
        LIVEPIP_PARAMTERS e = record(400, 200, 200, 120, 40, enabled, 5, 30);
        // The delay is 7 here, so reading it back tells whether the kind block was applied (7) or
        // kept (3).
        setPictures(e, list, 7, 0, ZD_PICTURE_CMD_APPLY);
        QCOMPARE(ZD_EditOverlayDeviceCfg(h, "300", mask, &e), 1);

        // cx, cy is where the layer's centre should be: (500, 260) when the new rectangle 400..599
        // by 200..319 was taken, otherwise (100, 60). ox, oy is the other centre, which must be
        // black.
        const int cx = moved ? 500 : 100, cy = moved ? 260 : 60;
        const int ox = moved ? 100 : 500, oy = moved ? 60 : 260;
        QVERIFY(waitCanvas([&](const Canvas& c) {
            const Bgrx in = c.at(cx, cy);
            // At alpha 40, red becomes about 255 × 0.4 = 102, which lies inside the 80..130 band.
            const bool look = !shown         ? isBlack(in)
                              : alpha == 100 ? isRed(in)
                                             : (in.r > 80 && in.r < 130 && in.g < 30);
            return look && isBlack(c.at(ox, oy));
        }));
        SCENE_PICTURE_PARAMS back{};
        // The size is passed in and written back; it must come back as the full record size.
        int size = sizeof back;
        QCOMPARE(ZD_GetOverlayPrivateData(h, "300", &back, &size), 1);
        QCOMPARE(size, int(sizeof back));
        // Only the "kind block" row expects 7; every other mask leaves the delay at 3.
        QCOMPARE(back.delaySecs, delay);
        QCOMPARE(QString::fromUtf8(back.listPath), list);
    }

    // Keys must be decimal numbers with no leading zero, not 0, and fit in 32 bits. The kinds used
    // in this file are 0, 1, 3 and 4, and 5 is refused.
    void refusedRecords_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("value");
        // field: 0 none, 1 width, 2 alpha, 3 delay, 4 order, 5 text size,
        // 6 volume, 7 x
        QTest::newRow("empty key") << QByteArray("") << 1 << 0 << 0;
        QTest::newRow("key 0") << QByteArray("0") << 1 << 0 << 0;
        QTest::newRow("key with a leading zero") << QByteArray("07") << 1 << 0 << 0;
        QTest::newRow("key not a number") << QByteArray("cam") << 1 << 0 << 0;
        // 99999999999 is larger than 4294967295, the largest 32-bit unsigned value.
        QTest::newRow("key beyond 32 bits") << QByteArray("99999999999") << 1 << 0 << 0;
        // Key "5" is taken by the text layer added at the start of each row.
        QTest::newRow("key already used") << QByteArray("5") << 1 << 0 << 0;
        QTest::newRow("unknown kind") << QByteArray("6") << 5 << 0 << 0;
        QTest::newRow("negative width") << QByteArray("6") << 1 << 1 << -2;
        QTest::newRow("alpha above 100") << QByteArray("6") << 1 << 2 << 101;
        QTest::newRow("volume above 100") << QByteArray("6") << 1 << 6 << 250;
        QTest::newRow("far outside the canvas") << QByteArray("6") << 1 << 7 << 1000000;
        QTest::newRow("delay of 100 s") << QByteArray("6") << 1 << 3 << 100;
        QTest::newRow("order 2") << QByteArray("6") << 1 << 4 << 2;
        // Only a text layer (kind 4) has a text size, so this row switches to setText.
        QTest::newRow("text size 5000") << QByteArray("6") << 4 << 5 << 5000;
    }
    void refusedRecords()
    {
        QFETCH(QByteArray, key);
        QFETCH(int, kind);
        QFETCH(int, field);
        QFETCH(int, value);
        LIVEPIP_PARAMTERS first = record(0, 0, 100, 100);
        setText(first, "A", 32, 0xFFFFFF);
        // Each row runs on a fresh engine from init, so adding "5" succeeds in every row.
        QCOMPARE(ZD_AddOverlayDevice(h, "5", 4, &first), 1);

        LIVEPIP_PARAMTERS p = record(0, 0, 100, 100);
        if (kind == 4) {
            setText(p, "B", field == 5 ? value : 32, 0xFFFFFF);
        } else {
            setPictures(p, pictureList("red", 255, 0, 0), field == 3 ? value : 3,
                        field == 4 ? value : 0);
        }
        if (field == 1)
            p.width = value;
        if (field == 2)
            p.alpha = value;
        if (field == 6)
            p.volume = value;
        if (field == 7)
            p.x = value;
        // Exactly one field is out of range, or the key or kind is bad, so a 0 here pins the
        // refusal on that one change.
        QCOMPARE(ZD_AddOverlayDevice(h, key.constData(), kind, &p), 0);
        // An edit of a known layer is held to the same ranges, for the
        // fields its mask names.
        if (field == 1 || field == 2 || field == 7) {
            // The width and x rows are checked with mask 1, which names the rectangle, and the
            // alpha row with mask 2.
            QCOMPARE(ZD_EditOverlayDeviceCfg(h, "5", field == 2 ? 2 : 1, &p), 0);
            // The same bad record passes under mask 16, because the enable bit does not name the
            // bad field.
            QCOMPARE(ZD_EditOverlayDeviceCfg(h, "5", 16, &p), 1);
        }
        // Deleting "5" once succeeds and a second time returns 0, which shows that the refused add
        // left no layer under "5".
        QCOMPARE(ZD_DeleteOverlayDevice(h, "5"), 1);
        QCOMPARE(ZD_DeleteOverlayDevice(h, "5"), 0);
    }

    void listFilesAreReadOnlyWhenRegular()
    {
        // A list that is a folder or a pipe gives no source; the canvas goes on.
        const QString fifo = dir.filePath("list.fifo");
        // mkfifo makes a named pipe on the file system; the test needs a system where that program
        // exists.
        QCOMPARE(QProcess::execute("mkfifo", {fifo}), 0);
        LIVEPIP_PARAMTERS p = record(0, 0, 100, 100);
        setPictures(p, fifo);
        // Adding is accepted even though the list cannot be used; the failure arrives later as an
        // open result.
        QCOMPARE(ZD_AddOverlayDevice(h, "40", 1, &p), 1);
        setPictures(p, dir.path());
        QCOMPARE(ZD_AddOverlayDevice(h, "41", 1, &p), 1);
        QVERIFY(QTest::qWaitFor(
            [&] {
                sink.drain(h);
                return reportsFor(ZD_MSG_OVERLAY_OPEN_RESULT, 40).size() == 1 &&
                       reportsFor(ZD_MSG_OVERLAY_OPEN_RESULT, 41).size() == 1;
            },
            5000));
        // Both the pipe and the folder report exactly one open result each, with value 1.
        QCOMPARE(reportsFor(ZD_MSG_OVERLAY_OPEN_RESULT, 40).first().lParam, 1LL);
        QCOMPARE(reportsFor(ZD_MSG_OVERLAY_OPEN_RESULT, 41).first().lParam, 1LL);
        Canvas c;
        QVERIFY(c.read(h));
        // Two reads in a row show that the canvas still produces frames after both failed lists.
        QVERIFY(c.read(h));
    }

    void brokenPicturesAreFlaggedAndSkipped()
    {
        const QString missing = dir.filePath("missing.png");
        const QString garbage = dir.filePath("garbage.png");
        QFile g(garbage);
        QVERIFY(g.open(QIODevice::WriteOnly));
        // 5000 bytes of 'x' in a file named .png, so it exists but does not decode.
        g.write(QByteArray(5000, 'x'));
        g.close();
        const QString red = dir.filePath("red.bmp");
        QVERIFY(writeBmp(red, 64, 48, 255, 0, 0));
        const QString list = dir.filePath("broken.picture-list");
        // Entry 0 is missing, 1 does not decode, 2 is an empty line, and 3 is the only picture
        // that works.
        QVERIFY(writeList(list, {missing, garbage, "", red}));
        LIVEPIP_PARAMTERS p = record(0, 0, 320, 180);
        // A delay of 1 keeps the list advancing quickly past the broken entries.
        setPictures(p, list, 1);
        QCOMPARE(ZD_AddOverlayDevice(h, "77", 1, &p), 1);
        QVERIFY(waitCanvas([](const Canvas& c) { return isRed(c.at(100, 100)); }));
        QVERIFY(QTest::qWaitFor(
            [&] {
                sink.drain(h);
                return reportsFor(ZD_MSG_OVERLAY_FILE_ERROR, 77).size() >= 2;
            },
            5000));
        QList<long long> flagged;
        for (const ReceivedReport& r : reportsFor(ZD_MSG_OVERLAY_FILE_ERROR, 77))
            flagged.append(r.lParam);
        // Only the first two reports are checked: entries 0 and 1 are flagged in that order, and
        // any later reports are not checked.
        QCOMPARE(flagged.mid(0, 2), QList<long long>({0, 1}));
        SCENE_PICTURE_PARAMS back{};
        int size = sizeof back;
        QCOMPARE(ZD_GetOverlayPrivateData(h, "77", &back, &size), 1);
        QCOMPARE(back.fileError[0], 1u);
        QCOMPARE(back.fileError[1], 1u);
        // The working entry at index 3 stays unflagged, and no flag for index 2 is checked.
        QCOMPARE(back.fileError[3], 0u);
        QCOMPARE(QString::fromUtf8(back.currentPath), red);
    }

    // A list longer than the 256 positions the error flags count plays
    // every entry: here only the last one can be shown.
    void entriesPastTheFlagsPlay()
    {
        const QString red = dir.filePath("last.bmp");
        QVERIFY(writeBmp(red, 64, 48, 255, 0, 0));
        QStringList lines;
        // Entries 0 to 298 are all missing; the red bitmap is entry 299.
        for (int i = 0; i < 299; ++i)
            lines << dir.filePath(QString("gone-%1.png").arg(i));
        lines << red;
        const QString list = dir.filePath("long.picture-list");
        QVERIFY(writeList(list, lines));
        LIVEPIP_PARAMTERS p = record(0, 0, 320, 180);
        setPictures(p, list, 1);
        QCOMPARE(ZD_AddOverlayDevice(h, "78", 1, &p), 1);
        QVERIFY(waitCanvas([](const Canvas& c) { return isRed(c.at(100, 100)); }));
        SCENE_PICTURE_PARAMS back{};
        int size = sizeof back;
        QCOMPARE(ZD_GetOverlayPrivateData(h, "78", &back, &size), 1);
        QCOMPARE(QString::fromUtf8(back.currentPath), red);
        // Index 255 is the last flag slot and marks a missing file; entry 299 lies past all flags
        // and still becomes current.
        QCOMPARE(back.fileError[255], 1u);
    }

    void textLayerDrawsItsText()
    {
        LIVEPIP_PARAMTERS p = record(0, 0, 640, 360);
        // The colour is 0x00RRGGBB, so 0x0000FF00 is pure green.
        setText(p, "HH", 120, 0x0000FF00); // green
        QCOMPARE(ZD_AddOverlayDevice(h, "90", 4, &p), 1);
        QVERIFY(waitCanvas([](const Canvas& c) {
            // Every fourth pixel in each direction is sampled, 160 × 90 = 14400 points, and more
            // than 50 green ones count as drawn text.
            int green = 0;
            for (int y = 0; y < 360; y += 4)
                for (int x = 0; x < 640; x += 4) {
                    const Bgrx v = c.at(x, y);
                    green += v.g > 150 && v.r < 80 && v.b < 80;
                }
            return green > 50;
        }));
        QVERIFY(QTest::qWaitFor(
            [&] {
                sink.drain(h);
                return !reportsFor(ZD_MSG_DEVICE_OPENED, 90).isEmpty();
            },
            5000));
        const long long size = reportsFor(ZD_MSG_DEVICE_OPENED, 90).first().lParam;
        // The text's drawn size comes packed like the picture's: width in the high 16 bits above
        // 100, height in the low 16 bits above 60.
        QVERIFY((size >> 16) > 100 && (size & 0xFFFF) > 60);
        // An empty text draws nothing.
        setText(p, "", 120, 0x0000FF00);
        // Mask 6 names alpha and the kind block; the kind block carries the text, so the empty
        // string replaces "HH".
        QCOMPARE(ZD_EditOverlayDeviceCfg(h, "90", 6, &p), 1);
        QVERIFY(waitCanvas(
            [](const Canvas& c) { return isBlack(c.at(100, 100)) && isBlack(c.at(30, 60)); }));
    }

    void cameraLayerOpensItsDevice()
    {
        const DEV_NAME camera = testCamera();
        LIVEPIP_PARAMTERS p = record(320, 180, 320, 180);
        // Kind 0 is a capture device; layer 11 takes the test camera into the lower right quarter.
        setDevice(p, camera);
        QCOMPARE(ZD_AddOverlayDevice(h, "11", 0, &p), 1);
        // The same camera cannot be opened by a second layer; an unknown one
        // is not found. Both are reported, and the canvas goes on.
        QCOMPARE(ZD_AddOverlayDevice(h, "12", 0, &p), 1);
        setDevice(p, devName("No Such Camera", "USB#VID_0000&PID_0000#x#", 1));
        QCOMPARE(ZD_AddOverlayDevice(h, "13", 0, &p), 1);
        QVERIFY(QTest::qWaitFor(
            [&] {
                sink.drain(h);
                return !reportsFor(ZD_MSG_OVERLAY_OPEN_RESULT, 11).isEmpty() &&
                       !reportsFor(ZD_MSG_OVERLAY_OPEN_RESULT, 12).isEmpty() &&
                       !reportsFor(ZD_MSG_OVERLAY_OPEN_RESULT, 13).isEmpty() &&
                       !reportsFor(ZD_MSG_DEVICE_OPENED, 11).isEmpty();
            },
            5000));
        QCOMPARE(reportsFor(ZD_MSG_OVERLAY_OPEN_RESULT, 11).first().lParam, 0LL);
        // Open results: 0 opened, 3 for the camera already held by layer 11, and 1 below for a
        // camera that is not found.
        QCOMPARE(reportsFor(ZD_MSG_OVERLAY_OPEN_RESULT, 12).first().lParam, 3LL);
        QCOMPARE(reportsFor(ZD_MSG_OVERLAY_OPEN_RESULT, 13).first().lParam, 1LL);
        QVERIFY(reportsFor(ZD_MSG_DEVICE_OPENED, 11).first().lParam > 0);
        // The pattern fills the lower right quarter; the rest stays black.
        QVERIFY(waitCanvas(
            [](const Canvas& c) { return !isBlack(c.at(330, 190)) && isBlack(c.at(100, 100)); }));
        // The frame rate of key "11" is polled until it passes 5.
        QVERIFY(QTest::qWaitFor([&] { return ZD_GetFrameDataFps(h, "11") > 5; }, 5000));
    }

    void aRemovedCameraIsLostForItsLayerOnly()
    {
        // Device changes are reported only after listening starts, so the removal below is seen by
        // the sink.
        QCOMPARE(ZD_StartUSBDeviceListen(h, &sink), 1);
        // A scripted camera is added at path "usb-desk" so that it can be removed while a layer
        // uses it.
        QCOMPARE(ZDT_AddDevice(h, R"({"name":"Desk Cam","path":"usb-desk","kind":1,)"
                                  R"("pictures":"testsrc2","formats":[{"width":320,"height":240,)"
                                  R"("fps":30,"fourcc":"I420","codec":"I420"}]})"),
                 1);
        LIVEPIP_PARAMTERS p = record(0, 0, 320, 180);
        setDevice(p, devName("Desk Cam", "usb-desk", 1));
        QCOMPARE(ZD_AddOverlayDevice(h, "31", 0, &p), 1);
        setDevice(p, testCamera());
        QCOMPARE(ZD_AddOverlayDevice(h, "32", 0, &p), 1);
        QVERIFY(QTest::qWaitFor(
            [&] {
                sink.drain(h);
                return !reportsFor(ZD_MSG_OVERLAY_OPEN_RESULT, 31).isEmpty() &&
                       !reportsFor(ZD_MSG_OVERLAY_OPEN_RESULT, 32).isEmpty();
            },
            5000));
        QCOMPARE(reportsFor(ZD_MSG_OVERLAY_OPEN_RESULT, 31).first().lParam, 0LL);
        // Reports are cleared so that the only DEVICE_CHANGED left is the one from the removal.
        sink.reset();
        QCOMPARE(ZDT_RemoveDevice(h, "usb-desk"), 1);
        sink.drain(h);
        const QList<ReceivedReport> removal = sink.ofMessage(ZD_MSG_DEVICE_CHANGED);
        QCOMPARE(removal.size(), 1);
        int lost = -1;
        // The removal report's pointer is asked about per layer: 31 used the removed camera, 32
        // used the test camera.
        QCOMPARE(ZD_QueryDeviceLost(h, "31", removal.first().ptr, &lost), 1);
        QCOMPARE(lost, 1);
        QCOMPARE(ZD_QueryDeviceLost(h, "32", removal.first().ptr, &lost), 1);
        QCOMPARE(lost, 0);
        // The canvas itself lost nothing.
        QCOMPARE(ZD_QueryDeviceLost(h, nullptr, removal.first().ptr, &lost), 1);
        QCOMPARE(lost, 0);
        QCOMPARE(ZD_QueryDeviceLost(h, "99", removal.first().ptr, &lost), 0);
    }

    void cameraLayerRunsTheFiltersOfItsKey()
    {
        LIVEPIP_PARAMTERS p = record(0, 0, 640, 360);
        setDevice(p, testCamera());
        QCOMPARE(ZD_AddOverlayDevice(h, "14", 0, &p), 1);
        // The pattern's grey ramp along the bottom runs from dark to light;
        // mirrored by the layer's filter, from light to dark.
        auto ramp = [](const Canvas& c, bool mirrored) {
            // The grey ramp is sampled on the row y 357, near the bottom, at both ends.
            const Bgrx left = c.at(4, 357), right = c.at(635, 357);
            return mirrored ? (left.g > 200 && right.g < 50) : (left.g < 50 && right.g > 200);
        };
        QVERIFY(waitCanvas([&](const Canvas& c) { return ramp(c, false); }));
        // The hflip filter is added to layer 14's chain; the 7 given here is the value that later
        // deletes that filter alone.
        QCOMPARE(ZD_AddFilter(h, "14", 1, 1, "hflip", 7), 1);
        QVERIFY(waitCanvas([&](const Canvas& c) { return ramp(c, true); }));
        // The canvas's own chain (no key) is another one.
        QCOMPARE(ZD_DeleteFilter(h, nullptr, ZD_ALL_FILTERS), 1);
        // Clearing the canvas's chain leaves the layer still mirrored, so the two chains are
        // separate.
        QVERIFY(waitCanvas([&](const Canvas& c) { return ramp(c, true); }));
        QCOMPARE(ZD_DeleteFilter(h, "14", 7), 1);
        QVERIFY(waitCanvas([&](const Canvas& c) { return ramp(c, false); }));
    }

    // A camera layer that takes its device's own sound finds the
    // microphone of the same device, whatever kind of device it is; a
    // camera without one is silent, and the log says so. Silent is judged
    // against a beeping microphone of a card of its own, mixed beside it:
    // scripted microphones beep together, so once that one has beeped
    // twice, a layer that had taken the other card's microphone would have
    // beeped too.
    void cameraLayerCarriesItsDevicesSound_data()
    {
        // An empty path keeps the test-pattern camera with its tone microphone and adds no
        // scripted devices.
        QTest::addColumn<QString>("camera"); // path; empty: the test-pattern camera
        // Paths of scripted microphones, listed in this order: the last one
        // beeps, the ones before it (other cards') have nothing to give.
        QTest::addColumn<QStringList>("microphones");
        QTest::addColumn<bool>("sound"); // the beep is heard
        QTest::newRow("test-pattern camera and tone microphone")
            << QString() << QStringList() << true;
        QTest::newRow("scripted, usb- paths")
            << "usb-VID_5A5A&PID_0042-7" << QStringList{"usb-VID_5A5A&PID_0042-7-audio"} << true;
        QTest::newRow("scripted, the machine's USB# paths")
            << "USB#VID_5A5A&PID_0043#B1#video-if00-0"
            << QStringList{"USB#VID_5A5A&PID_0043#B1#audio-if02-0"} << true;
        // The microphone's path ends in "-2-audio" while the camera's ends in "-1", so they belong
        // to different cards.
        QTest::newRow("another card's microphone is not taken")
            << "usb-VID_5A5A&PID_0044-1" << QStringList{"usb-VID_5A5A&PID_0044-2-audio"} << false;
        // A serial may hold "-" itself: "AB-12" and "AB-34" are two cards,
        // not two parts of a card "AB".
        QTest::newRow("serials with a dash, the other card's listed first")
            << "usb-VID_5A5A&PID_0045-AB-12"
            << QStringList{"usb-VID_5A5A&PID_0045-AB-34-audio", "usb-VID_5A5A&PID_0045-AB-12-audio"}
            << true;
        // Here only "AB-34" is listed, so the camera "AB-12" must stay silent.
        QTest::newRow("serials with a dash, only the other card's")
            << "usb-VID_5A5A&PID_0046-AB-12" << QStringList{"usb-VID_5A5A&PID_0046-AB-34-audio"}
            << false;
    }
    void cameraLayerCarriesItsDevicesSound()
    {
        QFETCH(QString, camera);
        QFETCH(QStringList, microphones);
        QFETCH(bool, sound);
        DEV_NAME device = testCamera();
        if (!camera.isEmpty()) {
            // Kind 1 in the script is a camera with a test pattern at 320 by 240.
            QCOMPARE(ZDT_AddDevice(h, QString(R"({"name":"Card","path":"%1","kind":1,)"
                                              R"("pictures":"testsrc2","formats":[{"width":320,)"
                                              R"("height":240,"fps":30,"fourcc":"I420",)"
                                              R"("codec":"I420"}]})")
                                          .arg(camera)
                                          .toUtf8()
                                          .constData()),
                     1);
            for (int i = 0; i < microphones.size(); ++i) {
                // Only the last microphone in the list gets the beep; the ones before it give no
                // sound.
                const QString beep = i + 1 == microphones.size() ? R"(,"sound":"beep")" : "";
                QCOMPARE(ZDT_AddDevice(h, QString(R"({"name":"Card Sound %1","path":"%2",)"
                                                  R"("kind":2%3})")
                                              .arg(i)
                                              .arg(microphones[i], beep)
                                              .toUtf8()
                                              .constData()),
                         1);
            }
            // From here on the layer opens the scripted card by its name and path.
            device = devName("Card", camera.toUtf8().constData(), 1);
        }
        const QString logPath = QString::fromUtf8(engineDataDir("livecanvas")) + "/Log.txt";
        // The log's size before the layer is added is kept, so only lines written after it are
        // searched.
        const qint64 logStart = QFileInfo(logPath).size();
        LIVEPIP_PARAMTERS p = record(0, 0, 320, 180);
        setDevice(p, device, 1);
        QCOMPARE(ZD_AddOverlayDevice(h, "15", 0, &p), 1);
        QVERIFY(QTest::qWaitFor(
            [&] {
                sink.drain(h);
                return !reportsFor(ZD_MSG_OVERLAY_OPEN_RESULT, 15).isEmpty();
            },
            5000));
        QCOMPARE(reportsFor(ZD_MSG_OVERLAY_OPEN_RESULT, 15).first().lParam, 0LL);
        auto heard = [&] {
            sink.drain(h);
            return beeps(15) > 0;
        };
        QFile log(logPath);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.seek(logStart));
        // This line names "Card", so it can only appear for the scripted cards; the test-pattern
        // row expects sound and checks only that the line is absent.
        const QByteArray silent = "live: layer 15: Card has no microphone of its own";
        if (sound) {
            // Up to ten seconds are allowed for at least one beep to show in layer 15's levels.
            QVERIFY(QTest::qWaitFor(heard, 10000));
            QVERIFY(!log.readAll().contains(silent));
            return;
        }
        QVERIFY2(log.readAll().contains(silent), "the log does not say why");
        const char* reference = "usb-VID_5A5A&PID_0099-R-audio";
        QCOMPARE(ZDT_AddDevice(h, QString(R"({"name":"Reference","path":"%1","kind":2,)"
                                          R"("sound":"beep"})")
                                      .arg(reference)
                                      .toUtf8()
                                      .constData()),
                 1);
        LIVEPIP_PARAMTERS r = record(0, 0, 0, 0);
        setDevice(r, devName("Reference", reference, 2));
        // The reference card's microphone is added as a sound layer of its own, kind 3.
        QCOMPARE(ZD_AddOverlayDevice(h, "16", 3, &r), 1);
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         sink.drain(h);
                         // Scripted microphones beep together, so two reference beeps mean a beep
                         // taken from another card would already show on 15.
                         return beeps(16) >= 2;
                     },
                     15000),
                 "the reference microphone is not heard");
        // heard drains once more and looks at 15's levels; any beep there means the wrong
        // microphone was taken.
        QVERIFY2(!heard(), "the layer carries another card's microphone");
    }

    void soundLayersAreMixedWithTheirVolume()
    {
        const DEV_NAME mic = testMicrophone();
        LIVEPIP_PARAMTERS p = record(0, 0, 0, 0);
        setDevice(p, mic);
        // The test microphone plays a tone, so its level reports rise above 10.
        QCOMPARE(ZD_AddOverlayDevice(h, "21", 3, &p), 1);
        // Levels of the tone come in; at volume 0 they fall to 0.
        QVERIFY(QTest::qWaitFor(
            [&] {
                sink.drain(h);
                for (const ReceivedReport& r : reportsFor(ZD_MSG_OVERLAY_AUDIO_LEVEL, 21))
                    if (r.lParam > 10)
                        return true;
                return false;
            },
            10000));
        p.volume = 0;
        // Mask 32 names the volume alone, so only p.volume = 0 takes effect.
        QCOMPARE(ZD_EditOverlayDeviceCfg(h, "21", 32, &p), 1);
        // The loud levels from before the edit are dropped, so the last report seen comes after
        // the change.
        sink.reset();
        QVERIFY(QTest::qWaitFor(
            [&] {
                sink.drain(h);
                const QList<ReceivedReport> levels = reportsFor(ZD_MSG_OVERLAY_AUDIO_LEVEL, 21);
                // At least three new levels are required, the last of them 0, before the volume is
                // judged.
                return levels.size() >= 3 && levels.last().lParam == 0;
            },
            10000));
    }

private:
    QString pictureList(const QString& name, uint8_t r, uint8_t g, uint8_t b)
    {
        const QString picture = dir.filePath(name + ".bmp");
        const QString list = dir.filePath(name + ".picture-list");
        // If writing fails, an empty string is returned and the caller's add then gets an empty
        // list.
        if (!writeBmp(picture, 64, 48, r, g, b) || !writeList(list, {picture}))
            return QString();
        return list;
    }

    // Beeps heard in a layer's level reports: runs of loud levels.
    int beeps(unsigned long key) const
    {
        // Rising edges above 10 are counted: levels 0, 20, 30, 0, 15 give two beeps.
        int count = 0;
        bool loud = false;
        for (const ReceivedReport& r : reportsFor(ZD_MSG_OVERLAY_AUDIO_LEVEL, key)) {
            const bool now = r.lParam > 10;
            if (now && !loud)
                ++count;
            loud = now;
        }
        return count;
    }

    // Reports are matched by message and by wParam, which carries the layer's key.
    QList<ReceivedReport> reportsFor(unsigned int msg, unsigned long key) const
    {
        QList<ReceivedReport> found;
        for (const ReceivedReport& r : sink.ofMessage(msg))
            if (r.wParam == key)
                found.append(r);
        return found;
    }

    template <typename Cond> bool waitCanvas(Cond cond)
    {
        Canvas c;
        // Each attempt reads a fresh frame and tests it, for up to 15 seconds; a failed read
        // counts as not yet.
        return zdtest::waitFor([&] { return c.read(h) && cond(c); }, 15000, 1);
    }

    // All files for one test live here: bitmaps, lists and the pipe.
    QTemporaryDir dir;
    // Collects the engine's reports through the callback; it is reset in init, and some tests
    // reset it again partway through.
    ReportSink sink;
    // The engine handle from initEngine, given to ZD_Release in cleanup.
    void* h = nullptr;
};

ZD_TEST_MAIN(TstEngineLiveCanvas, QCoreApplication)
#include "tst_enginelivecanvas.moc"
