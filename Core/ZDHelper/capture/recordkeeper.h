// The bookkeeping of a recording: its file's name, the engine's start and
// stop, the one-second clock (paused seconds left out, the automatic stop,
// the thumbnail picture, the split at the size limit), the move to the name
// the user gave, and the entry in the recorded-files list. The state lives in
// g_Global's rec* fields, which the record panel and its dialogs read and
// set while a recording runs. The main window owns the one keeper and
// forwards the panels' start and stop requests to it. While a recording
// runs, its record (RunningRecording) is on disk, so that a recording a crash
// cut short is listed at the next start (listCutRecordings).
#pragma once

#include <QObject>
#include <QString>

class QMyFilesHelper;
class QTimer;
class RunningRecording;

class RecordKeeper : public QObject
{
    Q_OBJECT

public:
    explicit RecordKeeper(QObject* parent = nullptr);
    ~RecordKeeper() override;

    // Starts a recording into targetPath (empty: an automatic name in the
    // recordings folder), stopped after autoStopSecs when above 0. 1
    // started; 0 refused here; otherwise the engine's failure code.
    int start(const QString& targetPath = QString(), int autoStopSecs = 0);
    // 1 stopped and listed; 0 when nothing records, or when the user's own
    // stop (userAsked: record button, hot key, menu) comes in the first two
    // seconds. Every stop the program asks for itself (mode switch, device
    // loss, closing, encoder failure, automatic stop) goes through.
    int stop(bool userAsked = false);
    // Runs once a second while a recording runs.
    QTimer* clock() const { return m_clock; }

    // Start-up: enters into list the recordings that a run of the program
    // began and never ended (killed, or the machine lost its power), as a
    // stopped one is entered, with the length and a picture read from the
    // file. A file that is not there or cannot be read is left out with a
    // line in the log. Recordings another running process keeps are left to
    // it.
    static void listCutRecordings(QMyFilesHelper* list);

public slots:
    // The clock's second: counts it (unless paused), stops at the automatic
    // stop's time, takes the thumbnail picture, splits at the size limit.
    void tick();

private:
    // Moves a finished recording to the asked-for name; returns where the
    // file really is.
    static QString moveToTarget(const QString& file, const QString& target);
    // "hh:mm:ss,WxH,Nfps,size" of the part recorded since the last split.
    QString fileDescription(const QString& file) const;
    // Lists a finished file (or part) with the thumbnail bitmap taken for it.
    void catalogueRecording(const QString& file);
    // Takes the picture a recording's thumbnail is made from.
    void takeThumbnailPicture();
    // Writes the record of the recording as it stands now.
    void keepRunningRecord();
    // Lists the recording of a record that its run left behind.
    static void listCutRecording(const RunningRecording& record, QMyFilesHelper* list);

    QTimer* m_clock = nullptr;
    // The name the file is to take, as the record on disk has it.
    QString m_recordedTarget;
};
