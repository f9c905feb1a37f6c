// The recorded-files window: newest first, filtered by kind, renamed in place
// by the rules of the list's fields, deleted with one question, played and
// opened through the desktop's opener, and never open twice.
#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPixmapCache>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QThread>
#include <cstring>

#include "itemdelegate.h"
#include "qfilesmanagerdlg.h"
#include "qmyfileshelper.h"
#include "qmylistview.h"
#include "qmypushbutton.h"
#include "zddialogdriver.h"
#include "zdmessageboxes.h"
#include "zdtestfiles.h"
#include "zdtestmain.h"

namespace
{

QString mediaDir()
{
    // Every capture in these tests is written under the home folder's Movies, and init empties and
    // recreates it, so only the files a test makes are found there.
    return QDir::homePath() + "/Movies";
}

// Writes content to a file in mediaDir and returns its full path; if the file cannot be opened it
// only warns and still returns the path, so the caller's later checks are what notice.
QString makeMedia(const QString& name, const QByteArray& content = "media")
{
    const QString path = mediaDir() + "/" + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qWarning("cannot write %s", qPrintable(path));
    f.write(content);
    return path;
}

QString nameOf(const FILE_ITEM* item)
{
    // The name field is a fixed array, so its byte size is passed to FileItemText along with it.
    return FileItemText(item->name, sizeof(item->name));
}

QMyListView* listOf(QFilesManagerDlg* w)
{
    // Found by object name: renaming listView in the window breaks this helper and every test that
    // uses it.
    return w->findChild<QMyListView*>("listView");
}

QStringList shownNames(QFilesManagerDlg* w)
{
    QStringList out;
    // Walks the proxy's rows, so the names come back sorted and filtered as the window shows them,
    // each proxy index mapped to its record through itemAt.
    for (int r = 0; r < w->proxy->rowCount(); ++r)
        out << nameOf(w->itemAt(w->proxy->index(r, 0)));
    return out;
}

using zdtest::waitForFile;

// Closes the window and lets it go.
void closeAndDelete(QFilesManagerDlg* w)
{
    if (!w)
        return;
    // The QPointer tells whether close and the deferred deletes already destroyed the window; only
    // one still alive is deleted here, so it is never deleted twice.
    QPointer<QFilesManagerDlg> guard(w);
    w->close();
    // Flushing DeferredDelete runs any deleteLater the close posted now, inside this call, instead
    // of at the next event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (guard)
        delete guard.data();
}

} // namespace

class TestQFilesManagerDlg : public QObject
{
    Q_OBJECT

    // Unscripted boxes answer No.
    zdtest::MessageBoxScript m_boxes;
    // File the opener script writes its argument to; initTestCase also exports it as OPENER_OUT
    // for the script.
    QString m_openerOut;

    // Each box shown, as "kind:text".
    QStringList questions() const
    {
        QStringList list;
        // Tests compare this against strings such as "2:Are you sure…", with the box kind before
        // the colon and its text after.
        for (const zdtest::ShownBox& b : m_boxes.boxes)
            list << QString("%1:%2").arg(b.kind).arg(b.text);
        return list;
    }

private slots:
    void initTestCase()
    {
        // Without the engine nothing else here can run; cleanupTestCase stops it again.
        QVERIFY(zdtest::startEngine());
        const QString script = QDir::homePath() + "/opener.sh";
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The script writes its first argument exactly, with printf '%s' and no newline, to a
        // .part file and then moves it into place, so waitForFile never sees a half-written
        // result.
        f.write("#!/bin/sh\nprintf '%s' \"$1\" > \"$OPENER_OUT.part\"\n"
                "/bin/mv \"$OPENER_OUT.part\" \"$OPENER_OUT\"\n");
        f.close();
        // Owner read, write and execute; without execute the window could not run the script.
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // Points the window's opener at this script, which is how playAndOpenThroughTheOpener sees
        // the path that was handed over.
        qputenv("VAZURIDAV_OPENER", script.toLocal8Bit());
        m_openerOut = QDir::homePath() + "/opener.out";
        qputenv("OPENER_OUT", m_openerOut.toLocal8Bit());
        m_boxes.answer = 0;
    }

    void cleanupTestCase() { zdtest::stopEngine(); }

