/*
 * Runs the main window. It lays out the title strip, right bar, status bar and preview area by
 * hand from scaled sizes, and it handles full screen, the right bar's slide, hot keys, the context
 * menu and closing. event() first sends every MyEvent on to the preview, the status bar and the
 * current panel, and then handleOwnMessage acts on the messages the window owns. Mouse activity
 * reported by the application is packed and forwarded to the widgets registered with
 * listenToMouse. One RecordKeeper serves both panels, and the window's place is read from g_Global
 * and written back to it on close.
 */
#include "zdhelpergui.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QMoveEvent>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

#include "cpublic.h"
#include "globalsettings.h"
#include "msgboxdialog.h"
#include "myevent.h"
#include "qglobalapplication.h"
#include "qmylivebar.h"
#include "qmyplayerbar.h"
#include "qmypushbutton.h"
#include "qmyrecordbar.h"
#include "qmyrightbar.h"
#include "qmystatusbar.h"
#include "qmytitlebar.h"
#include "qsetupwnd.h"
#include "qshowbarbutton.h"
#include "recordkeeper.h"
#include "screenscale.h"
#include "stdafx.h"
#include "ui_qsetupwnd.h"
#include "ui_zdhelpergui.h"
#include "vazURIdav.h"
#include "windowstyle.h"
#include "zdshotcut.h"

// Shared by every instance. The pointers are guarded, so a listener that has been destroyed reads
// as null and is skipped rather than removed.
QList<QPointer<QWidget>> ZDHelperGUI::g__mouse_ev_list;

namespace
{
const QString kMenuStyle = QStringLiteral(
    "QMenu{background:rgb(71,73,78);color:rgb(240,240,240);} QMenu::Item:selected{background: "
    "#5a69e1;} QMenu::Item:!enabled{color: rgb(130,130,130);background:rgba(0,0,0,0);}");

// The menu bar inside the window (Linux desktops have no global one), in the
// colours of the title strip below it.
const QString kMenuBarStyle = QStringLiteral(
    "QMenuBar{background:rgb(39,43,47);color:rgb(220,220,220);border-bottom:1px solid "
    "rgb(60,64,70);} QMenuBar::item{background:transparent;padding:4px 10px;} "
    "QMenuBar::item:selected{background:#5a69e1;color:rgb(255,255,255);}");

// Duration of the right bar's slide, whether it comes in or goes out.
constexpr int kBarSlideMs = 300;
// Whole seconds without a mouse move before full screen hides the cursor.
constexpr int kIdleTicksBeforeBlankCursor = 3;

// Right-menu commands, kept in the actions' data.
enum RightMenuCommand {
    RM_FULL_SCREEN = 1,
    RM_RECORD = 2,
    RM_PICTURE = 3,
    RM_FILES = 4,
    RM_SETUP = 5,
    RM_PREVIEW = 6,
};

// Each field is cut to its low 16 bits and placed from high to low as a, b, x, y. For example, 1,
// 2, 3, 4 gives 0x0001000200030004. A negative field keeps only its low 16 bits (-1 becomes
// 0xFFFF), and it is not sign-extended here.
qint64 packMouseFields(int a, int b, int x, int y)
{
    const quint64 packed = (quint64(quint16(a)) << 48) | (quint64(quint16(b)) << 32) |
                           (quint64(quint16(x)) << 16) | quint64(quint16(y));
    return qint64(packed);
}

QString hotKeyName(int number)
{
    // The label shown in the context menu; for example, 9 gives F9.
    return QString::asprintf("F%d", number);
}

// A hot-key setting below 1 stands for F1.
int hotKeyId(int number)
{
    // Hot-key ids are negative: a setting of 9 gives -9, and 0 gives -1. hotkey_rec_active
    // compares incoming ids with these.
    return -(number < 1 ? 1 : number);
}

// The height of a menu bar like the window's, known before the window's own
// exists.
int menuBarHeight()
{
    // A throwaway bar, styled and filled like the real one, so that its size hint includes the
    // style sheet's padding. It is destroyed on return.
    QMenuBar probe;
    probe.setNativeMenuBar(false);
    probe.setStyleSheet(kMenuBarStyle);
    probe.addMenu(APP_NAME);
    return probe.sizeHint().height();
}
} // namespace

