// A private X server for tests that need real pixels: Xvfb on a display it
// picks itself, stopped with the object. Tests skip when Xvfb is missing; an
// installed Xvfb that does not come up fails the test, since a skip there
// would pass a machine on which the pictures were never checked.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QtTest>

namespace zdtest
{

// A program of the machine that is installed but did not come up: the
// running test function fails (outside one, the program stops). A skip there
// would pass a machine on which nothing was checked.
inline bool installedButDown(const char* program, const QString& why)
{
    const QByteArray message =
        QByteArray(program) + " is installed but did not come up: " + why.toLocal8Bit();
    if (QTest::currentTestFunction())
        QTest::qFail(message.constData(), __FILE__, __LINE__);
    else
        qFatal("%s", message.constData());
    return false;
}

class XvfbServer
{
public:
    ~XvfbServer() { stop(); }

    static bool available() { return !QStandardPaths::findExecutable("Xvfb").isEmpty(); }

    // Starts the server; false with why set when it is not installed. When
    // it is installed but does not come up, the running test function fails
    // (outside one, the program stops) and false is returned as well.
    bool start(QString* why, const QString& screen = "800x600x24")
    {
        if (!available()) {
            *why = "Xvfb is not installed";
            return false;
        }
        // -displayfd: the server takes a free display and writes its number.
        m_process.start("Xvfb",
                        {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-ac"});
        if (!m_process.waitForStarted(5000)) {
            *why = "Xvfb did not start";
            return installedButDown("Xvfb", *why);
        }
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!out.contains('\n') && t.elapsed() < 15000) {
            m_process.waitForReadyRead(200);
            out += m_process.readAllStandardOutput();
            if (m_process.state() != QProcess::Running)
                break;
        }
        bool ok = false;
        const int number = out.trimmed().toInt(&ok);
        if (!ok) {
            *why =
                "Xvfb gave no display: " + QString::fromLocal8Bit(m_process.readAllStandardError());
            stop();
            return installedButDown("Xvfb", *why);
        }
        m_display = ":" + QByteArray::number(number);
        return true;
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(2000);
            }
        }
    }

    QByteArray display() const { return m_display; }

private:
    QProcess m_process;
    QByteArray m_display;
};

} // namespace zdtest
