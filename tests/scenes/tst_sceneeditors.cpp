// The layer editors and the two scene dialogs: what their OK stores in the
// layer and sends to the engine (the change masks), the movie and picture
// list files they write, and what they refuse instead of losing it.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QStringListModel>
#include <QTextEdit>

#include <cstring>

#include "cpublic.h"
#include "filteritem.h"
#include "qfilterswidget.h"
#include "qlivesavenamedlg.h"
#include "qlivescenesetupdlg.h"
#include "qmycolorpickbutton.h"
#include "qmyfilters.h"
#include "qscenecamerasetup.h"
#include "qscenemoviesetup.h"
#include "qscenepicturesetup.h"
#include "qscenetextsetup.h"
#include "scenefile.h"
#include "scenelistfile.h"
#include "scenetestsupport.h"
#include "zdtestmain.h"

using namespace scenetest;

namespace
{

// The family fontconfig's own matcher picks for a name, regular and upright
// as a new text layer is.
QString fcMatch(const QString& family)
{
    // Asks fc-match for the first family it picks for a regular, upright, scalable face. The
    // format string prints no line end, so the output is compared as it stands.
    QProcess p;
    p.start("fc-match", {"-f", "%{family[0]}", family + ":weight=80:slant=0:scalable=true"});
    // A run that takes longer than 10 s, or exits non-zero, yields an empty name, and the font
    // comparison that uses it then fails.
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Collects the masks in the order the calls were traced. For each line it takes the text after
// "mask=" and drops its last character, so a line ending "mask=34)" gives 34. Text that is not a
// number gives 0.
QList<int> sentMasks()
{
    QList<int> masks;
    for (const QString& line : calls("ZD_EditOverlayDeviceCfg"))
        masks << line.section("mask=", 1).chopped(1).toInt();
    return masks;
}

} // namespace

class TestSceneEditors : public QObject
{
    Q_OBJECT

    MainStandIn* m_main = nullptr;
    // Records the text of every message box shown; init empties it, so each test sees only its own
    // messages.
    MessageBoxScript m_boxes;
    // The files the file dialog hook hands back. An empty list makes the hook report the dialog as
    // cancelled.
    QStringList m_chosen;

    // The caller owns the returned layer; the tests hold it in a unique_ptr.
    SceneItemData* layer(int kind)
    {
        auto* l = new SceneItemData(nullptr);
        l->InitDefaultData(kind);
        return l;
    }
    // A layer whose list file holds these bytes.
    SceneItemData* listLayer(int kind, const QByteArray& bytes)
    {
        SceneItemData* l = layer(kind);
        // Only the movie kind gets ".movie-list"; every other kind gets ".picture-list".
        const QString path =
            SceneListFile::NewPath(kind == SCENE_KIND_MOVIE ? ".movie-list" : ".picture-list");
        SceneFile::WriteWhole(path, bytes);
        l->setListFilePath(path);
        return l;
    }

    // The movie or the pictures editor, open on a layer.
    static std::unique_ptr<QSceneListSetup> listEditor(int kind, SceneItemData* l, bool editing)
    {
        // Returns the common base so the data-driven tests drive both editors through the same
        // calls.
        if (kind == SCENE_KIND_MOVIE) {
            auto movie = std::make_unique<QSceneMovieSetup>(nullptr);
            movie->InitValue(l, editing);
            return movie;
        }
        auto pictures = std::make_unique<QScenePictureSetup>(nullptr);
        pictures->InitValue(l, editing);
        return pictures;
    }

private slots:
    void initTestCase()
    {
        bringUp();
        m_main = new MainStandIn;
        AfxSetMainWindow(m_main);
        // Installed once for the whole run. The lambda reads m_chosen when the dialog is opened,
        // so a test sets m_chosen just before onAddClick.
        CPublic::setFileDialogHook([this](FileDialogRequest& r) {
            r.answer = m_chosen;
            return !m_chosen.isEmpty();
        });
    }
    void cleanupTestCase()
    {
        CPublic::setFileDialogHook({});
        zdtest::stopProgram();
    }
    void init()
    {
        // Trace, recorded messages and chosen files are emptied before each test, so the call and
        // message checks count only what the current test caused.
        ZDT_ClearTrace();
        m_boxes.clear();
        m_chosen.clear();
    }

    // ---- Device layers ----

    void cameraAddingSendsNothing()
    {
        std::unique_ptr<SceneItemData> l(layer(SCENE_KIND_CAMERA));
        // The true here, like the "add" dialog in cameraEditMasks, opens the editor in adding
        // mode. OK then stores defaults in the layer but sends nothing to the engine and writes no
        // filter file.
        QSceneCameraSetup dlg(nullptr, true);
        dlg.InitAll(false, l.get());
        QVERIFY(child<QPushButton>(&dlg, "btnOK")->isEnabled());
        dlg.onOKClick();
        QCOMPARE(dlg.result(), 1);
        QVERIFY(calls("ZD_EditOverlayDeviceCfg").isEmpty());
        QVERIFY(!l->getCapturerName().isEmpty());
        QCOMPARE(l->deviceParams()->autoAudio, 1);
        QCOMPARE(l->deviceParams()->format.width, 0); // "Default"
        QVERIFY(!QFileInfo::exists(CPublic::GetCacheDataPath() + "/" + l->uuid + ".filter"));
    }