ZDHelperGUI::ZDHelperGUI(QWidget* parent) : QMainWindow(parent)
{
    // Only the application font is set here, because the texts need ui, which does not exist yet.
    updateLang(false);
    AfxSetMainWindow(this);
    AfxSetMainWindowRequests(this);

    ui = new Ui::ZDHelperGUIClass;
    ui->setupUi(this);

    // The place comes before anything asks for the native window: once that
    // window exists, Qt takes a move made before the first show as the place
    // of the window's inside, while the stored place is the frame's (the
    // window would creep up by its title bar at every start).
    const double s = g_dpi_percent;
    // The menu bar lies inside the window here, where the platform the sizes
    // were chosen for shows it at the top of the screen: the window is that
    // much taller, so that what lies below keeps the room it was laid out for.
    const int menuHeight = menuBarHeight();
    // For example, with g_dpi_percent 1.5 and a 30-pixel menu bar, the minimum is 1297 by 1035.
    setMinimumSize(int(865 * s), int(670 * s) + menuHeight);

    // A stored place is used only when it lies fully inside the primary
    // screen; it is where the window's frame was, so it is restored as the
    // frame's place.
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect available = primary ? primary->availableGeometry() : QRect();
    // The comparisons are strict, so a stored x or y of 0, or a width or height as large as the
    // available area, counts as no stored place.
    if (g_Global.wndH > 0 && g_Global.wndW > 0 && g_Global.wndH < available.height() &&
        g_Global.wndW < available.width() && g_Global.wndX > 0 && g_Global.wndY > 0) {
        resize(g_Global.wndW, g_Global.wndH);
        move(g_Global.wndX, g_Global.wndY);
    } else {
        // The default size is 1100 by 670 scaled, plus the menu bar, centred by CenterWindow.
        setGeometry(0, 0, int(1100 * s), int(670 * s) + menuHeight);
        CenterWindow(this, nullptr);
    }

    ZD_HideWindowTitleBar(ZD_WINDOW_ID(winId()), 1, 1, 1);
    setWindowTitle(APP_NAME);
    const QIcon icon(QStringLiteral(":/images/res/main.ico"));
    setWindowIcon(icon);
    QApplication::setWindowIcon(icon);

    m_rightBarWidth = int(300 * s);
    m_statusBarHeight = int(25 * s);
    m_titleBarHeight = int(35 * s);

    setStyleSheet(QStringLiteral("QLabel{color:rgb(230,230,230);} QToolTip{font-size:12px;}"));

    ui->btnFull->hide();
    ui->titleBar->setFixedHeight(m_titleBarHeight);
    ui->rightBar->setFixedWidth(m_rightBarWidth);
    ui->statusBar->setFixedHeight(m_statusBarHeight);

    QPalette barPalette = ui->rightBar->palette();
    barPalette.setColor(QPalette::Window, QColor(43, 47, 52));
    ui->rightBar->setPalette(barPalette);
    ui->rightBar->setAutoFillBackground(true);
    QPalette previewPalette = ui->playerBar->palette();
    previewPalette.setColor(QPalette::Window, Qt::black);
    ui->playerBar->setPalette(previewPalette);
    ui->playerBar->setAutoFillBackground(true);

    m_dragger = new WindowStyle(this);
    m_dragger->activateOn(ui->titleBar);

    m_showBarButton = new QShowBarButton(this);

    // One RecordKeeper serves both panels, so StartRecord and StopRecord reach the same recorder
    // whichever interface is showing. The cast skips any panel that is not a QMyRecordWidget.
    m_recordKeeper = new RecordKeeper(this);
    for (QWidget* panel : {recordPanel(), livePanel()}) {
        if (auto* base = qobject_cast<QMyRecordWidget*>(panel))
            base->setRecordKeeper(m_recordKeeper);
    }

    ui->rightBar->initAll();

    ZD_StartUSBDeviceListen(g_Global.hCore, this);

    m_shotCut = new ZDShotCut(this);
    // Hot keys arrive as an id and a key sequence; only the id decides what hotkey_rec_active
    // does.
    connect(m_shotCut, qOverload<int, const QKeySequence&>(&ZDShotCut::activated), this,
            &ZDHelperGUI::hotkey_rec_active);

    m_normalTick = new QTimer(this);
    connect(m_normalTick, &QTimer::timeout, this, &ZDHelperGUI::timer_normal);
    // Ticks once a second. Each tick counts towards hiding the cursor in full screen.
    m_normalTick->start(1000);

    // Now that ui exists, the tooltips and the right bar's texts can be set.
    updateLang(true);

    // Made without a parent, because setMenuBar hands it to the window, which owns it from then
    // on.
    m_menuBar = new QMenuBar;
    // Inside the window even where the desktop offers a global menu bar.
    m_menuBar->setNativeMenuBar(false);
    m_menuBar->setStyleSheet(kMenuBarStyle);
    QMenu* first = m_menuBar->addMenu(APP_NAME);
    QMenu* help = m_menuBar->addMenu(QStringLiteral("Help"));
    for (QMenu* menu : {first, help}) {
        menu->setStyleSheet(kMenuStyle);
        AdjustFonts(menu);
    }
    setMenuBar(m_menuBar);
    ui->titleBar->CreateTopMenu(first, help);

    if (auto* app = qobject_cast<GlobalApplication*>(QCoreApplication::instance())) {
        // Mouse activity from the whole application reaches onMouseDown. The reporter is cleared
        // in the destructor, so the application never calls into a destroyed window.
        app->setMouseReporter(
            [this](int kind, int a, int b, int x, int y) { onMouseDown(kind, a, b, x, y); });
    }
}

ZDHelperGUI::~ZDHelperGUI()
{
    if (auto* app = qobject_cast<GlobalApplication*>(QCoreApplication::instance()))
        app->setMouseReporter({});
    AfxSetMainWindowRequests(nullptr);
    AfxSetMainWindow(nullptr);
    // ui is set to null after it is deleted; the widget accessors and layoutAll check it and then
    // return null or do nothing.
    delete ui;
    ui = nullptr;
}