    // Four captures, oldest first: a recording, a picture, a GIF, a TS part.
    void init()
    {
        // Together with the removals below, each test starts from the same four files, no
        // files.dat left by an earlier test and no stale opener output.
        QDir(mediaDir()).removeRecursively();
        QVERIFY(QDir().mkpath(mediaDir()));
        QFile::remove(CPublic::GetAppDatePath() + "/files.dat");
        QFile::remove(m_openerOut);
        m_boxes.clear();
        m_boxes.answers.clear();
        // A fresh catalog for every test; cleanup deletes it and sets the global back to null.
        g_Global.pFilesCatalog = new QMyFilesHelper;
        // The middle argument is the detail text; the status line shows it verbatim, so the
        // trailing comma appears doubled there as "00:00:10,, ".
        g_Global.pFilesCatalog->AddFile(makeMedia("Vid20240101120000.mp4"), "00:00:10,", "");
        g_Global.pFilesCatalog->AddFile(makeMedia("Pic20240101120001.png"), "1KB", "");
        g_Global.pFilesCatalog->AddFile(makeMedia("Pic20240101120002.gif"), "2KB", "");
        g_Global.pFilesCatalog->AddFile(makeMedia("Vid20240101120003.ts"), "00:01:00,", "");
        // Cleared after the files are added, so a test's traceCalls counts only the calls the test
        // itself caused.
        ZDT_ClearTrace();
    }

    void cleanup()
    {
        // Puts back the display scale and view mode that the cell and view tests change, so the
        // next test starts at scale 1 in the icon view.
        g_dpi_percent = 1.0;
        _view_mode = false;
        // Closes any window a test left open before the catalog holding the records it shows is
        // deleted below.
        closeAndDelete(QFilesManagerDlg::openInstance());
        delete g_Global.pFilesCatalog;
        g_Global.pFilesCatalog = nullptr;
    }

    void newestFirstAndFilteredByKind()
    {
        QFilesManagerDlg* w = QFilesManagerDlg::showOrRaise(nullptr);
        // The files were added oldest first, so newest first is their reverse order; All and Icon
        // start disabled because they are the current choices.
        QCOMPARE(shownNames(w), QStringList({"Vid20240101120003.ts", "Pic20240101120002.gif",
                                             "Pic20240101120001.png", "Vid20240101120000.mp4"}));
        QVERIFY(!w->findChild<QMyPushButton*>("btnAll")->isEnabled());
        QVERIFY(!w->findChild<QMyPushButton*>("btnIcon")->isEnabled());
        QCOMPARE(listOf(w)->viewMode(), QListView::IconMode);

        // Each kind button filters the proxy, disables itself and enables All again; Video keeps
        // the .mp4 and .ts, Picture the .png and .gif.
        w->findChild<QMyPushButton*>("btnVideo")->click();
        QCOMPARE(shownNames(w), QStringList({"Vid20240101120003.ts", "Vid20240101120000.mp4"}));
        QVERIFY(w->findChild<QMyPushButton*>("btnAll")->isEnabled());
        QVERIFY(!w->findChild<QMyPushButton*>("btnVideo")->isEnabled());
        w->findChild<QMyPushButton*>("btnPicture")->click();
        QCOMPARE(shownNames(w), QStringList({"Pic20240101120002.gif", "Pic20240101120001.png"}));
        w->findChild<QMyPushButton*>("btnList")->click();
        QCOMPARE(listOf(w)->viewMode(), QListView::ListMode);
        // The list button also sets the global _view_mode, which the delegate reads when it sizes
        // and paints cells.
        QVERIFY(_view_mode);

        // The next window starts at All and the icon view again.
        closeAndDelete(w);
        // A new window resets the filter, the global mode and the view, whatever the closed one
        // had.
        w = QFilesManagerDlg::showOrRaise(nullptr);
        QCOMPARE(w->proxy->rowCount(), 4);
        QVERIFY(!_view_mode);
        QCOMPARE(listOf(w)->viewMode(), QListView::IconMode);
    }

