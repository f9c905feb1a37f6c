// The RTMP server editor: the user's server list with fields to add, modify
// and delete a server, and the streaming-service presets behind "<<". Every
// change is saved to "rtmpserver" at once; closing tells the main window to
// reload the live panel's server choice.
#pragma once

#include <QList>
#include <QModelIndex>
#include <QString>

#include "mydialog.h"

class QAction;
class QStringListModel;
struct SERVER_ADDRITEM;

namespace Ui
{
class QLiveServerManagDlg;
}

class QLiveServerManagDlg : public MyDialog
{
    Q_OBJECT

public:
    explicit QLiveServerManagDlg(QWidget* parent);
    ~QLiveServerManagDlg() override;

    Ui::QLiveServerManagDlg* ui = nullptr;
    QStringListModel* model = nullptr;
    QList<QString> presetUrls;

public slots:
    void onViewClick(const QModelIndex& index);
    void onBtnAddClick();
    void onBtnDelClick();
    void onBtnModifyClick();
    void onBtnMenu();
    void menu_tt(QAction* action);

private:
    int currentServerRow() const;
    // The entry the fields describe, as Add and Modify both take it; false,
    // after a message that says why, when it cannot be stored: the name or
    // the address blank, an address refused, a text too long.
    bool readForm(SERVER_ADDRITEM& entry);
    // The four texts must fit the file's 1024-byte fields with their
    // terminator; a longer one is refused with a message instead of being
    // stored empty.
    bool fieldsFit(const SERVER_ADDRITEM& entry);
    // Add and Modify take only an address that begins with "rtmp" (rtmps
    // too); another is refused with a message.
    static bool addressAccepted(const QString& address);
    void clearFields();
    QString rowText(int index) const;
};
