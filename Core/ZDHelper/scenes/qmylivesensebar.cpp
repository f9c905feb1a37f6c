/*
 * Keeps the list of scene layers beside the live preview in step with the capture engine's
 * overlays. Each list row is a QMyListItem2 holding a SceneItemData pointer. The bar owns those
 * layers in layers, registers each with the engine under its uuid in AddItemInter, and sends every
 * later change as a masked edit through sendEdit. Row buttons and the rubber-band frame's menu
 * both arrive in OnItemButtons. The frame tracks one layer by row pointer plus frameKey. Engine
 * reports come as MyEvent messages to event() and go to the row with the matching uuid. SceneStore
 * saves and loads scene files, and records it could not show are held in keptRecords and passed
 * back on save.
 */
#include "qmylivesensebar.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cstring>

#include "cpublic.h"
#include "mainwindowrequests.h"
#include "msgboxdialog.h"
#include "myevent.h"
#include "qdrawaudiolabel.h"
#include "qmyfilterhelper.h"
#include "qmylistitem2.h"
#include "qmypushbutton.h"
#include "qmyrubberband.h"
#include "qscenecamerasetup.h"
#include "qscenemoviesetup.h"
#include "qscenepicturesetup.h"
#include "qscenetextsetup.h"
#include "scenefile.h"
#include "sceneitemdata.h"
#include "scenestore.h"
#include "screenscale.h"
#include "stdafx.h"
#include "vazURIdav.h"

namespace
{

// Set through setEditorRunner. While it is empty, runEditor falls back to QDialog::exec.
QMyLiveSenseBar::EditorRunner g_editorRunner;

const char* const kScrollStyle =
    "QScrollBar:vertical{width:12px;background:transparent;margin:0px;}"
    "QScrollBar::handle:vertical{border-image:url(:/images/res/scroll/sv-2.png);min-height:20px;}"
    "QScrollBar::handle:vertical:hover{border-image:url(:/images/res/scroll/sv-3.png);}"
    "QScrollBar::sub-line:vertical{height:0px;border-image:url(:/images/res/scroll/sv-1.png);}"
    "QScrollBar::add-line:vertical{height:0px;border-image:url(:/images/res/scroll/sv-4.png);}"
    "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}";

// The engine identifies overlays by this local 8-bit uuid. Callers pass constData() of the
// temporary inside one full expression, which keeps the bytes alive for the call.
QByteArray KeyBytes(const SceneItemData* layer)
{
    return layer->uuid.toLocal8Bit();
}

} // namespace

void QMyLiveSenseBar::setEditorRunner(EditorRunner runner)
{
    g_editorRunner = std::move(runner);
}

QMyLiveSenseBar::QMyLiveSenseBar(QWidget* parent) : QWidget(parent)
{
    list = new QListWidget(this);
    list->setStyleSheet("QListWidget{border: 0px;background:transparent;}");
    list->verticalScrollBar()->setStyleSheet(CPublic::scale_qss(kScrollStyle));
    QPalette pal = list->palette();
    pal.setColor(QPalette::Highlight, QColor("#2d2d2d"));
    list->setPalette(pal);
    // A single rubber band is reused for whichever layer is focused. Its previewHost starts as the
    // play window and setPreviewHost can replace it.
    frame = new QMyRubberBand(this);
    frame->previewHost = AfxGetPlayWindow();
    connect(list, &QListWidget::currentItemChanged, this, &QMyLiveSenseBar::onItemChanged);
    connect(frame, &QMyRubberBand::rectChanged, this, &QMyLiveSenseBar::rectChanged);
    connect(frame, &QMyRubberBand::rectChanging, this, &QMyLiveSenseBar::rectChanging);
    connect(frame, &QMyRubberBand::menuClicked, this, &QMyLiveSenseBar::menuClicked);
}

QMyLiveSenseBar::~QMyLiveSenseBar()
{
    // The engine's overlays stay: the engine is closed with the program.
    qDeleteAll(layers);
    layers.clear();
}

void QMyLiveSenseBar::setPreviewHost(QWidget* host)
{
    frame->previewHost = host;
}

int QMyLiveSenseBar::rowCount() const
{
    return list->count();
}

QMyListItem2* QMyLiveSenseBar::rowAt(int row) const
{
    // Returns null for a row out of range or a widget that is not a QMyListItem2.
    return qobject_cast<QMyListItem2*>(list->itemWidget(list->item(row)));
}

SceneItemData* QMyLiveSenseBar::layerAt(int row) const
{
    QMyListItem2* r = rowAt(row);
    return r ? r->layer : nullptr;
}

// Covers every owned layer, including one still being edited before it is added. New keys are
// chosen against this set.
QSet<QString> QMyLiveSenseBar::usedKeys() const
{
    QSet<QString> keys;
    for (const SceneItemData* layer : layers)
        keys.insert(layer->uuid);
    return keys;
}

void QMyLiveSenseBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(51, 55, 65));
}

void QMyLiveSenseBar::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    list->setGeometry(rect());
}

