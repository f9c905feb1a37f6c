/*
 * Publishes this engine's share server over DNS-SD through the Avahi client library and searches
 * the network for other such servers. announce builds a threaded poll, a client and an entry
 * group, held in m_poll, m_client and m_group, replacing any earlier announcement; withdrawLocked
 * tears them down. Each search runs on its own engine thread with a private simple poll: browsed
 * starts a resolver per new service, resolved adds its address to the SearchState, and runSearch
 * ends at a deadline or once answers settle, then posts the reply built by dudSearchReply. stop
 * raises m_stopping to end running searches and joins their threads.
 */
#include "share/duddiscovery.h"

#include "core/engine.h"
#include "core/log.h"
#include "media/enginethread.h"
#include "share/networkaddress.h"
#include "vazURIdav_reports.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/simple-watch.h>
#include <avahi-common/thread-watch.h>

#include <chrono>
#include <cstring>
#include <unistd.h>

namespace zd::share
{

namespace
{

// "<" and ">" would end a reply item early and NUL would cut the text, so each becomes a space:
// "a<b>" gives "a b ".
std::string itemName(const std::string& name)
{
    std::string out;
    for (char c : name)
        out += (c == '<' || c == '>' || c == '\0') ? ' ' : c;
    return out;
}

// The machine's name and the port: service names must be unique on the
// network, and one machine may run several servers.
std::string serviceName(int port)
{
    char host[256] = {};
    // The buffer is zeroed and one byte is held back, so the name stays terminated even if
    // gethostname truncates it; on failure or an empty name the fixed text is used.
    if (::gethostname(host, sizeof host - 1) != 0 || !host[0])
        std::strcpy(host, "Vudaz Iveravovi Vuvev");
    // Host "studio" with port 8080 gives "studio 8080".
    return std::string(host) + " " + std::to_string(port);
}

// What one search collects, on its own poll thread.
struct SearchState {
    AvahiSimplePoll* poll = nullptr;
    int ownPort = 0; // this engine's server, named apart
    std::vector<DudFoundServer> servers;
    // Resolvers started and not yet answered; the search waits for this to return to zero.
    int resolving = 0;
    // Set once the browser reports that its cached answers are all delivered.
    bool allForNow = false;
    bool failed = false;
};

void resolved(AvahiServiceResolver* r, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
              const char* name, const char*, const char*, const char*, const AvahiAddress* address,
              uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags flags, void* user)
{
    auto* state = static_cast<SearchState*>(user);
    // A result counts as this engine's own only when Avahi flags it local and its port equals
    // ownPort; another server on this machine at a different port is kept.
    const bool own = (flags & AVAHI_LOOKUP_RESULT_LOCAL) && port == state->ownPort;
    if (event == AVAHI_RESOLVER_FOUND && address && !own) {
        char text[AVAHI_ADDRESS_STR_MAX] = {};
        avahi_address_snprint(text, sizeof text, address);
        DudFoundServer server;
        server.address = std::string(text) + ":" + std::to_string(port);
        server.name = name ? name : "";
        server.live = avahi_string_list_find(txt, "live=1") != nullptr;
        bool known = false;
        // Servers are unique by address, so the same host:port seen twice is added once, with the
        // first name and live flag seen.
        for (const DudFoundServer& s : state->servers)
            known = known || s.address == server.address;
        if (!known)
            state->servers.push_back(std::move(server));
    }
    // Runs for every resolver event, found or not, so each resolver counted up in browsed is
    // counted down once and freed here.
    --state->resolving;
    avahi_service_resolver_free(r);
}

void browsed(AvahiServiceBrowser* b, AvahiIfIndex interface, AvahiProtocol protocol,
             AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
             AvahiLookupResultFlags flags, void* user)
{
    auto* state = static_cast<SearchState*>(user);
    switch (event) {
    case AVAHI_BROWSER_NEW:
        // This engine's own server is left out once resolved (by its port
        // on this machine).
        (void)flags;
        // Resolution asks for IPv4 addresses only. The counter rises only when the resolver was
        // created, since only then will resolved run for it.
        if (avahi_service_resolver_new(avahi_service_browser_get_client(b), interface, protocol,
                                       name, type, domain, AVAHI_PROTO_INET,
                                       static_cast<AvahiLookupFlags>(0), &resolved, state))
            ++state->resolving;
        break;
    case AVAHI_BROWSER_ALL_FOR_NOW:
        state->allForNow = true;
        break;
    case AVAHI_BROWSER_FAILURE:
        state->failed = true;
        break;
    // Removals and other events are ignored, so a server that leaves during the search stays in
    // the result.
    default:
        break;
    }
}

void groupChanged(AvahiEntryGroup*, AvahiEntryGroupState state, void*)
{
    // A name clash or failure is only logged; nothing here retries the announcement.
    if (state == AVAHI_ENTRY_GROUP_COLLISION || state == AVAHI_ENTRY_GROUP_FAILURE)
        Log::write(ZD_LOG_ERROR, "Share server: its announcement failed");
}

// Client state changes need no action here.
void clientChanged(AvahiClient*, AvahiClientState, void*) {}

} // namespace

std::string dudSearchReply(const std::vector<DudFoundServer>& servers)
{
    // With no servers the reply is empty, with no <DUD> item at all.
    if (servers.empty())
        return {};
    std::string reply = "<DUD>" + itemName(servers.front().address) + "</DUD>";
    for (const DudFoundServer& s : servers)
        if (s.live && s.address.find('|') == std::string::npos)
            reply += "<DUD-LIVE>" + itemName(s.address) + "|" + itemName(s.name) + "</DUD-LIVE>";
    return reply;
}

DudDiscovery::DudDiscovery(Engine& engine) : m_engine(engine) {}

DudDiscovery::~DudDiscovery()
{
    stop();
}

void DudDiscovery::stop()
{
    std::vector<Search> searches;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // m_stopped turns away later announce and search calls; m_stopping is the atomic flag that
        // running searches read without the lock.
        m_stopped = true;
        m_stopping = true;
        searches = std::move(m_searches);
        withdrawLocked();
    }
    // Threads are joined after the lock is released, while each search notices m_stopping at its
    // next poll and finishes without posting.
    for (Search& s : searches)
        if (s.thread.joinable())
            s.thread.join();
}

