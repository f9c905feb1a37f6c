// The room picture's check (tools/roompicture.py) on small application trees
// made here: what counts as an arrow back up by includes, by a form's custom
// widgets and by declarations, and what does not. Every tree goes through
// one Python process, which calls the script's draw() as its command line
// does; one tree runs the script itself.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "zdpythoncases.h"
#include "zdtestfiles.h"

namespace
{

const QString kScript = QStringLiteral(ZD_TEST_SOURCE_DIR "/tools/roompicture.py");

// One application tree and what the picture must make of it. The name is both the data row's tag
// and the key of the driver's results, so two trees with one name would share a result.
struct Tree {
    QString name;
    // Path under Core/ZDHelper -> text.
    QMap<QString, QByteArray> files;
    // What draw() must return. The trees expected to give false are the ones with an arrow from a
    // lower room to the shell or to another room above it.
    bool kept = true;
    // A line the picture prints.
    QByteArray said;
};

// Matched with contains(), so this text must appear as a whole somewhere in the printed picture.
const QByteArray kNoDeclaredArrow =
    "Arrows back up by declarations (declared here, defined only there): 0";

// A store the foundation declares and the start-up below calls.
const QByteArray kStoreHeader = "#pragma once\n// Makes the stores.\nvoid openStores();\n";
// Calls openStores() through store.h without defining it, so whichever file holds the definition
// decides whether there is an arrow.
const QByteArray kStoreCaller = "#include \"store.h\"\nvoid initAll()\n{\n    openStores();\n}\n";

// Built anew on every call. initTestCase, the data function and runsAsACommand each call it, and
// runsAsACommand takes the tree at index 1, so the order of the appends matters.
QList<Tree> trees()
{
    QList<Tree> t;
    // The declaration and its only definition sit in the foundation, so the shell's call makes no
    // arrow by declaration.
    t.append({"declared and defined in one room",
              {{"foundation/store.h", kStoreHeader},
               {"foundation/store.cpp", "#include \"store.h\"\nvoid openStores() {}\n"},
               {"shell/main.cpp", "#include \"store.h\"\nint main() { openStores(); }\n"}},
              true,
              kNoDeclaredArrow});
    // Declared in the foundation and defined only in the shell, so the picture names the header
    // and the function.
    t.append({"declared below, defined only above",
              {{"foundation/store.h", kStoreHeader},
               {"foundation/init.cpp", kStoreCaller},
               {"shell/store.cpp", "#include \"store.h\"\nvoid openStores()\n{\n}\n"}},
              false,
              "      foundation/store.h: openStores"});
    // The foundation defines the function itself, and the shell's openStores is in an anonymous
    // namespace, so neither makes an arrow.
    t.append({"declared below, defined below and above",
              {{"foundation/store.h", kStoreHeader},
               {"foundation/init.cpp", kStoreCaller + "void openStores() {}\n"},
               {"shell/other.cpp", "namespace\n{\nvoid openStores() {}\n} // namespace\n"}},
              true,
              kNoDeclaredArrow});
    // The constructor is defined in the foundation and only start() in the shell. The default
    // argument and explicit must not hide either declaration, and the arrow is named
    // Class::member.
    t.append({"a member defined only above",
              {{"foundation/keeper.h", "#pragma once\nclass Keeper\n{\npublic:\n    explicit "
                                       "Keeper(int n);\n    int start(const char* name = "
                                       "\"x\");\n};\n"},
               {"foundation/keeper.cpp", "#include \"keeper.h\"\nKeeper::Keeper(int) {}\n"},
               {"shell/keeper.cpp", "#include \"keeper.h\"\nint Keeper::start(const char*)\n{\n "
                                    "   return 1;\n}\n"}},
              false,
              "      foundation/keeper.h: Keeper::start"});
    // The shell's Window::start overrides a pure virtual and is defined for Window, not Face, so
    // it makes no arrow to face.h.
    t.append({"an interface the room above implements",
              {{"foundation/face.h", "#pragma once\nclass Face\n{\npublic:\n    virtual ~Face();\n "
                                     "   virtual int start(int secs) = 0;\n};\n"},
               {"foundation/face.cpp", "#include \"face.h\"\nFace::~Face() = default;\n"},
               {"shell/window.h", "#pragma once\n#include \"face.h\"\nclass Window : public "
                                  "Face\n{\npublic:\n    int start(int secs) override;\n};\n"},
               {"shell/window.cpp", "#include \"window.h\"\nint Window::start(int) { return 1; "
                                    "}\n"}},
              true,
              kNoDeclaredArrow});
    // A function declared in a namespace is named with it, as Coords::fit.
    t.append({"a namespace's function defined only above",
              {{"scenes/coords.h", "#pragma once\nnamespace Coords\n{\nint fit(int w);\n}\n"},
               {"shell/coords.cpp", "#include \"coords.h\"\nint Coords::fit(int w)\n{\n    "
                                    "return w;\n}\n"}},
              false,
              "      scenes/coords.h: Coords::fit"});
    // The shell's free clicked() is not Button's signal, and av_open is defined by no file here,
    // so neither counts as an arrow.
    t.append({"signals and a library's calls, defined by nothing here",
              {{"foundation/button.h", "#pragma once\nclass Button : public QObject\n{\n    "
                                       "Q_OBJECT\nsignals:\n    void clicked();\npublic:\n    "
                                       "void press();\n};\nint av_open(void);\n"},
               {"foundation/button.cpp", "#include \"button.h\"\nvoid Button::press() { emit "
                                         "clicked(); }\n"},
               {"shell/panel.cpp", "void clicked() {}\n"}},
              true,
              kNoDeclaredArrow});
    // Declarations inside comments and a string literal must be ignored, even though the shell
    // defines openStores.
    t.append({"comments and texts declare nothing",
              {{"foundation/note.h", "#pragma once\n// void openStores();\n/* int "
                                     "Keeper::start(); */\nconst char* kText = \"void "
                                     "openStores();\";\n"},
               {"shell/store.cpp", "void openStores() {}\n"}},
              true,
              kNoDeclaredArrow});
    // The form's custom widget names bar.h, which exists only in the shell, so the form points up.
    // The arrow is named by the .ui file and the header.
    t.append({"a form's custom widget of a room above",
              {{"capture/panel.ui", "<ui><customwidgets>\n <customwidget>\n  <class>Bar</class>\n "
                                    " <extends>QWidget</extends>\n  <header>bar.h</header>\n "
                                    "</customwidget>\n</customwidgets></ui>\n"},
               {"capture/panel.cpp", "#include \"ui_panel.h\"\n"},
               {"shell/bar.h", "#pragma once\nclass Bar;\n"}},
              false,
              "      capture/panel.ui: bar.h"});
    // button.h lives in the foundation, so the form points down. The picture still prints that
    // arrow between rooms, and draw() keeps its order.
    t.append({"a form's custom widget of a room below",
              {{"capture/panel.ui", "<ui><customwidgets><customwidget><class>Button</class>"
                                    "<header>button.h</header></customwidget></customwidgets></"
                                    "ui>\n"},
               {"capture/panel.cpp", "#include \"ui_panel.h\"\n"},
               {"foundation/button.h", "#pragma once\nclass Button;\n"}},
              true,
              "  capture    -> foundation"});
    return t;
}

// Every key is taken as a path under top/Core/ZDHelper. top itself is what the driver hands to
// draw().
void writeTree(const QString& top, const Tree& tree)
{
    for (auto it = tree.files.cbegin(); it != tree.files.cend(); ++it)
        zdtest::writeFile(top + "/Core/ZDHelper/" + it.key(), it.value());
}

// Calls the script's draw() for each tree in one Python process: whether
// each kept its order and what it printed, by its name.
const char* const kDriver = R"(
import contextlib, io, json, sys
sys.path.insert(0, sys.argv[1])
import roompicture
results = {}
for case in json.load(open(sys.argv[2])):
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        kept = roompicture.draw("application", case["top"], None)
    results[case["name"]] = [kept, out.getvalue()]
json.dump(results, sys.stdout)
)";

} // namespace

