/*
 * Implements the play-list editor base shared by the movie and pictures editors. openList reads
 * the layer's list file into m_stored, showLayer turns each line with a non-empty text into a
 * model row and records its line in m_rowLine, appendFiles adds rows marked -1, onDelClick marks
 * removed lines in m_removed, and storeList rebuilds the file from the kept stored bytes followed
 * by the added rows. The three lists must stay in step: m_removed has one entry per stored line
 * and m_rowLine one per model row. finishForm has to run before openList, which disables the add
 * and delete buttons it keeps.
 */
#include "qscenelistsetup.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSlider>
#include <QStringListModel>
#include <QTimer>

#include <algorithm>

#include "cpublic.h"
#include "msgboxdialog.h"
#include "qmypushbutton.h"
#include "scenefile.h"
#include "sceneitemdata.h"
#include "scenelistfile.h"
#include "screenscale.h"
#include "stdafx.h"
#include "vazURIdav.h"

QSceneListSetup::QSceneListSetup(QWidget* parent) : MyDialog(parent)
{
    setStyleSheet(QString::fromUtf8(CPublic::ReadQSSFile(QStringLiteral("popupwnd.qss"))));
    // The model is parented to the dialog, so it lives as long as the dialog does.
    model = new QStringListModel(this);
}

QSceneListSetup::~QSceneListSetup() = default;

void QSceneListSetup::bindForm(QListView* list, QLineEdit* name, QSlider* alpha, QLabel* alphaValue)
{
    m_list = list;
    m_name = name;
    m_alpha = alpha;
    m_alphaValue = alphaValue;
    m_list->setModel(model);
    // A layer name longer than its stored field would be lost on saving.
    m_name->setMaxLength(255);
    // Keeps the value label in step with the slider while it is dragged.
    connect(m_alpha, &QSlider::valueChanged, this, &QSceneListSetup::onAlphaChanged);
}

void QSceneListSetup::finishForm(QMyPushButton* add, QMyPushButton* del, QPushButton* ok,
                                 QPushButton* cancel)
{
    m_add = add;
    m_del = del;
    ok->setText(getLang(1, "OK"));
    cancel->setText(getLang(2, "Cancel"));
    AdjustFonts(this);
    AdjustRects(this, true);
    add->SetPicture(":/images/res/add.png", 4);
    del->SetPicture(":/images/res/dec.png", 4);
    // Centres only once fonts and rects have been adjusted for the screen.
    CenterWindow(this, nullptr);
    connect(ok, &QPushButton::clicked, this, &QSceneListSetup::onOKClick);
    connect(cancel, &QPushButton::clicked, this, &QSceneListSetup::onCancelClick);
    connect(add, &QPushButton::clicked, this, &QSceneListSetup::onAddClick);
    connect(del, &QPushButton::clicked, this, &QSceneListSetup::onDelClick);
}

QStringList QSceneListSetup::entries() const
{
    return model->stringList();
}

QStringList QSceneListSetup::openList(SceneItemData* item, bool isEditing, const QString& extension)
{
    layer = item;
    editing = isEditing;
    listPath = layer->listFilePath();
    m_stored.clear();
    // A missing path or missing file gets a new path and no lines; nothing reaches the disk until
    // storeList.
    if (listPath.isEmpty() || !IsFileExisted(listPath)) {
        listPath = SceneListFile::NewPath(extension);
    } else if (!SceneListFile::ReadStoredLines(listPath, m_stored)) {
        // No lines are kept, so no rows are shown and nothing can be marked removed or written
        // back.
        m_stored.clear();
        // A list this editor cannot read whole would lose what it did not
        // read at the next save: it is played as it stands and left alone.
        keepListFile = true;
        // m_add and m_del are set by finishForm, which must already have run.
        m_add->setEnabled(false);
        m_del->setEnabled(false);
        AfxMessageBox(this,
                      getLang(37012,
                              "The play list #v1# cannot be read whole: it is kept as it is and "
                              "cannot be changed here.",
                              listPath),
                      MSGBOX_NOTICE);
    }
    // One flag per stored line, all false, so indexes into m_removed match m_stored.
    m_removed = QList<bool>(m_stored.size(), false);
    QStringList paths;
    // Empty paths are returned too, so index i of the result is line i of the file.
    for (const SceneListFile::StoredLine& line : std::as_const(m_stored))
        paths << line.path;
    return paths;
}

void QSceneListSetup::showLayer(const QStringList& rowTexts)
{
    QStringList shown;
    m_rowLine.clear();
    // Bounded by both lists; empty texts get no row. For example, texts {"a.mp4", "", "b.mp4"}
    // give rows a.mp4 and b.mp4 with m_rowLine {0, 2}.
    for (int i = 0; i < rowTexts.size() && i < m_stored.size(); ++i) {
        if (rowTexts[i].isEmpty())
            continue;
        shown << rowTexts[i];
        m_rowLine << i;
    }
    model->setStringList(shown);
    m_name->setText(layer->name);
    m_alpha->setValue(layer->alpha);
    // Set explicitly because setValue emits no valueChanged when the slider already holds the
    // value, and the label would then stay blank.
    m_alphaValue->setText(QString::number(layer->alpha));
}

void QSceneListSetup::startPolling()
{
    // The first poll runs at once so the play info shows without waiting a second.
    UpdatePlayInfo();
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &QSceneListSetup::timer_normal);
    // The timer is parented to the dialog and polls every 1000 ms until the dialog is destroyed.
    timer->start(1000);
}

