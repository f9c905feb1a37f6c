// One start of the program, as far as the recordings a crash cut short, for
// the tests that start two together. Brings up the program's shared state on
// the application-data folder of its environment (which lists whatever is
// there then), prints "ready", and waits for a line on its standard input;
// then lists the cut recordings as start-up does, prints each path that
// listing entered, one a line, then "done", and ends as the program ends.
// Usage: capture_cutstart
#include <cstdio>

#include "globalsettings.h"
#include "qglobalapplication.h"
#include "qmyfileshelper.h"
#include "recordkeeper.h"
#include "stdafx.h"
#include "zdprogramstate.h"

int main(int argc, char** argv)
{
    GlobalApplication app(argc, argv);
    zdtest::startProgram();
    std::puts("ready");
    std::fflush(stdout);
    char line[64];
    if (!std::fgets(line, sizeof line, stdin)) {
        zdtest::stopProgram();
        return 2;
    }
    QMyFilesHelper* list = g_Global.pFilesCatalog;
    const qsizetype before = list->files.size();
    RecordKeeper::listCutRecordings(list);
    for (qsizetype i = before; i < list->files.size(); ++i)
        std::printf("%s\n", FileItemPath(list->files.at(i)).toUtf8().constData());
    std::puts("done");
    std::fflush(stdout);
    zdtest::stopProgram();
    return 0;
}
