// Translated texts: the key of an id, the markers, when the language file is
// read again, and the list of languages.
#include "zdtestmain.h"

#include "qmylang.h"
#include "stdafx.h"
#include "vazURIdav.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace
{

// Set in the copy of this program that only tells its default language.
const char* kChildVariable = "ZD_GETLANG_CHILD";

} // namespace

// Slots run by QTest. init writes a language file and points g_Global.langFile at it before each
// test function. cleanup clears the setting and makes one lookup, so the next test starts with no
// file held. m_dir lives as long as the object, so files written in one test stay there until they
// are rewritten.
class TestGetLang : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void lookup_data();
    void lookup();
    void markers_data();
    void markers();
    void fileIsReadAgainOnlyWhenTheSettingChanges();
    void noLanguageFileGivesTheDefault();
    void languageList();
    void emptyLanguageFolder();
    void defaultLanguage_data();
    void defaultLanguage();

private:
    // Writes contents into m_dir under name and returns the full path, which tests store in
    // g_Global.langFile. If the file can't be opened it returns an empty path, and tests then fall
    // back to the default texts.
    QString writeLang(const QString& name, const QByteArray& contents);
    QString chineseCopy();
    QTemporaryDir m_dir;
    // This program and the engine laid out as an install, with resources
    // that hold a Chinese language file beside the English one.
    std::unique_ptr<QTemporaryDir> m_copy;
};

QString TestGetLang::writeLang(const QString& name, const QByteArray& contents)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    // Truncate matters when Test.txt is rewritten with shorter contents: without it, the tail of
    // the earlier text would remain.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(contents);
    return path;
}

void TestGetLang::init()
{
    // Each key is L plus the id, zero padded to four digits (L0001 for 1, L0023 for 23), and
    // written in full when longer (L13003). There is also a key for a negative id, texts with
    // #v1#..#v3# markers and ^ breaks, and L0103, whose value is empty.
    g_Global.langFile = writeLang("Test.txt", "[STRING]\n"
                                              "L0001=OK translated\n"
                                              "L0023=Kein Signal\n"
                                              "L13003=five digits\n"
                                              "L-001=minus one\n"
                                              "L0100=A #v1# and #v2# and #v3#^next line\n"
                                              "L0101=twice #v1# #v1#^\n"
                                              "L0102=empty in file\n"
                                              "L0103=\n");
}

void TestGetLang::cleanup()
{
    // Cleared before the lookup below, so that lookup sees a changed setting. As
    // fileIsReadAgainOnlyWhenTheSettingChanges shows, a changed setting is what makes the held
    // file be dropped.
    g_Global.langFile.clear();
    getLang(0, QString()); // lets go of the file
}

void TestGetLang::lookup_data()
{
    // Columns are the id passed to getLang, its default text, and the result expected. A missing
    // id returns the default unchanged, even an empty one. An id present with an empty value
    // returns that empty text, not the default.
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("def");
    QTest::addColumn<QString>("expected");
    QTest::newRow("four digits") << 1 << "OK"
                                 << "OK translated";
    QTest::newRow("zero padded") << 23 << ""
                                 << "Kein Signal";
    QTest::newRow("five digits") << 13003 << "x"
                                 << "five digits";
    // The -1 becomes the largest unsigned value after the cast in lookup(), yet it must still find
    // the key L-001.
    QTest::newRow("english-only id -1") << -1 << "x"
                                        << "minus one";
    QTest::newRow("missing id gives the default") << 2 << "Cancel"
                                                  << "Cancel";
    QTest::newRow("missing id, empty default") << 24 << ""
                                               << "";
    QTest::newRow("empty text in the file wins") << 103 << "default"
                                                 << "";
}

void TestGetLang::lookup()
{
    QFETCH(int, id);
    QFETCH(QString, def);
    QFETCH(QString, expected);
    // The cast is needed because getLang takes an unsigned id, while the rows hold ints so that
    // they can carry -1.
    QCOMPARE(getLang(static_cast<unsigned int>(id), def), expected);
}

