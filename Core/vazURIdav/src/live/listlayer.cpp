/*
 * Holds the worker thread and the failed-entry bookkeeping shared by the list-driven layers.
 * startWorker and stop bracket the thread's life through m_running, m_wake and a join. reloadList
 * swaps in a new list under m_mutex. markFailed, retryFailed and markPlaying move each entry
 * between playing, failed and retry, and report the changes. The copy helpers fill the kind
 * block's engine fields under the same mutex.
 */
#include "live/listlayer.h"

#include "core/text.h"
#include "live/playlist.h"
#include "media/enginethread.h"
#include "vazURIdav_reports.h"

#include <algorithm>
#include <cstring>

namespace zd::live
{

ListLayer::~ListLayer()
{
    stop();
}

void ListLayer::startWorker()
{
    // Starts nothing while a worker runs, or while a thread that ended by itself has not yet been
    // joined.
    if (m_running || m_thread.joinable())
        return;
    m_running = true;
    m_thread = media::startEngineThread([this] { run(); });
}

void ListLayer::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // m_running is cleared under the lock; then every waiter is woken and the thread is joined
        // before stop returns.
        m_running = false;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool ListLayer::reloadList(std::unique_lock<std::mutex>& lock, std::string path)
{
    // The file is read without the lock, so a slow read does not hold up copyCurrent and
    // copyFlags, which take m_mutex.
    lock.unlock();
    std::vector<std::string> files;
    const bool loaded = PlayList::load(path, files);
    lock.lock();
    const bool hadErrors =
        std::any_of(m_failed.begin(), m_failed.end(), [](uint32_t f) { return f != 0; });
    m_files = std::move(files);
    m_failed.assign(m_files.size(), 0);
    // The single -1 report that clears errors is sent only when some entry was flagged before the
    // reload.
    if (hadErrors)
        report(ZD_MSG_OVERLAY_FILE_ERROR, -1);
    report(ZD_MSG_OVERLAY_OPEN_RESULT, loaded ? 0 : 1);
    if (!loaded) {
        m_picture.clear();
        m_current.clear();
    }
    return loaded;
}

void ListLayer::markFailed(int index)
{
    if (index >= 0 && index < static_cast<int>(m_failed.size()))
        m_failed[index] = kFailed;
    report(ZD_MSG_OVERLAY_FILE_ERROR, index);
}

void ListLayer::retryFailed()
{
    for (uint32_t& f : m_failed) {
        if (f == kFailed)
            f = kRetry;
    }
}

void ListLayer::markPlaying(int index)
{
    // An index out of range, or an entry already clear, changes nothing. The -1 report comes only
    // when this entry was the last flagged one.
    if (index < 0 || index >= static_cast<int>(m_failed.size()) || m_failed[index] == 0)
        return;
    m_failed[index] = 0;
    if (std::all_of(m_failed.begin(), m_failed.end(), [](uint32_t f) { return f == 0; }))
        report(ZD_MSG_OVERLAY_FILE_ERROR, -1);
}

void ListLayer::copyCurrent(char* field, size_t size) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    copyText(field, size, m_current);
}

void ListLayer::copyFlags(uint32_t (&flags)[ZD_LAYER_LIST_FILES]) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::memset(flags, 0, sizeof flags);
    // Only the first ZD_LAYER_LIST_FILES entries are copied, and both failed and retry entries
    // show as 1.
    for (size_t i = 0; i < m_failed.size() && i < ZD_LAYER_LIST_FILES; ++i)
        flags[i] = m_failed[i] != 0 ? 1 : 0;
}

} // namespace zd::live
