// The bookkeeping of a recording: its file's name, the engine's start and
// stop, the one-second clock (paused seconds left out, the automatic stop,
// the thumbnail picture, the split at the size limit), the move to the name
// the user gave, and the entry in the recorded-files list. The keeper holds
// the state of the recording under way; the panels and the recording's
// dialog ask it, and hear of the start, each second and the stop through
// MSG_RECORD_STATE. The main window owns the one keeper, hands it to its
// panels, and forwards the start and stop requests of the rooms below to
// it. While a recording
// runs, its record (RunningRecording) is on disk and its lock (RecordLock)
// held, so that a recording a crash cut short is listed at the next start
// (listCutRecordings); both stay after the stop until files.dat holds the
// recording's entry.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

#include "recordlock.h"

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

    // A recording is under way: started, and its stop not yet through
    // (also once the engine has given up on it, until it is stopped here).
    bool recording() const { return m_run.startedAt != 0; }
    // A stop is under way; starts and stops asked for meanwhile are refused.
    bool stopping() const { return m_stopping; }
    // The file the engine writes; after the stop, where the file ended up.
    QString filePath() const { return m_run.filePath; }
    // The name the file is to take when it is finished; empty: its own.
    QString targetPath() const { return m_run.targetPath; }
    // Seconds of recording after which it stops by itself; 0: none.
    int autoStopSecs() const { return m_run.autoStopSecs; }
    // The second of the start by the keeper's clock; 0 when nothing records.
    qint64 startedAt() const { return m_run.startedAt; }
    // The keeper's clock's seconds since the start, paused ones included;
    // 0 when nothing records.
    qint64 secondsSinceStart() const;
    // Seconds recorded, paused ones left out, as of the clock's last second.
    int elapsedSecs() const { return m_run.elapsedSecs; }
    // Of those, the seconds recorded into the parts that splits finished.
    int splitAtSecs() const { return m_run.splitAtSecs; }
    int pausedSecs() const { return m_run.pausedSecs; }
    // The picture taken for the thumbnail of the part under way; empty until
    // it is taken.
    QString thumbnailPicture() const { return m_run.thumbPath; }

    // The recording's dialog: the name the file is to take (empty: its own)
    // and the automatic stop (0: none). Nothing while no recording runs: a
    // change made after the stop must not land on the next recording.
    void setTargetPath(const QString& path);
    void setAutoStopSecs(int secs);

    // The clock the keeper counts seconds by (seconds since the epoch); the
    // system's by default, or when given null. For tests.
    void setClock(std::function<qint64()> now);

    // Start-up: enters into list the recordings that a run of the program
    // began and never ended (killed, or the machine lost its power), as a
    // stopped one is entered, with the length and a picture read from the
    // file. A file that is not there, or not a regular file of this user
    // that reads as a recording, is left out with a line in the log, and
    // its record goes. A record whose recording's folder is not there, or
    // whose file is missing from a folder that is on another device than
    // when the record was made (a drive not mounted yet), is kept for a
    // later start, with a line in the log; so is one whose recording was
    // entered but files.dat could not be saved. Records whose lock another
    // process holds (a running program, or another start dealing with them)
    // are left to it.
    static void listCutRecordings(QMyFilesHelper* list);

public slots:
    // The clock's second: counts it (unless paused), stops at the automatic
    // stop's time, takes the thumbnail picture, splits at the size limit.
    void tick();

private slots:
    // files.dat holds the list: the records kept for it go.
    void dropSavedRecords();

private:
    // Moves a finished recording to the asked-for name; returns where the
    // file really is.
    static QString moveToTarget(const QString& file, const QString& target);
    // "hh:mm:ss,WxH,Nfps,size" of the part recorded since the last split.
    QString fileDescription(const QString& file) const;
    // Lists a finished file (or part) with the thumbnail bitmap taken for
    // it; false when files.dat could not be saved with it.
    bool catalogueRecording(const QString& file);
    // Takes the picture a recording's thumbnail is made from.
    void takeThumbnailPicture();
    // Writes the record of the recording as it stands now.
    void keepRunningRecord();
    // The recording has ended: its record goes, then its lock.
    void dropRunningRecord();
    // The recording has ended as file, entered in a list that files.dat
    // does not hold yet: its record, naming file, and its lock stay until
    // that list has been saved.
    void keepRecordUntilSaved(const QString& file);
    // The record as the recording under way stands now, its file's folder's
    // device taken now.
    RunningRecording currentRecord() const;

    // What became of a record left behind.
    enum class CutRecord { Listed, Dropped, Kept };
    // Lists the recording of the record at recordPath that its run left
    // behind.
    static CutRecord listCutRecording(const QString& recordPath, const RunningRecording& record,
                                      QMyFilesHelper* list);

    qint64 now() const;

    // The recording under way (or the last one, once stopped).
    struct Running {
        QString filePath;
        QString targetPath;
        QString thumbPath;
        // The clock's second of the start; 0 while nothing records.
        qint64 startedAt = 0;
        int autoStopSecs = 0;
        int pausedSecs = 0;
        int elapsedSecs = 0;
        int splitAtSecs = 0;
        // The volume takes files beyond the 2000 MiB split of one that
        // cannot be told.
        bool largeFiles = false;
    };
    Running m_run;
    bool m_stopping = false;
    std::function<qint64()> m_now;

    QTimer* m_clock = nullptr;
    // The name the file is to take, as the record on disk has it.
    QString m_recordedTarget;
    // The record of the recording under way and its lock, held while it is
    // on disk.
    QString m_recordPath;
    RecordLock m_recordLock;
    // Records of ended recordings whose entries files.dat does not hold yet,
    // with their locks.
    struct KeptRecord {
        QString path;
        RecordLock lock;
    };
    std::vector<KeptRecord> m_keptRecords;
};
