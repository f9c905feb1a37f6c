// The check that tools/zd.sh runs on each stage's ctest log
// (tools/skipcheck.py): crafted logs against a small list of skips, and the
// README's own lists, which the script reads. Every case goes through one
// Python process (a busy machine takes seconds to start each one), which
// calls the script's main() as its command line does; one case runs the
// script itself.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "zdpythoncases.h"
#include "zdtestfiles.h"

namespace
{

const QString kScript = QStringLiteral(ZD_TEST_SOURCE_DIR "/tools/skipcheck.py");
// The real README. readmeCases reads its lists, and the cases whose readme is null hand this path
// to the script.
const QString kReadme = QStringLiteral(ZD_TEST_SOURCE_DIR "/README.md");

// Two lists as README.md writes them, with text between and after.
const QByteArray kLists = "A test skips only for a condition of the machine:\n"
                          "\n"
                          "<!-- skips: conditions of the machine -->\n"
                          "- `no disk: none here` in `a_tst_one` (`full`), `a_tst_two`: why.\n"
                          "- `no device` in `a_tst_one` (`device`, `other`): why: because.\n"
                          "\n"
                          "Without root:\n"
                          "\n"
                          "<!-- skips: without root -->\n"
                          "- `needs root` in `a_tst_three` (`asOther`): why.\n"
                          "\n"
                          "Not Qt Test programs:\n"
                          "\n"
                          "<!-- not Qt Test programs -->\n"
                          "- `a_tst_script`: a script.\n"
                          "\n"
                          "## Next\n";

// One test's block of ctest's LastTest.log.
QByteArray block(const QByteArray& test, const QByteArray& output)
{
    // Lays out one test's block as ctest writes it, with fixed counters and times. The output sits
    // between a line of 58 dashes and "<end of output>". For example, block("a_tst_one", "x")
    // holds "Output:\n", the dashes, "x" and "<end of output>".
    return "1/9 Testing: " + test + "\n1/9 Test: " + test + "\nCommand: \"/b/" + test +
           "\"\nDirectory: /b\n\"" + test + "\" start time: now\nOutput:\n" + QByteArray(58, '-') +
           "\n" + output + "\n<end of output>\nTest time =   0.04 sec\n" + QByteArray(58, '-') +
           "\nTest Passed.\n\"" + test + "\" end time: now\n\"" + test +
           "\" time elapsed: 00:00:00\n" + QByteArray(58, '-') + "\n\n";
}

// A Qt Test program's whole output with lines in the middle.
QByteArray run(const QByteArray& lines)
{
    // Puts the given lines between a Start line and a Totals line. The cases about missing totals
    // build their output without this helper, or with a second Start after it.
    return "********* Start testing of Tst *********\nPASS   : Tst::initTestCase()\n" + lines +
           "\nTotals: 2 passed, 0 failed, 1 skipped, 0 blacklisted, 3ms\n"
           "********* Finished testing of Tst *********";
}

QByteArray log(const QByteArray& blocks)
{
    // Header and footer around the blocks. A log with no blocks at all is built by hand in the "an
    // empty log" case.
    return "Start testing: now\n" + QByteArray(58, '-') + "\n" + blocks + "End testing: now\n";
}

QByteArray skipIn(const QByteArray& test, const QByteArray& skip)
{
    // A log of one program whose run holds a single SKIP line with its location. For example,
    // skipIn("a_tst_one", "One::f() x") puts "SKIP   : One::f() x" in a_tst_one's block.
    return log(block(test, run("SKIP   : " + skip + "\n   Loc: [tst.cpp(1)]")));
}

struct Case {
    QString name;
    // Null: the README of this tree.
    QByteArray readme;
    QByteArray lastTestLog;
    // Given to the script as --root or --no-root.
    bool root = true;
    // What main() must return: 0 when every skip is allowed, 1 otherwise.
    int exitCode = 0;
    // What the script prints: on standard output for a pass, on standard
    // error for a failure.
    QByteArray said;
};

// For each item of the README's lists, a skip it allows, which passes, and
// its reason in a test it does not name, which fails.
QList<Case> readmeCases()
{
    // Stays empty when README.md cannot be opened, which readmeListsAreFound then reports.
    QList<Case> c;
    QFile readme(kReadme);
    if (!readme.open(QIODevice::ReadOnly))
        return c;
    const QList<QByteArray> lines = readme.readAll().split('\n');
    // Captures the reason, the first test and that test's first bracketed function. For example,
    // "- `no device` in `a_tst_one` (`device`, `other`): why" gives "no device", "a_tst_one" and
    // "device".
    const QRegularExpression item(R"(^- `([^`]+)` in `(\w+)`(?: \(`(\w+)`)?)");
    for (const char* marker :
         {"<!-- skips: conditions of the machine -->", "<!-- skips: without root -->"}) {
        // The conditions-of-the-machine list runs with --root and the without-root list with
        // --no-root.
        const bool root = !QByteArray(marker).contains("without root");
        // A missing marker gives -1, and the loop's at >= 0 then runs no item.
        const qsizetype at = lines.indexOf(marker);
        // An item list ends at the first line that does not start with "- ".
        for (qsizetype i = at + 1; at >= 0 && i < lines.size() && lines[i].startsWith("- "); ++i) {
            const QRegularExpressionMatch m = item.match(QString::fromUtf8(lines[i]));
            const QByteArray reason = m.captured(1).toUtf8();
            const QByteArray program = m.captured(2).toUtf8();
            const QByteArray function =
                m.hasCaptured(3) ? m.captured(3).toUtf8() : QByteArray("any");
            // The first 40 characters of the reason name the case. Two items alike that far would
            // share one results key.
            const QString name = "README: " + m.captured(1).left(40);
            // The skip in the program the item names passes, and its line is printed on standard
            // output.
            c.append({name, QByteArray(), skipIn(program, "Tst::" + function + "() " + reason),
                      root, 0, "skipped on this machine: " + program});
            // The same reason in a program that no item names must fail.
            c.append({name + ", another test", QByteArray(),
                      skipIn("other_tst_program", "Tst::f() " + reason), root, 1,
                      "does not list for this test: other_tst_program"});
        }
    }
    return c;
}

QList<Case> cases()
{
    QList<Case> c;
    // The prefixes the script prints for an allowed skip and for one it refuses.
    const QByteArray fine = "skipped on this machine: ";
    const QByteArray unlisted = "does not list for this test: ";
    // A skip line reads Class::function(row) reason. The row is in brackets, and the reason is the
    // rest of the line.
    c.append({"listed test, function and reason", kLists,
              skipIn("a_tst_one", "One::full(row) no disk: none here"), true, 0,
              fine + "a_tst_one: One::full(row) no disk: none here"});
    // Brackets and spaces inside the row must not cut off the function or the reason.
    c.append({"a row name with brackets and spaces", kLists,
              skipIn("a_tst_one", "One::full(a (b) c) no disk: none here"), true, 0,
              fine + "a_tst_one"});
    c.append({"a program listed whole: any function", kLists,
              skipIn("a_tst_two", "Two::anything() no disk: none here"), true, 0,
              fine + "a_tst_two"});
    // An item's later bracketed functions are allowed as well as its first.
    c.append({"the second function of an item", kLists,
              skipIn("a_tst_one", "One::other() no device"), true, 0, fine + "a_tst_one"});
    c.append({"listed reason, another test", kLists,
              skipIn("a_tst_four", "Four::full() no disk: none here"), true, 1,
              unlisted + "a_tst_four"});
    // The listed reason in the right program but in a function the item does not name.
    c.append({"listed reason, another function", kLists,
              skipIn("a_tst_one", "One::device() no disk: none here"), true, 1,
              unlisted + "a_tst_one: One::device()"});
    // This case and the next four: the reason must be the whole message after the function's
    // brackets, neither the end of a longer message nor followed by more.
    c.append({"the reason after other words", kLists,
              skipIn("a_tst_two", "Two::f() probe failed: no disk: none here"), true, 1,
              unlisted + "a_tst_two"});
    c.append({"the reason with more after it", kLists,
              skipIn("a_tst_two", "Two::f() no disk: none here, or curl is missing"), true, 1,
              unlisted + "a_tst_two"});
    c.append({"a longer message ending in the reason", kLists,
              skipIn("a_tst_two", "Two::f() probe failed (see log) no disk: none here"), true, 1,
              unlisted + "a_tst_two"});
    c.append({"a longer message after a row", kLists,
              skipIn("a_tst_one", "One::full(row) curl (x) no disk: none here"), true, 1,
              unlisted + "a_tst_one"});
    // Text inside the row's brackets is not the reason.
    c.append({"the reason as the row name", kLists,
              skipIn("a_tst_two", "Two::f(no disk: none here) other"), true, 1,
              unlisted + "a_tst_two"});
    c.append({"an unlisted reason", kLists,
              skipIn("a_tst_one", "One::full() curl is not installed"), true, 1,
              unlisted + "a_tst_one: One::full() curl is not installed"});
    // A child's output with no newline before it must not hide the SKIP line that follows on the
    // same line.
    c.append(
        {"a skip after a child's output without a newline", kLists,
         log(block("a_tst_one", run("child said thisSKIP   : One::full() curl is not installed"))),
         true, 1, unlisted + "a_tst_one: One::full() curl is not installed"});
    // "needs root" is listed only under without root, so it passes only when run with --no-root.
    c.append({"without root: allowed", kLists, skipIn("a_tst_three", "Three::asOther() needs root"),
              false, 0, fine + "a_tst_three"});
    c.append({"as root: refused", kLists, skipIn("a_tst_three", "Three::asOther() needs root"),
              true, 1, unlisted + "a_tst_three"});
    // A skip is judged by the test whose block holds it, not by an earlier block's test.
    c.append({"the test of each block", kLists,
              log(block("a_tst_one", run("PASS   : Tst::a()")) +
                  block("a_tst_four", run("SKIP   : Four::full() no disk: none here"))),
              true, 1, unlisted + "a_tst_four"});

    const QByteArray noTotals = "the Qt Test output of a_tst_one ends without its Totals line";
    // Two runs in one block, each with its totals, and a listed script with plain output. The
    // empty said matches any output.
    c.append({"every run with its totals", kLists,
              log(block("a_tst_one", run("PASS   : Tst::a()") + "\n" + run("PASS   : Tst::b()")) +
                  block("a_tst_script", "not a Qt Test program")),
              true, 0, QByteArray()});
    c.append({"ended after some lines", kLists,
              log(block("a_tst_one", "********* Start testing of Tst *********\n"
                                     "PASS   : Tst::initTestCase()\nsome output")),
              true, 1, noTotals});
    c.append({"a second run without its totals", kLists,
              log(block("a_tst_one",
                        run("PASS   : Tst::a()") + "\n********* Start testing of Tst *********")),
              true, 1, noTotals});
    // A Totals line after a child's text with no newline still ends the run.
    c.append(
        {"totals after a child's output", kLists,
         log(block("a_tst_one", "********* Start testing of Tst *********\nchild said "
                                "thisTotals: 1 passed, 0 failed, 0 skipped, 0 blacklisted, 1ms")),
         true, 0, QByteArray()});
    const QByteArray noRun = "the output of a_tst_one holds no Qt Test run";
    // Output with no Start line holds no run.
    c.append({"a program that ran nothing", kLists,
              log(block("a_tst_one", "QStandardPaths: XDG_RUNTIME_DIR not set")), true, 1, noRun});
    c.append(
        {"a program with no output at all", kLists, log(block("a_tst_one", "")), true, 1, noRun});
    // A program in the list of scripts needs no Qt Test run.
    c.append({"a listed script without a run", kLists,
              log(block("a_tst_script", "compared 83 functions")), true, 0, QByteArray()});
    QByteArray noPlainList = kLists;
    noPlainList.replace("<!-- not Qt Test programs -->", "");
    // Without the list of scripts, the script must refuse even a log with nothing wrong in it.
    c.append({"no list of scripts", noPlainList, log(block("a_tst_one", run("PASS   : Tst::a()"))),
              true, 1, QByteArray("README.md has no list <!-- not Qt Test programs -->")});
    // The header alone, with no block at all.
    c.append({"an empty log", kLists, QByteArray("Start testing: now\n"), true, 1,
              QByteArray("the test log holds no test's output")});

    QByteArray noTests = kLists;
    // Leaves "- `no disk: none here`: why." as an item with a reason and no tests.
    noTests.replace(" in `a_tst_one` (`full`), `a_tst_two`", "");
    c.append({"an item without tests", noTests, log(block("a_tst_one", run("PASS   : Tst::a()"))),
              true, 1, QByteArray("an item without its reason and tests")});
    QByteArray emptyBrackets = kLists;
    emptyBrackets.replace("(`full`)", "()");
    c.append({"empty brackets", emptyBrackets, log(block("a_tst_one", run("PASS   : Tst::a()"))),
              true, 1, QByteArray("no function in the brackets")});
    QByteArray loose = kLists;
    // The second test of the first item loses its backquotes.
    loose.replace("`a_tst_two`", "a_tst_two");
    c.append({"a test name without backquotes", loose,
              log(block("a_tst_one", run("PASS   : Tst::a()"))), true, 1,
              QByteArray("the tests of an item are backquoted names")});
    QByteArray noList = kLists;
    // Without the machine list's marker, the script must say which list is missing.
    noList.replace("<!-- skips: conditions of the machine -->", "");
    c.append({"no list", noList, log(block("a_tst_one", run("PASS   : Tst::a()"))), true, 1,
              QByteArray("README.md has no list <!-- skips: conditions")});
    // The README's cases come last and use the README itself.
    return c + readmeCases();
}

// Calls the script's main() for each case in one Python process: each
// case's exit code and output by its name.
const char* const kDriver = R"(
import contextlib, io, json, sys
sys.path.insert(0, sys.argv[1])
import skipcheck
results = {}
for case in json.load(open(sys.argv[2])):
    out, err = io.StringIO(), io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        code = skipcheck.main(["skipcheck.py", case["root"], case["readme"], case["log"]])
    results[case["name"]] = [code, out.getvalue(), err.getvalue()]
json.dump(results, sys.stdout)
)";

} // namespace