// ---- Widgets of the form ------------------------------------------------------

QMyTitleBar* ZDHelperGUI::titleBar() const
{
    return ui ? ui->titleBar : nullptr;
}

QMyPlayerBar* ZDHelperGUI::playerBar() const
{
    return ui ? ui->playerBar : nullptr;
}

QMyRightBar* ZDHelperGUI::rightBar() const
{
    return ui ? ui->rightBar : nullptr;
}

QMyStatusBar* ZDHelperGUI::myStatusBar() const
{
    return ui ? ui->statusBar : nullptr;
}

QMyPushButton* ZDHelperGUI::recordButton() const
{
    return ui ? ui->btnRecord : nullptr;
}

QMyPushButton* ZDHelperGUI::liveButton() const
{
    return ui ? ui->btnLive : nullptr;
}

QWidget* ZDHelperGUI::recordPanel() const
{
    return ui ? ui->widgetRecord : nullptr;
}

QWidget* ZDHelperGUI::livePanel() const
{
    return ui ? ui->widgetLive : nullptr;
}

QMyLiveBar* ZDHelperGUI::liveBar() const
{
    return ui ? ui->widgetLive : nullptr;
}

QWidget* ZDHelperGUI::currentPanel() const
{
    return g_Global.isRecordInterface ? recordPanel() : livePanel();
}

// ---- Texts -------------------------------------------------------------------

void ZDHelperGUI::updateLang(bool texts)
{
    // Called with false for the font alone, and with true for the texts, which need ui. A language
    // change calls both, in that order.
    if (!texts) {
        QApplication::setFont(QFont(g_Global.fontName, 9, -1, false));
        return;
    }
    ui->btnClose->setToolTip(getLang(5, QString()));
    ui->btnMin->setToolTip(getLang(6, QString()));
    ui->btnMenu->setToolTip(getLang(9, QString()));
    // The maximise button's tooltip follows the window's state at the time of the call.
    ui->btnMax->setToolTip(isMaximized() ? getLang(8, QString()) : getLang(7, QString()));
    ui->rightBar->UpdateLang();
}

// ---- Showing and layout ----------------------------------------------------------

void ZDHelperGUI::show()
{
    QWidget::show();
    if (m_firstShowDone)
        return;
    // Set before the work below, so only the first call lays out the window and applies the
    // start-up options.
    m_firstShowDone = true;
    layoutAll();
    if (g_Global.autoHideBarWhenStart) {
        ui->rightBar->hide();
        if (g_Global.hideStatusBarWhenHideBar && !ui->statusBar->isHidden())
            ui->statusBar->hide();
        m_showBarButton->setArmed(true);
        // Laid out again so the preview takes the width the hidden bar left.
        layoutAll();
    }
    if (g_Global.autoFullScreenWhenStart)
        onFullScreen();
    // A non-empty result names where unreadable settings were kept. It is reported once the window
    // is on the screen.
    const QString keptSettings = SettingsKeptAside();
    if (!keptSettings.isEmpty())
        AfxMessageBox(this,
                      getLang(35,
                              QStringLiteral("The settings could not be read. They were kept as "
                                             "#v1#; the program starts from its default "
                                             "settings."),
                              keptSettings),
                      MSGBOX_ERROR);
}

void ZDHelperGUI::showNormal()
{
    QMainWindow::showNormal();
    // Puts back the preview's place saved by showMaximized or by entering full screen.
    ui->playerBar->force_window_rect(m_savedPreviewRect);
}

void ZDHelperGUI::showMaximized()
{
    // Saved before maximising, so showNormal can restore the preview's place.
    m_savedPreviewRect = ui->playerBar->geometry();
    QMainWindow::showMaximized();
}

void ZDHelperGUI::showEvent(QShowEvent* e)
{
    setAttribute(Qt::WA_Mapped);
    QMainWindow::showEvent(e);
}

QSize ZDHelperGUI::contentSize() const
{
    int menuHeight = 0;
    if (m_menuBar && !m_menuBar->isHidden()) {
        // A negative result falls back to the menu bar's size hint.
        menuHeight = m_menuBar->heightForWidth(width());
        if (menuHeight < 0)
            menuHeight = m_menuBar->sizeHint().height();
    }
    // The width is the window's, and the height leaves out a visible menu bar. For example, a
    // 700-high window with a 25-high menu bar gives 675.
    return QSize(width(), height() - menuHeight);
}

