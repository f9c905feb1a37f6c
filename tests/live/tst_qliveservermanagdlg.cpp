// The RTMP server editor: its rules for adding, modifying and deleting, that
// each change reaches the "rtmpserver" file at once, the presets menu and the
// reload message it leaves behind.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStringListModel>
#include <QTimer>

#include "liveserveraddresshelper.h"
#include "myevent.h"
#include "qliveservermanagdlg.h"
#include "stdafx.h"
#include "zdmessageboxes.h"
#include "zdtestmain.h"

namespace
{

// Stands in for the main window: it records the msg of each MyEvent it receives and accepts it,
// passing other events on to QWidget.
class FakeMainWindow : public QWidget
{
public:
    bool event(QEvent* e) override
    {
        if (e->type() == MyEvent::EventType) {
            messages << static_cast<MyEvent*>(e)->msg;
            return true;
        }
        return QWidget::event(e);
    }
    QList<uint64_t> messages;
};

// The list as the file holds it now.
QList<SERVER_ADDRITEM> fileServers()
{
    // Reads the file fresh on each call, so tests see what was saved rather than the dialog's list
    // in memory; a missing or unparsable file gives an empty list.
    QFile f(QLiveServerAddressHelper::filePath());
    QList<SERVER_ADDRITEM> out;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QList<SERVER_ADDRITEM*> parsed;
    if (QLiveServerAddressHelper::ParseServers(f.readAll(), parsed)) {
        for (SERVER_ADDRITEM* item : parsed)
            out << *item;
    }
    // The parsed items are allocated by ParseServers; copies go into out before the originals are
    // deleted.
    qDeleteAll(parsed);
    return out;
}

QLineEdit* field(QLiveServerManagDlg& dlg, const char* name)
{
    return dlg.findChild<QLineEdit*>(QLatin1String(name));
}

QString text(int id)
{
    // Expected message text for an id, looked up in the language file set in initTestCase.
    return getLang(id, "<missing>");
}

} // namespace

class TestQLiveServerManagDlg : public QObject
{
    Q_OBJECT

private:
    // Stands in for message boxes: it records each shown box's text and kind in boxes and answers
    // every question with answer.
    zdtest::MessageBoxScript script;
    FakeMainWindow* mainWindow = nullptr;

    // The dialog's fields are found by object name: edit1 holds the name, edit2 the address, edit3
    // the key, edit4 the room and chk the enabled flag.
    void fill(QLiveServerManagDlg& dlg, const QString& name, const QString& address,
              const QString& key, const QString& room = QString(), bool enabled = true)
    {
        field(dlg, "edit1")->setText(name);
        field(dlg, "edit2")->setText(address);
        field(dlg, "edit3")->setText(key);
        field(dlg, "edit4")->setText(room);
        dlg.findChild<QCheckBox*>("chk")->setChecked(enabled);
    }

    void select(QLiveServerManagDlg& dlg, int row)
    {
        QListView* view = dlg.findChild<QListView*>("listView");
        const QModelIndex index = view->model()->index(row, 0);
        // setCurrentIndex does not emit clicked, so onViewClick is called directly to load the row
        // into the fields.
        view->setCurrentIndex(index);
        dlg.onViewClick(index);
    }

    QStringList rows(QLiveServerManagDlg& dlg) { return dlg.model->stringList(); }

private slots:
    // getLang reads this file, so every expected message text below comes from it.
    void initTestCase() { g_Global.langFile = QString(ZD_TEST_RESOURCES_DIR "/lang/English.txt"); }

    void init()
    {
        QFile::remove(QLiveServerAddressHelper::filePath());
        // Each test starts from a fresh global list of two entries saved to disk: Home, enabled
        // and without a room, and Work, disabled and with a room URL.
        g_Global.pServerList = new QLiveServerAddressHelper;
        g_Global.pServerList->Add("Home", "rtmp://home.example/live", "k1", true, "");
        g_Global.pServerList->Add("Work", "rtmp://work.example/app", "k2", false,
                                  "https://room.example/2");
        g_Global.pServerList->Save();
        script.clear();
        // 1 confirms questions; remove() sets 0 to decline a deletion.
        script.answer = 1;
        mainWindow = new FakeMainWindow;
        // Messages the dialog posts to the main window land in mainWindow->messages.
        AfxSetMainWindow(mainWindow);
    }

    void cleanup()
    {
        delete g_Global.pServerList;
        g_Global.pServerList = nullptr;
        AfxSetMainWindow(nullptr);
        delete mainWindow;
        mainWindow = nullptr;
    }

