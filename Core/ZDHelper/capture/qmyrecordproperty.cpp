/*
 * Edits the record keeper's settings for the running recording: the name the finished file is to
 * get and the number of seconds after which recording stops by itself. The constructor reads both
 * from the keeper into the fields. A one-second timer then shows the elapsed time and disables OK
 * once the keeper stops recording. OK checks the fields and writes both values back to the keeper
 * before closing with 1, and Cancel closes with 0. A null keeper counts as no recording, so OK
 * starts disabled.
 */
#include "qmyrecordproperty.h"

#include <QIntValidator>
#include <QTimer>

#include <climits>

#include "cpublic.h"
#include "msgboxdialog.h"
#include "recordkeeper.h"
#include "screenscale.h"
#include "stdafx.h"
#include "ui_qmyrecordproperty.h"

namespace
{

// The extension of the file the engine writes (".mp4", ".ts"); the finished
// file keeps it whatever the user types, so a TS recording never ends up
// named as an MP4.
QString recordingExtension(const QString& filePath)
{
    QString folder;
    QString name;
    QStringSplitPathName(filePath, folder, name);
    // A dot at position 0 is not taken as an extension, so "a.ts" gives ".ts" while ".ts" or
    // "clip" give ".mp4".
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot) : QStringLiteral(".mp4");
}

// A field's number; an empty, unreadable or too large field counts 0.
qint64 fieldValue(const QString& text)
{
    bool ok = false;
    // toInt fails on an empty field and on a number outside int range, which makes ok false and
    // the result 0. " 12 " is trimmed and gives 12.
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

QMyRecordProperty::QMyRecordProperty(QWidget* parent, RecordKeeper* keeper)
    : MyDialog(parent, true), ui(new Ui::QMyRecordProperty), m_keeper(keeper)
{
    setStyleSheet(QString::fromUtf8(CPublic::ReadQSSFile(QStringLiteral("popupwnd.qss"))));
    ui->setupUi(this);

    // Seconds are split into the three fields: 3725 gives 1 hour, 2 minutes and 5 seconds. At 0 or
    // less the fields stay empty.
    const int s = m_keeper ? m_keeper->autoStopSecs() : 0;
    if (s > 0) {
        ui->edit_hour->setText(QString::number(s / 3600));
        ui->edit_minute->setText(QString::number(s % 3600 / 60));
        ui->edit_second->setText(QString::number(s % 60));
    }
    // The box is ticked, and its fields enabled, only when the keeper already holds a positive
    // limit.
    ui->chk_stop->setChecked(s >= 1);
    enableStopControls(s >= 1);

    // The validators limit typing only; onOKClick reads the text again and checks the total
    // itself.
    ui->edit_hour->setValidator(new QIntValidator(0, 24, this));
    ui->edit_minute->setValidator(new QIntValidator(0, 59, this));
    ui->edit_second->setValidator(new QIntValidator(0, 59, this));

    if (m_keeper) {
        QString folder;
        QString name;
        // The title shows the chosen target name if one exists, else the name of the file the
        // engine writes.
        QStringSplitPathName(m_keeper->targetPath().isEmpty() ? m_keeper->filePath()
                                                              : m_keeper->targetPath(),
                             folder, name);
        ui->edit_title->setText(name);
    }

    connect(ui->chk_stop, &QCheckBox::clicked, this, &QMyRecordProperty::onCheckStopClick);
    connect(ui->btnOK, &QPushButton::clicked, this, &QMyRecordProperty::onOKClick);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QMyRecordProperty::onCancelClick);

    // The timer's parent is the dialog, so it stops and is deleted together with it.
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &QMyRecordProperty::timer1);
    m_timer->start();

    ui->s1->setText(getLang(14001, QStringLiteral("File name:")));
    ui->s2->setText(getLang(14002, QStringLiteral(" Duration:")));
    ui->chk_stop->setText(getLang(14003, QStringLiteral("Automatically stop recording")));
    ui->s3->setText(getLang(14004, QStringLiteral("when the duration exceeds :")));
    ui->s4->setText(getLang(14005, QStringLiteral("hours")));
    ui->s5->setText(getLang(14006, QStringLiteral("minutes")));
    ui->s6->setText(getLang(14007, QStringLiteral("seconds")));
    setWindowTitle(getLang(14008, QStringLiteral("Recording information")));
    ui->btnOK->setText(getLang(1, QStringLiteral("OK")));
    ui->btnCancel->setText(getLang(2, QStringLiteral("Cancel")));

    AdjustFonts(this);
    AdjustRects(this, true);
    FitColumnToText({ui->s1, ui->s2});
    FitRowToText({ui->chk_stop});
    FitRowToText({ui->s3});
    FitRowToText({ui->edit_hour, ui->s4, ui->edit_minute, ui->s5, ui->edit_second, ui->s6});
    CenterWindow(this, nullptr);

    // Opened just as the recording ended: there is nothing left to rename.
    if (!recording())
        ui->btnOK->setEnabled(false);
}