void ZDHelperGUI::layoutAll()
{
    if (!ui)
        return;
    // In full screen the geometries set by onFullScreen stay; only the bars' own inner layouts are
    // redone.
    if (!m_fullScreen) {
        const QSize content = contentSize();
        const int W = content.width();
        const int H = content.height();
        const int T = m_titleBarHeight;
        const int R = m_rightBarWidth;
        const int S = m_statusBarHeight;
        ui->titleBar->setGeometry(0, 0, W, T);
        if (!ui->rightBar->isHidden()) {
            // For example, with W 1100, H 645, T 35, R 300 and S 25, the right bar sits at (800,
            // 35) and is 300 by 585, and the preview is 800 by 585.
            ui->rightBar->setGeometry(W - R, T, R, H - T - S);
            ui->statusBar->setGeometry(0, height() - S, W, S);
            ui->playerBar->setGeometry(0, T, W - R, H - T - S);
        } else if (!ui->statusBar->isHidden()) {
            ui->statusBar->setGeometry(0, height() - S, W, S);
            ui->playerBar->setGeometry(0, T, W, H - T - S);
        } else {
            // With neither bar shown, the preview runs down to the bottom of the content.
            ui->playerBar->setGeometry(0, T, W, H - T);
        }
    }
    ui->titleBar->resizeall();
    ui->rightBar->resizeAll();
    ui->playerBar->resizeAll();
    // Called with -1, -1 here, where moveEvent passes the window's new position.
    m_showBarButton->resizeAll(-1, -1);
}

void ZDHelperGUI::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    layoutAll();
}

void ZDHelperGUI::moveEvent(QMoveEvent* e)
{
    if (isVisible() && m_showBarButton)
        m_showBarButton->resizeAll(e->pos().x(), e->pos().y());
    QMainWindow::moveEvent(e);
}