// Writes every tree once in initTestCase and runs all of them through a single Python process.
// Each data row then only looks up its own tree's result.
class TestRoomPicture : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void drawsTheTree_data();
    void drawsTheTree();
    void runsAsACommand();

private:
    // Holds every tree, the driver's files and the command tree. QTemporaryDir removes it when the
    // test object goes.
    QTemporaryDir m_dir;
    // Empty when no python3 is found on the path.
    QString m_python;
    // Tree name to [kept, printed text], filled once before any data row runs.
    QJsonObject m_results;
};

void TestRoomPicture::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_python = QStandardPaths::findExecutable("python3");
    QJsonArray list;
    // Numbers the folders tree0, tree1 and so on, so the trees' files never mix.
    int n = 0;
    for (const Tree& tree : trees()) {
        const QString top = m_dir.filePath(QString("tree%1").arg(n++));
        writeTree(top, tree);
        // Stops before running Python when writing a file has already failed the test.
        if (QTest::currentTestFailed())
            return;
        list.append(QJsonObject{{"name", tree.name}, {"top", top}});
    }
    // One Python start for all trees.
    m_results = zdtest::runPythonCases(kDriver, kScript, list, m_dir.path());
}

void TestRoomPicture::drawsTheTree_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QByteArray>("said");
    // The row carries the name as data too, since it is the key looked up in m_results.
    for (const Tree& tree : trees())
        QTest::newRow(qPrintable(tree.name)) << tree.name << tree.kept << tree.said;
}

void TestRoomPicture::drawsTheTree()
{
    QFETCH(QString, name);
    QFETCH(bool, kept);
    QFETCH(QByteArray, said);
    // A name the driver never reported gives an empty array, which the size check below catches.
    const QJsonArray r = m_results.value(name).toArray();
    QCOMPARE(r.size(), 2);
    const QByteArray out = r[1].toString().toUtf8();
    // The printed picture is shown on a mismatch, so a failure tells which arrow was or was not
    // found.
    QVERIFY2(r[0].toBool() == kept, out.constData());
    QVERIFY2(out.contains(said), out.constData());
}

// As tools/zd.sh runs it, in a tree of its own: a function declared in the
// foundation and defined only in the shell fails it, named with its file.
void TestRoomPicture::runsAsACommand()
{
    // A tree of its own, with the script copied into top/tools beside Core/ZDHelper, as the script
    // sits in the real tree.
    const QString top = m_dir.filePath("command");
    const QString script = top + "/tools/roompicture.py";
    QVERIFY(QDir().mkpath(top + "/tools"));
    QVERIFY(QFile::copy(kScript, script));
    // The tree "declared below, defined only above", whose picture must fail.
    writeTree(top, trees().at(1));
    if (QTest::currentTestFailed())
        return;
    QProcess p;
    p.start(m_python, {script, "--piece", "application"});
    // Waits up to 60 seconds for the script.
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    const QByteArray out = p.readAllStandardOutput();
    // The arrow between the rooms and the declaration behind it must come on consecutive lines.
    QVERIFY2(out.contains("  foundation -> shell\n      foundation/store.h: openStores\n"),
             out.constData());
}

QTEST_GUILESS_MAIN(TestRoomPicture)
#include "tst_roompicture.moc"