void QMyLiveSenseBar::ScreenResizeEvent(QResizeEvent*)
{
    // The frame's geometry was computed for the old preview size, so it is hidden rather than left
    // out of place.
    HideFrame();
}

void QMyLiveSenseBar::HideFrame()
{
    // object and frameKey are cleared together, so frameRow gives null until FocusItem picks a
    // layer again.
    frame->hide();
    frame->object = nullptr;
    frameKey.clear();
}

QMyListItem2* QMyLiveSenseBar::frameRow() const
{
    auto* row = qobject_cast<QMyListItem2*>(frame->object.data());
    // Rows can swap layers through Up and Down. Comparing the row's uuid with frameKey makes the
    // frame's edits stop once the row no longer shows the layer the frame was opened for.
    if (!row || !row->layer || frameKey.isEmpty() || row->layer->uuid != frameKey)
        return nullptr;
    return row;
}

// ---- Engine calls ----------------------------------------------------------------

void QMyLiveSenseBar::sendEdit(SceneItemData* layer, int mask)
{
    // pip is refreshed from the layer before the engine reads it. The mask picks which kind of
    // change the engine applies.
    layer->UpdatePip();
    ZD_EditOverlayDeviceCfg(g_Global.hCore, KeyBytes(layer).constData(), mask, &layer->pip);
}

void QMyLiveSenseBar::applyStoredFilters(SceneItemData* layer)
{
    // Nothing happens when there is no filter store or no chain for this key. Otherwise the chain
    // is bound to the uuid, loaded and applied.
    if (!g_Global.pFilterStore)
        return;
    QMyFilters* chain = g_Global.pFilterStore->getDeviceFilters(layer->uuid);
    if (!chain)
        return;
    chain->setPipDevName(layer->uuid);
    chain->loadDeviceFilters();
    chain->ApplyAllFilters();
}

// ---- Adding ------------------------------------------------------------------------

void QMyLiveSenseBar::ShowMenu(QPoint globalPos)
{
    QMenu menu(this);
    // onMenuClick reads the chosen action's data as the kind it passes to AddItem.
    QMyRubberBand::FillMenu(menu, {{19031, "Video capture device", SCENE_KIND_CAMERA},
                                   {19032, "Audio capture device", SCENE_KIND_AUDIO},
                                   {19033, "Movie", SCENE_KIND_MOVIE},
                                   {19034, "Pictures", SCENE_KIND_PICTURES},
                                   {19035, "Text", SCENE_KIND_TEXT}});
    connect(&menu, &QMenu::triggered, this, &QMyLiveSenseBar::onMenuClick);
    menu.exec(globalPos);
}

void QMyLiveSenseBar::onMenuClick(QAction* action)
{
    if (action)
        AddItem(action->data().toInt());
}

int QMyLiveSenseBar::runEditor(QDialog* editor, SceneItemData* layer)
{
    if (g_editorRunner)
        return g_editorRunner(editor, layer);
    return editor->exec();
}

int QMyLiveSenseBar::editLayer(SceneItemData* layer, bool adding)
{
    // Camera and audio share one dialog, and the first InitAll argument says which it edits. The
    // other editors receive the inverse of adding. An unknown type gives -1, which callers treat
    // as not accepted.
    switch (layer->type) {
    case SCENE_KIND_CAMERA:
    case SCENE_KIND_AUDIO: {
        QSceneCameraSetup dlg(this, adding);
        dlg.InitAll(layer->type == SCENE_KIND_AUDIO, layer);
        return runEditor(&dlg, layer);
    }
    case SCENE_KIND_PICTURES: {
        QScenePictureSetup dlg(this);
        dlg.InitValue(layer, !adding);
        return runEditor(&dlg, layer);
    }
    case SCENE_KIND_MOVIE: {
        QSceneMovieSetup dlg(this);
        dlg.InitValue(layer, !adding);
        return runEditor(&dlg, layer);
    }
    case SCENE_KIND_TEXT: {
        QSceneTextSetup dlg(this);
        dlg.InitValue(layer, !adding);
        return runEditor(&dlg, layer);
    }
    default:
        return -1;
    }
}

void QMyLiveSenseBar::AddItem(int kind)
{
    // Out-of-range kinds are ignored. The layer is registered only after the editor is accepted;
    // on cancel it is deleted before the list or the engine sees it.
    if (kind < 0 || kind >= SCENE_KIND_COUNT)
        return;
    auto* layer = new SceneItemData(this);
    layer->InitDefaultData(kind, usedKeys());
    if (editLayer(layer, true) != QDialog::Accepted) {
        delete layer;
        return;
    }
    AddItemInter(layer);
    SendMessage(AfxGetMainWindow(), MSG_NO_DEVICE_PICTURE, 0, 0, nullptr);
}

void QMyLiveSenseBar::refreshRow(QMyListItem2* row)
{
    // Rows do not watch their layer, so the bar calls this whenever a row's layer pointer or flags
    // change.
    if (!row || !row->layer)
        return;
    if (row->layer->enabled)
        row->nameLabel->level = 0;
    row->btnLock->setCurState(row->layer->locked ? 0 : 1);
    row->btnEnable->setCurState(row->layer->enabled ? 0 : 1);
    row->updateall();
}

