// Files a test lays out as fixtures and reads back, each whole in one call,
// and a file that another process or thread is to make.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtTest>

#include "zdwaitfor.h"

namespace zdtest
{

// The file's bytes; empty when it cannot be read.
inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file made of bytes, its folder too where missing; a file that cannot
// be opened or written whole fails the test.
inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The file's bytes once it can be read, or empty when it cannot after
// timeoutMs.
inline QByteArray waitForFile(const QString& path, int timeoutMs = 5000)
{
    QByteArray bytes;
    waitFor(
        [&] {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                return false;
            bytes = f.readAll();
            return true;
        },
        timeoutMs);
    return bytes;
}

} // namespace zdtest
