// The scene file byte for byte: its header, its 4660-byte layer records with
// every field of the device, movie, picture and text blocks at its offset,
// the per-mille and preview mappings, and what the readers refuse: damaged
// headers, damaged records, names that would leave the scene folder, and
// saves that could not reach the disk.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstring>

#include "cpublic.h"
#include "scenefile.h"
#include "sceneitemdata.h"
#include "scenelistfile.h"
#include "stdafx.h"
#include "zdtestmain.h"

namespace
{

// Reads the little-endian 32-bit signed integer that starts at a byte offset; the offset plus four
// must lie inside the bytes, because nothing here checks the bound.
int32_t intAt(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<int32_t>(bytes.constData() + offset);
}

// Reads a fixed-size character field the way C code reads it: the bytes up to the first NUL, or
// the whole field when it has none. For example, "Cam A" followed by zero padding gives "Cam A".
// mid clips a field that runs past the end.
QByteArray textAt(const QByteArray& bytes, int offset, int size)
{
    const QByteArray field = bytes.mid(offset, size);
    const int nul = int(field.indexOf('\0'));
    return nul < 0 ? field : field.left(nul);
}

// Builds a record that the readers accept, as the "valid" row of badRecord shows. The memset
// zeroes the params block and pads both strings with NULs. The key "123" is digits only, and the
// per mille size is 500 by 500 at 0,0.
SceneItemData_Save validRecord(int kind = SCENE_KIND_TEXT)
{
    SceneItemData_Save r;
    std::memset(&r, 0, sizeof r);
    r.type = kind;
    r.enabled = 1;
    r.w = 500;
    r.h = 500;
    std::strcpy(r.uuid, "123");
    std::strcpy(r.name, "Layer");
    return r;
}

// Builds the 20-byte header as five little-endian int32 fields at offsets 0, 4, 8, 12 and 16:
// magic, width, height, fps and record count. These are the same offsets that bytesOfEveryKind
// reads back from Serialize.
QByteArray headerBytes(int32_t magic, int32_t w, int32_t h, int32_t fps, int32_t count)
{
    QByteArray b(20, '\0');
    qToLittleEndian(magic, b.data());
    qToLittleEndian(w, b.data() + 4);
    qToLittleEndian(h, b.data() + 8);
    qToLittleEndian(fps, b.data() + 12);
    qToLittleEndian(count, b.data() + 16);
    return b;
}

} // namespace

// Drives SceneFile, SceneCoords, SceneItemData and SceneListFile directly, with no window. Several
// tests write into the scene data and cache data folders that CPublic returns.
class TestSceneFile : public QObject
{
    Q_OBJECT
private slots:
    // Sets a 1920x1080 live canvas at 30 fps in the globals before any test runs. This is the same
    // size that the records below are saved against.
    void initTestCase()
    {
        g_Global.liveWidth = 1920;
        g_Global.liveHeight = 1080;
        g_Global.liveFps = 30;
    }