    // The path is shown with this platform's separator, never another's.
    void statusLineShowsThePathAsItIs()
    {
        QFilesManagerDlg* w = QFilesManagerDlg::showOrRaise(nullptr);
        // Row 3 is the oldest file, the .mp4, since the rows run newest first.
        const QModelIndex last = w->proxy->index(3, 0);
        w->onListViewClick(last);
        const QString path = mediaDir() + "/Vid20240101120000.mp4";
        // The message is "File: ", then the name, the detail text and the full path, joined by ",
        // ".
        QCOMPARE(w->m_statusBar->currentMessage(),
                 "File: Vid20240101120000.mp4, 00:00:10,, " + path);
        QVERIFY(!w->m_statusBar->currentMessage().contains('\\'));
    }

    // At most one window: opening again raises it, and a window made
    // directly closes the older one before the list is reloaded under it.
    void onlyOneWindow()
    {
        QWidget panelA, panelB;
        int closedA = 0;
        QFilesManagerDlg* first = QFilesManagerDlg::showOrRaise(&panelA);
        connect(first, &QFilesManagerDlg::filesWndClosed, [&] { ++closedA; });
        QCOMPARE(QFilesManagerDlg::openInstance(), first);
        // Asking again, even with another parent, returns the open window and leaves it under its
        // first parent.
        QCOMPARE(QFilesManagerDlg::showOrRaise(&panelB), first);
        QCOMPARE(first->parentWidget(), &panelA);
        QCOMPARE(first->proxy->rowCount(), 4);

        QPointer<QFilesManagerDlg> older(first);
        // Making a window directly closes the older one at once, firing its filesWndClosed, and
        // empties its model before the new window reloads the catalog.
        auto* second = new QFilesManagerDlg(&panelB);
        QCOMPARE(closedA, 1);
        QCOMPARE(older->model->rowCount(), 0); // it holds no record the reload freed
        QCOMPARE(QFilesManagerDlg::openInstance(), second);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The older window goes away only through deferred delete, so it is gone only after the
        // flush.
        QVERIFY(older.isNull());

        int closedB = 0;
        connect(second, &QFilesManagerDlg::filesWndClosed, [&] { ++closedB; });
        QPointer<QFilesManagerDlg> guard(second);
        // onCloseClick followed by close fires filesWndClosed once, and openInstance is null as
        // soon as the window closes, before it is deleted.
        second->onCloseClick();
        second->close();
        QCOMPARE(closedB, 1);
        QCOMPARE(QFilesManagerDlg::openInstance(), static_cast<QFilesManagerDlg*>(nullptr));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(guard.isNull());
    }

    void renameRules_data()
    {
        QTest::addColumn<QString>("oldName");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result"); // the name afterwards
        QTest::addColumn<QString>("message");
        const QString mp4 = "Vid20240101120000.mp4";
        const QString ts = "Vid20240101120003.ts";
        // The own ending is the old name's last four characters; a typed name that already ends
        // with them, in any case, is kept as it is.
        QTest::newRow("ending added") << mp4 << "holiday"
                                      << "holiday.mp4"
                                      << "";
        QTest::newRow("other ending kept, own added") << mp4 << "holiday.mov"
                                                      << "holiday.mov.mp4"
                                                      << "";
        QTest::newRow("ending in another case") << mp4 << "holiday.MP4"
                                                << "holiday.MP4"
                                                << "";
        // The old name's last four characters are "3.ts", which "clip.ts" does not end with, so
        // they are appended: "clip.ts3.ts".
        QTest::newRow("four characters whatever the ending") << ts << "clip.ts"
                                                             << "clip.ts3.ts"
                                                             << "";
        // The same name, or an empty one, leaves the file alone and shows no box.
        QTest::newRow("same name") << mp4 << mp4 << mp4 << "";
        QTest::newRow("empty") << mp4 << "" << mp4 << "";
        // Told, rather than nothing happening.
        QTest::newRow("existing target")
            << mp4 << "Pic20240101120001.png.mp4" << mp4
            << "0:A file named \"Pic20240101120001.png.mp4\" already exists in this folder.";
        // The ending is added before the existence check, so "Pic20240101120001.png" becomes the
        // name of the file renameRules creates and is refused.
        QTest::newRow("existing target, ending added")
            << mp4 << "Pic20240101120001.png" << mp4
            << "0:A file named \"Pic20240101120001.png.mp4\" already exists in this folder.";
        // Any slash or backslash is refused outright, so no rename leaves the folder; renameRules
        // also checks that no escape.mp4 appears in the home folder.
        QTest::newRow("slash") << mp4 << "../../escape" << mp4 << "0:Invalid file name";
        QTest::newRow("backslash") << mp4 << "a\\b" << mp4 << "0:Invalid file name";
        // 123 n's plus ".mp4" is 127 and passes while 124 n's fail; the 62-character row fails
        // only if each é counts as two bytes, as in UTF-8, so the limit counts bytes.
        QTest::newRow("name too long")
            << mp4 << QString(124, 'n') << mp4 << "0:The new name is too long.";
        QTest::newRow("longest name") << mp4 << QString(123, 'n') << QString(123, 'n') + ".mp4"
                                      << "";
        QTest::newRow("multi-byte too long")
            << mp4 << QString(62, QChar(0xE9)) << mp4 << "0:The new name is too long.";
    }

