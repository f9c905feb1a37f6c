/*
 * A row widget of the scene layer list that shows one layer's enable, lock, icon, name and action
 * buttons, and hands every button click to its QMyLiveSenseBar as a numeric code along with
 * itself, so the bar makes the change. The bar assigns layer and selected and calls setIndex.
 * updateall then copies the layer into the button states, icon and name. updateLang builds
 * tooltips from those button states, so it runs after they change. Layout happens in resizeEvent,
 * scaled by g_dpi_percent, and the button pictures load on the first resize with a nonzero size.
 */
#include "qmylistitem2.h"

#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>

#include "qdrawaudiolabel.h"
#include "qmylivesensebar.h"
#include "qmypushbutton.h"
#include "sceneitemdata.h"
#include "stdafx.h"

// The constructor gives layer no value. The bar assigns it after construction (AddItemInter), and
// the enable, lock and updateall paths check it for null. The error button starts hidden and only
// SetError shows it.
QMyListItem2::QMyListItem2(QListWidget* parent, QListWidgetItem* item, QMyLiveSenseBar* bar)
    : QWidget(parent), listItem(item), sceneList(bar)
{
    btnEnable = new QMyPushButton(this);
    btnLock = new QMyPushButton(this);
    icon = new QLabel(this);
    icon->setScaledContents(true);
    nameLabel = new QDrawAudioLabel(this);
    btnEdit = new QMyPushButton(this);
    btnDel = new QMyPushButton(this);
    btnUp = new QMyPushButton(this);
    btnDown = new QMyPushButton(this);
    btnErr = new QMyPushButton(this);
    btnErr->hide();
    connect(btnEdit, &QPushButton::clicked, this, &QMyListItem2::onBtnEdit);
    connect(btnDel, &QPushButton::clicked, this, &QMyListItem2::onBtnDel);
    connect(btnUp, &QPushButton::clicked, this, &QMyListItem2::onBtnUp);
    connect(btnDown, &QPushButton::clicked, this, &QMyListItem2::onBtnDown);
    connect(btnErr, &QPushButton::clicked, this, &QMyListItem2::onBtnErr);
    connect(btnEnable, &QPushButton::clicked, this, &QMyListItem2::onBtnEnable);
    connect(btnLock, &QPushButton::clicked, this, &QMyListItem2::onBtnLock);
    updateLang();
}

QMyListItem2::~QMyListItem2() = default;

void QMyListItem2::onBtnEdit()
{
    // Code 1 makes the bar open the layer's editor. The bar refreshes this row itself, depending
    // on the layer kind and the dialog result.
    sceneList->OnItemButtons(1, this);
}

void QMyListItem2::onBtnDel()
{
    // The row may be gone when this returns.
    sceneList->OnItemButtons(2, this);
}

void QMyListItem2::onBtnUp()
{
    // Codes 3 and 4 swap this row's layer with the neighbour above or below. The row widgets
    // themselves stay in place.
    sceneList->OnItemButtons(3, this);
}

void QMyListItem2::onBtnDown()
{
    sceneList->OnItemButtons(4, this);
}

void QMyListItem2::onBtnErr()
{
    // Code 5 shows errorText in a message box.
    sceneList->OnItemButtons(5, this);
}

void QMyListItem2::onBtnEnable()
{
    // Code 6 makes the bar toggle layer->enabled. The button is then read back as state 0 for
    // enabled and 1 for disabled, and updateLang makes the tooltip name the opposite action.
    sceneList->OnItemButtons(6, this);
    if (layer)
        btnEnable->setCurState(layer->enabled ? 0 : 1);
    updateLang();
}

void QMyListItem2::onBtnLock()
{
    // Code 7 toggles layer->locked. State 0 means locked and 1 unlocked, so an unlocked row's
    // tooltip offers "lock".
    sceneList->OnItemButtons(7, this);
    if (layer)
        btnLock->setCurState(layer->locked ? 0 : 1);
    updateLang();
}

void QMyListItem2::onItemClick() {}

void QMyListItem2::mouseReleaseEvent(QMouseEvent* e)
{
    QWidget::mouseReleaseEvent(e);
    onItemClick();
}

// n is the row count. i = 0 disables Up and i = n - 1 disables Down; with n = 1 both are disabled.
// zOrder follows the row position, and the bar must send it to the engine afterwards, as
// updateItemsIdx does.
void QMyListItem2::setIndex(int i, int n)
{
    index = i;
    btnUp->setEnabled(i != 0);
    btnDown->setEnabled(i != n - 1);
    if (layer)
        layer->zOrder = i;
}

