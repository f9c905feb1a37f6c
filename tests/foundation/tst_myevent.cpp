/*
 * Checks the message bus built on MyEvent, a Qt event of type 2048 that carries a message number,
 * two 64-bit parameters and a pointer. Receiver records every MyEvent that reaches its event(),
 * and DialogReceiver records what MyDialog hands to OnMyEventMsg. The tests show four things: a
 * null target resolves to whichever window AfxSetMainWindow names at call time, SendMessage has
 * run the handler by the time it returns, PostMessage waits for the event loop, and a post from a
 * worker thread is delivered by the receiver's loop. cleanup() clears the main window after every
 * test function.
 */
#include <QThread>
#include <QWidget>
#include <QtTest>

#include "mydialog.h"
#include "myevent.h"
#include "zdtestmain.h"

namespace
{

// Records every bus message it receives, and on which thread.
class Receiver : public QWidget
{
public:
    // One received message, kept with the same field types the tests compare against, so a 64-bit
    // lParam or a pointer is stored whole.
    struct Seen {
        uint64_t msg;
        int64_t wParam;
        int64_t lParam;
        void* ptr;
    };
    // Appended in arrival order, so at(1) is the second message delivered.
    QList<Seen> seen;

protected:
    // Only events of MyEvent::EventType are recorded and consumed by returning true; every other
    // event goes on to QWidget so ordinary widget events keep working.
    bool event(QEvent* e) override
    {
        if (e->type() == MyEvent::EventType) {
            // The type check above is what allows the static_cast; an event of any other type has
            // no msg, wParam, lParam or ptr to read.
            auto* m = static_cast<MyEvent*>(e);
            seen.append({m->msg, m->wParam, m->lParam, m->ptr});
            return true;
        }
        return QWidget::event(e);
    }
};

// A dialog of the widget kit, as every dialog receives messages.
class DialogReceiver : public MyDialog
{
public:
    DialogReceiver() : MyDialog(nullptr) {}
    QList<Receiver::Seen> seen;

protected:
    // Recording here exercises the path by which MyDialog turns a MyEvent into a call; the
    // unsigned long, long and long long parameters are widened into Seen's fields.
    void OnMyEventMsg(unsigned long msg, long wParam, long long lParam, void* ptr) override
    {
        seen.append({msg, wParam, lParam, ptr});
    }
};

} // namespace

class TestMyEvent : public QObject
{
    Q_OBJECT
private slots:
    // Runs after every test function; without it the main window would still point at a Receiver
    // that lived on a finished test's stack.
    void cleanup() { AfxSetMainWindow(nullptr); }

    void eventCarriesItsFourFields()
    {
        // lParam needs more than 32 bits, so a field that narrowed it would fail the comparison
        // below.
        MyEvent e(MSG_DUD_FAILED, -5, 0x7FFFFFFFFFFFLL, this);
        // otherEventTypesAreNotMessages probes the types 2047 and 2049 on either side of this
        // value.
        QCOMPARE(int(e.type()), 2048);
        QCOMPARE(e.msg, uint64_t(MSG_DUD_FAILED));
        QCOMPARE(e.wParam, int64_t(-5));
        QCOMPARE(e.lParam, int64_t(0x7FFFFFFFFFFFLL));
        QCOMPARE(e.ptr, static_cast<void*>(this));
    }

    void nullTargetWithoutMainWindowSendsNothing()
    {
        // The window that was the main window hears nothing once it is no
        // longer, and the next message for the main window again.
        Receiver former;
        AfxSetMainWindow(&former);
        AfxSetMainWindow(nullptr);
        PostMessage(nullptr, MSG_RELOAD_SERVERS, 0, 0, nullptr);
        SendMessage(nullptr, MSG_RELOAD_SERVERS, 1, 0, nullptr);
        // If the post had been queued anywhere, this pass of the event loop would have delivered
        // it.
        QCoreApplication::processEvents();
        QCOMPARE(former.seen.size(), 0);
        // Registering again shows the target is looked up per call: only the post with wParam 2
        // arrives, not the two made while no window was set.
        AfxSetMainWindow(&former);
        PostMessage(nullptr, MSG_RELOAD_SERVERS, 2, 0, nullptr);
        QTRY_COMPARE(former.seen.size(), 1);
        QCOMPARE(former.seen.at(0).wParam, int64_t(2));
    }