// Writes every case's files once in initTestCase and runs all the cases in one Python process.
// Each data row then only looks up its own result.
class TestSkipCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void checksTheLog_data();
    void checksTheLog();
    void readmeListsAreFound();
    void runsAsACommand();

private:
    QTemporaryDir m_dir;
    QString m_python;
    // Case name to [exit code, standard output, standard error].
    QJsonObject m_results;
};

void TestSkipCheck::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_python = QStandardPaths::findExecutable("python3");
    QJsonArray list;
    int n = 0;
    for (const Case& c : cases()) {
        const QString readme = m_dir.filePath(QString("README%1.md").arg(n));
        // n goes up only here, so a case's README and log share one number.
        const QString log = m_dir.filePath(QString("LastTest%1.log").arg(n++));
        if (!c.readme.isNull())
            zdtest::writeFile(readme, c.readme);
        zdtest::writeFile(log, c.lastTestLog);
        if (QTest::currentTestFailed())
            return;
        // A case with a null readme gets no file of its own and uses the real README.
        list.append(QJsonObject{{"name", c.name},
                                {"root", c.root ? "--root" : "--no-root"},
                                {"readme", c.readme.isNull() ? kReadme : readme},
                                {"log", log}});
    }
    m_results = zdtest::runPythonCases(kDriver, kScript, list, m_dir.path());
}