void QSceneListSetup::timer_normal()
{
    UpdatePlayInfo();
}

void QSceneListSetup::onAlphaChanged(int value)
{
    m_alphaValue->setText(QString::number(value));
}

void QSceneListSetup::addChosenFiles(const QString& filter, const QString& place)
{
    QStringList files;
    // A cancelled open dialog changes nothing.
    if (!CPublic::GetOpenFiles(files, true, filter, place, this))
        return;
    if (appendFiles(files) > 0)
        listChanged = true;
}

int QSceneListSetup::appendFiles(QStringList files)
{
    QStringList list = model->stringList();
    int added = 0;
    int tooLong = 0;
    int pastLimit = 0;
    for (QString& file : files) {
        // Separators are converted before FitsLine, so the check sees the text that will be
        // stored.
        file.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!SceneListFile::FitsLine(file)) {
            ++tooLong;
            continue;
        }
        // The limit is checked after the fit test, so refused long paths do not use it up. For
        // example, 300 fitting files add 256 and count 44 as past the limit.
        if (added >= kMaxAddedAtOnce) {
            ++pastLimit;
            continue;
        }
        list << file;
        // -1 marks a row that has no line in the file yet.
        m_rowLine << -1;
        ++added;
    }
    model->setStringList(list);
    if (tooLong > 0)
        AfxMessageBox(this, getLang(37010, "A file whose path is too long was not added."),
                      MSGBOX_ERROR);
    if (pastLimit > 0)
        AfxMessageBox(this,
                      getLang(37011,
                              "At most #v1# files are added at a time: #v2# of the chosen files "
                              "were not added.",
                              QString::number(kMaxAddedAtOnce), QString::number(pastLimit)),
                      MSGBOX_ERROR);
    return added;
}

void QSceneListSetup::onDelClick()
{
    QModelIndexList selected = m_list->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    // Rows are removed from the highest down, so each removal leaves the lower rows still to be
    // removed at their indexes. With rows 1 and 3 selected, 3 goes first.
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() > b.row(); });
    for (const QModelIndex& index : selected) {
        const int row = index.row();
        if (row < 0 || row >= m_rowLine.size())
            continue;
        // A row read from the file marks its line removed; an added row (-1) simply disappears.
        if (m_rowLine[row] >= 0)
            m_removed[m_rowLine[row]] = true;
        m_rowLine.removeAt(row);
        model->removeRow(row);
    }
    listChanged = true;
}

int QSceneListSetup::lineOfRow(int row) const
{
    return row >= 0 && row < m_rowLine.size() ? m_rowLine[row] : -1;
}

bool QSceneListSetup::storeList()
{
    // Kept lines go back as they were stored: a line the editor shows
    // decoded ("\r" dropped, bytes that are not text replaced), or does not
    // show at all, would otherwise come back changed or empty.
    QByteArray bytes;
    QList<SceneListFile::StoredLine> written;
    QList<int> newIndex(m_stored.size(), -1);
    for (int i = 0; i < m_stored.size(); ++i) {
        if (m_removed[i])
            continue;
        newIndex[i] = int(written.size());
        bytes += m_stored[i].bytes;
        written << m_stored[i];
    }
    const QStringList rows = model->stringList();
    // Works on a copy, so that m_rowLine changes only when saving succeeds.
    QList<int> rowLine = m_rowLine;
    for (int row = 0; row < rows.size() && row < rowLine.size(); ++row) {
        if (rowLine[row] >= 0) {
            rowLine[row] = newIndex[rowLine[row]];
            continue;
        }
        // The last line read may lack its line end.
        if (!bytes.isEmpty() && !bytes.endsWith('\n')) {
            // The stored copy gets the same line end, so written matches the bytes exactly.
            bytes += '\n';
            written.last().bytes += '\n';
        }
        const QByteArray line = rows[row].toLocal8Bit() + '\n';
        // The new line's index is the number of lines written before it.
        rowLine[row] = int(written.size());
        bytes += line;
        written.append({line, rows[row]});
    }
    // A path too long for the layer's field fails even when keepListFile is set; with keepListFile
    // nothing is written but the path still goes to the layer.
    if (listPath.toLocal8Bit().size() >= SCENE_LIST_PATH_BYTES ||
        (!keepListFile && !SceneFile::WriteWhole(listPath, bytes))) {
        AfxMessageBox(this, getLang(37009, "The play list could not be saved: #v1#", listPath),
                      MSGBOX_ERROR);
        return false;
    }
    // After a write the new lines become the stored ones and no removals remain pending.
    if (!keepListFile) {
        m_stored = written;
        m_rowLine = rowLine;
        m_removed = QList<bool>(m_stored.size(), false);
    }
    layer->setListFilePath(listPath);
    return true;
}

void QSceneListSetup::takeNameAndAlpha()
{
    // An empty name field leaves the layer's name as it was.
    if (!m_name->text().isEmpty())
        layer->name = m_name->text();
    layer->alpha = m_alpha->value();
}

void QSceneListSetup::send(int mask)
{
    layer->UpdatePip();
    // The byte array is held in a variable so that constData stays valid for the whole call.
    const QByteArray key = layer->uuid.toLocal8Bit();
    ZD_EditOverlayDeviceCfg(g_Global.hCore, key.constData(), mask, &layer->pip);
}

void QSceneListSetup::onCancelClick()
{
    done(0);
}