bool DudDiscovery::announce(int port, bool live)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopped)
        return false;
    // Any earlier announcement is torn down first, so a call with a changed live flag replaces it.
    withdrawLocked();
    m_poll = avahi_threaded_poll_new();
    if (!m_poll)
        return false;
    int error = 0;
    m_client = avahi_client_new(avahi_threaded_poll_get(m_poll), static_cast<AvahiClientFlags>(0),
                                &clientChanged, nullptr, &error);
    if (!m_client) {
        Log::write(ZD_LOG_NORMAL, "Share server: not announced, no mDNS daemon (%s)",
                   avahi_strerror(error));
        withdrawLocked();
        return false;
    }
    m_group = avahi_entry_group_new(m_client, &groupChanged, nullptr);
    // The TXT record carries path=/ and either live=1 or live=0; resolved looks for the exact
    // string live=1.
    AvahiStringList* txt =
        avahi_string_list_add(avahi_string_list_add(nullptr, "path=/"), live ? "live=1" : "live=0");
    const bool added = m_group &&
                       avahi_entry_group_add_service_strlst(
                           m_group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                           static_cast<AvahiPublishFlags>(0), serviceName(port).c_str(),
                           kServiceType, nullptr, nullptr, static_cast<uint16_t>(port), txt) == 0 &&
                       avahi_entry_group_commit(m_group) == 0;
    avahi_string_list_free(txt);
    // The poll thread starts only after the service is committed; any failure along the way tears
    // down everything built so far.
    if (!added || avahi_threaded_poll_start(m_poll) != 0) {
        Log::write(ZD_LOG_ERROR, "Share server: the announcement was refused");
        withdrawLocked();
        return false;
    }
    return true;
}

void DudDiscovery::withdraw()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    withdrawLocked();
}