void ZDHelperGUI::paintEvent(QPaintEvent* e)
{
    // Fills the whole window in the background colour before the children draw.
    QPainter painter(this);
    const QColor fill(51, 55, 65);
    painter.setBrush(fill);
    painter.setPen(QPen(QBrush(fill), 4, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawRect(0, 0, width(), height());
    painter.end();
    QMainWindow::paintEvent(e);
}

void ZDHelperGUI::leaveEvent(QEvent* e)
{
    // The position is compared in global coordinates. The tab hears that the mouse left (-1, -1)
    // only when the cursor is not over the tab itself.
    if (m_showBarButton && !m_showBarButton->geometry().contains(QCursor::pos()))
        m_showBarButton->onMouseMove(-1, -1, this);
    QMainWindow::leaveEvent(e);
}

// ---- Full screen -------------------------------------------------------------

QKeySequence ZDHelperGUI::fullScreenKey()
{
    // Uses the platform's first binding for full screen, or F11 when there is none or it is empty.
    const QList<QKeySequence> bindings = QKeySequence::keyBindings(QKeySequence::FullScreen);
    if (!bindings.isEmpty() && !bindings.first().isEmpty())
        return bindings.first();
    return QKeySequence(Qt::Key_F11);
}

void ZDHelperGUI::onFullScreen()
{
    if (!m_fullScreen) {
        // The screen under the window's corner; a window whose corner lies
        // off every screen goes full screen on its own screen, or else on
        // the primary one.
        QScreen* screen = QGuiApplication::screenAt(pos());
        if (!screen)
            screen = this->screen();
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (!screen)
            return;
        const QRect area = screen->geometry();

        // Saved so that leaving full screen restores the window, the preview and each bar's
        // visibility. The menu bar counts as visible only if it exists.
        m_savedPreviewRect = ui->playerBar->geometry();
        m_savedWindowRect = geometry();
        m_rightBarWasVisible = !ui->rightBar->isHidden();
        m_statusBarWasVisible = !ui->statusBar->isHidden();
        m_menuBarWasVisible = m_menuBar && !m_menuBar->isHidden();

        ui->statusBar->hide();
        ui->rightBar->hide();
        ui->titleBar->hide();
        if (m_menuBar)
            m_menuBar->hide();

        // Set before showFullScreen, so any layout from now on skips the hand layout.
        g_Global.isFullScreen = true;
        m_fullScreen = true;
        showFullScreen();

        // One pixel short of the screen in each direction. For example, a 1920 by 1080 screen
        // gives a preview and window of 1919 by 1079.
        const QRect preview(0, 0, area.width() - 1, area.height() - 1);
        ui->playerBar->setGeometry(preview.x(), preview.y(), preview.width(), preview.height());
        ui->playerBar->force_window_rect(preview);
        setGeometry(area.x(), area.y(), area.width() - 1, area.height() - 1);
        return;
    }

    // No longer full screen before anything is laid out: the layout skips a
    // full-screen window.
    m_fullScreen = false;
    g_Global.isFullScreen = false;
    // The bars as they stand now: the side bar may have been brought back,
    // or put away, with its tab while in full screen.
    ui->statusBar->setVisible(m_statusBarWasVisible);
    ui->rightBar->setVisible(m_rightBarWasVisible);
    ui->titleBar->show();
    if (m_menuBar && m_menuBarWasVisible)
        m_menuBar->show();

    // Leaves the full-screen state before the saved geometry is set back.
    QMainWindow::showNormal();
    setGeometry(m_savedWindowRect);
    // A window back at the size it had gets no resize event.
    layoutAll();
    // timer_normal may have blanked the cursor while in full screen.
    setCursor(Qt::ArrowCursor);
    m_showBarButton->resizeAll(-1, -1);
}

// ---- Clock and cursor -----------------------------------------------------------

void ZDHelperGUI::timer_normal()
{
    // The check sees the count from before this tick. With kIdleTicksBeforeBlankCursor at 3, the
    // fourth tick without a mouse move blanks the cursor. onMouseDown resets the count only while
    // the window is active.
    const int idle = m_idleTicks++;
    if (m_fullScreen)
        setCursor(idle < kIdleTicksBeforeBlankCursor ? Qt::ArrowCursor : Qt::BlankCursor);
}

int ZDHelperGUI::StartRecord(const QString& targetPath, int autoStopSecs)
{
    return m_recordKeeper->start(targetPath, autoStopSecs);
}

int ZDHelperGUI::StopRecord(bool userAsked)
{
    return m_recordKeeper->stop(userAsked);
}

// ---- Right bar slide ------------------------------------------------------------

void ZDHelperGUI::finishHide()
{
    // Ends a hide, whether the slide reached its end or HideBar was called with a sender.
    ui->rightBar->hide();
    if (g_Global.hideStatusBarWhenHideBar && !ui->statusBar->isHidden())
        ui->statusBar->hide();
    // Put away in full screen: it stays away when full screen ends.
    if (m_fullScreen) {
        m_rightBarWasVisible = false;
        if (g_Global.hideStatusBarWhenHideBar)
            m_statusBarWasVisible = false;
    }
    // Arms the tab, so the bar can be brought back with it.
    m_showBarButton->setArmed(true);
    layoutAll();
}

void ZDHelperGUI::finishShow()
{
    // Shows the status bar even when hideStatusBarWhenHideBar had hidden it.
    ui->rightBar->show();
    ui->statusBar->show();
    if (m_fullScreen)
        m_rightBarWasVisible = m_statusBarWasVisible = true;
    m_showBarButton->hide();
    m_showBarButton->setArmed(false);
    layoutAll();
}

void ZDHelperGUI::HideBar(QObject* sender)
{
    // A null sender slides the bar out; any sender hides it at once.
    if (!sender) {
        AnimShow(false);
        return;
    }
    finishHide();
}

void ZDHelperGUI::ShowBar(QObject* sender)
{
    if (!sender) {
        AnimShow(true);
        return;
    }
    finishShow();
}

void ZDHelperGUI::AnimShow(bool show)
{
    // A slide that is still running gives way to the new one.
    if (m_barAnimation) {
        // Disconnected first, so that none of the old slide's signals reach this window after it
        // is stopped.
        m_barAnimation->disconnect(this);
        m_barAnimation->stop();
        m_barAnimation->deleteLater();
        m_barAnimation = nullptr;
    }
    // curIndex runs from 100, bar fully out, to 0 when showing, and the reverse when hiding.
    // AnimvalueChanged turns each value into geometry.
    auto* animation = new QPropertyAnimation(ui->rightBar, "curIndex", this);
    animation->setDuration(kBarSlideMs);
    animation->setStartValue(show ? 100 : 0);
    animation->setEndValue(show ? 0 : 100);
    connect(animation, &QVariantAnimation::valueChanged, this, &ZDHelperGUI::AnimvalueChanged);
    connect(animation, &QAbstractAnimation::finished, this, &ZDHelperGUI::AnimEnd);
    m_barAnimation = animation;
    m_barAnimationShows = show;
    animation->start();
}

void ZDHelperGUI::AnimvalueChanged(const QVariant& value)
{
    const int v = value.toInt();
    const QSize content = contentSize();
    const int W = content.width();
    const int H = content.height();
    const int T = m_titleBarHeight;
    const int R = m_rightBarWidth;
    const int S = m_statusBarHeight;
    // For example, R 300 and v 40 give an offset of 120: the bar is 180 wide and sits 120 pixels
    // further right, and with W 1100 the preview is 920 wide.
    const int offset = R * v / 100;
    if (m_barAnimationShows && ui->rightBar->isHidden())
        ui->rightBar->show();
    ui->rightBar->setGeometry(W - R + offset, T, R - offset, H - T - S);
    ui->playerBar->setGeometry(0, T, W - R + offset, H - T - S);
    // The end value finishes the slide here, before AnimEnd, so the final layout comes from
    // finishHide or finishShow.
    if (!m_barAnimationShows && v == 100)
        finishHide();
    else if (m_barAnimationShows && v == 0)
        finishShow();
}

void ZDHelperGUI::AnimEnd()
{
    if (m_barAnimation) {
        // Deleted later, because the animation is still emitting finished.
        m_barAnimation->deleteLater();
        m_barAnimation = nullptr;
    }
    setFocus(Qt::OtherFocusReason);
}

// ---- Closing -----------------------------------------------------------------

void ZDHelperGUI::closeEvent(QCloseEvent* e)
{
    int recording = 0;
    int gif = 0;
    int living = 0;
    // A running recording, GIF or live task makes the window ask first, unless
    // closeWithoutQuestion has set its flag.
    ZD_CheckState(g_Global.hCore, nullptr, nullptr, &recording, &gif, &living);
    if ((recording || gif || living) && !m_closeWithoutQuestion) {
        const QString question = getLang(
            17014, QStringLiteral("There are still some recording tasks running, are you sure to "
                                  "exit the program ?"));
        // A result of 0 counts as no: the close is ignored and the window stays.
        if (AfxMessageBoxQuestion(this, question, QString(), QString(), nullptr) == 0) {
            e->ignore();
            return;
        }
    }

    emit closing();
    // Stores the place and size that the constructor restores at the next start, if they pass its
    // checks.
    g_Global.wndW = width();
    g_Global.wndH = height();
    g_Global.wndX = pos().x();
    g_Global.wndY = pos().y();

    hide();
    // Closing a panel stops what it runs; a child may take others with it.
    const QList<QWidget*> children = findChildren<QWidget*>();
    // Guarded pointers, so a child deleted by an earlier child's close reads as null and is
    // skipped.
    QList<QPointer<QWidget>> alive;
    alive.reserve(children.size());
    for (QWidget* child : children)
        alive << child;
    for (const QPointer<QWidget>& child : alive) {
        if (child)
            child->close();
    }
    e->accept();
}

void ZDHelperGUI::closeWithoutQuestion()
{
    // Nobody is there to answer: the session waits for the program to end,
    // and a refused close would only bring the question back.
    m_closeWithoutQuestion = true;
    close();
}

// ---- The hub -------------------------------------------------------------------

QString ZDHelperGUI::encoderFailureText(const QString& kind, long long code)
{
    // Each known encoder code has its own text. Any other code is shown as an unsigned 32-bit
    // number; for example, -1 is shown as 4294967295.
    switch (code) {
    case 1:
        return getLang(17007,
                       QStringLiteral("Encoding #v1# failed because the encoder is too slow.\n"
                                      "(Please reduce the resolution, frame rate, or use the GPU "
                                      "accelerated encoder in the setup page."),
                       kind);
    case 2:
        return getLang(17008, QStringLiteral("Encoding #v1# failed. (copy video frame error)"),
                       kind);
    case 3:
        return getLang(17009, QStringLiteral("Encoding #v1# failed. (No enough memory)"), kind);
    case 4:
        return getLang(17010, QStringLiteral("Encoding #v1# failed. (Video queue full)"), kind);
    case 5:
        return getLang(
            17011, QStringLiteral("Encoding #v1# failed. (no enough free space in disk)"), kind);
    case 6:
        return getLang(17012, QStringLiteral("Encoding #v1# failed. (encoding frame error)"), kind);
    default:
        return getLang(17013, QStringLiteral("Encoding #v1# failed. (unknown error #v2#)"), kind,
                       QString::number(quint32(code)));
    }
}

void ZDHelperGUI::handleOwnMessage(unsigned long msg, long wParam, long lParam)
{
    switch (msg) {
    case MSG_DEVICE_CHANGED:
        // A panel that is not shown reads the device list again at its next
        // first showing.
        for (QWidget* panel : {recordPanel(), livePanel()}) {
            // The panel's reloadPending flag makes it read the device list again.
            if (auto* base = qobject_cast<QMyRecordWidget*>(panel))
                base->reloadPending = 1;
        }
        break;
    case MSG_CAMERA_PERMISSION_DENIED:
        AfxMessageBox(this,
                      getLang(33, QStringLiteral("You must agree to use the camera in the system "
                                                 "privacy settings to preview and record videos.")),
                      MSGBOX_NOTICE);
        break;
    case MSG_MICROPHONE_PERMISSION_DENIED:
        AfxMessageBox(this,
                      getLang(-1, QStringLiteral("You must agree to use the microphone in the "
                                                 "system privacy settings to preview and record "
                                                 "videos.")),
                      MSGBOX_NOTICE);
        break;
    case MSG_NOT_IT9910_DEVICE:
        AddLog(ZD_LOG_NORMAL, QStringLiteral("This is not a JX it9910 device."));
        break;
    case MSG_RELOAD_SERVERS:
        if (QMyLiveBar* live = liveBar())
            live->ReloadServerAddress();
        break;
    case MSG_CONTEXT_MENU:
        // In the live interface a layer under the cursor has its own menu.
        if (g_Global.isRecordInterface) {
            show_right_menu();
        } else if (QMyLiveBar* live = liveBar()) {
            if (live->IsCanShowContextMenu())
                show_right_menu();
        }
        break;
    case MSG_SETTINGS_CHANGED:
        // A language change redoes the font, the window's texts and each panel's texts before the
        // message goes on.
        if (wParam == long(MSG_LANGUAGE_CHANGED)) {
            updateLang(false);
            updateLang(true);
            for (QWidget* panel : {recordPanel(), livePanel()}) {
                if (auto* base = qobject_cast<QMyRecordWidget*>(panel))
                    base->updateLang();
            }
        }
        // Posted again to the main window as a new MyEvent built from wParam cut to 32 bits and
        // from lParam.
        if (QWidget* main = AfxGetMainWindow())
            QCoreApplication::postEvent(
                main, new MyEvent(uint64_t(uint32_t(wParam)), 0, lParam, nullptr));
        break;
    case MSG_RECORD_FAILED:
        // Recording stops before the error box appears; the box has no parent.
        StopRecord();
        AfxMessageBox(nullptr, encoderFailureText(QStringLiteral("MP4"), lParam), MSGBOX_ERROR);
        GA_TrackError("record_failed");
        break;
    case MSG_LIVE_FAILED:
        if (QMyLiveBar* live = liveBar())
            live->liveStop();
        AfxMessageBox(nullptr, encoderFailureText(QStringLiteral("live stream"), lParam),
                      MSGBOX_ERROR);
        GA_TrackError("live_failed");
        break;
    case MSG_DUD_FAILED:
        ZD_StopDUD_live(g_Global.hCore);
        AfxMessageBox(nullptr, encoderFailureText(QStringLiteral("DUD"), lParam), MSGBOX_ERROR);
        GA_TrackError("dud_failed");
        break;
    default:
        break;
    }
}

QWidget* ZDHelperGUI::previewHost()
{
    return playerBar();
}

int ZDHelperGUI::startRecord(const QString& targetPath, int autoStopSecs)
{
    return StartRecord(targetPath, autoStopSecs);
}

int ZDHelperGUI::stopRecord(bool userAsked)
{
    return StopRecord(userAsked);
}

void ZDHelperGUI::hideBar()
{
    HideBar(nullptr);
}

void ZDHelperGUI::listenToMouse(QWidget* listener)
{
    g__mouse_ev_list.append(listener);
}

void ZDHelperGUI::openSettings(SettingsPage page)
{
    QSetupWnd setup(this);
    // The Share page opens on the wd_dud tab; any other page leaves the dialog's own first tab.
    if (page == SettingsPage::Share)
        setup.ui->tab->setCurrentWidget(setup.ui->wd_dud);
    setup.exec();
}

bool ZDHelperGUI::event(QEvent* e)
{
    // Deactivation is passed to every listener still alive, and the event is then handled as
    // usual.
    if (e->type() == QEvent::WindowDeactivate) {
        for (const QPointer<QWidget>& listener : std::as_const(g__mouse_ev_list)) {
            if (listener)
                SendMessage(listener, MSG_MAIN_WINDOW_DEACTIVATED, 0, 0, nullptr);
        }
    }
    if (e->type() != MyEvent::EventType || !ui)
        return QMainWindow::event(e);

    auto* m = static_cast<MyEvent*>(e);
    // Every message reaches the preview host, the status bar and the panel of
    // the current interface first, as the same event.
    QCoreApplication::sendEvent(ui->playerBar, e);
    if (ui->statusBar)
        QCoreApplication::sendEvent(ui->statusBar, e);
    if (QWidget* panel = currentPanel())
        QCoreApplication::sendEvent(panel, e);

    // Reached only after those three have had the event. wParam and lParam are cut to 32 bits and
    // sign-extended first.
    handleOwnMessage(static_cast<unsigned long>(m->msg), long(int32_t(m->wParam)),
                     long(int32_t(m->lParam)));
    return QMainWindow::event(e);
}

// ---- Hot keys, context menu, mouse --------------------------------------------------

void ZDHelperGUI::hotkey_rec_active(int id, const QKeySequence& key)
{
    Q_UNUSED(key);
    // -12 toggles full screen, and -11 only leaves it; neither reaches the checks against the
    // settings below.
    if (id == -12) {
        onFullScreen();
        return;
    }
    if (id == -11) {
        if (m_fullScreen)
            onFullScreen();
        return;
    }
    // A key matching more than one setting runs only the first match, in the order record, pause,
    // picture.
    if (id == hotKeyId(g_Global.recHotkeyRec)) {
        ZD_play_system_sound(0);
        PostMessage(this, MSG_HOTKEY_COMMAND, CMD_RECORD_START_STOP, 0, nullptr);
    } else if (id == hotKeyId(g_Global.recHotkeyPause)) {
        ZD_play_system_sound(1);
        PostMessage(this, MSG_HOTKEY_COMMAND, CMD_RECORD_PAUSE, 0, nullptr);
    } else if (id == hotKeyId(g_Global.picHotkey)) {
        ZD_play_system_sound(2);
        PostMessage(this, MSG_HOTKEY_COMMAND, CMD_CAPTURE_PICTURE, 0, nullptr);
    }
}

QMenu* ZDHelperGUI::createRightMenu()
{
    auto* menu = new QMenu(nullptr);
    AdjustFonts(menu);

    int previewing = 0;
    int recording = 0;
    ZD_CheckState(g_Global.hCore, nullptr, &previewing, &recording, nullptr, nullptr);
    const int previewOn = ZD_PreviewEnable(g_Global.hCore, nullptr);

    // A separator follows every entry. The command goes into the action's data, where menu_right
    // reads it.
    auto add = [menu](int command, const QString& text, bool enabled) {
        QAction* action = menu->addAction(text);
        action->setData(command);
        action->setEnabled(enabled);
        menu->addSeparator();
    };
    // Preview, full screen and record need a running preview; picture, files and setup are always
    // enabled.
    add(RM_PREVIEW,
        previewOn ? getLang(17015, QStringLiteral("Close preview"))
                  : getLang(17016, QStringLiteral("Open preview")),
        previewing != 0);
    // The key shown is the one this platform binds for full screen.
    add(RM_FULL_SCREEN,
        m_fullScreen ? getLang(17000, QStringLiteral("Restore"))
                     : getLang(17001, QStringLiteral("Full Screen")) + "(" +
                           fullScreenKey().toString(QKeySequence::NativeText) + ")",
        previewing != 0);
    const QString recKey = hotKeyName(g_Global.recHotkeyRec);
    add(RM_RECORD,
        recording ? getLang(17003, QStringLiteral("Stop Record (#v1#)"), recKey)
                  : getLang(17002, QStringLiteral("Start Record (#v1#)"), recKey),
        previewing != 0);
    add(RM_PICTURE,
        getLang(17006, QStringLiteral("Capture picture(#v1#)"), hotKeyName(g_Global.picHotkey)),
        true);
    add(RM_FILES, getLang(17004, QStringLiteral("Files manager")), true);
    add(RM_SETUP, getLang(17005, QStringLiteral("Setup")), true);

    menu->setStyleSheet(kMenuStyle);
    return menu;
}

void ZDHelperGUI::show_right_menu()
{
    QMenu* menu = createRightMenu();
    connect(menu, &QMenu::triggered, this, &ZDHelperGUI::menu_right);
    setFocus(Qt::OtherFocusReason);
    // exec blocks until the menu closes, and triggered has already reached menu_right by then, so
    // the menu is deleted straight away.
    menu->exec(QCursor::pos());
    delete menu;
}

void ZDHelperGUI::menu_right(QAction* action)
{
    if (!action)
        return;
    switch (action->data().toInt()) {
    case RM_FULL_SCREEN:
        onFullScreen();
        break;
    case RM_RECORD:
        PostMessage(this, MSG_HOTKEY_COMMAND, CMD_RECORD_START_STOP, 0, nullptr);
        break;
    case RM_PICTURE:
        PostMessage(this, MSG_HOTKEY_COMMAND, CMD_CAPTURE_PICTURE, 0, nullptr);
        break;
    case RM_FILES:
        PostMessage(this, MSG_HOTKEY_COMMAND, CMD_OPEN_FILES_MANAGER, 0, nullptr);
        break;
    case RM_SETUP:
        openSettings(SettingsPage::First);
        break;
    case RM_PREVIEW: {
        // Flips the preview: a current 0 gives 1, and anything else gives 0. The placeholder over
        // the preview shows when it has been switched off.
        int enable = ZD_PreviewEnable(g_Global.hCore, nullptr) == 0 ? 1 : 0;
        ZD_PreviewEnable(g_Global.hCore, &enable);
        ui->playerBar->showDisablePreviewWidget(enable == 0);
        break;
    }
    default:
        break;
    }
}

void ZDHelperGUI::onMouseDown(int kind, int a, int b, int x, int y)
{
    if (!g__mouse_ev_list.isEmpty()) {
        // Packed once and sent to each listener that is still alive, with the kind as wParam.
        const qint64 fields = packMouseFields(a, b, x, y);
        // Copied: a listener may add another while it handles the message.
        const QList<QPointer<QWidget>> listeners = g__mouse_ev_list;
        for (const QPointer<QWidget>& listener : listeners) {
            if (listener)
                SendMessage(listener, MSG_MOUSE_ACTIVITY, kind, fields, nullptr);
        }
    }

    switch (kind) {
    case 1:
        PostMessage(nullptr, MSG_MOUSE_MOVE, 0, 0, nullptr);
        // A move resets the idle count and reaches the tab only while the window is active.
        if (isActiveWindow()) {
            m_idleTicks = 0;
            if (m_showBarButton)
                m_showBarButton->onMouseMove(a, b, this);
        }
        break;
    case 2:
        // Sent only when this window itself holds the focus. b goes out as lParam, cut to a signed
        // 16-bit value.
        if (focusWidget() == this)
            PostMessage(this, MSG_MOUSE_WHEEL, 0, qint16(b), nullptr);
        break;
    case 3:
        PostMessage(this, MSG_MOUSE_LEFT_DOWN, 0, 0, nullptr);
        break;
    case 4:
        PostMessage(this, MSG_MOUSE_LEFT_UP, 0, 0, nullptr);
        break;
    case 6: {
        if (!isActiveWindow() || !ui)
            break;
        QMyPlayerBar* preview = ui->playerBar;
        // The cursor is mapped into the preview's coordinates, and rect().contains with proper
        // false counts the edges as inside.
        const QPoint local = preview->mapFromGlobal(QCursor::pos());
        if (preview->rect().contains(local, false))
            PostMessage(this, MSG_CONTEXT_MENU, 0, 0, nullptr);
        break;
    }
    default:
        break;
    }
}