    void nullTargetReachesTheMainWindow()
    {
        Receiver main;
        AfxSetMainWindow(&main);
        SendMessage(nullptr, MSG_MODE_SWITCHED, 1, 2, nullptr);
        PostMessage(nullptr, MSG_SETTINGS_CHANGED, MSG_LANGUAGE_CHANGED, 3, &main);
        // Send is synchronous, so the count is already 1; the post arrives only once QTRY_COMPARE
        // spins the event loop while polling.
        QCOMPARE(main.seen.size(), 1);
        QTRY_COMPARE(main.seen.size(), 2);
        QCOMPARE(main.seen.at(1).msg, uint64_t(MSG_SETTINGS_CHANGED));
        QCOMPARE(main.seen.at(1).wParam, int64_t(MSG_LANGUAGE_CHANGED));
        QCOMPARE(main.seen.at(1).lParam, int64_t(3));
        QCOMPARE(main.seen.at(1).ptr, static_cast<void*>(&main));
    }

    void sendHasRunTheHandlerPostHasNot()
    {
        Receiver target;
        SendMessage(&target, MSG_RECORD_STATE, 1, 0, nullptr);
        QCOMPARE(target.seen.size(), 1);
        QCOMPARE(target.seen.at(0).wParam, int64_t(1));
        PostMessage(&target, MSG_RECORD_STATE, 2, 7, nullptr);
        // Right after PostMessage only the sent message is recorded; one processEvents pass then
        // delivers the queued one.
        QCOMPARE(target.seen.size(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(target.seen.size(), 2);
        QCOMPARE(target.seen.at(1).lParam, int64_t(7));
    }

    void postFromAnotherThreadArrivesOnTheTargetsThread()
    {
        Receiver target;
        QThread* worker = QThread::create([&target] {
            // The worker passes its own QThread as ptr, so the pointer received names the sending
            // thread.
            PostMessage(&target, MSG_VERSION_CHECK_DONE, 1, 0, QThread::currentThread());
        });
        worker->start();
        // wait gives false if the thread has not finished within 5000 ms.
        QVERIFY(worker->wait(5000));
        // The event is delivered by the main thread's loop, which QTRY_COMPARE runs between
        // checks.
        QTRY_COMPARE(target.seen.size(), 1);
        QCOMPARE(target.seen.at(0).ptr, static_cast<void*>(worker));
        // QThread::create returns a thread with no parent, so it is deleted by hand, after the
        // pointer comparison.
        delete worker;
    }

    // Dialogs take bus messages in OnMyEventMsg: an event of any other type,
    // the neighbours of 2048 included, must not be read as one (its fields
    // are not there).
    void otherEventTypesAreNotMessages()
    {
        DialogReceiver dialog;
        QEvent user(QEvent::User);
        QEvent below(static_cast<QEvent::Type>(2047));
        QEvent above(static_cast<QEvent::Type>(2049));
        // QEvent::User and the two neighbours of 2048 are plain QEvents with no message fields
        // behind them.
        for (QEvent* e : {&user, &below, &above})
            QCoreApplication::sendEvent(&dialog, e);
        QCOMPARE(dialog.seen.size(), 0);
        // A real message through the same dialog proves that OnMyEventMsg is reachable, so the
        // zero count above is not just a silent dialog.
        SendMessage(&dialog, MSG_MODE_SWITCHED, 5, -6, &dialog);
        QCOMPARE(dialog.seen.size(), 1);
        QCOMPARE(dialog.seen.first().msg, uint64_t(MSG_MODE_SWITCHED));
        QCOMPARE(dialog.seen.first().wParam, int64_t(5));
        QCOMPARE(dialog.seen.first().lParam, int64_t(-6));
        QCOMPARE(dialog.seen.first().ptr, static_cast<void*>(&dialog));
    }
};

ZD_TEST_MAIN(TestMyEvent, QApplication)
#include "tst_myevent.moc"
