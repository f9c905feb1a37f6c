// Helpers of the capture and recording tests: the program's shared state
// brought up on a sandboxed data folder, a stand-in main window that forwards
// every bus message to the panel the way the real one does, message boxes and
// file dialogs answered by script, and the engine's call trace.
#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QtTest>
#include <memory>

#include <functional>

#include "cpublic.h"
#include "globalsettings.h"
#include "myevent.h"
#include "qglobalapplication.h"
#include "qmyrecordwidget.h"
#include "recordkeeper.h"
#include "stdafx.h"
#include "vazURIdav_test.h"
#include "zdenginetrace.h"
#include "zdhelpergui.h"
#include "zdmessageboxes.h"
#include "zdmessagespy.h"
#include "zdprogramstate.h"
#include "zdtestfiles.h"

namespace capturetest
{

using zdtest::MessageBoxScript;

// Sees the bus messages that reach a widget (the main window), in order.
using Seen = zdtest::SeenMessage;
using zdtest::MessageHook;
using zdtest::MessageSpy;

using zdtest::engineTrace;

using zdtest::traceLines;

// Lets queued engine reports arrive and be handled.
// The record panels of window open their device a moment after their first
// showing; until then a device a test sees open may still be opened again.
inline bool firstShowingsOver(const QWidget* window)
{
    for (const QMyRecordWidget* panel : window->findChildren<QMyRecordWidget*>()) {
        if (panel->startTimer->isActive())
            return false;
    }
    return true;
}

inline void deliverReports(int waitMs = 50)
{
    // Every report the engine holds has been handed on before the events
    // are run, however long a busy machine takes to hand them on.
    QVERIFY(ZDT_WaitReportsDelivered(g_Global.hCore, 15000));
    QTest::qWait(waitMs);
    QCoreApplication::processEvents();
}

// Closes the device and lets every report the engine still holds reach its
// target, so that a window can go without a report left addressed to it.
inline void quietEngine()
{
    ZD_CloseDevice(g_Global.hCore);
    ZDT_WaitReportsDelivered(g_Global.hCore, 2000);
    QCoreApplication::processEvents();
}

using zdtest::writeFile;

inline QString logText()
{
    QFile f(CPublic::GetAppDatePath() + "/Log.txt");
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

} // namespace capturetest
