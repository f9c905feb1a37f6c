// The scene list as the live panel drives it: layers added, edited, moved up
// and down, deleted and saved, each step seen in the engine's call trace
// with its change mask; the frame that stays bound to its layer; named scenes
// that keep their own list files; and the engine's layer reports.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QtEndian>

#include "cpublic.h"
#include "qdrawaudiolabel.h"
#include "qmylistitem2.h"
#include "qmylivesensebar.h"
#include "qmypushbutton.h"
#include "qmyrubberband.h"
#include "scenefile.h"
#include "scenelistfile.h"
#include "scenetestsupport.h"
#include "zdscopedlanguage.h"
#include "zdtestmain.h"

using namespace scenetest;

namespace
{

// The canvas of the scenes: 1280 x 720, kept in the scene's header.
const SCENE_FILE_HEADER kHeader720 = {SceneFile::kMagic, 1280, 720, 30, 0};

void useCanvas720()
{
    g_Global.liveBaseWidth = 1280;
    g_Global.liveBaseHeight = 720;
    g_Global.liveBaseFps = 30;
}

} // namespace

class TestQMyLiveSenseBar : public QObject
{
    Q_OBJECT

    MainStandIn* m_main = nullptr;
    QWidget* m_host = nullptr;
    QMyLiveSenseBar* m_bar = nullptr;
    MessageBoxScript m_boxes;

    QString keyOf(int row) const { return m_bar->layerAt(row)->uuid; }
    QStringList keys() const
    {
        QStringList list;
        for (int i = 0; i < m_bar->rowCount(); ++i)
            list << keyOf(i);
        return list;
    }
    int masksFor(const QString& key, int mask) const
    {
        return int(calls("ZD_EditOverlayDeviceCfg")
                       .filter(QString("(key=%1,mask=%2)").arg(key).arg(mask))
                       .size());
    }
    // The layer records a scene file holds; none when it cannot be read.
    static QList<SceneItemData_Save> savedRecords(const QString& scene)
    {
        SCENE_FILE_HEADER header;
        QList<SceneItemData_Save> records;
        if (!SceneFile::Read(SceneFile::PathOf(scene), header, records))
            records.clear();
        return records;
    }
    static QList<int> placeOf(const SceneItemData_Save& r) { return {r.x, r.y, r.w, r.h}; }
    void addLayers(std::initializer_list<int> kinds)
    {
        for (int kind : kinds)
            m_bar->AddItem(kind);
    }

private slots:
    void initTestCase()
    {
        bringUp();
        m_main = new MainStandIn;
        AfxSetMainWindow(m_main);
        m_host = new QWidget;
        m_host->setGeometry(100, 100, 960, 540);
        m_host->show();
    }
    void cleanupTestCase()
    {
        QMyLiveSenseBar::setEditorRunner({});
        zdtest::stopProgram();
        delete m_host;
    }
    void init()
    {
        m_bar = new QMyLiveSenseBar(nullptr);
        m_bar->setPreviewHost(m_host);
        QMyLiveSenseBar::setEditorRunner(pressing(true));
        ZDT_ClearTrace();
        m_main->spy.seen.clear();
        m_boxes.clear();
        m_boxes.answer = 1;
        g_Global.liveBaseWidth = g_Global.liveBaseHeight = g_Global.liveBaseFps = 0;
    }
    void cleanup()
    {
        delete m_bar;
        m_bar = nullptr;
    }

