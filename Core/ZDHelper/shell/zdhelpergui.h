// The main window: title strip, menu bar, preview host, the right bar with the
// record and live panels, and the status bar. Its event() is the message hub
// of the application: every message addressed to the main window passes
// through it to the preview host, the status bar and the current panel
// before the window handles its own ids.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QString>

#include "mainwindowrequests.h"

class QAction;
class QMenu;
class QMenuBar;
class QPropertyAnimation;
class QTimer;
class QMyLiveBar;
class QMyPlayerBar;
class QMyRightBar;
class QMyStatusBar;
class QMyTitleBar;
class RecordKeeper;
class QMyPushButton;
class QShowBarButton;
class WindowStyle;
class ZDShotCut;

namespace Ui
{
class ZDHelperGUIClass;
}

class ZDHelperGUI : public QMainWindow, public MainWindowRequests
{
    Q_OBJECT

public:
    explicit ZDHelperGUI(QWidget* parent = nullptr);
    ~ZDHelperGUI() override;

    // Widgets that report raw mouse activity (32132) and the window's loss of
    // activation (32133). Listeners are added by their listenToMouse() and
    // never taken out; a listener that has been destroyed is skipped.
    static QList<QPointer<QWidget>> g__mouse_ev_list;

    void updateLang(bool texts);
    void HideBar(QObject* sender);
    void ShowBar(QObject* sender);
    void AnimShow(bool show);
    void show_right_menu();
    // Reported by the application object for every mouse event of the program.
    void onMouseDown(int kind, int a, int b, int x, int y);

    // The panels' start and stop of a recording, the hot key's and the
    // schedules', as RecordKeeper::start() and stop() answer.
    int StartRecord(const QString& targetPath = QString(), int autoStopSecs = 0);
    int StopRecord(bool userAsked = false);

    // What the rooms below ask of the main window (mainwindowrequests.h).
    QWidget* previewHost() override;
    int startRecord(const QString& targetPath, int autoStopSecs) override;
    int stopRecord(bool userAsked) override;
    void hideBar() override;
    // Modal over this window.
    void openSettings(SettingsPage page) override;
    void listenToMouse(QWidget* listener) override;
    RecordKeeper* recordKeeper() const { return m_recordKeeper; }

    // The preview context menu as show_right_menu() runs it; the caller owns
    // it.
    QMenu* createRightMenu();

    // The full-screen key of this platform: the desktop's own binding, else F11.
    static QKeySequence fullScreenKey();
    // Text of an encoder failure of the engine (kind: "MP4", "live stream", "DUD").
    static QString encoderFailureText(const QString& kind, long long code);

    bool isFullScreenMode() const { return m_fullScreen; }
    int idleTicks() const { return m_idleTicks; }

    QMyTitleBar* titleBar() const;
    QMyPlayerBar* playerBar() const;
    QMyRightBar* rightBar() const;
    QMyStatusBar* myStatusBar() const;
    QMyPushButton* recordButton() const;
    QMyPushButton* liveButton() const;
    QWidget* recordPanel() const;
    QWidget* livePanel() const;
    QMyLiveBar* liveBar() const;
    QShowBarButton* showBarButton() const { return m_showBarButton; }
    QMenuBar* topMenuBar() const { return m_menuBar; }
    QPropertyAnimation* barAnimation() const { return m_barAnimation; }

public slots:
    // These hide QWidget's of the same name: the window dragger and the
    // title bar reach them by name, so they keep the engine's preview
    // rectangle right across the change.
    void show();
    void showNormal();
    void showMaximized();

    void timer_normal();
    void onFullScreen();
    void AnimEnd();
    void AnimvalueChanged(const QVariant& value);
    void menu_right(QAction* action);
    void hotkey_rec_active(int id, const QKeySequence& key);
    // The session ends the program (SIGTERM, SIGINT): no question, whatever
    // runs is finished and listed as when the user answers "Yes".
    void closeWithoutQuestion();

signals:
    // The close is decided: what runs is stopped and written from here on,
    // on this thread, however long that takes.
    void closing();

protected:
    bool event(QEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void layoutAll();
    // The top-level area the layout works in: the window below its menu bar.
    QSize contentSize() const;
    void finishHide();
    void finishShow();
    void handleOwnMessage(unsigned long msg, long wParam, long lParam);
    QWidget* currentPanel() const;

    Ui::ZDHelperGUIClass* ui = nullptr;
    QMenuBar* m_menuBar = nullptr;
    int m_rightBarWidth = 0;
    int m_statusBarHeight = 0;
    int m_titleBarHeight = 0;
    QRect m_savedWindowRect;
    QRect m_savedPreviewRect;
    bool m_closeWithoutQuestion = false;
    bool m_rightBarWasVisible = false;
    bool m_statusBarWasVisible = false;
    bool m_menuBarWasVisible = false;
    bool m_fullScreen = false;
    bool m_firstShowDone = false;
    QPropertyAnimation* m_barAnimation = nullptr;
    bool m_barAnimationShows = false;
    int m_idleTicks = 0;
    WindowStyle* m_dragger = nullptr;
    QShowBarButton* m_showBarButton = nullptr;
    RecordKeeper* m_recordKeeper = nullptr;
    QTimer* m_normalTick = nullptr;
    ZDShotCut* m_shotCut = nullptr;
};