    // The change column selects a branch of the switch in cameraEditMasks: 0 no change, 1 opacity
    // and rate, 2 format, 3 automatic audio off, 4 the layer's error flag. Rows 0 and 1 expect a
    // single call; rows 2 to 4 expect one more call before it.
    void cameraEditMasks_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<QList<int>>("masks");
        QTest::newRow("nothing") << 0 << QList<int>{34};
        QTest::newRow("alpha and fps only") << 1 << QList<int>{34};
        QTest::newRow("format") << 2 << QList<int>{4, 34};
        QTest::newRow("auto audio") << 3 << QList<int>{4, 34};
        QTest::newRow("in error") << 4 << QList<int>{4, 34};
    }
    void cameraEditMasks()
    {
        QFETCH(int, change);
        QFETCH(QList<int>, masks);
        std::unique_ptr<SceneItemData> l(layer(SCENE_KIND_CAMERA));
        {
            // The layer is first accepted through an adding editor so the editing one starts from
            // stored values. The scope destroys that editor before the trace is cleared.
            QSceneCameraSetup add(nullptr, true);
            add.InitAll(false, l.get());
            add.onOKClick();
        }
        ZDT_ClearTrace();
        QSceneCameraSetup dlg(nullptr, false);
        dlg.InitAll(false, l.get());
        switch (change) {
        case 1:
            child<QSlider>(&dlg, "slider")->setValue(40);
            child<QComboBox>(&dlg, "comb_dev_fps")->setCurrentIndex(2);
            break;
        case 2:
            // Index 1 changes the format only if a second entry exists, so its presence is checked
            // first.
            QVERIFY(child<QComboBox>(&dlg, "comb_dev_format")->count() > 1);
            child<QComboBox>(&dlg, "comb_dev_format")->setCurrentIndex(1);
            break;
        case 3:
            child<QCheckBox>(&dlg, "chk_audio")->setChecked(false);
            break;
        case 4:
            // Set after InitAll, so only OK can see the error state; it still leads to the extra
            // call.
            l->hasError = 1;
            break;
        default:
            break;
        }
        dlg.onOKClick();
        QCOMPARE(dlg.result(), 1);
        QCOMPARE(sentMasks(), masks);
        if (change == 1) {
            QCOMPARE(l->alpha, 40);
        }
        if (change == 2) {
            QVERIFY(l->deviceParams()->format.width > 0);
        }
    }

    // The layer's filters, edited in its editor, reach the engine under the
    // layer's key and are stored in the key's filter file on OK.
    void cameraFiltersUseTheLayerKey()
    {
        std::unique_ptr<SceneItemData> l(layer(SCENE_KIND_CAMERA));
        QSceneCameraSetup dlg(nullptr, false);
        dlg.InitAll(false, l.get());
        auto* list = child<QFiltersWidget>(&dlg, "filterwd");
        QVERIFY(list->filters);
        FILTERITEM item;
        std::memset(&item, 0, sizeof item);
        item.type = FILTER_CUSTOM;
        item.enabled = 1;
        std::strcpy(item.cmd, "hflip");
        // The id comes from the widget's own filter list so the new filter does not reuse an
        // existing id.
        item.id = list->filters->NewFilterId();
        list->filters->addFilter(item);
        // The filter reaches the engine as soon as it is added, before OK, with the layer's uuid
        // as its pip key. The filter file is written only on OK.
        QCOMPARE(calls("ZD_AddFilter").size(), 1);
        QVERIFY(calls("ZD_AddFilter").first().startsWith("ZD_AddFilter(pip=" + l->uuid + ","));
        dlg.onOKClick();
        QVERIFY(QFileInfo::exists(CPublic::GetCacheDataPath() + "/" + l->uuid + ".filter"));
    }

    void audioLayer()
    {
        std::unique_ptr<SceneItemData> l(layer(SCENE_KIND_AUDIO));
        QSceneCameraSetup dlg(nullptr, false);
        // The true opens the audio form. Its OK sends a single call with mask 32 and stores the
        // volume and the audio device kind.
        dlg.InitAll(true, l.get());
        QVERIFY(child<QComboBox>(&dlg, "cbx_audio")->count() > 0);
        child<QSlider>(&dlg, "slider_vol_2")->setValue(30);
        dlg.onOKClick();
        QCOMPARE(sentMasks(), QList<int>{32});
        QCOMPARE(l->volume, 30);
        QCOMPARE(l->deviceParams()->device.kind, uint32_t(ZD_DEVICE_KIND_AUDIO));
        // In its error state the device is opened again.
        ZDT_ClearTrace();
        l->hasError = 1;
        QSceneCameraSetup again(nullptr, false);
        again.InitAll(true, l.get());
        again.onOKClick();
        QCOMPARE(sentMasks(), (QList<int>{4, 32}));
    }

    void noDeviceNoOK()
    {
        std::unique_ptr<SceneItemData> l(layer(SCENE_KIND_CAMERA));
        // The device query returns 0 only while InitAll runs; the script is removed at once so
        // later calls get the usual list.
        ZDT_ScriptResult("ZD_GetCaptureDevices", 0);
        QSceneCameraSetup dlg(nullptr, true);
        dlg.InitAll(false, l.get());
        ZDT_ClearScript("ZD_GetCaptureDevices");
        QCOMPARE(child<QComboBox>(&dlg, "comb_dev_name")->count(), 0);
        QVERIFY(!child<QPushButton>(&dlg, "btnOK")->isEnabled());
        // Calling onOKClick directly, past the disabled button, still does not accept the dialog.
        dlg.onOKClick();
        QCOMPARE(dlg.result(), 0);
    }

    // ---- Movie layers ----