void TestGetLang::markers_data()
{
    // Values fill #v1#, #v2# and #v3#, and ^ becomes a newline; a marker whose value is empty is
    // removed. Rows with id 9999, which the file lacks, run the default text through the same
    // substitution.
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("def");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("expected");

    QTest::newRow("three values and a line break")
        << 100 << "" << QStringList{"1", "2", "3"} << "A 1 and 2 and 3\nnext line";
    QTest::newRow("same marker twice, trailing break")
        << 101 << "" << QStringList{"x", "", ""} << "twice x x\n";
    QTest::newRow("markers without values are removed")
        << 100 << "" << QStringList{"", "", ""} << "A  and  and \nnext line";
    QTest::newRow("default text gets its values too")
        << 9999 << "install done.#v1#" << QStringList{" ok", "", ""} << "install done. ok";
    // The passes run #v1#, then #v2#, then #v3#. Text a value brings in is not scanned again by
    // the pass that inserted it, so "#v1#" stays "#v1#".
    QTest::newRow("a value is not scanned by its own pass")
        << 9999 << "#v1#" << QStringList{"#v1#", "", ""} << "#v1#";
    // "#v2#^#v3#" put in by the first pass is seen by the later passes and by the ^ replacement,
    // giving "two\nthree".
    QTest::newRow("a later pass sees markers a value brought")
        << 9999 << "#v1#" << QStringList{"#v2#^#v3#", "two", "three"} << "two\nthree";
    // The #v1# brought in by the #v2# pass stays, because the #v1# pass has already run.
    QTest::newRow("an earlier marker in a later value stays")
        << 9999 << "#v2#" << QStringList{"one", "#v1#", ""} << "#v1#";
    // Values and texts are not treated as printf formats, so %s and %n pass through as they are.
    QTest::newRow("percent signs are plain text")
        << 9999 << "100% of #v1#" << QStringList{"%s%n", "", ""} << "100% of %s%n";
}

void TestGetLang::markers()
{
    QFETCH(int, id);
    QFETCH(QString, def);
    QFETCH(QStringList, values);
    QFETCH(QString, expected);
    // Every row holds exactly three values, so indexes 0 to 2 are in range.
    QCOMPARE(getLang(static_cast<unsigned int>(id), def, values[0], values[1], values[2]),
             expected);
}

// The file is read once for each value of the setting. Editing the file under the same path is not
// seen. A new path is read at the next lookup. Going back to the old path reads it again, now with
// the edit.
void TestGetLang::fileIsReadAgainOnlyWhenTheSettingChanges()
{
    // This first lookup loads Test.txt as init wrote it.
    QCOMPARE(getLang(1, "OK"), QStringLiteral("OK translated"));
    // Changing the file under the same setting changes nothing.
    writeLang("Test.txt", "[STRING]\nL0001=changed\n");
    QCOMPARE(getLang(1, "OK"), QStringLiteral("OK translated"));
    // Another file is read at the next lookup.
    g_Global.langFile = writeLang("Other.txt", "[STRING]\nL0001=other\n");
    QCOMPARE(getLang(1, "OK"), QStringLiteral("other"));
    // Back to the first path: read again, now with its new contents.
    g_Global.langFile = m_dir.filePath("Test.txt");
    QCOMPARE(getLang(1, "OK"), QStringLiteral("changed"));
}

// An empty setting and a path to no file both give the default text, and markers in the default
// are still filled.
void TestGetLang::noLanguageFileGivesTheDefault()
{
    g_Global.langFile.clear();
    QCOMPARE(getLang(1, "OK"), QStringLiteral("OK"));
    g_Global.langFile = m_dir.filePath("Missing.txt");
    QCOMPARE(getLang(1, "OK #v1#", "x"), QStringLiteral("OK x"));
}