void DudDiscovery::withdrawLocked()
{
    // The poll thread is stopped before the client is freed, so no callback runs while the client
    // is being freed.
    if (m_poll)
        avahi_threaded_poll_stop(m_poll); // a poll never started returns at once
    if (m_client)
        avahi_client_free(m_client); // frees the group with it
    if (m_poll)
        avahi_threaded_poll_free(m_poll);
    // Resetting the pointers lets a second call, such as withdraw followed by stop, free nothing
    // twice.
    m_group = nullptr;
    m_client = nullptr;
    m_poll = nullptr;
}

bool DudDiscovery::search(void* target, int ownPort)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopped)
        return false;
    // Searches that ended are joined here.
    for (auto it = m_searches.begin(); it != m_searches.end();) {
        // done is set as the last step of runSearch, so these joins return at once instead of
        // waiting on a running search.
        if (*it->done) {
            it->thread.join();
            it = m_searches.erase(it);
        } else {
            ++it;
        }
    }
    // The flag is shared between the Search record and the thread, so it stays valid for whichever
    // ends first.
    auto done = std::make_shared<std::atomic<bool>>(false);
    Search s;
    s.done = done;
    // The thread captures this; stop, which the destructor calls, joins every thread before the
    // object goes away.
    s.thread = media::startEngineThread(
        [this, target, ownPort, done] { runSearch(target, ownPort, done); });
    m_searches.push_back(std::move(s));
    return true;
}

void DudDiscovery::runSearch(void* target, int ownPort, std::shared_ptr<std::atomic<bool>> done)
{
    SearchState state;
    state.ownPort = ownPort;
    state.poll = avahi_simple_poll_new();
    int error = 0;
    // Each step needs the one before: without a poll there is no client, and without a client no
    // browser. The loop below then never runs, so the search reports at once.
    AvahiClient* client = state.poll ? avahi_client_new(avahi_simple_poll_get(state.poll),
                                                        static_cast<AvahiClientFlags>(0),
                                                        &clientChanged, nullptr, &error)
                                     : nullptr;
    AvahiServiceBrowser* browser =
        client
            ? avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, kServiceType,
                                        nullptr, static_cast<AvahiLookupFlags>(0), &browsed, &state)
            : nullptr;
    if (!client)
        Log::write(ZD_LOG_NORMAL, "Share server search: no mDNS daemon (%s)",
                   avahi_strerror(error));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSearchMs);
    // avahi_simple_poll_iterate waits at most 100 ms, so m_stopping and the deadline are checked
    // at least that often; a browser failure or a poll error ends the search early.
    while (browser && !m_stopping && !state.failed && std::chrono::steady_clock::now() < deadline) {
        // Every answer cached and every resolution done: nothing more comes
        // soon, so the user is not kept waiting.
        if (state.allForNow && state.resolving == 0)
            break;
        if (avahi_simple_poll_iterate(state.poll, 100) < 0)
            break;
    }
    if (browser)
        avahi_service_browser_free(browser);
    if (client)
        avahi_client_free(client); // frees resolvers still running
    if (state.poll)
        avahi_simple_poll_free(state.poll);
    // A search cut short by stop posts nothing.
    if (!m_stopping) {
        // The server of this machine comes first, found or not: it is the
        // address the user opens on a phone, and without an mDNS daemon
        // nothing else would name it.
        if (ownPort > 0) {
            DudFoundServer own;
            own.address = networkAddress() + ":" + std::to_string(ownPort);
            own.name = serviceName(ownPort);
            // The own server goes to the front with live left false, so it becomes the <DUD> item
            // and never a live one.
            state.servers.insert(state.servers.begin(), std::move(own));
        }
        const std::string reply = dudSearchReply(state.servers);
        // The first argument is 1 when any server is listed and 0 for an empty reply.
        m_engine.postText(target, ZD_MSG_DUD_SEARCH_DONE, state.servers.empty() ? 0 : 1, reply,
                          Engine::TextInLParam);
    }
    *done = true;
}

} // namespace zd::share