void QMyListItem2::updateall()
{
    // Without a layer nothing changes, not even button visibility.
    if (!layer)
        return;
    btnEnable->setCurState(layer->enabled ? 0 : 1);
    btnLock->setCurState(layer->locked ? 0 : 1);
    // The table is indexed by layer->type, so its order follows the SCENE_KIND values. A type
    // outside the table keeps the icon already shown.
    static const char* const icons[SCENE_KIND_COUNT] = {
        ":/images/res/live/ico-4.png", ":/images/res/live/ico-3.png",
        ":/images/res/live/ico1-1.png", ":/images/res/live/ico-2.png",
        ":/images/res/live/ico-5.png"};
    if (layer->type >= 0 && layer->type < SCENE_KIND_COUNT)
        icon->setPixmap(QPixmap(icons[layer->type]));
    nameLabel->setText(layer->name);
    // Edit, Del, Up and Down appear only on the selected row.
    btnEdit->setVisible(selected);
    btnDel->setVisible(selected);
    btnUp->setVisible(selected);
    btnDown->setVisible(selected);
    // Audio layers are never reordered or locked, so those buttons stay hidden even on the
    // selected row.
    if (layer->type == SCENE_KIND_AUDIO) {
        btnUp->hide();
        btnDown->hide();
        btnLock->hide();
    } else {
        btnLock->show();
    }
    updateLang();
}

void QMyListItem2::updateLang()
{
    btnEnable->setToolTip(btnEnable->curState == 1 ? getLang(22005, "Enable")
                                                   : getLang(22006, "Disable"));
    btnLock->setToolTip(btnLock->curState == 1 ? getLang(22003, "lock") : getLang(22004, "unlock"));
    btnDown->setToolTip(getLang(22010, "Down"));
    btnUp->setToolTip(getLang(22009, "Up"));
    btnDel->setToolTip(getLang(22008, "Del"));
    btnEdit->setToolTip(getLang(22007, "Edit"));
}

// The stored text joins the layer name, the capturer name in parentheses and the message, e.g.
// "Mic(Dev)\nDevice lost". ClearError leaves layer->hasError as it is; the bar resets it itself.
void QMyListItem2::SetError(const QString& text)
{
    const QString layerName = layer ? layer->name : QString();
    const QString device = layer ? layer->getCapturerName() : QString();
    errorText = layerName + "(" + device + ")" + "\n" + text;
    btnErr->show();
    btnErr->setToolTip(errorText);
    if (layer)
        layer->hasError = 1;
}

void QMyListItem2::ClearError()
{
    errorText.clear();
    btnErr->hide();
}

void QMyListItem2::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    const double scale = g_dpi_percent;
    // Every button is an s by s square centred vertically. For example, at g_dpi_percent 1.5 s is
    // 24, and a 40-pixel row gives y = 8. Right-side buttons sit at scaled offsets from the right
    // edge. The name width subtracts an unscaled 172 and is clamped at zero.
    const int s = int(16 * scale);
    const int h = height();
    const int w = width();
    const int y = (h - s) / 2;
    btnEnable->setGeometry(2, y, s, s);
    btnLock->setGeometry(int(22 * scale), y, s, s);
    icon->setGeometry(int(42 * scale), y, s, s);
    nameLabel->setGeometry(int(62 * scale), y, qMax(0, w - 172), s);
    btnErr->setGeometry(int(w - 130 * scale), y, s, s);
    btnEdit->setGeometry(int(w - 105 * scale), y, s, s);
    btnDel->setGeometry(int(w - 80 * scale), y, s, s);
    btnUp->setGeometry(int(w - 55 * scale), y, s, s);
    btnDown->setGeometry(int(w - 30 * scale), y, s, s);
    // picturesLoaded makes the pictures load once, on the first resize that gives a nonzero button
    // size.
    if (!picturesLoaded && s > 0) {
        picturesLoaded = 1;
        btnEnable->SetPicture(":/images/res/live/e_1.png", ":/images/res/live/e_2.png", 4);
        btnLock->SetPicture(":/images/res/live/st.png", ":/images/res/live/js.png", 4);
        btnEdit->SetPicture(":/images/res/live/cl.png", 4);
        btnDel->SetPicture(":/images/res/live/del.png", 4);
        btnUp->SetPicture(":/images/res/live/up.png", 4);
        btnDown->SetPicture(":/images/res/live/down.png", 4);
        btnErr->SetPicture(":/images/res/live/jg.png", 4);
    }
}

void QMyListItem2::paintEvent(QPaintEvent* e)
{
    QWidget::paintEvent(e);
    QPainter painter(this);
    painter.setPen(QColor(45, 45, 45));
    // Unselected rows are filled in the pen colour, so only selected rows show a visible tint. The
    // rectangle stops 2 pixels short of the right and bottom edges.
    painter.setBrush(selected ? QColor(100, 100, 100, 50) : QColor(45, 45, 45));
    painter.drawRect(QRect(QPoint(0, 0), QPoint(width() - 2, height() - 2)));
}
