// Cases for a script of tools/ run in one Python process: a busy machine
// takes seconds to start each python3, so a test hands every case to one
// driver, which imports the script and calls it for each.
#pragma once

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QtTest>

#include "zdtestfiles.h"

namespace zdtest
{

// Runs driver (Python source) with the script's folder and a file holding
// cases (written into folder) as its arguments; the driver prints one JSON
// object of results. On any failure the running test function fails and
// the object is empty.
inline QJsonObject runPythonCases(const char* driver, const QString& script,
                                  const QJsonArray& cases, const QString& folder)
{
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty()) {
        QTest::qFail("python3 is not installed", __FILE__, __LINE__);
        return {};
    }
    const QString casesFile = folder + "/cases.json";
    writeFile(casesFile, QJsonDocument(cases).toJson());
    if (QTest::currentTestFailed())
        return {};
    QProcess p;
    p.start(python, {"-c", driver, QFileInfo(script).path(), casesFile});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        const QByteArray why = "the driver failed: " + p.readAllStandardError();
        QTest::qFail(why.constData(), __FILE__, __LINE__);
        return {};
    }
    QJsonParseError error;
    const QJsonObject results = QJsonDocument::fromJson(p.readAllStandardOutput(), &error).object();
    if (error.error != QJsonParseError::NoError) {
        QTest::qFail(qPrintable(error.errorString()), __FILE__, __LINE__);
        return {};
    }
    return results;
}

} // namespace zdtest