    // Every field of the header and of a record, and of each kind block, at
    // its offset in the bytes of the file.
    void bytesOfEveryKind()
    {
        // Creates one layer per kind block. InitDefaultData fills each kind's defaults, and the
        // test then overrides fields with distinct values so that each value can be found at its
        // own offset.
        SceneItemData device, movie, picture, text;
        device.InitDefaultData(SCENE_KIND_CAMERA);
        SCENE_DEVICE_PARAMS* d = device.deviceParams();
        std::strcpy(d->device.name, "Cam A");
        std::strcpy(d->device.path, "VID_1234&PID_5678");
        d->device.kind = 1;
        d->format.width = 1280;
        d->format.height = 720;
        d->format.fps = 60;
        d->format.fourcc = 0x32595559;
        std::strcpy(d->format.codecName, "YUY2");
        d->format.fpsChoices[0] = 7;
        d->format.fpsChoices[1] = 8;
        d->autoAudio = 1;
        // The corners 0,0 and 959,539 make a 960x540 rectangle, half of 1920x1080 on each side.
        // GetSaveData turns it into w = h = 500 per mille, as read back at r0+32 and r0+36.
        device.rect = QRect(QPoint(0, 0), QPoint(959, 539));
        device.alpha = 77;
        device.volume = 55;
        device.locked = true;
        device.zOrder = 0;
        device.sourceWidth = 1280;
        device.sourceHeight = 720;

        movie.InitDefaultData(SCENE_KIND_MOVIE);
        SCENE_MOVIE_PARAMS* m = movie.movieParams();
        m->command = 16;
        // This list path does not lie under the cache data folder, which is why Parse later leaves
        // this record out.
        std::strcpy(m->listPath, "/cache/1.movie-list");
        // Only element 3 is set, so k1+260+3*4 reads 1 while k1+260+2*4 reads 0. This shows the
        // elements are 4-byte ints laid out in order.
        m->fileError[3] = 1;
        std::strcpy(m->currentPath, "/v/a.mp4");
        m->currentIndex = 2;
        m->positionMs = 1000;
        m->durationMs = 5000;
        m->playState = 2;
        m->loopMode = 1;

        picture.InitDefaultData(SCENE_KIND_PICTURES);
        SCENE_PICTURE_PARAMS* p = picture.pictureParams();
        p->order = 1;

        text.InitDefaultData(SCENE_KIND_TEXT);
        SCENE_TEXT_PARAMS* t = text.textParams();
        std::strcpy(t->text, "Hello");
        t->bold = 1;
        t->italic = 1;
        t->colour = 0x00112233;
        // These two fields read back as 0 at r3+4 and r3+40, where the camera record reads 1.
        text.enabled = false;
        text.keepAspect = false;

        QList<SceneItemData_Save> records;
        // GetSaveData against 1920x1080 converts each layer's canvas rectangle to per mille values
        // in its record.
        for (SceneItemData* layer : {&device, &movie, &picture, &text}) {
            SceneItemData_Save r;
            layer->GetSaveData(&r, 1920, 1080);
            records << r;
        }
        // The header's count is 0, yet offset 16 of the output holds 4. Serialize writes the
        // number of records passed, not the count field.
        const SCENE_FILE_HEADER header = {SceneFile::kMagic, 1280, 720, 25, 0};
        const QByteArray bytes = SceneFile::Serialize(header, records);

        // The size is a 20-byte header plus four fixed 4660-byte records: 18660 bytes.
        QCOMPARE(bytes.size(), 20 + 4 * 4660);
        QCOMPARE(bytes.left(4), QByteArray("\x01\x00\xFF\xFF", 4));
        QCOMPARE(intAt(bytes, 4), 1280);
        QCOMPARE(intAt(bytes, 8), 720);
        QCOMPARE(intAt(bytes, 12), 25);
        QCOMPARE(intAt(bytes, 16), 4);

        // The record starts are 20, 4680, 9340 and 14000.
        const int r0 = 20, r1 = 20 + 4660, r2 = 20 + 2 * 4660, r3 = 20 + 3 * 4660;
        // The record's own fields.
        QCOMPARE(intAt(bytes, r0 + 0), SCENE_KIND_CAMERA);
        QCOMPARE(intAt(bytes, r0 + 4), 1);
        QCOMPARE(intAt(bytes, r0 + 8), 1);
        QCOMPARE(intAt(bytes, r0 + 12), 77);
        QCOMPARE(intAt(bytes, r0 + 16), 0);
        QCOMPARE(intAt(bytes, r0 + 20), 55);
        QCOMPARE(intAt(bytes, r0 + 24), 0);
        QCOMPARE(intAt(bytes, r0 + 28), 0);
        QCOMPARE(intAt(bytes, r0 + 32), 500);
        QCOMPARE(intAt(bytes, r0 + 36), 500);
        QCOMPARE(intAt(bytes, r0 + 40), 1);
        QCOMPARE(intAt(bytes, r0 + 44), 1280);
        QCOMPARE(intAt(bytes, r0 + 48), 720);
        // The key takes 256 bytes at 52 and the name 256 bytes at 308. Since 308 + 256 = 564, each
        // kind block begins at 564, as k0 to k3 use.
        QCOMPARE(textAt(bytes, r0 + 52, 256), device.uuid.toLatin1());
        QCOMPARE(textAt(bytes, r0 + 308, 256), device.name.toLatin1());
        // Device block.
        const int k0 = r0 + 564;
        QCOMPARE(textAt(bytes, k0 + 0, 256), QByteArray("Cam A"));
        // The device path is a 1024-byte field after the 256-byte name, so the integer fields
        // start at k0+1280.
        QCOMPARE(textAt(bytes, k0 + 256, 1024), QByteArray("VID_1234&PID_5678"));
        QCOMPARE(intAt(bytes, k0 + 1280), 1);
        QCOMPARE(intAt(bytes, k0 + 1284), 1280);
        QCOMPARE(intAt(bytes, k0 + 1288), 720);
        QCOMPARE(intAt(bytes, k0 + 1292), 60);
        QCOMPARE(quint32(intAt(bytes, k0 + 1296)), 0x32595559u);
        QCOMPARE(textAt(bytes, k0 + 1300, 64), QByteArray("YUY2"));
        // The frame-rate choices follow the 64-byte codec name at k0+1300, so they start at 1364
        // and step by 4.
        QCOMPARE(intAt(bytes, k0 + 1364), 7);
        QCOMPARE(intAt(bytes, k0 + 1368), 8);
        QCOMPARE(intAt(bytes, k0 + 1372), 1);
        // Movie block.
        const int k1 = r1 + 564;
        QCOMPARE(intAt(bytes, r1), SCENE_KIND_MOVIE);
        QCOMPARE(intAt(bytes, k1 + 0), 16);
        // The movie list path is a 256-byte field right after the 4-byte command.
        QCOMPARE(textAt(bytes, k1 + 4, 256), QByteArray("/cache/1.movie-list"));
        QCOMPARE(intAt(bytes, k1 + 260 + 3 * 4), 1);
        QCOMPARE(intAt(bytes, k1 + 260 + 2 * 4), 0);
        QCOMPARE(textAt(bytes, k1 + 1284, 256), QByteArray("/v/a.mp4"));
        QCOMPARE(intAt(bytes, k1 + 1540), 2);
        QCOMPARE(intAt(bytes, k1 + 1544), 1000);
        QCOMPARE(intAt(bytes, k1 + 1548), 5000);
        QCOMPARE(intAt(bytes, k1 + 1552), 2);
        QCOMPARE(intAt(bytes, k1 + 1556), 1);
        // Pictures block: the default delay and the order.
        const int k2 = r2 + 564;
        QCOMPARE(intAt(bytes, k2 + 1544), 1);
        QCOMPARE(intAt(bytes, k2 + 1548), 3);
        // Text block and a disabled layer without keep aspect.
        const int k3 = r3 + 564;
        QCOMPARE(intAt(bytes, r3 + 4), 0);
        QCOMPARE(intAt(bytes, r3 + 40), 0);
        QCOMPARE(textAt(bytes, k3 + 0, 256), QByteArray("Hello"));
        // The test never set these two values; they are the defaults that InitDefaultData gave the
        // text layer.
        QCOMPARE(textAt(bytes, k3 + 256, 64), QByteArray("Tahoma"));
        QCOMPARE(intAt(bytes, k3 + 320), 96);
        QCOMPARE(intAt(bytes, k3 + 324), 1);
        QCOMPARE(intAt(bytes, k3 + 328), 1);
        QCOMPARE(quint32(intAt(bytes, k3 + 332)), 0x00112233u);

        // And back: the same header, the same record bytes.
        SCENE_FILE_HEADER back;
        QList<SceneItemData_Save> parsed;
        // Starting at -1 means a Parse that never wrote the count would fail the check below.
        int skipped = -1;
        // The movie's list path lies outside CacheData: that record alone is
        // left out.
        QVERIFY(SceneFile::Parse(bytes, back, parsed, &skipped));
        // Only the movie record, with its list path outside CacheData, is skipped; the other three
        // parse.
        QCOMPARE(skipped, 1);
        QCOMPARE(parsed.size(), 3);
        // Swaps in a valid movie record whose zeroed params carry an empty list path, so all four
        // records parse.
        records[1] = validRecord(SCENE_KIND_MOVIE);
        const QByteArray clean = SceneFile::Serialize(header, records);
        QVERIFY(SceneFile::Parse(clean, back, parsed, &skipped));
        QCOMPARE(skipped, 0);
        QCOMPARE(parsed.size(), 4);
        QCOMPARE(back.width, 1280);
        QCOMPARE(back.fps, 25);
        // Serializing the parsed header and records reproduces the input byte for byte, which
        // makes this a full round trip.
        QCOMPARE(SceneFile::Serialize(back, parsed), clean);
    }