// EnumLangFiles keeps only regular .txt files: b.tx, the hidden .hidden.txt and the directory
// Folder.txt are left out. Names are the file names without .txt, ordered not by plain character
// codes, since lower-case a comes first. paths() lines up with names() index by index. getLangPath
// matches case sensitively and returns an empty string for an unknown name.
void TestGetLang::languageList()
{
    QTemporaryDir folder;
    for (const char* name : {"English.txt", "Deutsch.txt", "a.txt", "b.tx", ".hidden.txt"}) {
        QFile file(folder.filePath(name));
        // Empty files are enough: the list comes out right from file names alone.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir().mkdir(folder.filePath("Folder.txt")));
    QMyLang lang;
    lang.EnumLangFiles(folder.path());
    QCOMPARE(lang.names(), (QStringList{"a", "Deutsch", "English"}));
    QCOMPARE(lang.paths(), (QStringList{folder.filePath("a.txt"), folder.filePath("Deutsch.txt"),
                                        folder.filePath("English.txt")}));
    QCOMPARE(lang.getLangPath("Deutsch"), folder.filePath("Deutsch.txt"));
    QCOMPARE(lang.getLangPath("deutsch"), QString());

    // The program's own list holds the shipped English file.
    QMyLang shipped;
    // A default-constructed QMyLang already holds the list from the program's resource folder, the
    // one ZD_TEST_RESOURCES_DIR names.
    QVERIFY(shipped.names().contains("English"));
    // Both sides are compared as canonical paths, so differently written paths to the same file
    // match.
    QCOMPARE(QFileInfo(shipped.getLangPath("English")).canonicalFilePath(),
             QFileInfo(ZD_TEST_RESOURCES_DIR "/lang/English.txt").canonicalFilePath());
}

void TestGetLang::emptyLanguageFolder()
{
    QMyLang lang;
    // A folder that doesn't exist gives two empty lists.
    lang.EnumLangFiles("/nonexistent/lang");
    QVERIFY(lang.names().isEmpty());
    QVERIFY(lang.paths().isEmpty());
}

// The program finds its resources from its own folder, so a copy of it is
// what sees other ones: the copy's path, the folder made once.
QString TestGetLang::chineseCopy()
{
    // The copy is built once per test object and reused across rows. A failed build leaves m_copy
    // empty, so the next call tries again.
    if (!m_copy) {
        auto copy = std::make_unique<QTemporaryDir>();
        const QString bin = copy->filePath("bin");
        // The lang folder is placed relative to bin just as the real resources sit relative to
        // ZD_TEST_BIN_DIR, so the copied program finds its resources the same way the real one
        // does.
        const QString lang = QDir(bin).filePath(
            QDir(ZD_TEST_BIN_DIR).relativeFilePath(ZD_TEST_RESOURCES_DIR) + "/lang");
        // Any failed step gives an empty path; defaultLanguage checks for it before starting the
        // copy.
        if (!QDir().mkpath(lang) ||
            !QFile::copy(QCoreApplication::applicationFilePath(), bin + "/program") ||
            !QFile::copy(ZD_TEST_BIN_DIR "/libvazURIdav.so", bin + "/libvazURIdav.so") ||
            !QFile::copy(ZD_TEST_RESOURCES_DIR "/lang/English.txt", lang + "/English.txt"))
            return QString();
        QFile chinese(lang + "/Simplified Chinese.txt");
        // The Chinese file holds only the 9-byte section header, and a short write counts as a
        // failure.
        if (!chinese.open(QIODevice::WriteOnly) || chinese.write("[STRING]\n") != 9)
            return QString();
        m_copy = std::move(copy);
    }
    return m_copy->filePath("bin/program");
}

void TestGetLang::defaultLanguage_data()
{
    // The locale as the environment gives it, the language the engine reads
    // from it, whether the resources hold a Chinese file (only English
    // ships), and the language chosen: a language without its file falls
    // back to English.
    QTest::addColumn<QByteArray>("lcAll");
    QTest::addColumn<QByteArray>("lang");
    // word is what ZD_GetCurrentLocaLang must write for the row's environment. The rows show that
    // LC_ALL wins over LANG in both directions, that zh_CN and zh_TW both give chinese and the
    // "Simplified Chinese" file, and that C gives english.
    QTest::addColumn<QByteArray>("word");
    QTest::addColumn<bool>("chineseFile");
    QTest::addColumn<QString>("expected");
    QTest::newRow("C") << QByteArray("C") << QByteArray() << QByteArray("english") << false
                       << "English";
    QTest::newRow("English from LANG")
        << QByteArray() << QByteArray("en_GB.UTF-8") << QByteArray("english") << false << "English";
    QTest::newRow("Chinese, no file of its own")
        << QByteArray("zh_CN.UTF-8") << QByteArray() << QByteArray("chinese") << false << "English";
    QTest::newRow("German, no file of its own")
        << QByteArray() << QByteArray("de_DE.UTF-8") << QByteArray("german") << false << "English";
    QTest::newRow("LC_ALL before LANG") << QByteArray("zh_TW.UTF-8") << QByteArray("en_US.UTF-8")
                                        << QByteArray("chinese") << false << "English";
    QTest::newRow("Chinese with its file") << QByteArray("zh_CN.UTF-8") << QByteArray()
                                           << QByteArray("chinese") << true << "Simplified Chinese";
    QTest::newRow("Chinese from LANG with its file")
        << QByteArray() << QByteArray("zh_TW.UTF-8") << QByteArray("chinese") << true
        << "Simplified Chinese";
    QTest::newRow("C beside a Chinese file")
        << QByteArray("C") << QByteArray() << QByteArray("english") << true << "English";
    QTest::newRow("German beside a Chinese file")
        << QByteArray() << QByteArray("de_DE.UTF-8") << QByteArray("german") << true << "English";
    QTest::newRow("LC_ALL before LANG beside a Chinese file")
        << QByteArray("en_US.UTF-8") << QByteArray("zh_CN.UTF-8") << QByteArray("english") << true
        << "English";
}

void TestGetLang::defaultLanguage()
{
    QFETCH(QByteArray, lcAll);
    QFETCH(QByteArray, lang);
    QFETCH(QByteArray, word);
    QFETCH(bool, chineseFile);
    QFETCH(QString, expected);
    // All three variables are cleared first, so nothing set on the machine or by an earlier row
    // can decide the language. LC_MESSAGES is never set by any row.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        qunsetenv(name);
    if (!lcAll.isEmpty())
        qputenv("LC_ALL", lcAll);
    if (!lang.isEmpty())
        qputenv("LANG", lang);
    char read[64] = {};
    // The buffer starts zeroed, so whatever the call writes reads as a terminated string.
    QCOMPARE(ZD_GetCurrentLocaLang(read, sizeof read), 1);
    QCOMPARE(QByteArray(read), word);

    QString name;
    // Pre-filled so that the path checks below fail unless getDefaultName writes a real path.
    QString path = "unchanged";
    QString resources = ZD_TEST_RESOURCES_DIR;
    // Without a Chinese file the lookup runs in this process against the real resources. With one,
    // it must run in the copy, because the program finds its resources from its own folder.
    if (!chineseFile) {
        name = QMyLang::getDefaultName(path);
    } else {
        const QString program = chineseCopy();
        QVERIFY(!program.isEmpty());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // This variable makes main in the copy print its result and exit instead of running tests.
        // The copy also inherits the locale variables set above, because systemEnvironment reads
        // the current environment.
        env.insert(kChildVariable, "1");
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(program, {});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        // Line one is the name and line two the path. value() returns an empty string for a
        // missing line, so a short output fails the compares instead of indexing out of range.
        const QStringList told = QString::fromUtf8(child.readAllStandardOutput()).split('\n');
        name = told.value(0);
        path = told.value(1);
        // The expected file then lies in the copy's resources, not the real ones.
        resources = QFileInfo(program).path() + "/" +
                    QDir(ZD_TEST_BIN_DIR).relativeFilePath(ZD_TEST_RESOURCES_DIR);
    }
    QCOMPARE(name, expected);
    QCOMPARE(QFileInfo(path).canonicalFilePath(),
             QFileInfo(resources + "/lang/" + expected + ".txt").canonicalFilePath());
    QVERIFY(QFileInfo::exists(path));
    // Each language file here gives the same font name, including the Chinese file that holds only
    // its header.
    QCOMPARE(QMyLang::getFontName(path), QStringLiteral("SF Mono"));
}

// The copy of chineseCopy() only tells its default language and the file's
// path, a line each.
int main(int argc, char** argv)
{
    // In the copy, only the default language and its path are printed, and no test runs.
    if (qEnvironmentVariableIsSet(kChildVariable)) {
        QCoreApplication app(argc, argv);
        QString path;
        const QString name = QMyLang::getDefaultName(path);
        std::fputs((name + "\n" + path + "\n").toUtf8().constData(), stdout);
        return 0;
    }
    // Only the test run enters the sandbox; the copy does not.
    zdtest::enterSandbox();
    QCoreApplication app(argc, argv);
    TestGetLang tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_getlang.moc"