    void movieListRoundTrip()
    {
        std::unique_ptr<SceneItemData> l(
            listLayer(SCENE_KIND_MOVIE, "/v/a.mp4\n/v/[Error]/b.mp4\n"));
        // Flags entry 0 as failing. The editor shows it with an "[Error]" prefix, while the second
        // line holds the same text as part of its path and is shown unchanged.
        l->movieParams()->fileError[0] = 1;
        QSceneMovieSetup dlg(nullptr);
        dlg.InitValue(l.get(), true);
        QCOMPARE(dlg.entries(), (QStringList{"[Error]/v/a.mp4", "/v/[Error]/b.mp4"}));
        dlg.onOKClick();
        QCOMPARE(dlg.result(), 1);
        // The mark goes; the same text inside a real path stays.
        QCOMPARE(readFile(l->listFilePath()), QByteArray("/v/a.mp4\n/v/[Error]/b.mp4\n"));
        // The list is unchanged, so the command stays 16; movieCommands expects 17 once entries
        // are added or removed.
        QCOMPARE(sentMasks(), QList<int>{38});
        QCOMPARE(l->movieParams()->command, 16);
    }

    // Command 17 follows an added or removed entry, 16 an unchanged list. In the double-click row
    // the click already writes the added file (see doubleClickPlaysItsLine), so OK finds the list
    // unchanged and expects 16.
    void movieCommands_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("command");
        QTest::newRow("only settings") << 0 << 16;
        QTest::newRow("entry added") << 1 << 17;
        QTest::newRow("entry removed") << 2 << 17;
        QTest::newRow("double click, then OK") << 3 << 16;
    }
    void movieCommands()
    {
        QFETCH(int, step);
        QFETCH(int, command);
        std::unique_ptr<SceneItemData> l(listLayer(SCENE_KIND_MOVIE, "/v/a.mp4\n/v/b.mp4\n"));
        QSceneMovieSetup dlg(nullptr);
        dlg.InitValue(l.get(), true);
        // The second order button is set in every row; loopMode 1 at the end shows OK stored it.
        child<QRadioButton>(&dlg, "radio2")->setChecked(true);
        if (step == 1) {
            m_chosen = {"C:\\v\\c.mp4"};
            dlg.onAddClick();
            // The chosen Windows path is shown with forward slashes.
            QCOMPARE(dlg.entries().last(), QString("C:/v/c.mp4"));
        } else if (step == 2) {
            // Here the delete acts on the current index; longListsAreKeptWhole selects through the
            // selection model instead.
            child<QListView>(&dlg, "listView")->setCurrentIndex(dlg.model->index(0));
            dlg.onDelClick();
        } else if (step == 3) {
            m_chosen = {"/v/c.mp4"};
            dlg.onAddClick();
            // Row 1 is "/v/b.mp4". The double click sets command 2, the index and the path at
            // once, without OK.
            dlg.onListDBClick(dlg.model->index(1));
            QCOMPARE(l->movieParams()->command, 2);
            QCOMPARE(l->movieParams()->currentIndex, 1);
            QCOMPARE(QString(l->movieParams()->currentPath), QString("/v/b.mp4"));
        }
        // Cleared so the masks checked next come from OK alone.
        ZDT_ClearTrace();
        dlg.onOKClick();
        QCOMPARE(l->movieParams()->command, command);
        QCOMPARE(sentMasks(), QList<int>{38});
        QCOMPARE(l->movieParams()->loopMode, 1);
    }

    void movieAddingSendsNothing()
    {
        std::unique_ptr<SceneItemData> l(layer(SCENE_KIND_MOVIE));
        QSceneMovieSetup dlg(nullptr);
        dlg.InitValue(l.get(), false);
        // In adding mode the panel named "widget" is hidden.
        QVERIFY(child<QWidget>(&dlg, "widget")->isHidden());
        m_chosen = {"/v/a.mp4"};
        dlg.onAddClick();
        dlg.onOKClick();
        QCOMPARE(dlg.result(), 1);
        QVERIFY(calls("ZD_EditOverlayDeviceCfg").isEmpty());
        // Command 0 and no traced call: adding a movie layer tells the engine nothing until the
        // layer is added elsewhere.
        QCOMPARE(l->movieParams()->command, 0);
        QCOMPARE(readFile(l->listFilePath()), QByteArray("/v/a.mp4\n"));
        QVERIFY(l->listFilePath().startsWith(CPublic::GetCacheDataPath() + "/"));
        QVERIFY(l->listFilePath().endsWith(".movie-list"));
    }

    // One use of the open dialog adds at most 256 files, whatever the list
    // already holds; what is past them is refused with a message.
    void addingIsBounded_data()
    {
        // The bound is per use of the dialog, not a total. 300 chosen gives 256 and 44 refused;
        // 250 + 6 = 256; 256 + 1 = 257; 200 + 100 = 300; and 300 + 256 = 556 with 44 refused
        // again.
        QTest::addColumn<int>("inList");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("300 at once") << 0 << 300 << 256
                                     << QStringList{"At most 256 files are added at a time: 44 of "
                                                    "the chosen files were not added."};
        QTest::newRow("filling up") << 250 << 6 << 256 << QStringList{};
        QTest::newRow("one more to 256") << 256 << 1 << 257 << QStringList{};
        QTest::newRow("past a list filled by hand") << 200 << 100 << 300 << QStringList{};
        QTest::newRow("300 at once to a list of 300")
            << 300 << 300 << 556
            << QStringList{
                   "At most 256 files are added at a time: 44 of the chosen files were not added."};
    }
    void addingIsBounded()
    {
        QFETCH(int, inList);
        QFETCH(int, chosen);
        QByteArray lines;
        for (int i = 0; i < inList; ++i)
            lines += "/old/" + QByteArray::number(i) + ".mp4\n";
        std::unique_ptr<SceneItemData> l(listLayer(SCENE_KIND_MOVIE, lines));
        QSceneMovieSetup dlg(nullptr);
        dlg.InitValue(l.get(), true);
        QCOMPARE(dlg.entries().size(), inList);
        for (int i = 0; i < chosen; ++i)
            m_chosen << QString("/v/%1.mp4").arg(i);
        dlg.onAddClick();
        QTEST(int(dlg.entries().size()), "entries");
        QTEST(m_boxes.texts(), "messages");
        dlg.onOKClick();
        QStringList saved;
        // The saved list has as many lines as the editor showed, so refused files were never
        // written.
        QVERIFY(SceneListFile::ReadLines(l->listFilePath(), saved));
        QTEST(int(saved.size()), "entries");
    }

    // Lists longer than the 256 positions the error flags count are kept
    // whole: every entry read, in order, and written back as it was unless
    // the user removed it.
    void longListsAreKeptWhole_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<int>("removed"); // row removed before OK, -1 none
        QTest::newRow("movies, edited") << int(SCENE_KIND_MOVIE) << true << -1;
        QTest::newRow("movies, added") << int(SCENE_KIND_MOVIE) << false << -1;
        QTest::newRow("pictures, edited") << int(SCENE_KIND_PICTURES) << true << -1;
        QTest::newRow("pictures, added") << int(SCENE_KIND_PICTURES) << false << -1;
        QTest::newRow("movies, one past 256 removed") << int(SCENE_KIND_MOVIE) << true << 280;
        QTest::newRow("pictures, the first removed") << int(SCENE_KIND_PICTURES) << true << 0;
    }
    void longListsAreKeptWhole()
    {
        QFETCH(int, kind);
        QFETCH(bool, editing);
        QFETCH(int, removed);
        QList<QByteArray> lines;
        // 300 lines, more than the 256 positions the error flags count.
        for (int i = 0; i < 300; ++i)
            lines << "/media/" + QByteArray::number(i) +
                         (kind == SCENE_KIND_MOVIE ? ".mp4" : ".png");
        // Joined with '\n' plus a final '\n', so the file ends in a line end. The expected bytes
        // are rebuilt the same way after a removal.
        std::unique_ptr<SceneItemData> l(listLayer(kind, lines.join('\n') + '\n'));
        std::unique_ptr<QSceneListSetup> dlg = listEditor(kind, l.get(), editing);
        QCOMPARE(dlg->entries().size(), 300);
        QCOMPARE(dlg->entries().last(), QString::fromLatin1(lines.last()));
        if (removed >= 0) {
            auto* view = child<QListView>(dlg.get(), "listView");
            // ClearAndSelect leaves exactly this row selected before onDelClick.
            view->selectionModel()->select(dlg->model->index(removed),
                                           QItemSelectionModel::ClearAndSelect);
            dlg->onDelClick();
            lines.removeAt(removed);
        }
        ZDT_ClearTrace();
        dlg->onOKClick();
        QCOMPARE(dlg->result(), 1);
        QVERIFY(m_boxes.texts().isEmpty());
        QCOMPARE(readFile(l->listFilePath()), lines.join('\n') + '\n');
        // Only a changed list is loaded again by the engine.
        if (editing) {
            // Each kind keeps its command in its own params block, so the one matching the kind is
            // read.
            const int command =
                kind == SCENE_KIND_MOVIE ? l->movieParams()->command : l->pictureParams()->command;
            const int reload =
                kind == SCENE_KIND_MOVIE ? ZD_MOVIE_CMD_APPLY_RELOAD : ZD_PICTURE_CMD_APPLY_RELOAD;
            // The reload command is expected exactly when a row was removed; an untouched list is
            // not loaded again.
            QCOMPARE(command == reload, removed >= 0);
        }
    }

    // Lines the editor shows decoded, or not at all, go back as they were
    // stored: only a line the user removed is gone, and an added file
    // follows the lines read. A list holding a NUL (the engine reads
    // nothing after it, and would not play a file added there) is kept as
    // it stands.
    void oddLinesAreKeptByteForByte_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<QByteArray>>("lines"); // as stored, line ends included
        QTest::addColumn<int>("removed");             // the line whose row is removed; -1 none
        QTest::addColumn<QString>("added");           // a file added; empty: none
        QTest::addColumn<bool>("keptAsIs");
        const int movies = SCENE_KIND_MOVIE, pictures = SCENE_KIND_PICTURES;
        // 3 + 1100 + 5 = 1108 bytes, longer than the over-long rows expect the editor to show as
        // an entry; the line is still written back whole.
        const QByteArray tooLong = "/m/" + QByteArray(1100, 'x') + ".mp4\n";
        const QList<QByteArray> overLong = {"/m/a.mp4\n", tooLong, "/m/b.mp4\n"};
        const QList<QByteArray> crLf = {"/p/a.png\r\n", "/p/b.png\r\n", "/p/c.png\r\n"};
        const QList<QByteArray> latin1 = {"/m/caf\xe9.mp4\n", "/m/b.mp4\n", "/m/\xff\xfe.mp4\n"};
        const QList<QByteArray> blank = {"/p/a.png\n", "\n", "/p/b.png\n", "\n"};
        const QList<QByteArray> noEnd = {"/m/a.mp4\n", "/m/b.mp4"};
        // The explicit length 11 keeps the NUL inside; a plain literal would stop at it.
        const QList<QByteArray> withNul = {"/m/a.mp4\n", QByteArray("/m/b\0x.mp4\n", 11),
                                           "/m/c.mp4\n"};
        QTest::newRow("over-long line, unchanged") << movies << overLong << -1 << "" << false;
        QTest::newRow("over-long line, one removed") << movies << overLong << 2 << "" << false;
        QTest::newRow("CR LF, unchanged") << pictures << crLf << -1 << "" << false;
        QTest::newRow("CR LF, one removed") << pictures << crLf << 1 << "" << false;
        QTest::newRow("CR LF, one added") << pictures << crLf << -1 << "/p/d.png" << false;
        QTest::newRow("Latin-1, unchanged") << movies << latin1 << -1 << "" << false;
        QTest::newRow("Latin-1, one removed") << movies << latin1 << 1 << "" << false;
        QTest::newRow("empty lines, unchanged") << pictures << blank << -1 << "" << false;
        QTest::newRow("empty lines, one removed") << pictures << blank << 2 << "" << false;
        QTest::newRow("no last line end, one removed") << movies << noEnd << 0 << "" << false;
        QTest::newRow("no last line end, one added")
            << movies << noEnd << -1 << "/m/c.mp4" << false;
        QTest::newRow("a NUL inside") << movies << withNul << -1 << "" << true;
        QTest::newRow("a NUL inside, pictures") << pictures << withNul << -1 << "" << true;
    }
    void oddLinesAreKeptByteForByte()
    {
        QFETCH(int, kind);
        QFETCH(QList<QByteArray>, lines);
        QFETCH(int, removed);
        QFETCH(QString, added);
        QFETCH(bool, keptAsIs);
        const QByteArray stored = lines.join();
        std::unique_ptr<SceneItemData> l(listLayer(kind, stored));
        std::unique_ptr<QSceneListSetup> dlg = listEditor(kind, l.get(), true);
        // Only a list holding a NUL brings a message and a disabled delete button.
        QCOMPARE(m_boxes.texts().size(), keptAsIs ? 1 : 0);
        QCOMPARE(child<QPushButton>(dlg.get(), "btndel")->isEnabled(), !keptAsIs);
        QByteArray expected = stored;
        if (removed >= 0) {
            // The row shows the path the engine reads from the line.
            QByteArray path = lines[removed];
            while (path.endsWith('\n') || path.endsWith('\r'))
                path.chop(1);
            const int row = int(dlg->entries().indexOf(QString::fromLocal8Bit(path)));
            QVERIFY(row >= 0);
            auto* view = child<QListView>(dlg.get(), "listView");
            view->selectionModel()->select(dlg->model->index(row),
                                           QItemSelectionModel::ClearAndSelect);
            dlg->onDelClick();
            lines.removeAt(removed);
            expected = lines.join();
        }
        if (!added.isEmpty()) {
            m_chosen = {added};
            dlg->onAddClick();
            // A list whose last line has no end gets one before the added file: "/m/b.mp4" becomes
            // "/m/b.mp4\n/m/c.mp4\n".
            if (!expected.endsWith('\n'))
                expected += '\n';
            expected += added.toLocal8Bit() + '\n';
        }
        dlg->onOKClick();
        QCOMPARE(dlg->result(), 1);
        QCOMPARE(readFile(l->listFilePath()), expected);
    }

    // A double click plays the file of the row's own line: the engine counts
    // every line of the list, the ones without a row too.
    void doubleClickPlaysItsLine()
    {
        std::unique_ptr<SceneItemData> l(listLayer(SCENE_KIND_MOVIE, "\n/m/a.mp4\n\n/m/b.mp4\n"));
        QSceneMovieSetup dlg(nullptr);
        dlg.InitValue(l.get(), true);
        QCOMPARE(dlg.entries(), (QStringList{"/m/a.mp4", "/m/b.mp4"}));
        m_chosen = {"/m/c.mp4"};
        dlg.onAddClick();
        dlg.onListDBClick(dlg.model->index(1));
        QCOMPARE(l->movieParams()->currentIndex, 3);
        QCOMPARE(QString(l->movieParams()->currentPath), QString("/m/b.mp4"));
        // The added file was written after the lines read, and is played
        // at its line.
        QCOMPARE(readFile(l->listFilePath()), QByteArray("\n/m/a.mp4\n\n/m/b.mp4\n/m/c.mp4\n"));
        dlg.onListDBClick(dlg.model->index(2));
        QCOMPARE(l->movieParams()->currentIndex, 4);
    }

    // A list file the editor cannot read whole (here larger than it reads)
    // is played as it stands: the editor says so, offers no add or delete,
    // and its OK leaves the file as it was.
    void unreadableListIsKept()
    {
        const QByteArray bytes =
            "/media/a.mp4\n" + QByteArray(int(SceneListFile::kMaxFileBytes), 'x') + "\n";
        std::unique_ptr<SceneItemData> l(listLayer(SCENE_KIND_MOVIE, bytes));
        QSceneMovieSetup dlg(nullptr);
        dlg.InitValue(l.get(), true);
        QCOMPARE(m_boxes.texts(), QStringList{"The play list " + l->listFilePath() +
                                              " cannot be read whole: it is kept as it is and "
                                              "cannot be changed here."});
        QVERIFY(!child<QPushButton>(&dlg, "btnadd")->isEnabled());
        QVERIFY(!child<QPushButton>(&dlg, "btndel")->isEnabled());
        dlg.onOKClick();
        QCOMPARE(dlg.result(), 1);
        QCOMPARE(readFile(l->listFilePath()), bytes);
    }

    void pathTooLongIsRefused()
    {
        std::unique_ptr<SceneItemData> l(layer(SCENE_KIND_MOVIE));
        QSceneMovieSetup dlg(nullptr);
        dlg.InitValue(l.get(), false);
        // 1 + 1100 + 4 = 1105 characters, refused; the second file from the same pick is still
        // added.
        m_chosen = {"/" + QString(1100, 'x') + ".mp4", "/v/ok.mp4"};
        dlg.onAddClick();
        QCOMPARE(dlg.entries(), QStringList{"/v/ok.mp4"});
        QCOMPARE(m_boxes.texts(), QStringList{"A file whose path is too long was not added."});
    }

    // A list file written elsewhere with more lines than the error flags
    // count opens with every line, as the engine plays them.
    void overlongListOpensWithWhatPlays()
    {
        QByteArray lines;
        for (int i = 0; i < 300; ++i)
            lines += "/p/" + QByteArray::number(i) + ".png\n";
        std::unique_ptr<SceneItemData> l(listLayer(SCENE_KIND_PICTURES, lines));
        QScenePictureSetup dlg(nullptr);
        // Even in adding mode (false) the existing list is read whole, all 300 lines.
        dlg.InitValue(l.get(), false);
        QCOMPARE(dlg.entries().size(), 300);
        QCOMPARE(dlg.entries().last(), QString("/p/299.png"));
        QVERIFY(m_boxes.texts().isEmpty());
    }

    void unwritableListKeepsEditorOpen()
    {
        std::unique_ptr<SceneItemData> l(layer(SCENE_KIND_MOVIE));
        // A directory created where a list file is expected, so writing the list there must fail.
        const QString folder = CPublic::GetCacheDataPath() + "/stands-in-the-way.movie-list";
        QDir().mkpath(folder);
        QSceneMovieSetup dlg(nullptr);
        dlg.InitValue(l.get(), false);
        // Pointing the editor at that directory sends OK's write there.
        dlg.listPath = folder;
        child<QLineEdit>(&dlg, "edit_name")->setText("Renamed");
        dlg.onOKClick();
        QVERIFY(dlg.result() != 1);
        QCOMPARE(m_boxes.texts().size(), 1);
        // A failed write keeps the editor open and applies nothing: neither the new name nor a
        // list path reaches the layer.
        QVERIFY(l->name != "Renamed");
        QVERIFY(l->listFilePath().isEmpty());
    }

    void movieRemoteControl()
    {
        // 3725000 ms = 3725 s = 1 h 2 min 5 s; 7200000 ms = 2 h.
        QCOMPARE(QSceneMovieSetup::TimeText(3725000, 7200000), QString("01:02:05 / 02:00:00"));
        std::unique_ptr<SceneItemData> l(listLayer(SCENE_KIND_MOVIE, "/v/a.mp4\n"));
        QSceneMovieSetup dlg(nullptr);
        dlg.InitValue(l.get(), true);
        ZDT_ClearTrace();
        l->movieParams()->playState = 0;
        // With playState 0, pause sets command 8 and leaves the state at 0. With state 1, the next
        // click moves it to 2.
        dlg.onPauseClick();
        QCOMPARE(l->movieParams()->command, 8);
        QCOMPARE(l->movieParams()->playState, 0);
        l->movieParams()->playState = 1;
        dlg.onPauseClick();
        QCOMPARE(l->movieParams()->playState, 2);
        dlg.onSliderPressed();
        child<QSlider>(&dlg, "slider")->setMaximum(10000);
        child<QSlider>(&dlg, "slider")->setValue(4000);
        // Release seeks to the slider's value, 4000 on a maximum of 10000, stored as positionMs
        // with command 4.
        dlg.onSliderReleased();
        QCOMPARE(l->movieParams()->command, 4);
        QCOMPARE(l->movieParams()->positionMs, 4000);
        // Three calls: one for each pause click and one for the seek.
        QCOMPARE(sentMasks(), (QList<int>{4, 4, 4}));
    }

    // ---- Picture layers ----

    void pictureList()
    {
        std::unique_ptr<SceneItemData> l(listLayer(SCENE_KIND_PICTURES, "/p/a.png\n\n/p/b.png\n"));
        QScenePictureSetup dlg(nullptr);
        dlg.InitValue(l.get(), true);
        QCOMPARE(dlg.entries(), (QStringList{"/p/a.png", "/p/b.png"}));
        // 3 is the delay a new picture layer starts with, and OK stores it as delaySecs.
        QCOMPARE(child<QSpinBox>(&dlg, "spinBox")->value(), 3);
        child<QRadioButton>(&dlg, "radio2")->setChecked(true);
        dlg.onOKClick();
        // The empty line keeps its place: the engine counts it.
        QCOMPARE(readFile(l->listFilePath()), QByteArray("/p/a.png\n\n/p/b.png\n"));
        QCOMPARE(l->pictureParams()->command, 12);
        QCOMPARE(l->pictureParams()->order, 1);
        QCOMPARE(l->pictureParams()->delaySecs, 3);
        QCOMPARE(sentMasks(), QList<int>{6});

        ZDT_ClearTrace();
        QScenePictureSetup again(nullptr);
        again.InitValue(l.get(), true);
        m_chosen = {"/p/c.png"};
        again.onAddClick();
        again.onOKClick();
        // An added file turns the command from 12 into 13, while the mask stays 6.
        QCOMPARE(l->pictureParams()->command, 13);
        QCOMPARE(sentMasks(), QList<int>{6});
    }

    // ---- Text layers ----

    void newTextLayer()
    {
        std::unique_ptr<SceneItemData> l(layer(SCENE_KIND_TEXT));
        QSceneTextSetup dlg(nullptr);
        dlg.InitValue(l.get(), false);
        // A new text layer starts with empty text, size 96, both checkboxes clear, colour 0 and
        // opacity 100. Adding it sends nothing.
        QVERIFY(child<QTextEdit>(&dlg, "textEdit")->toPlainText().isEmpty());
        // "Tahoma", or where the machine lacks it the family fontconfig
        // draws it with, as its own matcher names it.
        QCOMPARE(child<QComboBox>(&dlg, "cbx1")->currentText(), fcMatch("Tahoma"));
        QCOMPARE(child<QComboBox>(&dlg, "cbx2")->currentText(), QString("96"));
        QVERIFY(!child<QCheckBox>(&dlg, "checkBox")->isChecked() &&
                !child<QCheckBox>(&dlg, "checkBox_2")->isChecked());
        QCOMPARE(child<QMyColorPickButton>(&dlg, "btncolor")->Color(), 0u);
        QCOMPARE(child<QSlider>(&dlg, "alpha_slider")->value(), 100);
        dlg.onOKClick();
        QVERIFY(calls("ZD_EditOverlayDeviceCfg").isEmpty());
    }

    // The font list offers families by their own names, each once: Qt's
    // "Family [Foundry]" entries are names no font lookup knows, and a text
    // set in one was drawn in the fallback font.
    void fontsByFamilyName()
    {
        std::unique_ptr<SceneItemData> l(layer(SCENE_KIND_TEXT));
        QSceneTextSetup dlg(nullptr);
        dlg.InitValue(l.get(), true);
        QComboBox* fonts = child<QComboBox>(&dlg, "cbx1");
        QStringList offered;
        for (int i = 0; i < fonts->count(); ++i)
            offered << fonts->itemText(i);
        QVERIFY(!offered.isEmpty());
        // A set the size of the list shows that no family is offered twice.
        QCOMPARE(QSet<QString>(offered.begin(), offered.end()).size(), offered.size());
        for (const QString& family : QFontDatabase::families()) {
            if (!family.endsWith(']'))
                continue;
            // Strips the " [Foundry]" suffix: "Sans [Foundry]" gives "Sans". Only the first such
            // family is checked (break below); with none the loop checks nothing.
            const QString name = family.left(family.lastIndexOf(" ["));
            QVERIFY2(!offered.contains(family), qPrintable(family));
            QVERIFY2(offered.contains(name), qPrintable(name));
            // A layer stored with that family shows and keeps it.
            std::strcpy(l->textParams()->font, name.toLocal8Bit().constData());
            QSceneTextSetup again(nullptr);
            again.InitValue(l.get(), true);
            QCOMPARE(child<QComboBox>(&again, "cbx1")->currentText(), name);
            again.onOKClick();
            QCOMPARE(QString(l->textParams()->font), name);
            break;
        }
    }

    void textIsPlain()
    {
        std::unique_ptr<SceneItemData> l(layer(SCENE_KIND_TEXT));
        // Markup and a line break are stored literally and must come back unchanged: the editor
        // treats them as plain text.
        std::strcpy(l->textParams()->text, "<b>bold</b> & line\nnext");
        QSceneTextSetup dlg(nullptr);
        dlg.InitValue(l.get(), true);
        QCOMPARE(child<QTextEdit>(&dlg, "textEdit")->toPlainText(),
                 QString("<b>bold</b> & line\nnext"));
        dlg.onOKClick();
        QCOMPARE(QString(l->textParams()->text), QString("<b>bold</b> & line\nnext"));
        QCOMPARE(sentMasks(), QList<int>{6});
    }

    void textFields_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("size");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("storedSize");
        // 255 bytes are accepted and 256 refused. 128 copies of U+00E9 are two bytes each when
        // encoded, 256 in all, so they are refused too. A refused OK leaves the text "before", the
        // size 96, shows one message and sends nothing.
        QTest::newRow("255 bytes") << QString(255, 'a') << "72" << true << 72;
        QTest::newRow("256 bytes refused") << QString(256, 'a') << "72" << false << 96;
        QTest::newRow("two-byte letters over") << QString(128, QChar(0xE9)) << "72" << false << 96;
        // "007" is stored as 7 and an emptied size as 0, both accepted.
        QTest::newRow("size 007") << "hi"
                                  << "007" << true << 7;
        QTest::newRow("size emptied") << "hi"
                                      << "" << true << 0;
    }
    void textFields()
    {
        QFETCH(QString, text);
        QFETCH(QString, size);
        QFETCH(bool, accepted);
        QFETCH(int, storedSize);
        std::unique_ptr<SceneItemData> l(layer(SCENE_KIND_TEXT));
        std::strcpy(l->textParams()->text, "before");
        const QString oldName = l->name;
        QSceneTextSetup dlg(nullptr);
        dlg.InitValue(l.get(), true);
        child<QTextEdit>(&dlg, "textEdit")->setPlainText(text);
        child<QComboBox>(&dlg, "cbx2")->setEditText(size);
        // The name is emptied in every row, yet the layer keeps its old name whether OK is
        // accepted or not.
        child<QLineEdit>(&dlg, "edit_name")->clear();
        dlg.onOKClick();
        QCOMPARE(dlg.result() == 1, accepted);
        QCOMPARE(m_boxes.texts().size(), accepted ? 0 : 1);
        QCOMPARE(l->textParams()->size, storedSize);
        QCOMPARE(QString::fromLocal8Bit(l->textParams()->text),
                 accepted ? text : QString("before"));
        QCOMPARE(l->name, oldName);
        QCOMPARE(sentMasks(), accepted ? QList<int>{6} : QList<int>{});
    }

    void textCancelSendsNothing()
    {
        std::unique_ptr<SceneItemData> l(layer(SCENE_KIND_TEXT));
        QSceneTextSetup dlg(nullptr);
        dlg.InitValue(l.get(), true);
        child<QTextEdit>(&dlg, "textEdit")->setPlainText("changed");
        dlg.onCancelClick();
        QCOMPARE(dlg.result(), 0);
        // Cancel leaves the layer's text at its initial empty value and sends nothing.
        QVERIFY(QString(l->textParams()->text).isEmpty());
        QVERIFY(calls("ZD_EditOverlayDeviceCfg").isEmpty());
    }

    // ---- Scene name and live size ----

    void saveName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << "A" << true;
        // Blanks alone pass. An empty name, a slash, a backslash, ".." or a leading dot are
        // refused with the same message.
        QTest::newRow("blanks") << "  " << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("hidden") << ".a" << false;
    }
    void saveName()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        QLiveSaveNameDlg dlg(nullptr);
        child<QLineEdit>(&dlg, "lineEdit")->setText(name);
        dlg.OnOK(); // Return
        QCOMPARE(dlg.result() == 1, accepted);
        QCOMPARE(m_boxes.texts(), accepted ? QStringList{} : QStringList{"Invalid file name"});
        if (accepted)
            QCOMPARE(dlg.name, name);
        // A second dialog, cancelled untouched, returns 0.
        QLiveSaveNameDlg other(nullptr);
        other.OnCancel(); // Escape
        QCOMPARE(other.result(), 0);
    }

    void liveSize_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("fps");
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::addColumn<QList<int>>("values");
        const QString same = "Same as live setting";
        const QString badSize =
            "The size value is invalid (Please fill string 320x240 ~ 3840x2160)";
        const QString badFps = "The FPS value is invalid(Please fill a number 15~60)";
        QTest::newRow("blanks around") << " 1280x720 "
                                       << "30" << QString() << QList<int>{1280, 720, 30};
        QTest::newRow("largest") << "3840x2160"
                                 << "60" << QString() << QList<int>{3840, 2160, 60};
        QTest::newRow("smallest") << "320x240"
                                  << "15" << QString() << QList<int>{320, 240, 15};
        // "Same as live setting" is stored as 0, for the size and the rate alike.
        QTest::newRow("same for both") << same << same << QString() << QList<int>{0, 0, 0};
        QTest::newRow("same size, typed rate") << same << "25" << QString() << QList<int>{0, 0, 25};
        QTest::newRow("upper-case X") << "1920X1080"
                                      << "30" << badSize << QList<int>{7, 8, 9};
        QTest::newRow("three parts") << "1920x1080x2"
                                     << "30" << badSize << QList<int>{7, 8, 9};
        QTest::newRow("3841 wide") << "3841x2160"
                                   << "30" << badSize << QList<int>{7, 8, 9};
        QTest::newRow("2161 high") << "3840x2161"
                                   << "30" << badSize << QList<int>{7, 8, 9};
        QTest::newRow("319 wide") << "319x240"
                                  << "30" << badSize << QList<int>{7, 8, 9};
        QTest::newRow("239 high") << "320x239"
                                  << "30" << badSize << QList<int>{7, 8, 9};
        QTest::newRow("fps 14") << "1280x720"
                                << "14" << badFps << QList<int>{7, 8, 9};
        QTest::newRow("fps 61") << "1280x720"
                                << "61" << badFps << QList<int>{7, 8, 9};
        QTest::newRow("fps no number") << "1280x720"
                                       << "fast" << badFps << QList<int>{7, 8, 9};
    }
    void liveSize()
    {
        QFETCH(QString, size);
        QFETCH(QString, fps);
        QFETCH(QString, message);
        QFETCH(QList<int>, values);
        QLiveSceneSetupDlg dlg(nullptr);
        // 7, 8 and 9 are outside every accepted value, so a refused OK shows as these values left
        // untouched.
        dlg.width = 7;
        dlg.height = 8;
        dlg.fps = 9;
        dlg.InitValues();
        child<QComboBox>(&dlg, "cbx1")->setEditText(size);
        child<QComboBox>(&dlg, "cbx2")->setEditText(fps);
        dlg.onOK();
        QCOMPARE(dlg.result() == 1, message.isEmpty());
        QCOMPARE(m_boxes.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
        QCOMPARE((QList<int>{dlg.width, dlg.height, dlg.fps}), values);
    }

    void liveSizeShowsValues()
    {
        QLiveSceneSetupDlg dlg(nullptr);
        dlg.width = 1280;
        dlg.height = 720;
        // A rate of 0 is shown as "Same as live setting", the reverse of the mapping in liveSize.
        dlg.fps = 0;
        dlg.InitValues();
        QCOMPARE(child<QComboBox>(&dlg, "cbx1")->currentText(), QString("1280x720"));
        QCOMPARE(child<QComboBox>(&dlg, "cbx2")->currentText(), QString("Same as live setting"));
    }
};

ZD_TEST_MAIN(TestSceneEditors, QApplication)
#include "tst_sceneeditors.moc"