bool QMyRecordProperty::recording() const
{
    // A missing keeper counts as not recording, so every caller can rely on m_keeper being
    // non-null once this is true.
    return m_keeper && m_keeper->recording();
}

QMyRecordProperty::~QMyRecordProperty()
{
    delete ui;
}

void QMyRecordProperty::enableStopControls(bool enable)
{
    // The casts give every element the same type, which the braced list needs because it mixes
    // line edits and labels.
    for (QWidget* w : {static_cast<QWidget*>(ui->edit_hour), static_cast<QWidget*>(ui->edit_minute),
                       static_cast<QWidget*>(ui->edit_second), static_cast<QWidget*>(ui->s4),
                       static_cast<QWidget*>(ui->s5), static_cast<QWidget*>(ui->s6)})
        w->setEnabled(enable);
}

void QMyRecordProperty::timer1()
{
    if (!recording()) {
        // The recording has ended (stopped, or stopped by its duration):
        // a new name or duration would land on the next recording instead.
        ui->btnOK->setEnabled(false);
        return;
    }
    // 3725 seconds shows as "01:02:05".
    const qint32 e = static_cast<qint32>(m_keeper->secondsSinceStart());
    ui->lab_dur->setText(QString::asprintf("%02d:%02d:%02d", e / 3600, e % 3600 / 60, e % 60));
}

void QMyRecordProperty::onCheckStopClick()
{
    const bool ticked = ui->chk_stop->isChecked();
    enableStopControls(ticked);
    // Fields are emptied on unticking, so ticking again starts blank; with the box unticked OK
    // writes 0 in any case.
    if (!ticked) {
        ui->edit_hour->clear();
        ui->edit_minute->clear();
        ui->edit_second->clear();
    }
}

void QMyRecordProperty::onOKClick()
{
    // The recording may end between two timer ticks, so the check is repeated before anything is
    // written.
    if (!recording()) {
        ui->btnOK->setEnabled(false);
        return;
    }
    qint64 total = 0;
    if (ui->chk_stop->isChecked()) {
        // 1 minute 30 seconds gives 90. A ticked box with every field empty or 0 gives 0, which
        // shows the error and leaves the dialog open.
        total = fieldValue(ui->edit_hour->text()) * 3600 +
                fieldValue(ui->edit_minute->text()) * 60 + fieldValue(ui->edit_second->text());
        if (total <= 0) {
            AfxMessageBox(nullptr, getLang(14000, QStringLiteral("Your time setting is invalid")),
                          MSGBOX_ERROR);
            return;
        }
    }
    QString n = ui->edit_title->text();
    // The name becomes a file name in the recording folder: a path or a bare
    // "." or ".." would put the file somewhere else.
    if (n.contains(QLatin1Char('/')) || n.contains(QLatin1Char('\\')) || n.contains(QChar(0)) ||
        n == QLatin1String(".") || n == QLatin1String("..")) {
        AfxMessageBox(nullptr, getLang(19015, QStringLiteral("Invalid file name")), MSGBOX_ERROR);
        return;
    }

    // The total is clamped to INT_MAX; an unticked box writes 0, which the constructor reads as no
    // limit.
    m_keeper->setAutoStopSecs(static_cast<int>(qMin<qint64>(total, INT_MAX)));
    // An empty name clears the target, so the finished file keeps the engine's own name.
    if (n.isEmpty()) {
        m_keeper->setTargetPath(QString());
    } else {
        n = WithFileExtension(n, recordingExtension(m_keeper->filePath()));
        QString folder;
        QString name;
        QStringSplitPathName(m_keeper->filePath(), folder, name);
        // A name equal to the file's current name sets no target.
        if (n != name)
            m_keeper->setTargetPath(folder + QLatin1Char('/') + n);
    }
    done(1);
}

void QMyRecordProperty::onCancelClick()
{
    done(0);
}
