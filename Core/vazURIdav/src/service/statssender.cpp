/*
 * Queues statistics events and posts them from one background thread, so post never waits on the
 * network. All fields except cancel_ are guarded by mutex_, and wake_ tells the thread there is
 * work or a stop. done_ tells finish that the thread has left its loop. The thread starts with the
 * first event after startup or after a finish, and finish stops it, cancelling a transfer that
 * runs past the grace time.
 */
#include "service/statssender.h"

#include "core/log.h"
#include "net/httpclient.h"
#include "service/serviceaddress.h"

#include <chrono>
#include <system_error>

namespace zd::service
{

StatsSender& StatsSender::instance()
{
    // Created once and never deleted, so post during process exit still finds a live object.
    static StatsSender* sender = new StatsSender;
    return *sender;
}

void StatsSender::setApp(const StatsApp& app)
{
    std::lock_guard<std::mutex> lock(mutex_);
    app_ = app;
}

void StatsSender::post(const StatsEvent& event)
{
    // Read before the lock and on every call. Without an address the event is dropped before
    // anything is queued or started.
    std::string url = serviceUrl(kStatsServiceEnv, kStatsServicePath);
    if (url.empty())
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    // During finish, new events are refused so the queue can drain.
    if (finishing_)
        return;
    // dropped_ is never reset, so only the first drop in the process is logged.
    if (queue_.size() >= kMaxQueuedEvents) {
        if (dropped_++ == 0)
            Log::write(ZD_LOG_ERROR,
                       "Statistics: the service takes no events; later ones are dropped");
        return;
    }
    // The event is timestamped when it is posted, not when it is sent.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    queue_.push_back({std::move(url), statsEventBody(app_, event, seconds)});
    // After a finish, thread_ has been moved out and is not joinable, so a later event starts a
    // new thread. The flags that finish left set are cleared first.
    if (!thread_.joinable()) {
        stopping_ = false;
        ended_ = false;
        cancel_ = false;
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            queue_.clear();
            return;
        }
    }
    wake_.notify_one();
}

void StatsSender::finish()
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!thread_.joinable() || finishing_)
        return;
    finishing_ = true;
    stopping_ = true;
    wake_.notify_one();
    // Waits up to kFinishGraceMs for run to empty the queue and set ended_. After that, cancel_
    // aborts any transfer still running through request.cancel, and makes run stop before the next
    // event.
    done_.wait_for(lock, std::chrono::milliseconds(kFinishGraceMs), [this] { return ended_; });
    cancel_ = true;
    // The lock is released before the join, because run needs mutex_ to take its next event and to
    // set ended_.
    std::thread sender = std::move(thread_);
    lock.unlock();
    sender.join();
    lock.lock();
    if (!queue_.empty())
        Log::write(ZD_LOG_ERROR, "Statistics: %zu events not sent before the end", queue_.size());
    queue_.clear();
    // Cleared so that posts are taken again after finish.
    finishing_ = false;
}

void StatsSender::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // When stopping_ is set, the loop keeps sending until the queue is empty, unless cancel_
        // is set.
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty() || cancel_)
            break;
        Queued next = std::move(queue_.front());
        queue_.pop_front();
        // Unlocked for the transfer, so post and finish are not held up by the network.
        lock.unlock();
        zd::net::HttpRequest request;
        request.url = next.url;
        request.post = true;
        request.body = std::move(next.body);
        request.contentType = "application/json";
        request.cancel = &cancel_;
        // Only the status counts; a failure is logged by the client.
        zd::net::Perform(request);
        lock.lock();
    }
    ended_ = true;
    done_.notify_all();
}

} // namespace zd::service