    // A layer rebuilt from its record lands where it was, on this canvas or
    // a smaller one; an audio layer's null rectangle stays null.
    void recordToLayer_data()
    {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<int>("canvasW");
        QTest::addColumn<int>("canvasH");
        QTest::addColumn<QRect>("loaded");
        const QRect half(QPoint(0, 0), QPoint(959, 539));
        // 500 per mille of 1920 loads back as 960 pixels, 0..959.
        QTest::newRow("same canvas") << half << 1920 << 1080 << half;
        QTest::newRow("smaller canvas")
            << half << 1280 << 720 << QRect(QPoint(0, 0), QPoint(639, 359));
        QTest::newRow("audio null rect") << QRect() << 1920 << 1080 << QRect();
    }
    // The record is always saved against 1920x1080. The canvas it loads onto comes from
    // liveBaseWidth and liveBaseHeight, which are set just around the constructor and reset to 0
    // so that no later test sees them.
    void recordToLayer()
    {
        QFETCH(QRect, rect);
        QFETCH(int, canvasW);
        QFETCH(int, canvasH);
        QFETCH(QRect, loaded);
        SceneItemData layer;
        layer.rect = rect;
        layer.uuid = "42";
        SceneItemData_Save record;
        layer.GetSaveData(&record, 1920, 1080);
        g_Global.liveBaseWidth = canvasW;
        g_Global.liveBaseHeight = canvasH;
        SceneItemData back(nullptr, record);
        g_Global.liveBaseWidth = 0;
        g_Global.liveBaseHeight = 0;
        QCOMPARE(back.rect, loaded);
        // The key survives the save and load unchanged.
        QCOMPARE(back.uuid, QString("42"));
    }