void QMyLiveSenseBar::AddItemInter(SceneItemData* layer)
{
    // The base size is read once and kept until RemoveAllDevices sets it back to 0. SaveSenseFile
    // stores it with the scene.
    if (baseWidth == 0 && baseHeight == 0) {
        int fps = 0;
        GetLiveBaseWidthHeightFps(baseWidth, baseHeight, fps);
    }
    layer->owner = this;
    layers.append(layer);
    auto* item = new QListWidgetItem();
    auto* row = new QMyListItem2(list, item, this);
    row->layer = layer;
    // The height is 25 pixels scaled, e.g. int(37.5) = 37 at 1.5.
    item->setSizeHint(QSize(item->sizeHint().width(), int(25 * g_dpi_percent)));
    refreshRow(row);
    item->setData(Qt::UserRole, QVariant::fromValue<void*>(row));
    list->addItem(item);
    list->setItemWidget(item, row);
    // The engine reads pip during the add, so pip is refreshed first. A failed add is only
    // reported; the row and layer stay.
    layer->UpdatePip();
    if (ZD_AddOverlayDevice(g_Global.hCore, KeyBytes(layer).constData(), layer->type,
                            &layer->pip) != 1)
        AfxMessageBox(this, getLang(22000, "Add overlay device failed."), MSGBOX_ERROR);
    // The new row is last and n has grown, so all indexes are resent. This also re-enables Down on
    // the former last row.
    updateItemsIdx();
    applyStoredFilters(layer);
    // Selecting the new row runs onItemChanged, which shows its action buttons.
    list->setCurrentItem(item);
}

void QMyLiveSenseBar::updateItemsIdx()
{
    // Every call resends the z order of every row, with each row's z order equal to its position.
    const int n = list->count();
    for (int i = 0; i < n; ++i) {
        QMyListItem2* row = rowAt(i);
        if (!row || !row->layer)
            continue;
        row->setIndex(i, n);
        sendEdit(row->layer, SCENE_MASK_ZORDER);
    }
}

void QMyLiveSenseBar::RemoveAllDevices()
{
    HideFrame();
    // Rows are taken from the end so the lower indexes stay valid. Each engine overlay is deleted
    // by its key before the layers are freed.
    for (int i = list->count() - 1; i >= 0; --i) {
        QListWidgetItem* item = list->item(i);
        QMyListItem2* row = rowAt(i);
        if (row && row->layer)
            ZD_DeleteOverlayDevice(g_Global.hCore, KeyBytes(row->layer).constData());
        list->removeItemWidget(item);
        delete list->takeItem(i);
        delete row;
    }
    qDeleteAll(layers);
    layers.clear();
    // Kept records go too, so the next save writes none unless a load fills them again.
    keptRecords.clear();
    baseWidth = 0;
    baseHeight = 0;
}

void QMyLiveSenseBar::CloseAll()
{
    RemoveAllDevices();
}

bool QMyLiveSenseBar::AddDefaultCamera()
{
    int W = 0, H = 0, fps = 0;
    GetLiveBaseWidthHeightFps(W, H, fps);
    auto* layer = new SceneItemData(this);
    layer->InitDefaultData(SCENE_KIND_CAMERA, usedKeys());
    // The layer covers the whole canvas, e.g. 1920x1080 gives (0,0)-(1919,1079). A sourceWidth of
    // -1 is not 0, so MSG_DEVICE_OPENED will not move it into the top-left quarter.
    layer->rect = QRect(QPoint(0, 0), QPoint(W - 1, H - 1));
    layer->sourceWidth = -1;
    QList<DEV_NAME> devices(ZD_MAX_DEVICES);
    int count = ZD_MAX_DEVICES;
    // A failed query counts as no devices. Clamping to 0..ZD_MAX_DEVICES keeps the loop inside the
    // array.
    if (ZD_GetCaptureDevices(g_Global.hCore, devices.data(), &count, g_Global.ignoreVD) != 1)
        count = 0;
    count = qBound(0, count, int(ZD_MAX_DEVICES));
    SCENE_DEVICE_PARAMS* p = layer->deviceParams();
    p->autoAudio = 1;
    const DEV_NAME* chosen = nullptr;
    // The first non-audio device that IsMyDevice accepts is used.
    for (int i = 0; i < count; ++i) {
        if (devices[i].kind != ZD_DEVICE_KIND_AUDIO && QSceneCameraSetup::IsMyDevice(&devices[i])) {
            chosen = &devices[i];
            break;
        }
    }
    // Without such a device nothing is added and false is returned.
    if (!chosen) {
        delete layer;
        return false;
    }
    std::memcpy(&p->device, chosen, sizeof p->device);
    // The format stays zero except for devices IsIt4k30Dev accepts, which get a fixed 1080p60 YUY2
    // format.
    std::memset(&p->format, 0, sizeof p->format);
    if (QSceneCameraSetup::IsIt4k30Dev(chosen)) {
        p->format.width = 1920;
        p->format.height = 1080;
        p->format.fps = 60;
        p->format.fourcc = 0x32595559; // 'YUY2'
    }
    AddItemInter(layer);
    // The canvas has a source now: the no-camera picture goes, as after an
    // added layer.
    SendMessage(AfxGetMainWindow(), MSG_NO_DEVICE_PICTURE, 0, 0, nullptr);
    return true;
}