    void renameRules()
    {
        QFETCH(QString, oldName);
        QFETCH(QString, typed);
        QFETCH(QString, result);
        QFETCH(QString, message);
        // The clashing file is made for every row, and its content "other" is checked afterwards
        // to show that no refused rename overwrote it.
        makeMedia("Pic20240101120001.png.mp4", "other");
        QFilesManagerDlg* w = QFilesManagerDlg::showOrRaise(nullptr);
        QModelIndex index;
        // The row is found by name, since its position depends on the sort.
        for (int r = 0; r < w->proxy->rowCount(); ++r) {
            if (nameOf(w->itemAt(w->proxy->index(r, 0))) == oldName)
                index = w->proxy->index(r, 0);
        }
        QVERIFY(index.isValid());
        FILE_ITEM* item = w->itemAt(index);
        const QString oldPath = FileItemPath(item);
        // Cleared here so the ZD_DUDFilesChanged count covers only the rename.
        ZDT_ClearTrace();

        // Through the view's own editor, as a double click on the name opens it.
        listOf(w)->edit(index);
        // The view's editor is created as a child of its viewport.
        auto* editor = listOf(w)->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        QCOMPARE(editor->text(), oldName);
        editor->setText(typed);
        QTest::keyClick(editor, Qt::Key_Return);
        // The view commits the editor's text through a queued call.
        QCoreApplication::processEvents();

        QCOMPARE(nameOf(item), result);
        QCOMPARE(questions(), message.isEmpty() ? QStringList() : QStringList(message));
        const QString newPath = mediaDir() + "/" + result;
        QCOMPARE(FileItemPath(item), newPath);
        QVERIFY(QFile::exists(newPath));
        const bool renamed = result != oldName;
        QCOMPARE(QFile::exists(oldPath), !renamed);
        // One change notification for each real rename, none when the name stays.
        QCOMPARE(zdtest::traceCalls("ZD_DUDFilesChanged").size(), renamed ? 1 : 0);
        QFile other(mediaDir() + "/Pic20240101120001.png.mp4");
        QVERIFY(other.open(QIODevice::ReadOnly));
        QCOMPARE(other.readAll(), QByteArray("other"));
        QVERIFY(!QFile::exists(QDir::homePath() + "/escape.mp4"));
        if (renamed) {
            // files.dat holds the new name.
            QMyFilesHelper reread;
            // Reading files.dat through a second helper shows the new name was written to disk,
            // not only to the record in memory.
            QVERIFY(reread.LoadAllFiles());
            QStringList names;
            for (const FILE_ITEM* f : reread.files)
                names << nameOf(f);
            QVERIFY(names.contains(result));
            QVERIFY(w->m_statusBar->currentMessage().contains(result));
        }
    }