    void opensWithEveryServerAndEditingDisabled()
    {
        QLiveServerManagDlg dlg(nullptr);
        QCOMPARE(rows(dlg), QStringList({"Home (rtmp://home.example/live/*******)",
                                         "Work (rtmp://work.example/app/*******)"}));
        // Until a row is chosen, Delete and Modify stay disabled.
        QVERIFY(!dlg.findChild<QPushButton*>("btnDel")->isEnabled());
        QVERIFY(!dlg.findChild<QPushButton*>("btnMod")->isEnabled());
        QCOMPARE(dlg.windowTitle(), text(24014));
        QCOMPARE(field(dlg, "edit4")->placeholderText(), text(24013));
    }

    void clickingARowFillsTheFields()
    {
        QLiveServerManagDlg dlg(nullptr);
        select(dlg, 1);
        QCOMPARE(field(dlg, "edit1")->text(), QString("Work"));
        QCOMPARE(field(dlg, "edit2")->text(), QString("rtmp://work.example/app"));
        QCOMPARE(field(dlg, "edit3")->text(), QString("k2"));
        // A row opened for editing shows its key in plain text, unlike the masked list row.
        QCOMPARE(field(dlg, "edit3")->echoMode(), QLineEdit::Normal);
        QCOMPARE(field(dlg, "edit4")->text(), QString("https://room.example/2"));
        QVERIFY(!dlg.findChild<QCheckBox*>("chk")->isChecked());
        QVERIFY(dlg.findChild<QPushButton*>("btnDel")->isEnabled());
        QVERIFY(dlg.findChild<QPushButton*>("btnMod")->isEnabled());
    }