// ---- Row actions -----------------------------------------------------------------

void QMyLiveSenseBar::OnItemButtons(int code, QMyListItem2* row)
{
    // layer is held in a local because the delete case destroys row before it finishes with the
    // layer.
    if (!row || !row->layer)
        return;
    SceneItemData* layer = row->layer;
    const int index = list->row(row->listItem);
    switch (code) {
    case 1: {
        const int kind = layer->type;
        const int result = editLayer(layer, false);
        // Camera and audio rows refresh only when the edit is accepted; on cancel the stored
        // filter chain is applied again. Picture and text rows refresh whatever the result, movie
        // rows only when accepted.
        if (kind == SCENE_KIND_CAMERA || kind == SCENE_KIND_AUDIO) {
            if (result == QDialog::Accepted)
                row->updateall();
            else
                applyStoredFilters(layer);
        } else if (kind == SCENE_KIND_PICTURES || kind == SCENE_KIND_TEXT) {
            row->updateall();
        } else if (kind == SCENE_KIND_MOVIE && result == QDialog::Accepted) {
            row->updateall();
        }
        break;
    }
    case 2: {
        const QString question = getLang(22001, "Are you sure to delete #v1# ?", layer->name);
        if (AfxMessageBoxQuestion(this, question, getLang(3, "Yes"), getLang(4, "No")) != 1)
            return;
        // The frame is hidden if it tracks this row either through frameRow or through the raw
        // object pointer, so it never keeps the deleted widget.
        if (frameRow() == row || frame->object == row)
            HideFrame();
        QListWidgetItem* item = row->listItem;
        list->removeItemWidget(item);
        delete list->takeItem(list->row(item));
        delete row;
        // The overlay is removed by the layer's key, which is why the layer is deleted last.
        ZD_DeleteOverlayDevice(g_Global.hCore, KeyBytes(layer).constData());
        if (layer->type == SCENE_KIND_MOVIE || layer->type == SCENE_KIND_PICTURES) {
            const QString path = layer->listFilePath();
            // Only list files SceneStore calls its own are deleted.
            if (SceneStore::IsOwnListFile(path) && IsFileExisted(path))
                DelFile(path);
        }
        layers.removeOne(layer);
        delete layer;
        updateItemsIdx();
        break;
    }
    case 3:
    case 4: {
        // For example, Up on row 0 gives other = -1: nothing moves and the indexes are only
        // resent.
        const int other = code == 3 ? index - 1 : index + 1;
        if (other < 0 || other >= list->count()) {
            updateItemsIdx();
            break;
        }
        // The frame stands for a layer, and the layers are about to change
        // rows under it.
        HideFrame();
        QMyListItem2* otherRow = rowAt(other);
        // Only the layer pointers swap while widgets and items stay, so both rows are refreshed
        // and the selection moves with the layer.
        std::swap(row->layer, otherRow->layer);
        refreshRow(row);
        refreshRow(otherRow);
        list->setCurrentItem(otherRow->listItem);
        updateItemsIdx();
        break;
    }
    case 5:
        AfxMessageBox(this, row->errorText, MSGBOX_ERROR);
        break;
    case 6:
        // Only the enable part is sent, and a disabled layer cannot keep the frame.
        layer->enabled = !layer->enabled;
        sendEdit(layer, SCENE_MASK_ENABLE);
        if (!layer->enabled && frameRow() == row)
            HideFrame();
        break;
    case 7:
        layer->locked = !layer->locked;
        // Unlocking shows the frame at once when FocusItem allows it; locking hides it.
        if (!layer->locked) {
            FocusItem(row);
            refreshRow(row);
        } else {
            HideFrame();
            refreshRow(row);
        }
        break;
    default:
        break;
    }
}

void QMyLiveSenseBar::onItemChanged(QListWidgetItem* current, QListWidgetItem* previous)
{
    // Either side is skipped when it has no row widget, so only rows actually changing selection
    // are updated.
    if (auto* row = qobject_cast<QMyListItem2*>(list->itemWidget(current))) {
        row->selected = true;
        row->updateall();
        row->update();
    }
    if (auto* row = qobject_cast<QMyListItem2*>(list->itemWidget(previous))) {
        row->selected = false;
        row->updateall();
        row->update();
    }
}

// ---- Preview and frame -------------------------------------------------------------

QRect QMyLiveSenseBar::GetPlayerWndGlobalGeometry() const
{
    // The preview area in screen coordinates. With keepAspect it is passed through
    // GetNewRectByAspecrate with the device ratio, e.g. 1920 by 1080 gives about 1.78. A devHeight
    // below 1 falls back to 1.0.
    QWidget* host = frame->previewHost;
    if (!host)
        return QRect();
    QRect r(host->mapToGlobal(QPoint(0, 0)), host->size());
    if (g_Global.keepAspect) {
        const double ratio =
            g_Global.devHeight < 1 ? 1.0 : double(g_Global.devWidth) / double(g_Global.devHeight);
        r = GetNewRectByAspecrate(r, ratio > 0 ? ratio : 1.0);
    }
    return r;
}

