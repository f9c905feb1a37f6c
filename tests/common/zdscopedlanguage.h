// A language file in force for a scope: g_Global.langFile names it until the
// end of the scope, then the one before comes back. The file is a shipped one,
// or one of the test's own written from key lines ("L0023=text").
#pragma once

#include <QByteArrayList>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "stdafx.h"

namespace zdtest
{

class ScopedLanguage
{
public:
    explicit ScopedLanguage(const QString& path) : m_previous(g_Global.langFile)
    {
        g_Global.langFile = path;
    }
    explicit ScopedLanguage(const QByteArrayList& lines) : m_previous(g_Global.langFile)
    {
        QFile file(m_dir.filePath("Test.txt"));
        if (file.open(QIODevice::WriteOnly))
            file.write("[STRING]\n" + lines.join('\n') + "\n");
        g_Global.langFile = file.fileName();
    }
    ~ScopedLanguage() { g_Global.langFile = m_previous; }
    ScopedLanguage(const ScopedLanguage&) = delete;
    ScopedLanguage& operator=(const ScopedLanguage&) = delete;

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

} // namespace zdtest