    void addEveryKind()
    {
        addLayers({SCENE_KIND_CAMERA, SCENE_KIND_AUDIO, SCENE_KIND_MOVIE, SCENE_KIND_PICTURES,
                   SCENE_KIND_TEXT});
        QCOMPARE(m_bar->rowCount(), 5);
        const QStringList adds = calls("ZD_AddOverlayDevice");
        QCOMPARE(adds.size(), 5);
        const int kinds[] = {0, 3, 2, 1, 4};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(adds[i],
                     QString("ZD_AddOverlayDevice(key=%1,kind=%2)").arg(keyOf(i)).arg(kinds[i]));
            QCOMPARE(m_bar->layerAt(i)->zOrder, i);
        }
        // Keys: non-zero and all different.
        const QStringList all = keys();
        QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), 5);
        QVERIFY(!keys().contains("0"));
        // Each addition renumbers every row; the first row was sent five times.
        QCOMPARE(masksFor(keyOf(0), SCENE_MASK_ZORDER), 5);
        QCOMPARE(masksFor(keyOf(4), SCENE_MASK_ZORDER), 1);
        QCOMPARE(m_main->of(MSG_NO_DEVICE_PICTURE).size(), 5);
        QCOMPARE(m_main->of(MSG_NO_DEVICE_PICTURE).first().wParam, 0);
        // The new row is the current one.
        QCOMPARE(m_bar->list->currentRow(), 4);
        QVERIFY(m_boxes.texts().isEmpty());
    }

    void cancelledAddLeavesNothing()
    {
        QMyLiveSenseBar::setEditorRunner(pressing(false));
        addLayers({SCENE_KIND_TEXT, SCENE_KIND_MOVIE});
        QCOMPARE(m_bar->rowCount(), 0);
        QVERIFY(calls("ZD_AddOverlayDevice").isEmpty());
        QVERIFY(m_main->of(MSG_NO_DEVICE_PICTURE).isEmpty());
    }

    void refusedOverlayKeepsLayer()
    {
        // The engine refuses the layer (the real one takes a text layer).
        ZDT_ScriptResult("ZD_AddOverlayDevice", 0);
        addLayers({SCENE_KIND_TEXT});
        ZDT_ScriptResult("ZD_AddOverlayDevice", 1);
        QCOMPARE(m_bar->rowCount(), 1);
        QCOMPARE(m_boxes.texts(), QStringList{"Add overlay device failed."});
    }

    void upAndDownMoveLayersNotKeys()
    {
        addLayers({SCENE_KIND_TEXT, SCENE_KIND_TEXT, SCENE_KIND_TEXT});
        const QStringList before = keys();
        ZDT_ClearTrace();
        m_bar->OnItemButtons(3, m_bar->rowAt(1));
        QCOMPARE(keys(), (QStringList{before[1], before[0], before[2]}));
        QCOMPARE(m_bar->list->currentRow(), 0);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(m_bar->layerAt(i)->zOrder, i);
            QCOMPARE(masksFor(keyOf(i), SCENE_MASK_ZORDER), 1);
        }
        QVERIFY(calls("ZD_AddOverlayDevice").isEmpty());
        QVERIFY(calls("ZD_DeleteOverlayDevice").isEmpty());

        m_bar->OnItemButtons(4, m_bar->rowAt(1));
        QCOMPARE(keys(), (QStringList{before[1], before[2], before[0]}));
        QCOMPARE(m_bar->list->currentRow(), 2);

        // At the ends only the renumbering goes out.
        ZDT_ClearTrace();
        m_bar->OnItemButtons(3, m_bar->rowAt(0));
        m_bar->OnItemButtons(4, m_bar->rowAt(2));
        QCOMPARE(keys(), (QStringList{before[1], before[2], before[0]}));
        QCOMPARE(calls("ZD_EditOverlayDeviceCfg").size(), 6);
        QVERIFY(!m_bar->rowAt(0)->btnUp->isEnabled());
        QVERIFY(!m_bar->rowAt(2)->btnDown->isEnabled());
        QVERIFY(m_bar->rowAt(1)->btnUp->isEnabled() && m_bar->rowAt(1)->btnDown->isEnabled());

        // Saved in the new order.
        QVERIFY(m_bar->SaveSenseFile("order"));
        SCENE_FILE_HEADER h;
        QList<SceneItemData_Save> records;
        QVERIFY(SceneFile::Read(SceneFile::PathOf("order"), h, records));
        QCOMPARE(QString(records[0].uuid), before[1]);
        QCOMPARE(QString(records[2].uuid), before[0]);
        QCOMPARE(qFromLittleEndian(records[2].zOrder), 2);
    }

    void deleteAsksAndTakesOnlyListFiles()
    {
        addLayers({SCENE_KIND_PICTURES, SCENE_KIND_TEXT, SCENE_KIND_MOVIE});
        const QString pictureList = m_bar->layerAt(0)->listFilePath();
        const QString movieList = m_bar->layerAt(2)->listFilePath();
        QVERIFY(QFileInfo(pictureList).isFile());
        QVERIFY(QFileInfo(movieList).isFile());
        const QString pictureKey = keyOf(0);

        m_boxes.answer = 0;
        m_bar->OnItemButtons(2, m_bar->rowAt(0));
        QCOMPARE(m_bar->rowCount(), 3);
        QCOMPARE(m_boxes.texts().last(),
                 QString("Are you sure to delete %1 ?").arg(m_bar->layerAt(0)->name));
        QVERIFY(calls("ZD_DeleteOverlayDevice").isEmpty());

        m_boxes.answer = 1;
        ZDT_ClearTrace();
        m_bar->OnItemButtons(2, m_bar->rowAt(0));
        QCOMPARE(m_bar->rowCount(), 2);
        QCOMPARE(calls("ZD_DeleteOverlayDevice"),
                 QStringList{QString("ZD_DeleteOverlayDevice(key=%1)").arg(pictureKey)});
        QVERIFY(!QFileInfo::exists(pictureList));
        QCOMPARE(m_bar->layers.size(), 2);
        QCOMPARE(m_bar->layerAt(0)->zOrder, 0);

        const QStringList before = QDir(CPublic::GetCacheDataPath()).entryList(QDir::Files);
        m_bar->OnItemButtons(2, m_bar->rowAt(0)); // the text layer
        QCOMPARE(QDir(CPublic::GetCacheDataPath()).entryList(QDir::Files), before);
        m_bar->OnItemButtons(2, m_bar->rowAt(0)); // the movie layer
        QVERIFY(!QFileInfo::exists(movieList));
        QCOMPARE(m_bar->rowCount(), 0);
    }

    // Each editor, opened from its row, sends its own masks.
    void editMasks_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<int>>("masks");
        QTest::newRow("camera, nothing changed") << int(SCENE_KIND_CAMERA) << QList<int>{34};
        QTest::newRow("audio") << int(SCENE_KIND_AUDIO) << QList<int>{32};
        QTest::newRow("movie") << int(SCENE_KIND_MOVIE) << QList<int>{38};
        QTest::newRow("pictures") << int(SCENE_KIND_PICTURES) << QList<int>{6};
        QTest::newRow("text") << int(SCENE_KIND_TEXT) << QList<int>{6};
    }
    void editMasks()
    {
        QFETCH(int, kind);
        QFETCH(QList<int>, masks);
        addLayers({kind});
        ZDT_ClearTrace();
        m_bar->OnItemButtons(1, m_bar->rowAt(0));
        QList<int> sent;
        for (const QString& line : calls("ZD_EditOverlayDeviceCfg"))
            sent << line.section("mask=", 1).chopped(1).toInt();
        QCOMPARE(sent, masks);
    }

    void cancelledDeviceEditReappliesFilters()
    {
        addLayers({SCENE_KIND_CAMERA});
        QMyLiveSenseBar::setEditorRunner(pressing(false));
        ZDT_ClearTrace();
        m_bar->OnItemButtons(1, m_bar->rowAt(0));
        QVERIFY(calls("ZD_EditOverlayDeviceCfg").isEmpty());
        QCOMPARE(calls("ZD_DeleteFilter").size(), 1);
        QVERIFY(calls("ZD_DeleteFilter").first().contains(keyOf(0)));
    }

    void enableAndLock()
    {
        addLayers({SCENE_KIND_TEXT});
        ZDT_ClearTrace();
        m_bar->OnItemButtons(6, m_bar->rowAt(0));
        QVERIFY(!m_bar->layerAt(0)->enabled);
        QCOMPARE(masksFor(keyOf(0), SCENE_MASK_ENABLE), 1);
        m_bar->rowAt(0)->onBtnEnable(); // the row's button: enabled again
        QVERIFY(m_bar->layerAt(0)->enabled);
        QCOMPARE(m_bar->rowAt(0)->btnEnable->toolTip(), QString("Disable"));
        m_bar->OnItemButtons(7, m_bar->rowAt(0));
        QVERIFY(m_bar->layerAt(0)->locked);
        QVERIFY(!m_bar->frame->isVisible());
    }

    // The frame stands for one layer: it goes away when that layer is
    // deleted or moved, or the scene is cleared, and a report from a frame
    // that is no longer bound changes nothing.
    void frameFollowsItsLayer_data()
    {
        QTest::addColumn<int>("action");
        QTest::newRow("delete") << 2;
        QTest::newRow("up") << 3;
        QTest::newRow("down") << 4;
        QTest::newRow("clear") << 0;
        // The frame is a window of its own over the preview: it would stay
        // behind, away from its layer.
        QTest::newRow("window moved") << -1;
    }
    void frameFollowsItsLayer()
    {
        QFETCH(int, action);
        addLayers({SCENE_KIND_TEXT, SCENE_KIND_TEXT});
        QMyListItem2* row = m_bar->rowAt(action == 3 ? 1 : 0);
        QVERIFY(m_bar->FocusItem(row));
        QVERIFY(m_bar->frame->isVisible());
        QCOMPARE(m_bar->frameKey, row->layer->uuid);
        QPointer<QMyListItem2> watched = row;
        const QPoint hostAt = m_host->pos();
        if (action == 0)
            m_bar->CloseAll();
        else if (action == -1)
            m_host->move(hostAt + QPoint(30, 20));
        else
            m_bar->OnItemButtons(action, row);
        QTRY_VERIFY_WITH_TIMEOUT(!m_bar->frame->isVisible(), 10000);
        m_host->move(hostAt);
        QVERIFY(m_bar->frame->object.isNull());
        QVERIFY(m_bar->frameKey.isEmpty());
        ZDT_ClearTrace();
        if (watched)
            m_bar->rectChanging(watched, QRect(0, 0, 100, 100));
        QVERIFY(calls("ZD_EditOverlayDeviceCfg").isEmpty());
    }

    void frameMovesItsLayer()
    {
        addLayers({SCENE_KIND_TEXT});
        QMyListItem2* row = m_bar->rowAt(0);
        QVERIFY(m_bar->FocusItem(row));
        // The quarter of a 1920 x 1080 canvas on a 960 x 540 preview.
        QCOMPARE(m_bar->frame->getGeometryFromLocal(), QRect(0, 0, 480, 270));
        ZDT_ClearTrace();
        m_bar->rectChanging(row, QRect(QPoint(480, 270), QPoint(959, 539)));
        QCOMPARE(row->layer->rect, QRect(QPoint(960, 540), QPoint(1919, 1079)));
        QCOMPARE(masksFor(row->layer->uuid, SCENE_MASK_RECT), 1);
        // Reaching outside the preview changes nothing.
        m_bar->rectChanging(row, QRect(QPoint(481, 270), QPoint(960, 539)));
        QCOMPARE(row->layer->rect, QRect(QPoint(960, 540), QPoint(1919, 1079)));
        QCOMPARE(masksFor(row->layer->uuid, SCENE_MASK_RECT), 1);
        // A locked, disabled or full-screen layer takes no frame.
        row->layer->locked = true;
        QVERIFY(!m_bar->FocusItem(row));
        row->layer->locked = false;
        g_Global.isFullScreen = true;
        QVERIFY(!m_bar->FocusItem(row));
        g_Global.isFullScreen = false;
    }

    void fullWindowLetterboxes()
    {
        addLayers({SCENE_KIND_TEXT});
        QMyListItem2* row = m_bar->rowAt(0);
        row->layer->sourceWidth = 1920;
        row->layer->sourceHeight = 1080;
        row->layer->keepAspect = true;
        m_host->resize(800, 600);
        QVERIFY(m_bar->FocusItem(row));
        m_bar->menuClicked(row, 2);
        m_host->resize(960, 540);
        // 16:9 in a 4:3 preview: bands above and below.
        QCOMPARE(m_bar->TranslateRectToWnd(row->layer->rect).left(), 0);
        QVERIFY(row->layer->rect.top() > 0);
        QCOMPARE(row->layer->rect.width(), 1920);
        // Without a known source size the whole preview is taken.
        addLayers({SCENE_KIND_TEXT});
        QMyListItem2* other = m_bar->rowAt(1);
        other->layer->keepAspect = true;
        QVERIFY(m_bar->FocusItem(other));
        m_bar->menuClicked(other, 2);
        QCOMPARE(other->layer->rect, QRect(0, 0, 1920, 1080));
    }

    void hitTest()
    {
        addLayers({SCENE_KIND_TEXT, SCENE_KIND_TEXT});
        // Both on the quarter (0, 0, 479, 269) of the preview; the last row on top.
        QCOMPARE(m_bar->getObjectByLocaPointer(QPoint(10, 10)), m_bar->rowAt(1));
        QCOMPARE(m_bar->getObjectByLocaPointer(QPoint(484, 274)), m_bar->rowAt(1));
        QCOMPARE(m_bar->getObjectByLocaPointer(QPoint(485, 10)), nullptr);
        m_bar->layerAt(1)->locked = true;
        QCOMPARE(m_bar->getObjectByLocaPointer(QPoint(10, 10)), m_bar->rowAt(0));
        m_bar->layerAt(0)->enabled = false;
        QCOMPARE(m_bar->getObjectByLocaPointer(QPoint(10, 10)), nullptr);
    }

    void defaultCamera()
    {
        QVERIFY(m_bar->AddDefaultCamera());
        QCOMPARE(m_bar->rowCount(), 1);
        SceneItemData* layer = m_bar->layerAt(0);
        QCOMPARE(layer->type, int(SCENE_KIND_CAMERA));
        QCOMPARE(layer->rect, QRect(0, 0, 1920, 1080));
        QCOMPARE(layer->sourceWidth, -1);
        QCOMPARE(layer->deviceParams()->autoAudio, 1);
        QVERIFY(layer->deviceParams()->device.kind != ZD_DEVICE_KIND_AUDIO);
        QVERIFY(!layer->getCapturerName().isEmpty());
        QCOMPARE(calls("ZD_AddOverlayDevice").size(), 1);
        // The no-camera picture goes.
        QCOMPARE(m_main->of(MSG_NO_DEVICE_PICTURE).size(), 1);
        QCOMPARE(m_main->of(MSG_NO_DEVICE_PICTURE).first().wParam, 0);
        // Its first open report refits it only by the aspect rule.
        SendMessage(m_bar, MSG_DEVICE_OPENED, layer->uuid.toLong(), (640 << 16) | 480, nullptr);
        QCOMPARE(layer->shownRect(), QRect(240, 0, 1440, 1080));
        QCOMPARE(layer->rect, QRect(0, 0, 1920, 1080));

        ZDT_ScriptResult("ZD_GetCaptureDevices", 0);
        QVERIFY(!m_bar->AddDefaultCamera());
        ZDT_ClearScript("ZD_GetCaptureDevices");
        QCOMPARE(m_bar->rowCount(), 1);
    }

    void saveAndLoadRoundTrip()
    {
        addLayers({SCENE_KIND_CAMERA, SCENE_KIND_TEXT, SCENE_KIND_PICTURES, SCENE_KIND_MOVIE,
                   SCENE_KIND_AUDIO});
        m_bar->layerAt(0)->rect = QRect(QPoint(0, 0), QPoint(959, 539));
        m_bar->layerAt(1)->rect = QRect(QPoint(960, 540), QPoint(1919, 1079));
        m_bar->layerAt(1)->name = "Caption";
        std::strcpy(m_bar->layerAt(1)->textParams()->text, "Hello");
        m_bar->layerAt(2)->locked = true;
        m_bar->layerAt(3)->enabled = false;
        g_Global.liveBaseWidth = 1280;
        g_Global.liveBaseHeight = 720;
        g_Global.liveBaseFps = 25;
        QVERIFY(m_bar->SaveSenseFile("A"));
        const QStringList savedKeys = keys();
        const QList<QRect> rects = {m_bar->layerAt(0)->rect, m_bar->layerAt(1)->rect};

        SCENE_FILE_HEADER header;
        QVERIFY(SceneFile::ReadHeader(SceneFile::PathOf("A"), header));
        QCOMPARE(header.width, 1280);
        QCOMPARE(header.fps, 25);
        QCOMPARE(header.count, 5);

        // The canvas the scene was made on (its base) is 1920 x 1080; it
        // loads on the same canvas.
        g_Global.liveBaseWidth = g_Global.liveBaseHeight = g_Global.liveBaseFps = 0;
        m_bar->CloseAll();
        QCOMPARE(m_bar->rowCount(), 0);
        m_main->spy.seen.clear();
        QVERIFY(m_bar->LoadSenseFile_subdevices("A"));
        QCOMPARE(m_bar->rowCount(), 5);
        QCOMPARE(keys(), savedKeys);
        QCOMPARE(m_bar->layerAt(0)->rect, rects[0]);
        QCOMPARE(m_bar->layerAt(1)->rect, rects[1]);
        QCOMPARE(m_bar->layerAt(1)->name, QString("Caption"));
        QCOMPARE(QString(m_bar->layerAt(1)->textParams()->text), QString("Hello"));
        QVERIFY(m_bar->layerAt(2)->locked);
        QVERIFY(!m_bar->layerAt(3)->enabled);
        QCOMPARE(m_bar->layerAt(4)->rect, QRect());
        QCOMPARE(m_main->of(MSG_NO_DEVICE_PICTURE).size(), 1);
    }

    void emptyScene()
    {
        QVERIFY(m_bar->SaveSenseFile("empty"));
        QCOMPARE(readFile(SceneFile::PathOf("empty")),
                 QByteArray("\x01\x00\xFF\xFF\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 20));
        addLayers({SCENE_KIND_TEXT});
        m_main->spy.seen.clear();
        ZDT_ClearTrace();
        QVERIFY(m_bar->LoadSenseFile_subdevices("empty"));
        QCOMPARE(m_bar->rowCount(), 0);
        QCOMPARE(calls("ZD_DeleteOverlayDevice").size(), 1);
        QVERIFY(m_main->of(MSG_NO_DEVICE_PICTURE).isEmpty());
    }

    void badFilesChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("wrong magic") << QByteArray(20, '\x07');
        QTest::newRow("canvas too large")
            << QByteArray("\x01\x00\xFF\xFF\x00\x10\x00\x00\x00\x10\x00\x00\0\0\0\0\0\0\0\0", 20);
        QTest::newRow("short header") << QByteArray("\x01\x00\xFF\xFF", 4);
    }
    void badFilesChangeNothing()
    {
        QFETCH(QByteArray, bytes);
        addLayers({SCENE_KIND_TEXT});
        QVERIFY(SceneFile::WriteWhole(SceneFile::PathOf("bad"), bytes));
        ZDT_ClearTrace();
        QVERIFY(!m_bar->LoadSenseFile_subdevices("bad"));
        QVERIFY(!m_bar->LoadSenseFile_subdevices("missing"));
        QCOMPARE(m_bar->rowCount(), 1);
        QVERIFY(calls("ZD_DeleteOverlayDevice").isEmpty());
    }

    void duplicateKeysGetNewOnes()
    {
        SceneItemData_Save r;
        std::memset(&r, 0, sizeof r);
        r.type = SCENE_KIND_TEXT;
        r.enabled = 1;
        std::strcpy(r.uuid, "77");
        const QByteArray bytes = SceneFile::Serialize({SceneFile::kMagic, 0, 0, 0, 0}, {r, r});
        QVERIFY(SceneFile::WriteWhole(SceneFile::PathOf("twins"), bytes));
        QVERIFY(m_bar->LoadSenseFile_subdevices("twins"));
        QCOMPARE(m_bar->rowCount(), 2);
        QCOMPARE(keyOf(0), QString("77"));
        QVERIFY(keyOf(1) != "77");
    }

    void refusedNamesAndFailedSaves_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("climbs out") << "..";
        QTest::newRow("slash") << "../escaped";
        QTest::newRow("hidden") << ".hidden";
        QTest::newRow("a folder stands there") << "folder";
    }
    void refusedNamesAndFailedSaves()
    {
        QFETCH(QString, name);
        QDir().mkpath(CPublic::GetSceneDataPath() + "/folder");
        addLayers({SCENE_KIND_TEXT});
        QVERIFY(!m_bar->SaveSenseFile(name));
        QVERIFY(!QFileInfo::exists(CPublic::GetCacheDataPath() + "/escaped"));
        QVERIFY(!m_bar->LoadSenseFile_subdevices(name));
    }

    // A named scene keeps list files of its own: deleting a layer of the
    // working scene, before or after loading the named one, leaves it whole.
    void namedScenesOwnTheirLists()
    {
        addLayers({SCENE_KIND_PICTURES});
        const QString working = m_bar->layerAt(0)->listFilePath();
        QVERIFY(SceneListFile::WriteLines(working, {"/p/a.png", "/p/b.png"}));
        QVERIFY(m_bar->SaveSenseFile("A"));
        SCENE_FILE_HEADER h;
        QList<SceneItemData_Save> records;
        QVERIFY(SceneFile::Read(SceneFile::PathOf("A"), h, records));
        const QString saved = SceneFieldText(reinterpret_cast<char*>(records[0].params) + 4, 256);
        QVERIFY(saved != working);
        QCOMPARE(readFile(saved), QByteArray("/p/a.png\n/p/b.png\n"));

        m_bar->OnItemButtons(2, m_bar->rowAt(0));
        QVERIFY(!QFileInfo::exists(working));
        QVERIFY(QFileInfo::exists(saved));

        QVERIFY(m_bar->LoadSenseFile_subdevices("A"));
        const QString loaded = m_bar->layerAt(0)->listFilePath();
        QVERIFY(loaded != saved);
        QCOMPARE(readFile(loaded), QByteArray("/p/a.png\n/p/b.png\n"));
        m_bar->OnItemButtons(2, m_bar->rowAt(0));
        QVERIFY(QFileInfo::exists(saved));

        // Saving "A" again replaces its copies; the old ones go.
        addLayers({SCENE_KIND_PICTURES});
        QVERIFY(m_bar->SaveSenseFile("A"));
        QVERIFY(!QFileInfo::exists(saved));
    }

    // ---- Layers loaded from a scene ----

    // A scene saved by an earlier run comes back where it was, and saving
    // it again without an edit writes the same bytes, for every kind with
    // and without keep-aspect: the sources report the sizes they had.
    // (250, 251, 500, 251) per mille: 251 of 720 is a pixel row that per
    // mille taken again from whole pixels calls 250.
    void loadedSceneSavesBackUnchanged_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("keepAspect");
        const char* names[] = {"camera", "pictures", "movie", "audio", "text"};
        for (int kind = 0; kind < SCENE_KIND_COUNT; ++kind) {
            for (bool keep : {false, true})
                QTest::addRow("%s, keep aspect %s", names[kind], keep ? "on" : "off")
                    << kind << keep;
        }
    }
    void loadedSceneSavesBackUnchanged()
    {
        QFETCH(int, kind);
        QFETCH(bool, keepAspect);
        useCanvas720();
        const bool audio = kind == SCENE_KIND_AUDIO;
        const bool list = kind == SCENE_KIND_MOVIE || kind == SCENE_KIND_PICTURES;
        const QList<int> place = audio ? QList<int>{0, 0, 0, 0} : QList<int>{250, 251, 500, 251};
        const QSize source = audio ? QSize(0, 0) : QSize(1280, 360);
        const QByteArray bytes = SceneFile::Serialize(
            kHeader720, {sceneRecord(kind, "4242", "Layer", place, keepAspect, source, 0,
                                     list ? newListFile(kind) : QString())});
        const QString path = SceneFile::PathOf("default");
        QVERIFY(SceneFile::WriteWhole(path, bytes));
        QVERIFY(m_bar->LoadSenseFile_subdevices("default"));
        QCOMPARE(m_bar->rowCount(), 1);
        SceneItemData* layer = m_bar->layerAt(0);
        if (!audio)
            SendMessage(m_bar, MSG_DEVICE_OPENED, 4242, (1280 << 16) | 360, nullptr);
        QCOMPARE(layer->rect, audio ? QRect() : QRect(QPoint(320, 180), QPoint(959, 359)));
        QVERIFY(m_bar->SaveSenseFile("default"));
        QCOMPARE(readFile(path), bytes);
        QVERIFY(m_boxes.texts().isEmpty());
    }

    // A size report that arrives after loading leaves the saved rectangle,
    // unless the layer keeps its aspect and the rectangle does not have the
    // reported one: then the source is fitted inside it, never moved to the
    // canvas's top-left quarter as a new layer is.
    void sizeReportAfterLoading_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("keepAspect");
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<QSize>("reported");
        QTest::addColumn<QRect>("rect");
        const QRect placed(QPoint(320, 180), QPoint(959, 359));
        const QRect fitted43(QPoint(520, 180), QPoint(759, 359));
        QTest::newRow("text saved before its size came, free aspect")
            << int(SCENE_KIND_TEXT) << false << QSize(0, 0) << QSize(1200, 200) << placed;
        QTest::newRow("camera saved before its size came, free aspect")
            << int(SCENE_KIND_CAMERA) << false << QSize(0, 0) << QSize(640, 480) << placed;
        QTest::newRow("text saved before its size came, kept aspect that fits")
            << int(SCENE_KIND_TEXT) << true << QSize(0, 0) << QSize(1280, 360) << placed;
        QTest::newRow("camera saved before its size came, kept aspect of another ratio")
            << int(SCENE_KIND_CAMERA) << true << QSize(0, 0) << QSize(640, 480) << fitted43;
        QTest::newRow("known size, now another ratio, kept aspect")
            << int(SCENE_KIND_CAMERA) << true << QSize(1280, 360) << QSize(640, 480) << fitted43;
        QTest::newRow("known size, now another ratio, free aspect")
            << int(SCENE_KIND_CAMERA) << false << QSize(1280, 360) << QSize(640, 480) << placed;
    }
    void sizeReportAfterLoading()
    {
        QFETCH(int, kind);
        QFETCH(bool, keepAspect);
        QFETCH(QSize, stored);
        QFETCH(QSize, reported);
        QFETCH(QRect, rect);
        useCanvas720();
        const QByteArray bytes = SceneFile::Serialize(
            kHeader720,
            {sceneRecord(kind, "4242", "Layer", {250, 250, 500, 250}, keepAspect, stored, 0)});
        QVERIFY(SceneFile::WriteWhole(SceneFile::PathOf("default"), bytes));
        QVERIFY(m_bar->LoadSenseFile_subdevices("default"));
        const QRect placed = m_bar->layerAt(0)->rect;
        QCOMPARE(placed, QRect(QPoint(320, 180), QPoint(959, 359)));
        ZDT_ClearTrace();
        SendMessage(m_bar, MSG_DEVICE_OPENED, 4242, (reported.width() << 16) | reported.height(),
                    nullptr);
        QCOMPARE(m_bar->layerAt(0)->shownRect(), rect);
        QCOMPARE(masksFor("4242", SCENE_MASK_RECT), rect == placed ? 0 : 1);
        QVERIFY(m_bar->SaveSenseFile("default"));
        const QList<SceneItemData_Save> records = savedRecords("default");
        QCOMPARE(records.size(), 1);
        // The scene keeps the place the user gave, fitted or not.
        QCOMPARE(placeOf(records[0]), (QList<int>{250, 250, 500, 250}));
        QCOMPARE(QSize(records[0].sourceWidth, records[0].sourceHeight), reported);
    }

    // Records the program cannot show (a key that is no number, a place
    // outside the canvas, a list file in another copy's data folder) are
    // kept: saved back unchanged and in their places, and the user is told
    // their names once.
    void skippedRecordsKeptAndWrittenBack()
    {
        useCanvas720();
        const QString foreign = "/elsewhere/Veltrano Helper/CacheData/77.movie-list";
        const QList<SceneItemData_Save> stored = {
            sceneRecord(SCENE_KIND_TEXT, "11", "Title", {0, 0, 500, 250}, false, {640, 90}, 0),
            sceneRecord(SCENE_KIND_MOVIE, "12", "Intro", {0, 0, 500, 500}, true, {1920, 1080}, 1,
                        foreign),
            sceneRecord(SCENE_KIND_TEXT, "abc", "Broken", {0, 0, 500, 250}, false, {640, 90}, 2),
            sceneRecord(SCENE_KIND_CAMERA, "14", "Cam", {500, 500, 500, 500}, true, {1280, 720}, 3),
            sceneRecord(SCENE_KIND_PICTURES, "15", "", {2000, 0, 500, 500}, true, {800, 600}, 4),
        };
        const QByteArray bytes = SceneFile::Serialize(kHeader720, stored);
        const QString path = SceneFile::PathOf("default");
        QVERIFY(SceneFile::WriteWhole(path, bytes));
        QVERIFY(m_bar->LoadSenseFile_subdevices("default"));
        QCOMPARE(keys(), (QStringList{"11", "14"}));
        QCOMPARE(calls("ZD_AddOverlayDevice").size(), 2);
        QCOMPARE(m_boxes.texts(), QStringList{"These layers could not be shown; they are kept as "
                                              "they were saved: Intro, Broken, #5"});
        QVERIFY(m_bar->SaveSenseFile("default"));
        QCOMPARE(readFile(path), bytes);

        // Loaded again (the next start), they are not named again; a named
        // save keeps them too.
        QVERIFY(m_bar->LoadSenseFile_subdevices("default"));
        QCOMPARE(m_boxes.texts().size(), 1);
        QVERIFY(m_bar->SaveSenseFile("kept"));
        SCENE_FILE_HEADER header;
        QList<SceneItemData_Save> records;
        int skipped = 0;
        QVERIFY(SceneFile::Read(SceneFile::PathOf("kept"), header, records, &skipped));
        QCOMPARE(header.count, 5);
        QCOMPARE(skipped, 3);
        QVERIFY(m_bar->SaveSenseFile("default"));
        QCOMPARE(readFile(path), bytes);
    }

    // The copies of list files that named scenes and the working scene make
    // go once no scene and no layer names them: after a save and a load.
    void unusedListCopiesGo()
    {
        addLayers({SCENE_KIND_MOVIE});
        const QString unsaved = m_bar->layerAt(0)->listFilePath();
        QVERIFY(QFileInfo::exists(unsaved));
        auto firstListOf = [](const QString& scene) {
            SCENE_FILE_HEADER h;
            QList<SceneItemData_Save> records;
            if (!SceneFile::Read(SceneFile::PathOf(scene), h, records) || records.isEmpty())
                return QString();
            return SceneFieldText(reinterpret_cast<char*>(records[0].params) + 4, 256);
        };
        QVERIFY(m_bar->SaveSenseFile("A"));
        const QString savedA = firstListOf("A");
        QVERIFY(QFileInfo::exists(savedA));

        // Loading "A" replaces the unsaved working scene: its list goes.
        QVERIFY(m_bar->LoadSenseFile_subdevices("A"));
        const QString working1 = m_bar->layerAt(0)->listFilePath();
        QVERIFY(!QFileInfo::exists(unsaved));
        QVERIFY(m_bar->SaveSenseFile("default"));
        QCOMPARE(firstListOf("default"), working1);

        // Loaded again: the working scene on the disk still names the first
        // copy until it is saved over.
        QVERIFY(m_bar->LoadSenseFile_subdevices("A"));
        const QString working2 = m_bar->layerAt(0)->listFilePath();
        QVERIFY(working2 != working1);
        QVERIFY(QFileInfo::exists(working1));
        QVERIFY(m_bar->SaveSenseFile("default"));
        QVERIFY(!QFileInfo::exists(working1));
        QVERIFY(QFileInfo::exists(working2));
        QVERIFY(QFileInfo::exists(savedA));

        // "A" removed: its copy goes at the next sweep, the working one stays.
        QVERIFY(QFile::remove(SceneFile::PathOf("A")));
        m_bar->RemoveUnusedListFiles();
        QVERIFY(!QFileInfo::exists(savedA));
        QVERIFY(QFileInfo::exists(working2));
    }

    // A scene file that cannot be read leaves every list file alone: it may
    // name any of them.
    void unreadableSceneKeepsEveryList()
    {
        const QString orphan = newListFile(SCENE_KIND_PICTURES);
        const QString huge = SceneFile::PathOf("huge");
        {
            QFile f(huge);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(SceneFile::kMaxBytes + 1));
        }
        m_bar->RemoveUnusedListFiles();
        QVERIFY(QFileInfo::exists(orphan));
        QVERIFY(QFile::remove(huge));
        m_bar->RemoveUnusedListFiles();
        QVERIFY(!QFileInfo::exists(orphan));
    }

    // ---- Engine reports ----

    void sourceOpened_data()
    {
        QTest::addColumn<int>("sourceWidth"); // before the report
        QTest::addColumn<bool>("keepAspect");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<int>("rectMasks");
        const QRect quarter(QPoint(0, 0), QPoint(959, 539));
        QTest::newRow("first open, 4:3 in the quarter")
            << 0 << false << 640 << 480 << QRect(120, 0, 720, 540) << 1;
        QTest::newRow("first open, no size") << 0 << true << 0 << 480 << quarter << 0;
        QTest::newRow("again, free aspect") << 1280 << false << 640 << 480 << quarter << 0;
        QTest::newRow("again, kept aspect")
            << 1280 << true << 640 << 480 << QRect(120, 0, 720, 540) << 1;
    }
    void sourceOpened()
    {
        QFETCH(int, sourceWidth);
        QFETCH(bool, keepAspect);
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(QRect, rect);
        QFETCH(int, rectMasks);
        addLayers({SCENE_KIND_CAMERA});
        SceneItemData* layer = m_bar->layerAt(0);
        layer->sourceWidth = sourceWidth;
        layer->keepAspect = keepAspect;
        ZDT_ClearTrace();
        SendMessage(m_bar, MSG_DEVICE_OPENED, layer->uuid.toLong(), (w << 16) | h, nullptr);
        QCOMPARE(layer->shownRect(), rect);
        QCOMPARE(masksFor(layer->uuid, SCENE_MASK_RECT), rectMasks);
        QCOMPARE(layer->sourceWidth, w);
        QCOMPARE(layer->sourceHeight, h);
    }

    // Each start loads the working scene and the engine reports every source
    // open again at the size it had: the scene saves back with the places it
    // was loaded with, start after start.
    void reloadedSceneKeepsItsPlaces()
    {
        addLayers({SCENE_KIND_TEXT, SCENE_KIND_PICTURES, SCENE_KIND_MOVIE});
        const QList<QSize> sizes{{654, 112}, {200, 150}, {320, 240}};
        for (int i = 0; i < sizes.size(); ++i) {
            SceneItemData* layer = m_bar->layerAt(i);
            layer->keepAspect = true;
            SendMessage(m_bar, MSG_DEVICE_OPENED, layer->uuid.toLong(),
                        (sizes[i].width() << 16) | sizes[i].height(), nullptr);
        }
        // Where the user dragged two of them.
        m_bar->layerAt(1)->rect.translate(311, 123);
        m_bar->layerAt(2)->rect.translate(597, 287);
        auto places = [] {
            SCENE_FILE_HEADER header;
            QList<SceneItemData_Save> records;
            QList<QList<int>> list;
            if (SceneFile::Read(SceneFile::PathOf("A"), header, records)) {
                for (const SceneItemData_Save& r : records)
                    list << QList<int>{r.x, r.y, r.w, r.h};
            }
            return list;
        };
        QVERIFY(m_bar->SaveSenseFile("A"));
        const QList<QList<int>> saved = places();
        QCOMPARE(saved.size(), 3);
        for (int start = 0; start < 3; ++start) {
            QVERIFY(m_bar->LoadSenseFile_subdevices("A"));
            for (int i = 0; i < sizes.size(); ++i)
                SendMessage(m_bar, MSG_DEVICE_OPENED, m_bar->layerAt(i)->uuid.toLong(),
                            (sizes[i].width() << 16) | sizes[i].height(), nullptr);
            QVERIFY(m_bar->SaveSenseFile("A"));
            QCOMPARE(places(), saved);
        }
    }

    // A text layer as a scene file holds it after the user placed it: the
    // whole pixels loaded from per mille values are a hair off the text's
    // ratio. Its source reopening at the known size leaves it where it is.
    void reopenedAtKnownSizeKeepsPlace()
    {
        addLayers({SCENE_KIND_TEXT});
        SceneItemData* layer = m_bar->layerAt(0);
        layer->keepAspect = true;
        layer->sourceWidth = 654;
        layer->sourceHeight = 112;
        layer->rect = SceneCoords::PerMilleToCanvas(0, 174, 500, 151, 1920, 1080);
        QVERIFY(m_bar->SaveSenseFile("A"));
        QVERIFY(m_bar->LoadSenseFile_subdevices("A"));
        layer = m_bar->layerAt(0);
        const QRect loaded = layer->rect;
        ZDT_ClearTrace();
        SendMessage(m_bar, MSG_DEVICE_OPENED, layer->uuid.toLong(), (654 << 16) | 112, nullptr);
        QCOMPARE(layer->rect, loaded);
        QCOMPARE(masksFor(layer->uuid, SCENE_MASK_RECT), 0);
        // Another size is fitted as before.
        SendMessage(m_bar, MSG_DEVICE_OPENED, layer->uuid.toLong(), (600 << 16) | 112, nullptr);
        QVERIFY(layer->shownRect() != loaded);
        QCOMPARE(layer->rect, loaded);
        QCOMPARE(masksFor(layer->uuid, SCENE_MASK_RECT), 1);
    }

    // Pictures of other shapes and texts of other sizes come one after
    // another: each is fitted inside the rectangle the user gave the layer,
    // never inside the previous fit, and the scene keeps the user's.
    void newSizesFitTheUsersRectangle_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<QSize>>("sizes");
        // The layer is dragged with its frame by this much of the canvas
        // once the size of that index shows; -1: never.
        QTest::addColumn<int>("moveAfter");
        QTest::addColumn<QPoint>("moveBy");
        QTest::newRow("pictures, landscape and portrait in turn")
            << int(SCENE_KIND_PICTURES)
            << QList<QSize>{{400, 300}, {300, 400}, {400, 300}, {300, 400}, {400, 300}, {300, 400}}
            << -1 << QPoint();
        QTest::newRow("text growing")
            << int(SCENE_KIND_TEXT)
            << QList<QSize>{{200, 50}, {410, 100}, {820, 230}, {1640, 400}, {1700, 90}} << -1
            << QPoint();
        QTest::newRow("text shrinking and growing")
            << int(SCENE_KIND_TEXT)
            << QList<QSize>{{820, 230}, {300, 150}, {1200, 200}, {100, 100}, {820, 230}} << -1
            << QPoint();
        // The frame stands on the fitted portrait; the move must not make it
        // the user's rectangle.
        QTest::newRow("pictures, moved while a portrait shows")
            << int(SCENE_KIND_PICTURES)
            << QList<QSize>{{400, 300}, {300, 400}, {400, 300}, {300, 400}, {400, 300}} << 1
            << QPoint(300, 160);
        QTest::newRow("pictures, moved up and left while a portrait shows")
            << int(SCENE_KIND_PICTURES) << QList<QSize>{{300, 400}, {400, 300}, {300, 400}} << 0
            << QPoint(-120, -60);
        QTest::newRow("text, moved while a small text shows")
            << int(SCENE_KIND_TEXT) << QList<QSize>{{820, 230}, {100, 100}, {1700, 90}} << 1
            << QPoint(-200, 400);
    }
    void newSizesFitTheUsersRectangle()
    {
        QFETCH(int, kind);
        QFETCH(QList<QSize>, sizes);
        QFETCH(int, moveAfter);
        QFETCH(QPoint, moveBy);
        addLayers({kind});
        QMyListItem2* row = m_bar->rowAt(0);
        SceneItemData* layer = row->layer;
        const long key = layer->uuid.toLong();
        auto report = [&](QSize size) {
            SendMessage(m_bar, MSG_DEVICE_OPENED, key, (size.width() << 16) | size.height(),
                        nullptr);
        };
        auto shown = [&] {
            return QRect(layer->pip.x, layer->pip.y, layer->pip.width, layer->pip.height);
        };
        report({640, 360});
        // The user puts the layer at (200, 100) .. (999, 549) of the canvas.
        QVERIFY(m_bar->FocusItem(row));
        m_bar->rectChanging(row, QRect(QPoint(100, 50), QPoint(499, 274)));
        QRect user(QPoint(200, 100), QPoint(999, 549));
        QCOMPARE(shown(), user);
        for (int i = 0; i < sizes.size(); ++i) {
            report(sizes[i]);
            QCOMPARE(shown(), SceneCoords::FitAspect(user, sizes[i].width(), sizes[i].height()));
            if (i != moveAfter)
                continue;
            // Dragged from inside its frame, as the main window reports the
            // mouse (global points); the preview is half the canvas.
            QVERIFY(m_bar->FocusItem(row));
            const QRect before = shown();
            QMyRubberBand* frame = m_bar->frame;
            const QPoint from = frame->TransToGlobal(frame->frameRect).center();
            const QPoint to = from + moveBy / 2;
            auto mouse = [&](int what, const QPoint& p) {
                SendMessage(
                    frame, MSG_MOUSE_ACTIVITY, what,
                    qint64((quint64(quint16(p.x())) << 48) | (quint64(quint16(p.y())) << 32)),
                    nullptr);
            };
            mouse(1, from);
            mouse(3, from);
            mouse(1, to);
            mouse(4, to);
            // The layer shows where the frame is, as large as before; the
            // user's rectangle went along with it.
            const QPoint by =
                m_bar->TranslateRectToPicture(frame->getGeometryFromLocal()).topLeft() -
                before.topLeft();
            QVERIFY2((by - moveBy).manhattanLength() <= 4,
                     qPrintable(QString("moved by %1,%2").arg(by.x()).arg(by.y())));
            QCOMPARE(shown(), before.translated(by));
            user.translate(by);
            QCOMPARE(layer->rect, user);
        }
        int32_t x = 0, y = 0, w = 0, h = 0;
        SceneCoords::CanvasToPerMille(user, 1920, 1080, x, y, w, h);
        QVERIFY(m_bar->SaveSenseFile("A"));
        const QList<SceneItemData_Save> records = savedRecords("A");
        QCOMPARE(records.size(), 1);
        QCOMPARE(placeOf(records[0]), (QList<int>{x, y, w, h}));
        // Loaded again, the next size is fitted inside the user's rectangle
        // as the scene holds it.
        QVERIFY(m_bar->LoadSenseFile_subdevices("A"));
        layer = m_bar->layerAt(0);
        report(sizes.first());
        QCOMPARE(shown(),
                 SceneCoords::FitAspect(SceneCoords::PerMilleToCanvas(x, y, w, h, 1920, 1080),
                                        sizes.first().width(), sizes.first().height()));
    }

    void unknownKeyIsDropped()
    {
        addLayers({SCENE_KIND_TEXT});
        const QRect before = m_bar->layerAt(0)->rect;
        MyEvent e(MSG_DEVICE_OPENED, 99999, (640 << 16) | 480);
        QVERIFY(!m_bar->event(&e));
        QCOMPARE(m_bar->layerAt(0)->rect, before);
    }

    void rowErrors_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("msg");
        QTest::addColumn<qlonglong>("lParam");
        QTest::addColumn<QString>("rowError"); // empty: none
        QTest::addColumn<QString>("box");      // empty: none
        QTest::newRow("preview failed, device busy")
            << 0 << int(MSG_PREVIEW_FAILED) << 1LL
            << "Start preview failed.(Maybe the device is using)."
            << "\nStart preview failed.(Maybe the device is using).";
        QTest::newRow("preview failed, invalid device")
            << 0 << int(MSG_PREVIEW_FAILED) << 4LL << QString() << "Invalid device.";
        QTest::newRow("preview failed, other")
            << 0 << int(MSG_PREVIEW_FAILED) << 9LL << QString() << QString();
        QTest::newRow("layer open, no device")
            << 0 << int(MSG_OVERLAY_OPEN_RESULT) << 1LL << "No found capture device " << QString();
        QTest::newRow("layer open, permission")
            << 0 << int(MSG_OVERLAY_OPEN_RESULT) << 2LL
            << "The program does not have permission to access the camera." << QString();
        QTest::newRow("layer open, other")
            << 0 << int(MSG_OVERLAY_OPEN_RESULT) << 9LL << "unknown error" << QString();
        QTest::newRow("file error, movie")
            << 2 << int(MSG_OVERLAY_FILE_ERROR) << 3LL << "Can not play file index 3" << QString();
        QTest::newRow("file error, beyond the flags") << 2 << int(MSG_OVERLAY_FILE_ERROR) << 300LL
                                                      << "Can not play file index 300" << QString();
        QTest::newRow("file error, text layer")
            << 4 << int(MSG_OVERLAY_FILE_ERROR) << 3LL << QString() << QString();
    }
    void rowErrors()
    {
        QFETCH(int, kind);
        QFETCH(int, msg);
        QFETCH(qlonglong, lParam);
        QFETCH(QString, rowError);
        QFETCH(QString, box);
        addLayers({kind});
        QMyListItem2* row = m_bar->rowAt(0);
        m_boxes.clear();
        SendMessage(m_bar, msg, row->layer->uuid.toLong(), lParam, nullptr);
        if (rowError.isEmpty()) {
            QVERIFY(row->errorText.isEmpty());
            QCOMPARE(row->layer->hasError, 0);
        } else {
            const QString head = row->layer->name + "(" + row->layer->getCapturerName() + ")\n";
            QCOMPARE(row->errorText, head + rowError);
            QCOMPARE(row->layer->hasError, 1);
            QCOMPARE(row->btnErr->toolTip(), row->errorText);
        }
        if (box.isEmpty())
            QVERIFY(m_boxes.texts().isEmpty());
        else
            QVERIFY(m_boxes.texts().value(0).endsWith(box));
    }

    void fileFlagsAndClearing()
    {
        addLayers({SCENE_KIND_MOVIE, SCENE_KIND_TEXT});
        SceneItemData* movie = m_bar->layerAt(0);
        const long key = movie->uuid.toLong();
        SendMessage(m_bar, MSG_OVERLAY_FILE_ERROR, key, 3, nullptr);
        SendMessage(m_bar, MSG_OVERLAY_FILE_ERROR, key, 300, nullptr);
        QCOMPARE(movie->movieParams()->fileError[3], 1u);
        SendMessage(m_bar, MSG_OVERLAY_FILE_INDEX, key, 5, nullptr);
        QCOMPARE(movie->movieParams()->currentIndex, 5);
        SendMessage(m_bar, MSG_OVERLAY_FILE_ERROR, key, -1, nullptr);
        QCOMPARE(movie->movieParams()->fileError[3], 0u);
        QVERIFY(m_bar->rowAt(0)->errorText.isEmpty());
        QVERIFY(m_bar->rowAt(0)->btnErr->isHidden());
        QCOMPARE(movie->hasError, 0);
        // A text layer's block is not a movie's: the report leaves it alone.
        SceneItemData* text = m_bar->layerAt(1);
        const QByteArray before(reinterpret_cast<char*>(text->params), 4096);
        SendMessage(m_bar, MSG_OVERLAY_FILE_INDEX, text->uuid.toLong(), 0x41414141, nullptr);
        QCOMPARE(QByteArray(reinterpret_cast<char*>(text->params), 4096), before);
    }

    void audioLevel_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<qlonglong>("level");
        QTest::addColumn<int>("shown");
        QTest::newRow("450 shows 100") << true << 450LL << 100;
        QTest::newRow("150 shows 50") << true << 150LL << 50;
        QTest::newRow("disabled layer") << false << 150LL << 7;
    }
    void audioLevel()
    {
        QFETCH(bool, enabled);
        QFETCH(qlonglong, level);
        QFETCH(int, shown);
        addLayers({SCENE_KIND_AUDIO});
        m_bar->layerAt(0)->enabled = enabled;
        m_bar->rowAt(0)->nameLabel->level = 7;
        SendMessage(m_bar, MSG_OVERLAY_AUDIO_LEVEL, m_bar->layerAt(0)->uuid.toLong(), level,
                    nullptr);
        QCOMPARE(m_bar->rowAt(0)->nameLabel->level, shown);
    }

    // Two layers lose their device in one removal; the arrival that follows
    // reopens those whose device is there again; success clears the mark.
    void lostAndBack()
    {
        QVERIFY(m_bar->AddDefaultCamera());
        QVERIFY(m_bar->AddDefaultCamera());
        addLayers({SCENE_KIND_TEXT});
        const QString a = keyOf(0), b = keyOf(1), t = keyOf(2);
        ZDT_ScriptResult(("ZD_QueryDeviceLost." + a).toLatin1().constData(), 1);
        ZDT_ScriptResult(("ZD_QueryDeviceLost." + b).toLatin1().constData(), 1);
        ZDT_ClearTrace();
        SendMessage(m_bar, MSG_DEVICE_CHANGED, 1, 0, nullptr);
        ZDT_ClearScript(("ZD_QueryDeviceLost." + a).toLatin1().constData());
        ZDT_ClearScript(("ZD_QueryDeviceLost." + b).toLatin1().constData());
        QVERIFY(m_bar->layerAt(0)->lost && m_bar->layerAt(1)->lost);
        QVERIFY(!m_bar->layerAt(2)->lost);
        QVERIFY(m_bar->rowAt(0)->errorText.endsWith("\nDevice lost"));
        // The removal message itself already looks for them once.
        QCOMPARE(calls("ZD_GetCaptureDevices").size(), 1);
        QCOMPARE(masksFor(a, SCENE_MASK_PARAMS), 1);
        ZDT_ClearTrace();
        SendMessage(m_bar, MSG_DEVICE_CHANGED, 0, 0, nullptr);
        QCOMPARE(masksFor(a, SCENE_MASK_PARAMS), 1);
        QCOMPARE(masksFor(b, SCENE_MASK_PARAMS), 1);
        QCOMPARE(masksFor(t, SCENE_MASK_PARAMS), 0);
        QVERIFY(m_bar->layerAt(0)->lost);
        SendMessage(m_bar, MSG_OVERLAY_OPEN_RESULT, a.toLong(), 0, nullptr);
        QVERIFY(!m_bar->layerAt(0)->lost);
        QVERIFY(m_bar->rowAt(0)->errorText.isEmpty());
    }

    void previewErrorCode()
    {
        SendMessage(m_bar, MSG_PREVIEW_ERROR_CODE, 0, 6, nullptr);
        QVERIFY(m_boxes.texts().isEmpty());
        SendMessage(m_bar, MSG_PREVIEW_ERROR_CODE, 0, 3, nullptr);
        QCOMPARE(m_boxes.texts().size(), 1);
        QVERIFY(m_boxes.texts().first().startsWith("Start preview failed. ("));
        // A text that exists only in English, under the key of those.
        const zdtest::ScopedLanguage language(QByteArrayList{"L-001=English only"});
        SendMessage(m_bar, MSG_PREVIEW_ERROR_CODE, 0, 3, nullptr);
        QCOMPARE(m_boxes.texts().size(), 2);
        QCOMPARE(m_boxes.texts().last(), QString("English only"));
    }
};

ZD_TEST_MAIN(TestQMyLiveSenseBar, QApplication)
#include "tst_qmylivesensebar.moc"