    void add_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("room");
        QTest::addColumn<int>("message"); // 0: added
        // A value needs its terminating zero inside a 1024-byte field, so 1023 bytes fit and 1024
        // do not.
        const QString longText(1024, 'a');
        const QString fits(1023, 'a');
        QTest::newRow("plain") << "New"
                               << "rtmp://new.example/live"
                               << ""
                               << "" << 0;
        // A single blank counts as a name, since names are not trimmed before the empty check.
        QTest::newRow("blank name is a name") << " "
                                              << "rtmps://new.example/live"
                                              << "x"
                                              << "" << 0;
        // 24000 means the name or the address is empty; an empty key is allowed.
        QTest::newRow("no name") << ""
                                 << "rtmp://new.example/live"
                                 << ""
                                 << "" << 24000;
        QTest::newRow("no address") << "New"
                                    << ""
                                    << ""
                                    << "" << 24000;
        // 24003 means the address does not start with lower-case "rtmp"; "rtmps" does.
        QTest::newRow("upper-case RTMP") << "New"
                                         << "RTMP://new.example/live"
                                         << ""
                                         << "" << 24003;
        QTest::newRow("not rtmp") << "New"
                                  << "http://new.example/live"
                                  << ""
                                  << "" << 24003;
        // 24001 means another entry already has this address and key; the same address with a new
        // key is taken.
        QTest::newRow("same address and key") << "Other"
                                              << "rtmp://home.example/live"
                                              << "k1"
                                              << "" << 24001;
        QTest::newRow("same address, other key") << "Other"
                                                 << "rtmp://home.example/live"
                                                 << "k9"
                                                 << "" << 0;
        QTest::newRow("name of 1023 bytes") << fits << "rtmp://a"
                                            << ""
                                            << "" << 0;
        // 24015: a value of 1024 or more UTF-8 bytes in any of the four fields is refused here,
        // whereas the list itself would store it as empty.
        QTest::newRow("name of 1024 bytes") << longText << "rtmp://a"
                                            << ""
                                            << "" << 24015;
        QTest::newRow("address of 1024 bytes") << "New"
                                               << "rtmp://" + longText << ""
                                               << "" << 24015;
        QTest::newRow("key of 1024 bytes") << "New"
                                           << "rtmp://a" << longText << "" << 24015;
        QTest::newRow("room of 1024 bytes") << "New"
                                            << "rtmp://a"
                                            << "" << longText << 24015;
        // Two bytes per character in UTF-8.
        QTest::newRow("512 two-byte characters") << QString(512, QChar(0xe9)) << "rtmp://a"
                                                 << ""
                                                 << "" << 24015;
    }

    void add()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QString, key);
        QFETCH(QString, room);
        QFETCH(int, message);
        QLiveServerManagDlg dlg(nullptr);
        // Enabled is left unchecked so the saved flag can be told apart from fill's default of
        // true.
        fill(dlg, name, address, key, room, false);
        dlg.onBtnAddClick();
        if (message != 0) {
            // A refusal shows exactly one box of kind 0 with the message's text and changes
            // neither the list nor the file.
            QCOMPARE(script.boxes.size(), 1);
            QCOMPARE(script.boxes[0].text, text(message));
            QCOMPARE(script.boxes[0].kind, 0);
            QCOMPARE(rows(dlg).size(), 2);
            QCOMPARE(fileServers().size(), 2);
            // The fields keep what was typed.
            QCOMPARE(field(dlg, "edit1")->text(), name);
            return;
        }
        QVERIFY(script.boxes.isEmpty());
        // An accepted server is appended as the last row, and the four fields and the check box
        // are cleared afterwards.
        QCOMPARE(rows(dlg).size(), 3);
        QCOMPARE(rows(dlg).last(), name + " (" + address + "/*******)");
        for (const char* fieldName : {"edit1", "edit2", "edit3", "edit4"})
            QVERIFY(field(dlg, fieldName)->text().isEmpty());
        QVERIFY(!dlg.findChild<QCheckBox*>("chk")->isChecked());
        // On disk at once, whole.
        const QList<SERVER_ADDRITEM> saved = fileServers();
        QCOMPARE(saved.size(), 3);
        QCOMPARE(saved.last().name, name);
        QCOMPARE(saved.last().address, address);
        QCOMPARE(saved.last().key, key);
        QCOMPARE(saved.last().enabled, false);
    }

    void modify()
    {
        QLiveServerManagDlg dlg(nullptr);
        // Without a current row nothing happens.
        fill(dlg, "X", "rtmp://x", "");
        dlg.onBtnModifyClick();
        QVERIFY(script.boxes.isEmpty());
        QCOMPARE(fileServers().first().name, QString("Home"));

        // Its own unchanged values: its own row does not count as a duplicate.
        select(dlg, 0);
        dlg.onBtnModifyClick();
        QVERIFY(script.boxes.isEmpty());

        fill(dlg, "Home 2", "rtmps://home.example/live", "k1", "https://r", false);
        // Every field, including the room and the enabled flag, is written to the selected entry
        // and to the file; unlike Add, the fields keep the new values.
        dlg.onBtnModifyClick();
        QVERIFY(script.boxes.isEmpty());
        QCOMPARE(rows(dlg).first(), QString("Home 2 (rtmps://home.example/live/*******)"));
        SERVER_ADDRITEM saved = fileServers().first();
        QCOMPARE(saved.name, QString("Home 2"));
        QCOMPARE(saved.address, QString("rtmps://home.example/live"));
        QCOMPARE(saved.roomUrl, QString("https://r"));
        QCOMPARE(saved.enabled, false);
        QCOMPARE(field(dlg, "edit1")->text(), QString("Home 2"));

        // Another entry's address and key.
        fill(dlg, "Home", "rtmp://work.example/app", "k2");
        dlg.onBtnModifyClick();
        QCOMPARE(script.boxes.size(), 1);
        QCOMPARE(script.boxes[0].text, text(24001));
        fill(dlg, "", "rtmp://x", "");
        dlg.onBtnModifyClick();
        QCOMPARE(script.boxes.size(), 2);
        QCOMPARE(script.boxes[1].text, text(24000));
        // A key of 1024 bytes is refused with 24015, just as Add refuses it.
        fill(dlg, "Home", "rtmp://x", QString(1024, 'k'));
        dlg.onBtnModifyClick();
        QCOMPARE(script.boxes.size(), 3);
        QCOMPARE(script.boxes[2].text, text(24015));
        // None of the three refused edits reached the file, which still holds Home 2 with key k1.
        QCOMPARE(fileServers().first().name, QString("Home 2"));
        QCOMPARE(fileServers().first().key, QString("k1"));
    }

    // Add and Modify take the same addresses: those that begin with "rtmp"
    // (rtmps too), exactly so written. A refused one changes nothing.
    void addAndModifyTakeTheSameAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("taken");
        QTest::newRow("rtmp") << "rtmp://new.example/live" << true;
        QTest::newRow("rtmps") << "rtmps://new.example/live" << true;
        QTest::newRow("upper-case RTMP") << "RTMP://new.example/live" << false;
        QTest::newRow("http") << "http://new.example/live" << false;
        QTest::newRow("a blank before rtmp") << " rtmp://new.example/live" << false;
    }
    void addAndModifyTakeTheSameAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, taken);
        QLiveServerManagDlg dlg(nullptr);
        // The same address goes through Add for a new entry and through Modify on row 0; the keys
        // k9 and k8 match no other entry, so no duplicate is reported.
        fill(dlg, "New", address, "k9");
        dlg.onBtnAddClick();
        select(dlg, 0);
        fill(dlg, "Home 2", address, "k8");
        dlg.onBtnModifyClick();
        const QList<SERVER_ADDRITEM> saved = fileServers();
        if (!taken) {
            // A refused address gives one 24003 box from each button, and neither the new entry
            // nor the change to row 0 is made.
            QCOMPARE(script.boxes.size(), 2);
            for (const zdtest::ShownBox& box : script.boxes)
                QCOMPARE(box.text, text(24003));
            QCOMPARE(saved.size(), 2);
            QCOMPARE(saved.first().address, QString("rtmp://home.example/live"));
            QCOMPARE(rows(dlg).first(), QString("Home (rtmp://home.example/live/*******)"));
            return;
        }
        QVERIFY(script.boxes.isEmpty());
        QCOMPARE(saved.size(), 3);
        // Accepted: row 0 was modified and the new entry appended, both with the tested address.
        QCOMPARE(saved.first().address, address);
        QCOMPARE(saved.last().address, address);
    }

    void remove()
    {
        QLiveServerManagDlg dlg(nullptr);
        dlg.onBtnDelClick(); // no current row
        QVERIFY(script.boxes.isEmpty());

        select(dlg, 0);
        // The file's bytes before a declined deletion, used to check that declining writes
        // nothing.
        const QByteArray before = [] {
            QFile f(QLiveServerAddressHelper::filePath());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        // 0 declines: the confirmation still shows, of kind 2 and with the entry's name filled
        // into message 24002, but nothing is removed.
        script.answer = 0;
        dlg.onBtnDelClick();
        QCOMPARE(script.boxes.size(), 1);
        QCOMPARE(script.boxes[0].text, getLang(24002, "", "Home"));
        QCOMPARE(script.boxes[0].kind, 2);
        QCOMPARE(rows(dlg).size(), 2);
        QFile f(QLiveServerAddressHelper::filePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);

        script.answer = 1;
        // Confirmed: the entry leaves the dialog, the global list and the file at once, and the
        // fields are cleared while Delete stays enabled.
        dlg.onBtnDelClick();
        QCOMPARE(rows(dlg), QStringList({"Work (rtmp://work.example/app/*******)"}));
        QCOMPARE(g_Global.pServerList->servers.size(), 1);
        QCOMPARE(fileServers().size(), 1);
        QCOMPARE(fileServers().first().name, QString("Work"));
        QVERIFY(field(dlg, "edit1")->text().isEmpty());
        QVERIFY(dlg.findChild<QPushButton*>("btnDel")->isEnabled());
    }

    void presetFillsOnlyTheAddress()
    {
        QLiveServerManagDlg dlg(nullptr);
        fill(dlg, "Mine", "rtmp://old", "key");
        // The action's data is an index into presetUrls, and menu_tt writes only that URL into the
        // address field.
        dlg.presetUrls = {"rtmp://a.example/live", "rtmp://b.example/live"};
        QAction chosen;
        chosen.setData(1);
        dlg.menu_tt(&chosen);
        QCOMPARE(field(dlg, "edit2")->text(), QString("rtmp://b.example/live"));
        QCOMPARE(field(dlg, "edit1")->text(), QString("Mine"));
        QCOMPARE(field(dlg, "edit3")->text(), QString("key"));
        // Indexes past the end or below zero leave the address as it was and add no rows.
        chosen.setData(2);
        dlg.menu_tt(&chosen);
        chosen.setData(-1);
        dlg.menu_tt(&chosen);
        QCOMPARE(field(dlg, "edit2")->text(), QString("rtmp://b.example/live"));
        QCOMPARE(rows(dlg).size(), 2);
    }

    // The "<<" button pops up the shipped presets; picking one fills the
    // address field.
    void presetMenuFromTheShippedFile()
    {
        QLiveServerManagDlg dlg(nullptr);
        dlg.show();
        QString picked;
        // The test relies on onBtnMenu not returning while its popup is open: this timer runs the
        // checks during that time, and closing the menu lets the call return.
        QTimer::singleShot(50, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            // The top-level entries are submenus; the first action of the first one is picked, and
            // its URL is taken from presetUrls through the action's data before it is triggered.
            QMenu* firstService = menu->actions().first()->menu();
            QVERIFY(firstService);
            QAction* firstServer = firstService->actions().first();
            picked = dlg.presetUrls.value(firstServer->data().toInt());
            firstServer->trigger();
            menu->close();
        });
        dlg.onBtnMenu();
        QVERIFY(!dlg.presetUrls.isEmpty());
        QVERIFY(picked.startsWith("rtmp"));
        QCOMPARE(field(dlg, "edit2")->text(), picked);
    }

    void closingPostsTheReloadMessage()
    {
        {
            // Destroying the dialog posts MSG_RELOAD_SERVERS; sendPostedEvents delivers it to
            // FakeMainWindow, which must receive exactly that one message.
            QLiveServerManagDlg dlg(nullptr);
        }
        QCoreApplication::sendPostedEvents(mainWindow, MyEvent::EventType);
        QCOMPARE(mainWindow->messages, QList<uint64_t>{MSG_RELOAD_SERVERS});
    }
};

ZD_TEST_MAIN(TestQLiveServerManagDlg, QApplication)
#include "tst_qliveservermanagdlg.moc"
