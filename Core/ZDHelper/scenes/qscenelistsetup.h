// What the movie and the pictures layer editors share: a play list kept in a
// list file of the layer's own, shown in a list view, with add and delete
// buttons; the layer's name and alpha; and the once-a-second poll of the
// running layer while editing.
#pragma once

#include <QString>
#include <QStringList>

#include "mydialog.h"
#include "scenelistfile.h"

class QLabel;
class QLineEdit;
class QListView;
class QMyPushButton;
class QPushButton;
class QSlider;
class QStringListModel;
class QTimer;
class SceneItemData;

class QSceneListSetup : public MyDialog
{
    Q_OBJECT
public:
    // One use of the open dialog adds at most this many files.
    static constexpr int kMaxAddedAtOnce = 256;

    explicit QSceneListSetup(QWidget* parent);
    ~QSceneListSetup() override;

    QStringList entries() const;
    virtual void UpdatePlayInfo() = 0;

    bool editing = false;
    SceneItemData* layer = nullptr;
    QString listPath;
    QStringListModel* model = nullptr;
    bool listChanged = false;
    // The list file could not be read whole: it is never written here.
    bool keepListFile = false;
    QTimer* timer = nullptr;

public slots:
    virtual void onOKClick() = 0;
    virtual void onAddClick() = 0;
    void onCancelClick();
    void onDelClick();
    void onAlphaChanged(int value);
    virtual void timer_normal();

protected:
    // The form's shared widgets; called once the form is built.
    void bindForm(QListView* list, QLineEdit* name, QSlider* alpha, QLabel* alphaValue);
    // The forms' last steps, once their texts are set: OK and Cancel texts,
    // fonts and places for the screen, the add and delete pictures,
    // centring, and the four buttons wired (OK and add to the editor's own
    // handlers).
    void finishForm(QMyPushButton* add, QMyPushButton* del, QPushButton* ok, QPushButton* cancel);
    // Keeps the layer and the mode and reads the layer's list file: the
    // path of each line, empty ones included. A layer without a list file
    // gets a new path (written only on saving) and no lines; a file that
    // cannot be read whole is kept as it is (keepListFile), with a message.
    QStringList openList(SceneItemData* item, bool isEditing, const QString& extension);
    // Name, alpha and the list from the layer into the form: rowTexts holds
    // one text for each line openList read, and each line whose text is not
    // empty gets a row.
    void showLayer(const QStringList& rowTexts);
    void startPolling();
    // The open dialog for several files; the chosen ones are appended.
    void addChosenFiles(const QString& filter, const QString& place);
    // Appends chosen files to the list ("\" made "/"); files that cannot be
    // a line, and those past kMaxAddedAtOnce of this choice, are refused
    // with a message. How many were added.
    int appendFiles(QStringList files);
    // Writes the list file and puts its path into the layer; false (with a
    // message, the layer unchanged) when the file could not be written, so
    // that the editor stays open. Every line read is written back as it was
    // stored unless the user removed its row, in order, and the files added
    // here follow them.
    bool storeList();
    // The position in the list file of a row's line (the engine's index of
    // its file) as last read or written; -1 for a row added since.
    int lineOfRow(int row) const;
    // Name (when typed) and alpha from the form into the layer.
    void takeNameAndAlpha();
    // Refreshes the packed record and sends it with mask.
    void send(int mask);

private:
    QListView* m_list = nullptr;
    QLineEdit* m_name = nullptr;
    QSlider* m_alpha = nullptr;
    QLabel* m_alphaValue = nullptr;
    QMyPushButton* m_add = nullptr;
    QMyPushButton* m_del = nullptr;
    // The list file's lines as read or last written, the ones that have no
    // row (empty or too long) included.
    QList<SceneListFile::StoredLine> m_stored;
    // For each row of the model, its line in m_stored; -1 for a file added
    // here.
    QList<int> m_rowLine;
    // The lines whose rows the user removed.
    QList<bool> m_removed;
};
