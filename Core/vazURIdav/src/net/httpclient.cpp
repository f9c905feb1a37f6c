/*
 * Runs one blocking HTTP or HTTPS GET or POST through libcurl per call. Perform checks the
 * address, opens a PartFile beside the target when a file is asked for, and hands a Sink to curl's
 * write callback, which writes to the file, keeps the reply in memory while it fits the caller's
 * buffer, and stops the transfer past fixed limits. The result is then chosen from the sink's
 * flags, curl's code and the status, in that order. Only a successful reply is renamed into place
 * and copied to the caller's buffer; a cancel flag, when given, is polled through curl's progress
 * callback.
 */
#include "net/httpclient.h"

#include "vazURIdav.h"

#include <curl/curl.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace zd::net
{

namespace
{

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

void GlobalInit()
{
    // Once per process, whichever thread comes first; curl_global_init must not run while other
    // curl calls do.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

long TotalTimeoutMs()
{
    const char* text = std::getenv("VAZURIDAV_HTTP_TIMEOUT_MS");
    if (text == nullptr || *text == '\0')
        return kTotalTimeoutMs;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // end == text means no digits, and *end != '\0' means trailing characters: "5000" gives 5000,
    // while "5s", "0" or anything above an hour (3600000) gives kTotalTimeoutMs.
    if (end == text || *end != '\0' || value < 1 || value > 3600L * 1000L)
        return kTotalTimeoutMs;
    return value;
}

// The reply's file is written beside its final name and renamed over it only
// when the whole reply has arrived, so a failed download never leaves half a
// file or destroys an older one.
class PartFile
{
public:
    explicit PartFile(const std::string& finalPath) : finalPath_(finalPath) {}
    ~PartFile() { Discard(); }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    bool Open()
    {
        static std::atomic<unsigned> counter{0};
        std::random_device random;
        // The name mixes the process id, a counter and a random number, so downloads of the same
        // file in this process or others differ; only EEXIST is tried again, up to 16 times.
        for (int attempt = 0; attempt < 16; ++attempt) {
            partPath_ = finalPath_ + ".part-" + std::to_string(getpid()) + "-" +
                        std::to_string(counter++) + "-" + std::to_string(random());
            // The mode is filtered by the umask, as for any new file of the user.
            fd_ = ::open(partPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ >= 0)
                break;
            if (errno != EEXIST)
                return false;
        }
        if (fd_ < 0)
            return false;
        struct stat existing {
        };
        // A file being replaced passes its permission bits to the new one, so a download over it
        // keeps its mode.
        if (::stat(finalPath_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
            ::fchmod(fd_, existing.st_mode & 07777);
        return true;
    }

    bool Write(const char* data, size_t bytes)
    {
        // Loops over short writes and retries on EINTR; a write of 0 bytes or any other error
        // fails the whole download.
        while (bytes > 0) {
            const ssize_t written = ::write(fd_, data, bytes);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            data += written;
            bytes -= static_cast<size_t>(written);
        }
        return true;
    }

    bool Commit()
    {
        // fd_ is cleared first, so the Discard in the destructor never closes it a second time.
        const int fd = fd_;
        fd_ = -1;
        // close can report a write error that came late; the part file is then removed instead of
        // renamed.
        if (::close(fd) != 0) {
            ::unlink(partPath_.c_str());
            partPath_.clear();
            return false;
        }
        // The part file sits in the target's directory, so rename replaces the old file in one
        // step or leaves it as it was.
        if (::rename(partPath_.c_str(), finalPath_.c_str()) != 0) {
            ::unlink(partPath_.c_str());
            partPath_.clear();
            return false;
        }
        // With the path cleared, the destructor's Discard leaves the renamed file alone.
        partPath_.clear();
        return true;
    }

    // Each step clears what it freed, so calling it again, as the destructor does after Perform,
    // does nothing more.
    void Discard()
    {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        if (!partPath_.empty()) {
            ::unlink(partPath_.c_str());
            partPath_.clear();
        }
    }

private:
    std::string finalPath_;
    std::string partPath_;
    int fd_ = -1;
};

struct Sink {
    std::string kept; // the reply while it fits the caller's buffer
    // The caller's bufferBytes; kept never grows past it.
    size_t capacity = 0;
    bool wantsBuffer = false;
    PartFile* file = nullptr;
    // Every byte received, also those neither kept nor written.
    size_t total = 0;
    // Set by the file limit or by a reply outgrowing the buffer; either way the outcome becomes
    // kHttpTooLarge.
    bool tooLarge = false;
    bool fileFailed = false;
};

size_t OnData(char* data, size_t size, size_t count, void* opaque)
{
    auto* sink = static_cast<Sink*>(opaque);
    // Returning any other count than this makes curl end the transfer with a write error.
    const size_t bytes = size * count;
    sink->total += bytes;
    if (sink->file != nullptr) {
        // total already includes this chunk, so the chunk that crosses kMaxFileBytes is not
        // written.
        if (sink->total > kMaxFileBytes) {
            sink->tooLarge = true;
            return 0;
        }
        if (!sink->file->Write(data, bytes)) {
            sink->fileFailed = true;
            return 0;
        }
    }
    if (sink->wantsBuffer && !sink->tooLarge) {
        if (sink->total <= sink->capacity) {
            sink->kept.append(data, bytes);
        } else {
            // Swapping with an empty string frees the memory; kept is never filled again, so the
            // caller gets nothing.
            sink->tooLarge = true;
            std::string().swap(sink->kept);
        }
    }
    // Past the buffer, the reply is only counted, and only so far.
    if (sink->tooLarge && sink->file == nullptr && sink->total > kMaxCountedBytes)
        return 0;
    return bytes;
}

// curl asks several times a second, also while it connects.
int OnProgress(void* opaque, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A nonzero return aborts the transfer, which Perform reports as kHttpTransferFailed.
    return static_cast<const std::atomic<bool>*>(opaque)->load() ? 1 : 0;
}

const char* ResultText(int result)
{
    switch (result) {
    case kHttpBadArgument:
        return "bad argument";
    case kHttpBadScheme:
        return "address is not http or https";
    case kHttpTransferFailed:
        return "transfer failed";
    case kHttpTimedOut:
        return "timed out";
    case kHttpTooLarge:
        return "reply too large";
    case kHttpBadStatus:
        return "server refused";
    case kHttpFileFailed:
        return "file not written";
    default:
        return "internal error";
    }
}

} // namespace

bool IsFetchableUrl(std::string_view url)
{
    // The scheme in any case, as URLs have it; a bare scheme names no server.
    auto startsWith = [&url](std::string_view prefix) {
        if (url.size() <= prefix.size())
            return false;
        for (size_t i = 0; i < prefix.size(); ++i) {
            char c = url[i];
            // Only ASCII letters are lowered, which is all a scheme prefix holds.
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            if (c != prefix[i])
                return false;
        }
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

HttpOutcome Perform(const HttpRequest& request)
{
    HttpOutcome outcome;
    const char* method = request.post ? "POST" : "GET";
    // An address that is not configured is no request at all.
    if (request.url.empty()) {
        outcome.result = kHttpBadArgument;
        return outcome;
    }
    if (!IsFetchableUrl(request.url)) {
        outcome.result = kHttpBadScheme;
        ZD_Log(ZD_LOG_ERROR, "HTTP %s refused: %s", method, ResultText(outcome.result));
        return outcome;
    }

    GlobalInit();
    // A fresh handle for each call, freed by CurlHandle on every return.
    CurlHandle curl(curl_easy_init());
    if (!curl) {
        outcome.result = kHttpInternal;
        return outcome;
    }

    // The file is created before any network use, so a target that cannot be created fails at
    // once.
    std::unique_ptr<PartFile> file;
    if (!request.filePath.empty()) {
        file = std::make_unique<PartFile>(request.filePath);
        if (!file->Open()) {
            outcome.result = kHttpFileFailed;
            ZD_Log(ZD_LOG_ERROR, "HTTP %s %s: cannot create %s", method, request.url.c_str(),
                   request.filePath.c_str());
            return outcome;
        }
    }

    Sink sink;
    sink.wantsBuffer = request.buffer != nullptr;
    sink.capacity = request.bufferBytes;
    sink.file = file.get();

    const long totalMs = TotalTimeoutMs();
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    // Redirects are held to the same schemes, so one that points elsewhere ends as
    // CURLE_UNSUPPORTED_PROTOCOL, reported as kHttpBadScheme.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    // Keeps curl from using signals for its timeouts, which a program with several threads needs.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // The connect timeout never exceeds the total: a total of 2000 ms caps the connect timeout at
    // 2000 ms whatever kConnectTimeoutMs is.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     totalMs < kConnectTimeoutMs ? totalMs : kConnectTimeoutMs);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, totalMs);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "vazURIdav");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    if (request.cancel != nullptr) {
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
        // curl takes a plain void pointer; OnProgress only loads the flag.
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(request.cancel));
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    }
    if (request.post) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        // curl does not copy the body here; request.body stays alive until Perform returns, past
        // curl_easy_perform.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
    }

    // The header list must outlive curl_easy_perform; it is freed on every return.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr,
                                                                        &curl_slist_free_all);
    if (request.post && !request.contentType.empty()) {
        const std::string header = "Content-Type: " + request.contentType;
        headers.reset(curl_slist_append(nullptr, header.c_str()));
        if (!headers) {
            outcome.result = kHttpInternal;
            return outcome;
        }
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    }

    const CURLcode code = curl_easy_perform(h);
    // Without any reply curl reports status 0, which counts as kHttpBadStatus only when the
    // transfer itself succeeded.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &outcome.status);
    outcome.replyBytes = sink.total;

    // The sink's flags come first: both abort the transfer, and curl then reports a write error
    // that would otherwise read as kHttpTransferFailed.
    if (sink.fileFailed) {
        outcome.result = kHttpFileFailed;
    } else if (sink.tooLarge) {
        outcome.result = kHttpTooLarge;
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        outcome.result = kHttpTimedOut;
    } else if (code == CURLE_UNSUPPORTED_PROTOCOL) {
        outcome.result = kHttpBadScheme;
    } else if (code != CURLE_OK) {
        outcome.result = kHttpTransferFailed;
    } else if (outcome.status < 200 || outcome.status > 299) {
        outcome.result = kHttpBadStatus;
    } else {
        outcome.result = kHttpOk;
    }

    // The file replaces the target only on success, and a failed rename turns success into
    // kHttpFileFailed.
    if (outcome.result == kHttpOk && file && !file->Commit())
        outcome.result = kHttpFileFailed;

    if (outcome.result != kHttpOk) {
        if (file)
            file->Discard();
        // A reply too large keeps its count, so the caller sees how much came: a 150-byte chunk
        // into a 100-byte buffer reports 150.
        if (outcome.result != kHttpTooLarge)
            outcome.replyBytes = 0;
        ZD_Log(ZD_LOG_ERROR, "HTTP %s %s failed: %s (curl %d, status %ld)", method,
               request.url.c_str(), ResultText(outcome.result), static_cast<int>(code),
               outcome.status);
        return outcome;
    }

    // The buffer is written only on success, and never with more than capacity bytes; an empty
    // reply leaves it untouched.
    if (request.buffer != nullptr && !sink.kept.empty())
        std::memcpy(request.buffer, sink.kept.data(), sink.kept.size());
    return outcome;
}

} // namespace zd::net