    // A path that would not fit the record is refused before the file moves.
    void renameRefusesAPathTooLong()
    {
        // A 200-character folder brings the stored path close to the size of its record; the check
        // below confirms the path as added still fits under 256 bytes.
        const QString deep = mediaDir() + "/" + QString(200, 'd');
        QVERIFY(QDir().mkpath(deep));
        QFile f(deep + "/Vid1.mp4");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        FILE_ITEM* item = g_Global.pFilesCatalog->AddFile(deep + "/Vid1.mp4", "", "");
        QVERIFY(QByteArray(item->path).size() < 256);
        // A 60-character name would not fit the path record, so renameItem refuses it with the
        // too-long box before moving anything, and the file keeps its name.
        QVERIFY(!ItemDelegate::renameItem(item, QString(60, 'x'), nullptr));
        QCOMPARE(questions(), QStringList("0:The new name is too long."));
        QVERIFY(QFile::exists(deep + "/Vid1.mp4"));
        QCOMPARE(nameOf(item), QString("Vid1.mp4"));
    }

    void deleteSeveralAsksOnce()
    {
        QFilesManagerDlg* w = QFilesManagerDlg::showOrRaise(nullptr);
        QItemSelectionModel* sel = listOf(w)->selectionModel();
        // Rows 0, 1 and 3 are the .ts, the .gif and the .mp4, leaving only the .png.
        for (int r : {0, 1, 3})
            sel->select(w->proxy->index(r, 0), QItemSelectionModel::Select);
        QAction del;
        // menu_tt acts on the action's data; 5 is the delete these tests drive, 2 is the open used
        // in playAndOpenThroughTheOpener.
        del.setData(5);

        // Answer 0 declines: one question giving the count, and all four files stay.
        m_boxes.answers = {0};
        w->menu_tt(&del);
        QCOMPARE(questions(), QStringList("2:Are you sure to delete the selected 3 files?"));
        QCOMPARE(w->proxy->rowCount(), 4);

        m_boxes.clear();
        // Answer 1 deletes all three after a single question.
        m_boxes.answers = {1};
        ZDT_ClearTrace();
        w->menu_tt(&del);
        QCOMPARE(m_boxes.boxes.size(), 1);
        QCOMPARE(shownNames(w), QStringList("Pic20240101120001.png"));
        QCOMPARE(g_Global.pFilesCatalog->files.size(), 1);
        QVERIFY(!QFile::exists(mediaDir() + "/Vid20240101120003.ts"));
        QVERIFY(!QFile::exists(mediaDir() + "/Pic20240101120002.gif"));
        QVERIFY(!QFile::exists(mediaDir() + "/Vid20240101120000.mp4"));
        QVERIFY(QFile::exists(mediaDir() + "/Pic20240101120001.png"));
        // One change notification for each deleted file.
        QCOMPARE(zdtest::traceCalls("ZD_DUDFilesChanged").size(), 3);
        // files.dat is rewritten with exactly one FILE_ITEM record, for the one file left.
        QCOMPARE(QFileInfo(CPublic::GetAppDatePath() + "/files.dat").size(),
                 qint64(sizeof(FILE_ITEM)));
    }

    void deleteOneAsksByName()
    {
        QFilesManagerDlg* w = QFilesManagerDlg::showOrRaise(nullptr);
        // Row 1 is the .gif; with one file selected the question names it instead of counting.
        listOf(w)->selectionModel()->select(w->proxy->index(1, 0), QItemSelectionModel::Select);
        QAction del;
        del.setData(5);
        m_boxes.answers = {0};
        w->menu_tt(&del);
        QCOMPARE(questions(),
                 QStringList("2:Are you sure to delete file 'Pic20240101120002.gif' ?"));
        QVERIFY(QFile::exists(mediaDir() + "/Pic20240101120002.gif"));
        m_boxes.answers = {1};
        w->menu_tt(&del);
        QVERIFY(!QFile::exists(mediaDir() + "/Pic20240101120002.gif"));
        QCOMPARE(w->proxy->rowCount(), 3);
    }