    void coordinateMaps_data()
    {
        QTest::addColumn<QRect>("canvas");
        QTest::addColumn<QSize>("canvasSize");
        QTest::addColumn<QSize>("view");
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QRect>("backToCanvas");
        // Builds a rectangle from inclusive corners, so right and bottom are the last pixels
        // covered.
        auto R = [](int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r, b)); };
        QTest::newRow("quarter, half-size view")
            << R(0, 0, 959, 539) << QSize(1920, 1080) << QSize(960, 540) << R(0, 0, 479, 269)
            << R(0, 0, 959, 539);
        // The expected values drop the fraction. For example, 100*641/1920 ≈ 33.4 gives 33 and
        // 33*1920/641 ≈ 98.8 gives 98. So a round trip through a view can move the rectangle by a
        // few pixels.
        QTest::newRow("offset, odd view")
            << R(100, 50, 299, 149) << QSize(1920, 1080) << QSize(641, 361) << R(33, 16, 99, 49)
            << R(98, 47, 297, 147);
        // The whole canvas maps to the whole view and back exactly.
        QTest::newRow("whole canvas") << R(0, 0, 1919, 1079) << QSize(1920, 1080) << QSize(800, 450)
                                      << R(0, 0, 799, 449) << R(0, 0, 1919, 1079);
        // A zero size on either side gives a null rectangle in both directions.
        QTest::newRow("no view: nothing to map")
            << R(0, 0, 959, 539) << QSize(1920, 1080) << QSize(0, 0) << QRect() << QRect();
        QTest::newRow("no canvas: nothing to map")
            << R(0, 0, 959, 539) << QSize(0, 0) << QSize(800, 450) << QRect() << QRect();
    }
    // The map back starts from the computed w rather than the expected window, so an error in the
    // forward map shows up in both compares.
    void coordinateMaps()
    {
        QFETCH(QRect, canvas);
        QFETCH(QSize, canvasSize);
        QFETCH(QSize, view);
        QFETCH(QRect, window);
        QFETCH(QRect, backToCanvas);
        const QRect w = SceneCoords::CanvasToWindow(canvas, canvasSize.width(), canvasSize.height(),
                                                    view.width(), view.height());
        QCOMPARE(w, window);
        QCOMPARE(SceneCoords::WindowToCanvas(w, canvasSize.width(), canvasSize.height(),
                                             view.width(), view.height()),
                 backToCanvas);
    }

    void perMille_data()
    {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QList<int>>("expected");
        // 960/1920 = 0.5, which gives 500 on each axis.
        QTest::newRow("quarter") << QRect(QPoint(0, 0), QPoint(959, 539))
                                 << QList<int>{0, 0, 500, 500};
        // A 10x10 rectangle at 1,1 on 1920x1080 gives x = 0.52 → 1, y = 0.93 → 1, w = 5.2 → 6 and
        // h = 9.26 → 10. Each value goes up to the next whole per mille.
        QTest::newRow("rounds up")
            << QRect(QPoint(1, 1), QPoint(10, 10)) << QList<int>{1, 1, 6, 10};
        // A null rectangle saves as four zeros.
        QTest::newRow("null rect") << QRect() << QList<int>{0, 0, 0, 0};
    }
    void perMille()
    {
        QFETCH(QRect, rect);
        QFETCH(QList<int>, expected);
        int32_t x, y, w, h;
        SceneCoords::CanvasToPerMille(rect, 1920, 1080, x, y, w, h);
        QCOMPARE((QList<int>{x, y, w, h}), expected);
    }

    // Every exit saves the working scene and every start loads it: a layer
    // loaded from per mille values must save back to the same values, or it
    // creeps up and left and shrinks a little with each start.
    void perMilleSurvivesReload_data()
    {
        QTest::addColumn<int>("base");
        // The bases lie both above and below 1000. Each base serves as both width and height.
        for (int base : {1920, 1080, 1280, 3840, 2160, 720, 640, 320})
            QTest::newRow(qPrintable(QString::number(base))) << base;
    }
    void perMilleSurvivesReload()
    {
        QFETCH(int, base);
        // The per mille rectangle runs from the whole canvas at p = 0 to a zero size at the far
        // corner at p = 1000.
        for (int p = 0; p <= 1000; ++p) {
            const QRect loaded =
                SceneCoords::PerMilleToCanvas(p, p, 1000 - p, 1000 - p, base, base);
            int32_t x, y, w, h;
            SceneCoords::CanvasToPerMille(loaded, base, base, x, y, w, h);
            const QRect again = SceneCoords::PerMilleToCanvas(x, y, w, h, base, base);
            // The test compares the reloaded rectangle rather than the per mille numbers. Below
            // 1000 pixels, several per mille values share a pixel; at base 320, one pixel spans
            // 3.125 per mille.
            QCOMPARE(again, loaded);
            // Where a per mille is at least one pixel, the numbers themselves
            // come back.
            if (base >= 1000)
                QCOMPARE((QList<int>{x, y, w, h}), (QList<int>{p, p, 1000 - p, 1000 - p}));
        }
    }

    // A damaged header refuses the whole file.
    void badHeader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // -65534 differs from the -65535 magic that every accepted header in goodHeader carries.
        QTest::newRow("wrong magic") << headerBytes(-65534, 0, 0, 0, 0);
        // Width must lie within 320..3840 and height at most 2160; the goodHeader rows show both
        // limits are inclusive.
        QTest::newRow("width 319") << headerBytes(-65535, 319, 240, 30, 0);
        QTest::newRow("width 3841") << headerBytes(-65535, 3841, 2160, 30, 0);
        QTest::newRow("height 2161") << headerBytes(-65535, 3840, 2161, 30, 0);
        // Width and height are either both zero, meaning the current settings are kept, or both
        // set.
        QTest::newRow("width without height") << headerBytes(-65535, 1280, 0, 30, 0);
        // A nonzero fps must lie within 15..60.
        QTest::newRow("fps 14") << headerBytes(-65535, 0, 0, 14, 0);
        QTest::newRow("fps 61") << headerBytes(-65535, 0, 0, 61, 0);
        QTest::newRow("negative count") << headerBytes(-65535, 0, 0, 0, -1);
        // The record count is refused here even though shortFile accepts a count above the records
        // present, so the count has its own limit apart from the file's length.
        QTest::newRow("huge count") << headerBytes(-65535, 0, 0, 0, 0x7FFFFFFF);
        // The input is 19 bytes, one short of the 20-byte header.
        QTest::newRow("short") << headerBytes(-65535, 0, 0, 0, 0).left(19);
    }
    void badHeader()
    {
        QFETCH(QByteArray, bytes);
        // The marker values show that a refused file leaves the caller's header untouched.
        SCENE_FILE_HEADER h = {1, 2, 3, 4, 5};
        QList<SceneItemData_Save> records;
        QVERIFY(!SceneFile::Parse(bytes, h, records));
        QCOMPARE(h.magic, 1); // nothing taken over
        QCOMPARE(h.width, 2);
    }

    void goodHeader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Zero width, height and fps pass as a header that keeps the current settings.
        QTest::newRow("settings kept") << headerBytes(-65535, 0, 0, 0, 0);
        QTest::newRow("smallest") << headerBytes(-65535, 320, 240, 15, 0);
        QTest::newRow("largest") << headerBytes(-65535, 3840, 2160, 60, 0);
    }
    void goodHeader()
    {
        QFETCH(QByteArray, bytes);
        SCENE_FILE_HEADER h;
        QList<SceneItemData_Save> records;
        QVERIFY(SceneFile::Parse(bytes, h, records));
    }

    // A damaged record is left out; the records around it load.
    void badRecord_data()
    {
        // The field index picks a case of the switch in badRecord; 0 leaves the record as
        // validRecord built it.
        QTest::addColumn<int>("field"); // which change to make
        QTest::addColumn<bool>("kept");
        QTest::newRow("valid") << 0 << true;
        QTest::newRow("kind 5") << 1 << false;
        QTest::newRow("kind -1") << 2 << false;
        // A key must be nonempty and digits only; three digits pass but six do not.
        QTest::newRow("empty key") << 3 << false;
        QTest::newRow("key with a letter") << 4 << false;
        QTest::newRow("key of six digits") << 5 << false;
        // A per mille value above 1000 refuses the record.
        QTest::newRow("x 1001") << 6 << false;
        QTest::newRow("width -1") << 7 << false;
        QTest::newRow("list outside CacheData") << 8 << false;
        // The path starts with the cache folder yet climbs out through "..", and it is still
        // refused. So the check looks at where the path leads, not at its text prefix.
        QTest::newRow("list climbing out of CacheData") << 9 << false;
        QTest::newRow("list inside CacheData") << 10 << true;
        // This key fills all 256 bytes with no terminating NUL.
        QTest::newRow("key of a full field") << 11 << false;
        // A text record whose block holds an outside path is kept, so the list path is not checked
        // for text.
        QTest::newRow("text layer with any block") << 12 << true;
    }
    void badRecord()
    {
        QFETCH(int, field);
        QFETCH(bool, kept);
        SceneItemData_Save r = validRecord(SCENE_KIND_MOVIE);
        // The movie list path lies 4 bytes into params, after the command, as k1+4 shows in
        // bytesOfEveryKind.
        char* list = reinterpret_cast<char*>(r.params) + 4;
        const QByteArray cache = CPublic::GetCacheDataPath().toLocal8Bit();
        switch (field) {
        case 1:
            r.type = 5;
            break;
        case 2:
            r.type = -1;
            break;
        case 3:
            r.uuid[0] = 0;
            break;
        case 4:
            std::strcpy(r.uuid, "12a");
            break;
        case 5:
            std::strcpy(r.uuid, "123456");
            break;
        case 6:
            r.x = 1001;
            break;
        case 7:
            r.w = -1;
            break;
        case 8:
            std::strcpy(list, "/etc/passwd");
            break;
        case 9:
            std::strcpy(list, (cache + "/../x.movie-list").constData());
            break;
        case 10:
            std::strcpy(list, (cache + "/1.movie-list").constData());
            break;
        case 11:
            std::memset(r.uuid, '1', sizeof r.uuid);
            break;
        case 12:
            r.type = SCENE_KIND_TEXT;
            std::strcpy(list, "/etc/passwd");
            break;
        default:
            break;
        }
        // The record under test sits between two valid text records, so the test also shows that
        // its neighbours still load.
        const QByteArray bytes = SceneFile::Serialize({SceneFile::kMagic, 0, 0, 0, 0},
                                                      {validRecord(), r, validRecord()});
        SCENE_FILE_HEADER h;
        QList<SceneItemData_Save> records;
        int skipped = -1;
        QVERIFY(SceneFile::Parse(bytes, h, records, &skipped));
        QCOMPARE(records.size(), kept ? 3 : 2);
        QCOMPARE(skipped, kept ? 0 : 1);
        // The header keeps the file's count of 3 even when only two records come back.
        QCOMPARE(h.count, 3);
    }

    // Chopping one byte cuts the last record short. Parse still succeeds, drops the partial record
    // and returns the two whole ones, with the header count still 3.
    void shortFile()
    {
        QByteArray bytes = SceneFile::Serialize({SceneFile::kMagic, 0, 0, 0, 0},
                                                {validRecord(), validRecord(), validRecord()});
        bytes.chop(1);
        SCENE_FILE_HEADER h;
        QList<SceneItemData_Save> records;
        QVERIFY(SceneFile::Parse(bytes, h, records));
        QCOMPARE(records.size(), 2);
        QCOMPARE(h.count, 3);
    }

    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "A" << true;
        // Leading and trailing blanks are neither trimmed nor refused.
        QTest::newRow("blanks") << " my scene " << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("nul") << QString("a") + QChar(0) + "b" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        // A leading dot is refused.
        QTest::newRow("hidden") << ".scene" << false;
        // A scene saved under it would take the place of the copy kept aside.
        QTest::newRow("the working scene's copy kept aside") << "default.damaged" << false;
        // ".damaged" elsewhere in a name passes.
        QTest::newRow("damaged within the name") << "a.damaged scene" << true;
    }
    // PathOf gives an empty path for each invalid name except the empty one, which defaultPath
    // shows maps to the working scene.
    void names()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(SceneFile::IsValidName(name), valid);
        QCOMPARE(SceneFile::PathOf(name).isEmpty(), !valid && !name.isEmpty());
    }

    void defaultPath()
    {
        // The empty name maps to "default" in the scene data folder.
        QCOMPARE(SceneFile::PathOf(QString()), CPublic::GetSceneDataPath() + "/default");
    }

    // A save reaches the disk whole or reports failure; a folder at the path,
    // or a link out of the application's folder, is never written through.
    void writeWhole()
    {
        const QString folder = CPublic::GetSceneDataPath();
        const QString path = folder + "/whole";
        QVERIFY(SceneFile::WriteWhole(path, "abc"));
        // The shorter second write replaces the file whole, so nothing of "abc" is left behind.
        QVERIFY(SceneFile::WriteWhole(path, "de"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("de"));
        f.close();
        // Hidden files are counted too, so this shows no temporary file is left beside the scene.
        QCOMPARE(QDir(folder).entryList({"whole*"}, QDir::Files | QDir::Hidden).size(), 1);

        const QString dirPath = folder + "/a-folder";
        QDir().mkpath(dirPath);
        // A folder standing at the path makes the write fail rather than write into it.
        QVERIFY(!SceneFile::WriteWhole(dirPath, "x"));

        // A scene linked to a file outside the application's folder.
        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        const QString target = outside.filePath("target");
        {
            QFile out(target);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write("keep");
        }
        const QString link = folder + "/link";
        // A link left by an earlier run would stop QFile::link from creating the new one.
        QFile::remove(link);
        QVERIFY(QFile::link(target, link));
        // The write through the link fails and the target keeps "keep"; Read refuses the link as
        // well.
        QVERIFY(!SceneFile::WriteWhole(link, "over"));
        QFile t(target);
        QVERIFY(t.open(QIODevice::ReadOnly));
        QCOMPARE(t.readAll(), QByteArray("keep"));
        SCENE_FILE_HEADER h;
        QList<SceneItemData_Save> records;
        QVERIFY(!SceneFile::Read(link, h, records));
    }

    void listFileRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("two lines")
            << QByteArray("/a.mp4\n/b.mp4\n") << QStringList{"/a.mp4", "/b.mp4"}
            << QByteArray("/a.mp4\n/b.mp4\n");
        QTest::newRow("no last line end")
            << QByteArray("/a\n/b") << QStringList{"/a", "/b"} << QByteArray("/a\n/b\n");
        QTest::newRow("empty middle line")
            << QByteArray("/a\n\n/b\n") << QStringList{"/a", "", "/b"} << QByteArray("/a\n\n/b\n");
        QTest::newRow("stops at NUL")
            << QByteArray("/a\n/b\0/c\n", 9) << QStringList{"/a", "/b"} << QByteArray("/a\n/b\n");
        QTest::newRow("empty") << QByteArray() << QStringList{} << QByteArray();
    }
    void listFileRoundTrip()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QFETCH(QByteArray, written);
        // NewPath gives a fresh path with the suffix. WriteWhole puts the raw bytes there, so the
        // reader sees them as given.
        const QString path = SceneListFile::NewPath(".movie-list");
        QVERIFY(SceneFile::WriteWhole(path, bytes));
        QStringList read;
        QVERIFY(SceneListFile::ReadLines(path, read));
        QCOMPARE(read, lines);
        QVERIFY(SceneListFile::WriteLines(path, read));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), written);
    }

    void keysAreDrawnAgain()
    {
        QSet<QString> used;
        // Three hundred draws, each checked against the set passed in, show that a key is never 0,
        // never repeated and always within 1..32767.
        for (int i = 0; i < 300; ++i) {
            const QString key = SceneItemData::NewKey(used);
            QVERIFY(key != "0");
            QVERIFY(!used.contains(key));
            const int v = key.toInt();
            QVERIFY(v >= 1 && v <= 32767);
            used.insert(key);
        }
    }

    void defaultNamesCountPerKind()
    {
        SceneItemData a, b, c;
        a.InitDefaultData(SCENE_KIND_AUDIO);
        b.InitDefaultData(SCENE_KIND_AUDIO);
        c.InitDefaultData(SCENE_KIND_AUDIO);
        // mid(6) skips "Audio-". Each default audio layer's number is one above the last, but the
        // first number is not known in advance, so the test reads it.
        const int n = a.name.mid(6).toInt();
        QCOMPARE(b.name, QString("Audio-%1").arg(n + 1));
        QCOMPARE(c.name, QString("Audio-%1").arg(n + 2));
        // A default audio layer has a null rectangle.
        QCOMPARE(a.rect, QRect());
    }
};

ZD_TEST_MAIN(TestSceneFile, QApplication)
#include "tst_scenefile.moc"