QRect QMyLiveSenseBar::TranslateRectToWnd(const QRect& canvas) const
{
    int W = 0, H = 0, fps = 0;
    GetLiveBaseWidthHeightFps(W, H, fps);
    const QRect view = GetPlayerWndGlobalGeometry();
    // Only the view's size is used, so the window rect is relative to the preview's top-left
    // corner, not global.
    return SceneCoords::CanvasToWindow(canvas, W, H, view.width(), view.height());
}

QRect QMyLiveSenseBar::TranslateRectToPicture(const QRect& window) const
{
    int W = 0, H = 0, fps = 0;
    GetLiveBaseWidthHeightFps(W, H, fps);
    const QRect view = GetPlayerWndGlobalGeometry();
    return SceneCoords::WindowToCanvas(window, W, H, view.width(), view.height());
}

bool QMyLiveSenseBar::FocusItem(QMyListItem2* row)
{
    if (!row || !row->layer)
        return false;
    SceneItemData* layer = row->layer;
    // Locked or disabled layers get no frame, and neither does anything in full-screen mode or
    // with an empty preview.
    if (layer->locked || !layer->enabled || g_Global.isFullScreen)
        return false;
    const QRect mapped = TranslateRectToWnd(layer->shownRect());
    const QRect view = GetPlayerWndGlobalGeometry();
    if (view.isEmpty())
        return false;
    frame->object = row;
    frameKey = layer->uuid;
    // The frame is a window of its own: when the window holding the preview
    // moves, it would stay behind, away from its layer.
    if (QWidget* host = frame->previewHost)
        host->window()->installEventFilter(this);
    // The limit is the preview rect, and the layer's rect goes in relative to the preview.
    frame->limit = view;
    frame->setGeometryFromLocal(mapped);
    if (layer->sourceWidth > 0 && layer->sourceHeight > 0)
        frame->setKeepaspect(layer->keepAspect, layer->sourceWidth, layer->sourceHeight);
    else
        frame->keepAspect = 0; // no ratio to keep until the source reports its size
    frame->show();
    frame->raise();
    return true;
}

bool QMyLiveSenseBar::eventFilter(QObject* watched, QEvent* e)
{
    // Any move of the preview's top-level window hides a visible frame, and the event still passes
    // on.
    if (e->type() == QEvent::Move && frame->isVisible() && frame->previewHost &&
        watched == frame->previewHost->window())
        HideFrame();
    return QWidget::eventFilter(watched, e);
}

QMyListItem2* QMyLiveSenseBar::getObjectByUUID(const QString& key) const
{
    for (int i = 0; i < list->count(); ++i) {
        QMyListItem2* row = rowAt(i);
        if (row && row->layer && row->layer->uuid == key)
            return row;
    }
    return nullptr;
}

QMyListItem2* QMyLiveSenseBar::getObjectByLocaPointer(const QPoint& local) const
{
    // The search runs from the last row down, so among overlapping layers the one in the later row
    // is found.
    for (int i = list->count() - 1; i >= 0; --i) {
        QMyListItem2* row = rowAt(i);
        if (!row || !row->layer || row->layer->locked || !row->layer->enabled)
            continue;
        const QRect r = TranslateRectToWnd(row->layer->shownRect());
        if (r.isNull())
            continue;
        // Each rect grows by 5 pixels on every side, e.g. (10,10)-(50,40) is hit anywhere in
        // (5,5)-(55,45).
        const QRect grown(QPoint(r.left() - 5, r.top() - 5), QPoint(r.right() + 5, r.bottom() + 5));
        if (grown.contains(local))
            return row;
    }
    return nullptr;
}

bool QMyLiveSenseBar::mainActive() const
{
    // The frame over the preview is part of the main window's work.
    QWidget* main = AfxGetMainWindow();
    return main && (main->isActiveWindow() || QApplication::activeWindow() == frame);
}

bool QMyLiveSenseBar::IsCanShowContextMenu()
{
    // True only when the cursor is over an empty part of the preview while the main window or the
    // frame is active.
    const QRect view = GetPlayerWndGlobalGeometry();
    const QPoint cursor = QCursor::pos();
    if (!view.contains(cursor) || !mainActive())
        return false;
    return getObjectByLocaPointer(cursor - view.topLeft()) == nullptr;
}

