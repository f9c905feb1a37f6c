// Whether python3 imports a module that a test's script needs (the browser
// and OBS clients need websocket). Only Python's own answer that the module
// is not there counts as missing, and the test skips; a probe that fails in
// any other way, or does not end, fails the test. A cold python3 on a busy
// machine can take many seconds to start, and a slow probe read as a missing
// module would pass a machine on which nothing was checked.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QtTest>

namespace zdtest
{

// True when the module imports. False with why set when it is not installed
// (the caller skips); on any other failure the running test function fails
// and false is returned with why empty (the caller returns).
inline bool pythonImports(const QString& module, const QString& package, QString* why)
{
    why->clear();
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFile::exists(python)) {
        *why = "python3 is not installed";
        return false;
    }
    QProcess probe;
    probe.start(python, {"-c", "import " + module});
    constexpr int kProbeMs = 120000;
    if (!probe.waitForFinished(kProbeMs)) {
        const QByteArray message = "python3 -c 'import " + module.toUtf8() +
                                   "' did not end within " + QByteArray::number(kProbeMs / 1000) +
                                   " s: " + probe.errorString().toUtf8();
        probe.kill();
        probe.waitForFinished(5000);
        QTest::qFail(message.constData(), __FILE__, __LINE__);
        return false;
    }
    if (probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
        return true;
    const QByteArray said = probe.readAllStandardError();
    if (said.contains("ModuleNotFoundError: No module named '" + module.toUtf8() + "'")) {
        *why = package + " is not installed";
        return false;
    }
    const QByteArray message = "python3 -c 'import " + module.toUtf8() + "' failed: " + said;
    QTest::qFail(message.constData(), __FILE__, __LINE__);
    return false;
}

} // namespace zdtest