void TestSkipCheck::checksTheLog_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("said");
    for (const Case& c : cases())
        QTest::newRow(qPrintable(c.name)) << c.name << c.exitCode << c.said;
}

void TestSkipCheck::checksTheLog()
{
    QFETCH(QString, name);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, said);
    const QJsonArray r = m_results.value(name).toArray();
    // The exit code, standard output and standard error, in that order.
    QCOMPARE(r.size(), 3);
    const QByteArray out = r[1].toString().toUtf8();
    const QByteArray err = r[2].toString().toUtf8();
    // toInt(-1) makes a return that is not an integer fail against both 0 and 1.
    QVERIFY2(r[0].toInt(-1) == exitCode, (out + err).constData());
    // said is looked for on standard output for a pass and on standard error for a failure. An
    // empty said always matches.
    QVERIFY2((exitCode == 0 ? out : err).contains(said), (out + err).constData());
    // A pass must also write nothing on standard error.
    if (exitCode == 0)
        QVERIFY2(err.isEmpty(), err.constData());
}

// The README's cases above come from both its lists.
void TestSkipCheck::readmeListsAreFound()
{
    int machine = 0;
    int withoutRoot = 0;
    for (const Case& c : readmeCases())
        ++(c.root ? machine : withoutRoot);
    QVERIFY(machine > 0);
    QVERIFY(withoutRoot > 0);
}

// As tools/zd.sh runs it: a skip the README does not list fails, with the
// test and the skip named.
void TestSkipCheck::runsAsACommand()
{
    const QString log = m_dir.filePath("command.log");
    // "curl is not installed" is in none of the README's lists.
    zdtest::writeFile(log, skipIn("a_tst_one", "One::f() curl is not installed"));
    if (QTest::currentTestFailed())
        return;
    QProcess p;
    p.start(m_python, {kScript, kReadme, log});
    // Waits up to 60 seconds.
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    // Standard error names the test and the whole skip.
    QVERIFY(p.readAllStandardError().contains("a_tst_one: One::f() curl is not installed"));
}

QTEST_GUILESS_MAIN(TestSkipCheck)
#include "tst_skipcheck.moc"