void QMyLiveSenseBar::rectChanging(QObject* object, QRect rect)
{
    auto* row = qobject_cast<QMyListItem2*>(object);
    // The rect is relative to the preview. A rect reaching outside it is ignored, so the layer
    // keeps its last accepted place.
    if (!row || row != frameRow())
        return;
    const QRect view = GetPlayerWndGlobalGeometry();
    const QRect inside(QPoint(0, 0), QPoint(view.width() - 1, view.height() - 1));
    if (!inside.contains(rect))
        return;
    SceneItemData* layer = row->layer;
    const QRect dragged = TranslateRectToPicture(rect);
    if (frame->moving) {
        // The frame shows the source fitted inside the user's rectangle:
        // taken as the user's own, a portrait picture moved would shrink
        // every later landscape one. A move carries the user's rectangle
        // along, so that the layer shows where the frame is, as large as
        // it was.
        layer->rect.translate(dragged.topLeft() - layer->shownRect().topLeft());
    } else {
        // A new size is drawn by the user: it is the user's rectangle.
        layer->rect = dragged;
    }
    dbg("rectChanging: obj_pict_rc=%s, obj_wnd_rc=%s\n",
        RECT2STR(layer->rect).toLatin1().constData(), RECT2STR(rect).toLatin1().constData());
    sendEdit(layer, SCENE_MASK_RECT);
}

void QMyLiveSenseBar::rectChanged(QObject*, QRect) {}

void QMyLiveSenseBar::menuClicked(QObject* object, int id)
{
    auto* row = qobject_cast<QMyListItem2*>(object);
    // Only the row the frame currently tracks is acted on. Ids 1, 3 and 4 reuse the lock, edit and
    // delete row actions.
    if (!row || row != frameRow())
        return;
    SceneItemData* layer = row->layer;
    switch (id) {
    case 1:
        OnItemButtons(7, row);
        break;
    case 2: {
        const QRect view = GetPlayerWndGlobalGeometry();
        // Id 2 fills the whole preview, fitted to the source size when the aspect is kept. The
        // rect goes through rectChanging like a drag, and the frame is then placed again.
        QRect r(QPoint(0, 0), QPoint(view.width() - 1, view.height() - 1));
        if (layer->keepAspect)
            r = SceneCoords::FitAspect(r, layer->sourceWidth, layer->sourceHeight);
        rectChanging(row, r);
        FocusItem(row);
        break;
    }
    case 3:
        OnItemButtons(1, row);
        break;
    case 4:
        OnItemButtons(2, row);
        break;
    case 5:
        // Turned off, the layer keeps the place it shows at.
        if (layer->keepAspect)
            layer->rect = layer->shownRect();
        layer->keepAspect = !layer->keepAspect;
        // The frame gets the new setting at once, so further drags follow it.
        frame->setKeepaspect(layer->keepAspect, layer->sourceWidth, layer->sourceHeight);
        break;
    default:
        break;
    }
}

// ---- Scene files ---------------------------------------------------------------------

bool QMyLiveSenseBar::SaveSenseFile(QString name)
{
    // The global base size and fps go into the header, while the size the layers were built for
    // goes separately.
    const SCENE_FILE_HEADER header = {SceneFile::kMagic, g_Global.liveBaseWidth,
                                      g_Global.liveBaseHeight, g_Global.liveBaseFps, 0};
    // Layers are collected in row order, so the saved order is the z order rather than the order
    // of layers.
    QList<const SceneItemData*> rows;
    for (int i = 0; i < list->count(); ++i) {
        if (const SceneItemData* layer = layerAt(i))
            rows.append(layer);
    }
    if (!SceneStore::Save(name, header, rows, baseWidth, baseHeight, keptRecords))
        return false;
    // Unused list files are removed only after a successful save.
    RemoveUnusedListFiles();
    return true;
}

void QMyLiveSenseBar::RemoveUnusedListFiles()
{
    QSet<QString> inUse;
    // The list file of each owned layer counts as in use, along with those of kept records.
    for (const SceneItemData* layer : std::as_const(layers))
        inUse.insert(layer->listFilePath());
    SceneStore::RemoveUnusedListFiles(inUse, keptRecords);
}

bool QMyLiveSenseBar::LoadSenseFile_subdevices(QString name)
{
    AddLog(ZD_LOG_NORMAL, "Load sub live device");
    const QString sceneName = SceneStore::SceneName(name);
    SCENE_FILE_HEADER header;
    QList<SceneItemData_Save> records;
    QList<SceneFile::SkippedRecord> skipped;
    // A failed load returns before anything is removed, so the current layers stay.
    if (!SceneStore::Load(sceneName, header, records, skipped))
        return false;
    RemoveAllDevices();
    keptRecords = skipped;
    for (const SceneItemData_Save& record : records) {
        // A key of "0" is replaced as well.
        auto* layer = new SceneItemData(this, record);
        // Two records with one key would share one engine source.
        if (getObjectByUUID(layer->uuid) || layer->uuid == QLatin1String("0"))
            layer->uuid = SceneItemData::NewKey(usedKeys());
        // The working scene gets its own list files, so that deleting one of
        // its layers leaves the saved scene whole.
        SceneStore::TakeOwnListFile(sceneName, layer);
        AddItemInter(layer);
    }
    // A scene with layers removes the no-device picture.
    if (header.count != 0)
        SendMessage(AfxGetMainWindow(), MSG_NO_DEVICE_PICTURE, 0, 0, nullptr);
    RemoveUnusedListFiles();
    tellSkippedLayers(sceneName);
    return true;
}