    void contextMenuFollowsTheSelection()
    {
        QFilesManagerDlg* w = QFilesManagerDlg::showOrRaise(nullptr);
        // Nothing selected: no menu.
        bool popped = false;
        zdtest::whenPopup(
            [&](QMenu* m) {
                popped = true;
                m->close();
            },
            200);
        // The wait of 400 ms outlasts the 200 ms given to whenPopup, so no menu ever appeared with
        // nothing selected.
        w->show_contextmenu1(QPoint(10, 10));
        QTest::qWait(400);
        QVERIFY(!popped);

        // A picture first, then a video: the first decides Play or Open;
        // with two selected only Delete can be used.
        QItemSelectionModel* sel = listOf(w)->selectionModel();
        // Row 1 is the .gif and row 3 the .mp4, so the first selected is a picture.
        sel->select(w->proxy->index(1, 0), QItemSelectionModel::Select);
        sel->select(w->proxy->index(3, 0), QItemSelectionModel::Select);
        QMap<int, QPair<bool, bool>> entries; // id -> shown, enabled
        zdtest::whenPopup([&](QMenu* m) {
            for (QAction* a : m->actions()) {
                if (!a->isSeparator())
                    entries[a->data().toInt()] = {a->isVisible(), a->isEnabled()};
            }
            m->close();
        });
        w->show_contextmenu1(QPoint(10, 10));
        // With a picture first, action 1 is hidden, 2 to 4 are shown but disabled because two
        // items are selected, and only 5, the delete, can be used.
        QCOMPARE(entries.size(), 5);
        QCOMPARE(entries[1], qMakePair(false, false));
        QCOMPARE(entries[2], qMakePair(true, false));
        QCOMPARE(entries[3], qMakePair(true, false));
        QCOMPARE(entries[4], qMakePair(true, false));
        QCOMPARE(entries[5], qMakePair(true, true));
        // Opening the menu also puts the first selected file on the status line.
        QVERIFY(w->m_statusBar->currentMessage().contains("Pic20240101120002.gif"));
    }

    // Play and open hand the stored path to the desktop's opener as it is.
    void playAndOpenThroughTheOpener()
    {
        // A name with a quote, $( ) and double quotes must reach the opener as one argument
        // unchanged; the absence of a file named x afterwards shows no shell ran it.
        const QString odd = makeMedia("it's $(touch x) \"odd\".mp4");
        g_Global.pFilesCatalog->AddFile(odd, "", "");
        QFilesManagerDlg* w = QFilesManagerDlg::showOrRaise(nullptr);
        w->findChild<QMyPushButton*>("btnList")->click();
        // Added last, the odd file is row 0; double-clicking it plays it, so its path reaches the
        // opener and ZD_QuickTimePlayMp4 is traced once.
        w->onListViewDBClick(w->proxy->index(0, 0));
        QCOMPARE(waitForFile(m_openerOut), odd.toUtf8());
        QCOMPARE(zdtest::traceCalls("ZD_QuickTimePlayMp4").size(), 1);

        // Removed so the next waitForFile waits for a fresh write.
        QFile::remove(m_openerOut);
        // With the odd file on top, row 2 is the .gif.
        listOf(w)->selectionModel()->select(w->proxy->index(2, 0), QItemSelectionModel::Select);
        QAction open;
        open.setData(2);
        w->menu_tt(&open);
        QCOMPARE(waitForFile(m_openerOut), (mediaDir() + "/Pic20240101120002.gif").toUtf8());
        QCOMPARE(zdtest::traceCalls("ZD_OpenPreviewPicture").size(), 1);
        QVERIFY(!QFile::exists(mediaDir() + "/x"));
    }

    // A file removed meanwhile stays listed until the next window drops it.
    void aVanishedFileLeavesWithTheNextWindow()
    {
        QFilesManagerDlg* w = QFilesManagerDlg::showOrRaise(nullptr);
        QVERIFY(QFile::remove(mediaDir() + "/Pic20240101120001.png"));
        g_Global.pFilesCatalog->AddFile(makeMedia("Pic20240101120009.png"), "", "");
        // The window loaded the list when it opened, so the removed file and the added one leave
        // its four rows as they were.
        QCOMPARE(w->proxy->rowCount(), 4);
        closeAndDelete(w);
        w = QFilesManagerDlg::showOrRaise(nullptr);
        // The next window drops the missing .png and shows the added one first, as the newest.
        QCOMPARE(shownNames(w), QStringList({"Pic20240101120009.png", "Vid20240101120003.ts",
                                             "Pic20240101120002.gif", "Vid20240101120000.mp4"}));
    }

