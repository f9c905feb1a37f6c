// The recording information dialog: the name of the file being recorded and
// the running duration, the name the finished file is to have, and the
// duration after which the recording stops by itself, as the record keeper
// holds them.
#pragma once

#include "mydialog.h"

class QTimer;
class RecordKeeper;
namespace Ui
{
class QMyRecordProperty;
}

class QMyRecordProperty : public MyDialog
{
    Q_OBJECT
public:
    // Without a keeper, no recording runs.
    QMyRecordProperty(QWidget* parent, RecordKeeper* keeper);
    ~QMyRecordProperty() override;

    Ui::QMyRecordProperty* ui = nullptr;

public slots:
    void timer1();
    void onCheckStopClick();
    void onOKClick();
    void onCancelClick();

private:
    void enableStopControls(bool enable);
    bool recording() const;

    RecordKeeper* m_keeper = nullptr;

    QTimer* m_timer = nullptr;
};
