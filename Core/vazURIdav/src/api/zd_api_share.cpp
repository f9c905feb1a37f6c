// The share server: HTTP serving of the catalogue and the live picture, its
// announcement on the local network.
#include "api/apientry.h"
#include "share/duddiscovery.h"
#include "share/dudlive.h"
#include "share/dudserver.h"

using namespace zd;
using namespace zd::api;

namespace
{

// The announcement follows the server and its live picture.
void announce(Engine& engine)
{
    // find, not component: announcing never creates a server. With no server, or one that is not
    // running, nothing is announced and discovery is left alone.
    auto* server = engine.find<share::DudServer>();
    if (!server || !server->running())
        return;
    // Discovery, unlike the server, is made here on first use. Both the port and whether the live
    // picture runs go out, which is why starting or stopping the live picture announces again.
    if (share::DudDiscovery* discovery = engine.component<share::DudDiscovery>())
        discovery->announce(server->port(), server->liveRunning());
}

} // namespace

extern "C" {

ZD_API int ZD_StartDUD_Server(void* handle, int port)
{
    ZD_TRACE("ZD_StartDUD_Server(port=%d)", port);
    return withEngine("ZD_StartDUD_Server", handle, 0, [&](Engine& engine) {
        share::DudServer* server = engine.component<share::DudServer>();
        // Gives 0 both when no server can be made (component gives null once the engine is
        // stopping) and when start refuses the port; nothing is announced then.
        if (!server || !server->start(port))
            return 0;
        announce(engine);
        return 1;
    });
}

ZD_API int ZD_StopDUD_Server(void* handle)
{
    ZD_TRACE("ZD_StopDUD_Server()");
    return withEngine("ZD_StopDUD_Server", handle, 0, [&](Engine& engine) {
        // The announcement is withdrawn before the server is asked to stop. Each part is only
        // looked up, so stopping makes nothing, and the call gives 1 even when none of them
        // existed.
        if (auto* discovery = engine.find<share::DudDiscovery>())
            discovery->withdraw();
        if (auto* server = engine.find<share::DudServer>())
            server->stopAsked();
        // Nobody can watch the live picture any more: its encoder stops too.
        if (auto* live = engine.find<share::DudLive>())
            live->stopLive();
        return 1;
    });
}

ZD_API int ZD_IsDUDRunning(void* handle, int* running)
{
    ZD_TRACE("ZD_IsDUDRunning()");
    // Cleared before the engine is looked up, so the caller reads 0 whenever the call ends before
    // the lambda writes it.
    if (running)
        *running = 0;
    return withEngine("ZD_IsDUDRunning", handle, 0, [&](Engine& engine) {
        if (!running)
            return 0;
        auto* server = engine.find<share::DudServer>();
        *running = server && server->running() ? 1 : 0;
        return 1;
    });
}

ZD_API int ZD_StartDUD_live(void* handle, int width, int height, int fps, int kbps)
{
    ZD_TRACE("ZD_StartDUD_live(size=%dx%d,fps=%d,kbps=%d)", width, height, fps, kbps);
    return withEngine("ZD_StartDUD_live", handle, 0, [&](Engine& engine) {
        share::DudLive* live = engine.component<share::DudLive>();
        const int r = live ? live->start(width, height, fps, kbps) : 0;
        // Only a result of exactly 1 announces again; any other value from start is handed back to
        // the caller unchanged.
        if (r == 1)
            announce(engine);
        return r;
    });
}

ZD_API int ZD_StopDUD_live(void* handle)
{
    ZD_TRACE("ZD_StopDUD_live()");
    return withEngine("ZD_StopDUD_live", handle, 0, [&](Engine& engine) {
        auto* live = engine.find<share::DudLive>();
        const int r = live ? live->stopLive() : 0;
        if (r == 1)
            announce(engine);
        return r;
    });
}

ZD_API int ZD_SearchDUDServer(void* handle, void* target)
{
    ZD_TRACE("ZD_SearchDUDServer()");
    return withEngine("ZD_SearchDUDServer", handle, 0, [&](Engine& engine) {
        share::DudDiscovery* discovery = engine.component<share::DudDiscovery>();
        auto* server = engine.find<share::DudServer>();
        // Searching makes the discovery component if needed, but never the server; with no server
        // the search is given port 0.
        return discovery && discovery->search(target, server ? server->port() : 0) ? 1 : 0;
    });
}

ZD_API int ZD_DUDFilesChanged(void* handle)
{
    ZD_TRACE("ZD_DUDFilesChanged()");
    return withEngine("ZD_DUDFilesChanged", handle, 0, [&](Engine& engine) {
        // With no server made yet there is no catalogue to reload, and the call still gives 1.
        if (auto* server = engine.find<share::DudServer>())
            server->reloadCatalogue();
        return 1;
    });
}

} // extern "C"