void QMyLiveSenseBar::tellSkippedLayers(const QString& sceneName)
{
    QStringList names;
    // toldRecords holds the raw bytes of every record already reported, so loading the same scene
    // again gives no second notice.
    for (const SceneFile::SkippedRecord& kept : std::as_const(keptRecords)) {
        const QByteArray bytes(reinterpret_cast<const char*>(&kept.record), sizeof kept.record);
        if (toldRecords.contains(bytes))
            continue;
        toldRecords.insert(bytes);
        const QString layerName = SceneFieldText(kept.record.name, sizeof kept.record.name);
        // A record with no name is shown by its 1-based index, e.g. index 2 gives "#3".
        names << (layerName.isEmpty() ? QStringLiteral("#%1").arg(kept.index + 1) : layerName);
    }
    if (names.isEmpty())
        return;
    AddLog(ZD_LOG_NORMAL, QStringLiteral("Scene %1: layers kept but not shown: %2")
                              .arg(sceneName, names.join(QStringLiteral(", "))));
    AfxMessageBox(this,
                  getLang(22019,
                          "These layers could not be shown; they are kept as they were saved: "
                          "#v1#",
                          names.join(QStringLiteral(", "))),
                  MSGBOX_NOTICE);
}

// ---- Engine reports --------------------------------------------------------------

