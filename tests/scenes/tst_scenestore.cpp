// The scene folder's file policy without the scene list: named scenes that
// get list files of their own on saving and on loading, copies taken back
// when a save fails, kept records written back where they were, and the
// sweep that deletes only the list files nothing can name.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cstring>
#include <memory>

#include "cpublic.h"
#include "scenefile.h"
#include "sceneitemdata.h"
#include "scenelistfile.h"
#include "scenestore.h"
#include "scenetestsupport.h"
#include "stdafx.h"
#include "zdtestmain.h"

using namespace scenetest;

namespace
{

const SCENE_FILE_HEADER kHeader = {SceneFile::kMagic, 1280, 720, 30, 0};

// The list files of the CacheData folder.
QStringList listFiles()
{
    return QDir(CPublic::GetCacheDataPath())
        .entryList({QStringLiteral("*.movie-list"), QStringLiteral("*.picture-list")},
                   QDir::Files | QDir::Hidden);
}

QList<SceneItemData_Save> savedRecords(const QString& scene)
{
    SCENE_FILE_HEADER header;
    QList<SceneItemData_Save> records;
    if (!SceneFile::Read(SceneFile::PathOf(scene), header, records))
        records.clear();
    return records;
}

} // namespace

class TestSceneStore : public QObject
{
    Q_OBJECT

    std::vector<std::unique_ptr<SceneItemData>> m_layers;

    SceneItemData* layerWithList(int kind, const QStringList& lines, const char* key)
    {
        auto layer = std::make_unique<SceneItemData>();
        layer->InitDefaultData(kind);
        layer->uuid = QString::fromLatin1(key);
        const QString path = SceneListFile::NewPath(SceneStore::ListFileExtension(kind));
        if (!SceneListFile::WriteLines(path, lines) || !layer->setListFilePath(path))
            return nullptr;
        m_layers.push_back(std::move(layer));
        return m_layers.back().get();
    }

private slots:
    void initTestCase()
    {
        g_Global.liveWidth = 1920;
        g_Global.liveHeight = 1080;
        g_Global.liveFps = 30;
    }
    void init() { QDir(CPublic::GetCacheDataPath()).removeRecursively(); }
    void cleanup() { m_layers.clear(); }

