/*
 * AfxMainWindowRequests answers with the registered main window, or else with one static object
 * whose requests return 0 or null and do nothing, so callers never test for a missing window.
 */
#include "mainwindowrequests.h"

MainWindowRequests::~MainWindowRequests() = default;

namespace
{

class NoMainWindow final : public MainWindowRequests
{
public:
    QWidget* previewHost() override { return nullptr; }
    int startRecord(const QString&, int) override { return 0; }
    int stopRecord(bool) override { return 0; }
    void hideBar() override {}
    void openSettings(SettingsPage) override {}
    void listenToMouse(QWidget*) override {}
};

// The GUI thread's only.
MainWindowRequests* g_requests = nullptr;

} // namespace

MainWindowRequests& AfxMainWindowRequests()
{
    static NoMainWindow none;
    return g_requests ? *g_requests : none;
}

void AfxSetMainWindowRequests(MainWindowRequests* requests)
{
    g_requests = requests;
}

QWidget* AfxGetPlayWindow()
{
    return AfxMainWindowRequests().previewHost();
}