bool QMyLiveSenseBar::event(QEvent* e)
{
    // Only MyEvent posts are handled here. A layer message whose key matches no row returns false
    // without reaching QWidget::event.
    if (e->type() != MyEvent::EventType)
        return QWidget::event(e);
    auto* m = static_cast<MyEvent*>(e);
    switch (m->msg) {
    case MSG_DEVICE_OPENED:
    case MSG_PREVIEW_FAILED:
    case MSG_OVERLAY_FILE_ERROR:
    case MSG_OVERLAY_FILE_INDEX:
    case MSG_OVERLAY_OPEN_RESULT:
    case MSG_OVERLAY_AUDIO_LEVEL:
        if (!handleLayerMessage(m->msg, long(m->wParam), m->lParam))
            return false;
        break;
    case MSG_DEVICE_CHANGED:
        handleDeviceChanged(long(m->wParam), m->ptr);
        break;
    case MSG_PREVIEW_ERROR_CODE: {
        // Every code except 6 is shown with the engine's text for it.
        if (m->lParam != 6) {
            const char* text = ZD_GetUERRString(int(m->lParam));
            const QString message = getLang(-1, "Start preview failed. (#v1#)",
                                            text ? QString::fromUtf8(text) : QString());
            AfxMessageBox(this, message, MSGBOX_NOTICE);
        }
        break;
    }
    case MSG_MOUSE_LEFT_DOWN:
        handleLeftDown();
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

bool QMyLiveSenseBar::handleLayerMessage(unsigned long msg, long wParam, long long lParam)
{
    // The low 32 bits of wParam are printed in decimal to match uuid strings, e.g. 123 gives
    // "123". No matching row gives false.
    const QString key = QString::number(quint32(wParam & 0xFFFFFFFF));
    QMyListItem2* row = getObjectByUUID(key);
    if (!row)
        return false;
    SceneItemData* layer = row->layer;
    switch (msg) {
    case MSG_DEVICE_OPENED: {
        // lParam packs the source size with the width in bits 16 to 31 and the height in bits 0 to
        // 15, e.g. 0x07800438 gives 1920x1080.
        const int w = int((quint64(lParam) >> 16) & 0xFFFF);
        const int h = int(quint64(lParam) & 0xFFFF);
        int W = 0, H = 0, fps = 0;
        GetLiveBaseWidthHeightFps(W, H, fps);
        const QRect shown = layer->shownRect();
        // A new layer is placed in the canvas's top-left quarter, fitted to
        // its source once when it does not keep its aspect; a layer a scene
        // file placed stays where it was saved.
        const bool placing = w != 0 && h != 0 && layer->sourceWidth == 0 && !layer->fromScene;
        // For example, a 1920x1080 canvas gives the quarter (0,0)-(959,539).
        const QRect quarter(QPoint(0, 0), QPoint(W / 2 - 1, H / 2 - 1));
        if (placing)
            layer->rect = layer->keepAspect ? quarter : SceneCoords::FitAspect(quarter, w, h);
        layer->sourceWidth = w;
        layer->sourceHeight = h;
        // The engine is told only when the layer was placed or its shown rect changed with the new
        // source size.
        if (placing || layer->shownRect() != shown)
            sendEdit(layer, SCENE_MASK_RECT);
        break;
    }
    case MSG_PREVIEW_FAILED: {
        QString text;
        // Only values 1 and 2 mark the row with an error. Value 4 only shows a notice, and any
        // other value is ignored.
        if (lParam == 1)
            text = getLang(13007, "Start preview failed.(Maybe the device is using).");
        else if (lParam == 2)
            text = getLang(13008, "Create crossbar filter failed.(Maybe the device is using, "
                                  "please restart PC an try again).");
        if (!text.isEmpty()) {
            AfxMessageBox(this, layer->name + "\n" + text, MSGBOX_NOTICE);
            row->SetError(text);
        } else if (lParam == 4) {
            AfxMessageBox(this, getLang(13011, "Invalid device."), MSGBOX_NOTICE);
        }
        break;
    }
    case MSG_OVERLAY_FILE_ERROR:
    case MSG_OVERLAY_FILE_INDEX:
        // Only movie and picture layers play files and carry these fields.
        if (layer->type != SCENE_KIND_MOVIE && layer->type != SCENE_KIND_PICTURES)
            break;
        if (msg == MSG_OVERLAY_FILE_INDEX) {
            if (layer->type == SCENE_KIND_MOVIE)
                layer->movieParams()->currentIndex = int32_t(lParam);
            break;
        }
        // -1 clears the file error state. Any other value marks that file index as failed; the
        // unsigned compare keeps fileError writes inside ZD_LAYER_LIST_FILES, negatives included.
        if (lParam == -1) {
            layer->lost = false;
            row->ClearError();
            layer->hasError = 0;
            std::memset(layer->movieParams()->fileError, 0, sizeof layer->movieParams()->fileError);
        } else {
            row->SetError(getLang(37008, "Can not play file index #v1#", QString::number(lParam)));
            if (quint64(lParam) < quint64(ZD_LAYER_LIST_FILES))
                layer->movieParams()->fileError[lParam] = 1;
        }
        break;
    case MSG_OVERLAY_OPEN_RESULT:
        switch (lParam) {
        case 0:
            layer->lost = false;
            row->ClearError();
            layer->hasError = 0;
            break;
        case 1:
            row->SetError(getLang(13003, "No found capture device #v1#", QString()));
            break;
        case 2:
            row->SetError(
                getLang(22002, "The program does not have permission to access the camera."));
            break;
        case 3:
            row->SetError(getLang(13005, "Open device failed. Start preview failed"));
            break;
        default:
            row->SetError("unknown error");
            break;
        }
        break;
    case MSG_OVERLAY_AUDIO_LEVEL:
        if (layer->enabled) {
            // The level is lParam clamped to 0..300 and divided by 3, e.g. 150 gives 50 and 450
            // gives 100.
            row->nameLabel->level = int(qMin<long long>(qMax<long long>(lParam, 0), 300) / 3);
            row->nameLabel->update();
        }
        break;
    default:
        break;
    }
    return true;
}

void QMyLiveSenseBar::handleDeviceChanged(long wParam, void* ptr)
{
    AddLog(ZD_LOG_NORMAL, "live: device change");
    // When wParam is nonzero, the engine is asked for each layer whether this change lost its
    // device, and lost layers are marked. lost is cleared only by the open-result and file-error
    // reports.
    if (wParam != 0) {
        for (int i = list->count() - 1; i >= 0; --i) {
            QMyListItem2* row = rowAt(i);
            if (!row || !row->layer)
                continue;
            int lost = 0;
            if (ZD_QueryDeviceLost(g_Global.hCore, KeyBytes(row->layer).constData(), ptr, &lost) ==
                    1 &&
                lost) {
                AddLog(ZD_LOG_NORMAL, "Device is lost");
                row->SetError(getLang(22013, "Device lost"));
                row->layer->lost = true;
            }
        }
    }
    QList<DEV_NAME> devices;
    bool listed = false;
    // The device list is queried at most once, and only when some layer is lost. A lost camera or
    // audio layer whose device name is listed has its parameters sent again.
    for (int i = list->count() - 1; i >= 0; --i) {
        QMyListItem2* row = rowAt(i);
        if (!row || !row->layer || !row->layer->lost)
            continue;
        if (!listed) {
            devices.resize(ZD_MAX_DEVICES);
            int count = ZD_MAX_DEVICES;
            if (ZD_GetCaptureDevices(g_Global.hCore, devices.data(), &count, g_Global.ignoreVD) !=
                1)
                count = 0;
            devices.resize(qBound(0, count, int(ZD_MAX_DEVICES)));
            listed = true;
        }
        SceneItemData* layer = row->layer;
        if (layer->type != SCENE_KIND_CAMERA && layer->type != SCENE_KIND_AUDIO)
            continue;
        for (const DEV_NAME& device : devices) {
            if (QSceneCameraSetup::isEqueDeviceName(&device, &layer->deviceParams()->device)) {
                AddLog(ZD_LOG_NORMAL, "Device is back,start play");
                sendEdit(layer, SCENE_MASK_PARAMS);
                break;
            }
        }
    }
}

void QMyLiveSenseBar::handleLeftDown()
{
    // When ZD_PreviewEnable returns 0, the click changes nothing.
    if (ZD_PreviewEnable(g_Global.hCore, nullptr) == 0)
        return;
    const QRect view = GetPlayerWndGlobalGeometry();
    const QPoint cursor = QCursor::pos();
    // A click on a layer frames it and selects its row. A click on empty preview, or with another
    // window active, hides the frame.
    if (view.contains(cursor) && mainActive()) {
        if (QMyListItem2* row = getObjectByLocaPointer(cursor - view.topLeft())) {
            FocusItem(row);
            list->setCurrentItem(row->listItem);
        } else {
            HideFrame();
        }
    } else {
        HideFrame();
    }
}