    void ownListFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("own");
        const QString cache = CPublic::GetCacheDataPath();
        QTest::newRow("in CacheData") << cache + "/1.movie-list" << true;
        QTest::newRow("in the scene folder") << cache + "/scene/x" << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("elsewhere") << QDir::tempPath() + "/1.movie-list" << false;
        QTest::newRow("climbing out") << cache + "/../1.movie-list" << false;
        QTest::newRow("a folder named alike") << cache + "X/1.movie-list" << false;
        QTest::newRow("doubled slash") << cache + "//1.movie-list" << false;
    }
    void ownListFiles()
    {
        QFETCH(QString, path);
        QFETCH(bool, own);
        QCOMPARE(SceneStore::IsOwnListFile(path), own);
    }

    // Saving under a name copies each list file (same bytes, new path) into
    // the records; the working scene names the layers' own files.
    void namedSaveCopiesLists_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("copies");
        QTest::newRow("empty name") << QString() << false;
        QTest::newRow("default") << QStringLiteral("default") << false;
        QTest::newRow("named") << QStringLiteral("A") << true;
    }
    void namedSaveCopiesLists()
    {
        QFETCH(QString, name);
        QFETCH(bool, copies);
        SceneItemData* movie = layerWithList(SCENE_KIND_MOVIE, {"/m/a.mp4"}, "11");
        SceneItemData* pictures =
            layerWithList(SCENE_KIND_PICTURES, {"/p/a.png", "", "/p/b.png"}, "12");
        QVERIFY(movie && pictures);
        QVERIFY(SceneStore::Save(name, kHeader, {movie, pictures}, 1280, 720, {}));

        const QList<SceneItemData_Save> records = savedRecords(SceneStore::SceneName(name));
        QCOMPARE(records.size(), 2);
        const QList<const SceneItemData*> layers{movie, pictures};
        for (int i = 0; i < 2; ++i) {
            const QString saved = SceneStore::RecordListPath(records[i]);
            QCOMPARE(saved != layers[i]->listFilePath(), copies);
            QVERIFY(SceneStore::IsOwnListFile(saved));
            QCOMPARE(readFile(saved), readFile(layers[i]->listFilePath()));
            QCOMPARE(qFromLittleEndian(records[i].zOrder), i);
        }
        QCOMPARE(listFiles().size(), copies ? 4 : 2);
    }

    // A save that fails leaves no copy behind and no scene file.
    void failedSaveTakesItsCopiesBack()
    {
        SceneItemData* first = layerWithList(SCENE_KIND_MOVIE, {"/m/a.mp4"}, "21");
        SceneItemData* second = layerWithList(SCENE_KIND_PICTURES, {"/p/a.png"}, "22");
        QVERIFY(first && second);
        // The second list is too large to copy.
        {
            QFile f(second->listFilePath());
            QVERIFY(f.resize(SceneListFile::kMaxFileBytes + 1));
        }
        const QStringList before = listFiles();
        QVERIFY(!SceneStore::Save("A", kHeader, {first, second}, 1280, 720, {}));
        QCOMPARE(listFiles(), before);
        QVERIFY(!QFileInfo::exists(SceneFile::PathOf("A")));
        // A name that cannot be a file name writes nothing either.
        QVERIFY(!SceneStore::Save("../A", kHeader, {first}, 1280, 720, {}));
        QCOMPARE(listFiles(), before);
    }

    // Kept records go back at their places, byte for byte, their own order
    // untouched; the rows are numbered by where they end up.
    void keptRecordsGoBackWhereTheyWere()
    {
        SceneItemData* a = layerWithList(SCENE_KIND_MOVIE, {"/m/a.mp4"}, "31");
        SceneItemData* b = layerWithList(SCENE_KIND_MOVIE, {"/m/b.mp4"}, "32");
        QVERIFY(a && b);
        SceneFile::SkippedRecord middle{
            1, sceneRecord(7, "41", "odd", {1, 2, 3, 4}, false, QSize(), 99)};
        SceneFile::SkippedRecord past{
            10, sceneRecord(9, "42", "odder", {5, 6, 7, 8}, true, QSize(), 77)};
        QVERIFY(SceneStore::Save("default", kHeader, {a, b}, 1280, 720, {middle, past}));

        // The kept records are of kinds this program does not show: the
        // reader hands them back apart, with their places.
        SCENE_FILE_HEADER header;
        QList<SceneItemData_Save> records;
        QList<SceneFile::SkippedRecord> skipped;
        QVERIFY(SceneFile::Read(SceneFile::PathOf("default"), header, records, nullptr, &skipped));
        QCOMPARE(header.count, 4);
        QCOMPARE(records.size(), 2);
        QCOMPARE(QByteArray(records[0].uuid), QByteArray("31"));
        QCOMPARE(QByteArray(records[1].uuid), QByteArray("32"));
        QCOMPARE(qFromLittleEndian(records[0].zOrder), 0);
        QCOMPARE(qFromLittleEndian(records[1].zOrder), 2);
        QCOMPARE(skipped.size(), 2);
        QCOMPARE(skipped[0].index, 1);
        QVERIFY(std::memcmp(&skipped[0].record, &middle.record, sizeof middle.record) == 0);
        QCOMPARE(skipped[1].index, 3);
        QVERIFY(std::memcmp(&skipped[1].record, &past.record, sizeof past.record) == 0);
    }

    // A loaded layer of a named scene gets its own copy; one of the working
    // scene keeps its file.
    void loadedLayersOwnTheirLists()
    {
        SceneItemData* layer = layerWithList(SCENE_KIND_PICTURES, {"/p/a.png"}, "51");
        QVERIFY(layer);
        const QString original = layer->listFilePath();
        SceneStore::TakeOwnListFile("default", layer);
        SceneStore::TakeOwnListFile(QString(), layer);
        QCOMPARE(layer->listFilePath(), original);
        SceneStore::TakeOwnListFile("A", layer);
        QVERIFY(layer->listFilePath() != original);
        QCOMPARE(readFile(layer->listFilePath()), readFile(original));

        QVERIFY(SceneStore::Save("A", kHeader, {layer}, 1280, 720, {}));
        SCENE_FILE_HEADER header;
        QList<SceneItemData_Save> records;
        QList<SceneFile::SkippedRecord> kept;
        QVERIFY(SceneStore::Load("A", header, records, kept));
        QCOMPARE(records.size(), 1);
        QCOMPARE(header.width, 1280);
        QVERIFY(!SceneStore::Load("missing", header, records, kept));
        QVERIFY(!SceneStore::Load("../A", header, records, kept));
    }

    // The sweep deletes a list only when no layer, no kept record and no
    // file of the scene folder names it; an unreadable scene file keeps all.
    void sweepDeletesOnlyWhatNothingNames()
    {
        const QString byLayer = newListFile(SCENE_KIND_MOVIE);
        const QString byKept = newListFile(SCENE_KIND_PICTURES);
        const QString byScene = newListFile(SCENE_KIND_PICTURES);
        const QString orphan = newListFile(SCENE_KIND_MOVIE);
        const QString other = CPublic::GetCacheDataPath() + "/notes.txt";
        QVERIFY(SceneListFile::WriteLines(other, {"x"}));
        {
            // Any bytes naming it count, not only a readable scene.
            QFile f(SceneFile::PathOf("scribbled"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("garbage " + byScene.toLocal8Bit() + " garbage");
        }
        const SceneFile::SkippedRecord kept{0, sceneRecord(SCENE_KIND_PICTURES, "61", "k",
                                                           {0, 0, 500, 500}, false, QSize(), 0,
                                                           byKept)};
        const QString huge = SceneFile::PathOf("huge");
        {
            QFile f(huge);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(SceneFile::kMaxBytes + 1));
        }
        SceneStore::RemoveUnusedListFiles({byLayer}, {kept});
        QVERIFY(QFileInfo::exists(orphan));

        QVERIFY(QFile::remove(huge));
        SceneStore::RemoveUnusedListFiles({byLayer}, {kept});
        QVERIFY(QFileInfo::exists(byLayer));
        QVERIFY(QFileInfo::exists(byKept));
        QVERIFY(QFileInfo::exists(byScene));
        QVERIFY(QFileInfo::exists(other));
        QVERIFY(!QFileInfo::exists(orphan));
    }
};

ZD_TEST_MAIN(TestSceneStore, QApplication)
#include "tst_scenestore.moc"