    // An icon cell shows the whole thumbnail, nearly at its 160 x 90 size,
    // with a line for the name below it, at every display scale; a list row
    // is one line of name and date without a picture.
    void cellsHoldThumbnailAndName_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("1") << 1.0;
        QTest::newRow("1.5") << 1.5;
        QTest::newRow("2") << 2.0;
    }
    void cellsHoldThumbnailAndName()
    {
        QFETCH(double, scale);
        // The delegate's sizes follow g_dpi_percent, so every expected size below is multiplied by
        // it.
        g_dpi_percent = scale;
        FILE_ITEM* item = g_Global.pFilesCatalog->files.first();
        QImage thumb(160, 90, QImage::Format_RGB32);
        thumb.fill(Qt::red);
        // Saved where the delegate reads the thumbnail from, with QPixmapCache cleared so a
        // picture cached at an earlier scale is not drawn instead.
        QVERIFY(thumb.save(getFileItemThumbPicture(item)));
        QPixmapCache::clear();
        QStandardItemModel model;
        auto* row = new QStandardItem;
        // The delegate takes its record from FILES_ROLE_ITEM, so a plain one-row model is enough
        // without the window.
        row->setData(QVariant::fromValue<void*>(item), FILES_ROLE_ITEM);
        model.appendRow(row);
        const QModelIndex index = model.index(0, 0);
        ItemDelegate delegate;
        auto paintCell = [&](const QSize& size) {
            QImage canvas(size, QImage::Format_RGB32);
            // A green canvas, so any red pixel belongs to the thumbnail.
            canvas.fill(Qt::green);
            QStyleOptionViewItem option;
            option.rect = QRect(QPoint(0, 0), size);
            QPainter painter(&canvas);
            delegate.paint(&painter, option, index);
            return canvas;
        };
        // The red picture's bounding box, and whether anything but the
        // background lies below it (the name).
        auto redBox = [](const QImage& canvas) {
            QRect box;
            for (int y = 0; y < canvas.height(); ++y)
                for (int x = 0; x < canvas.width(); ++x)
                    if (canvas.pixelColor(x, y) == QColor(Qt::red))
                        box |= QRect(x, y, 1, 1);
            return box;
        };

        _view_mode = false;
        const QSize cell = delegate.sizeHint(QStyleOptionViewItem(), index);
        const QImage icon = paintCell(cell);
        const QRect picture = redBox(icon);
        QVERIFY(!picture.isEmpty());
        // At least 156 by 86 scaled, less one for rounding: at 1.5 that is 233 by 128.
        QVERIFY2(picture.width() >= int(156 * scale) - 1 && picture.height() >= int(86 * scale) - 1,
                 qPrintable(QString("picture %1 x %2 in a %3 x %4 cell")
                                .arg(picture.width())
                                .arg(picture.height())
                                .arg(cell.width())
                                .arg(cell.height())));
        // Still the picture's shape, give or take its margins.
        QVERIFY(qAbs(double(picture.width()) / picture.height() - 160.0 / 90.0) < 0.1);
        // Pixel rows left below the picture; at scale 2 at least 40 are needed.
        const int nameLine = cell.height() - 1 - picture.bottom();
        QVERIFY2(nameLine >= int(20 * scale), qPrintable(QString::number(nameLine)));
        bool nameDrawn = false;
        // The background is sampled mid-cell two pixels below the picture; any pixel below the
        // picture of another colour counts as the name.
        const QColor background = icon.pixelColor(cell.width() / 2, picture.bottom() + 2);
        for (int y = picture.bottom() + 1; y < cell.height() && !nameDrawn; ++y)
            for (int x = 0; x < cell.width() && !nameDrawn; ++x)
                nameDrawn = icon.pixelColor(x, y) != background;
        QVERIFY(nameDrawn);

        _view_mode = true;
        const QSize line = delegate.sizeHint(QStyleOptionViewItem(), index);
        // A list row is at least one line of the application font tall, and painting it 600 pixels
        // wide, scaled, leaves no red pixel, so no thumbnail is drawn.
        QVERIFY(line.height() >= QFontMetrics(QApplication::font()).height());
        const QImage listRow = paintCell(QSize(int(600 * scale), line.height()));
        QVERIFY(redBox(listRow).isEmpty());
    }
};

ZD_TEST_MAIN(TestQFilesManagerDlg, QApplication)
#include "tst_qfilesmanagerdlg.moc"
