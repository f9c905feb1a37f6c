#include "live/movielayer.h"

#include "core/text.h"
#include "live/playlist.h"
#include "media/enginethread.h"
#include "media/mediafile.h"
#include "vazURIdav_reports.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <deque>

extern "C" {
#include <libavutil/time.h>
}

namespace zd::live
{

namespace
{
// The most a stream's decoded frames run ahead of its next one, when another
// stream's decoder is slow to give its next frame.
constexpr int64_t kReadAheadUs = 2000000;
// A round of the list in which no file played waits this long before the
// next: files that went missing are looked for again without spinning.
constexpr auto kEmptyRoundPause = std::chrono::seconds(1);
// Pictures go to the layer this long before their time: a compositor tick
// that stands for a moment takes the picture of that moment, which can lie
// up to half a tick after the moment the tick is composed at.
constexpr int64_t kPictureLeadUs = 50000;
// Once a file is read to its end, its last frames go to the layer this long
// ahead (the picture queue and the sound's line hold them), so that the next
// file, or the same one again, is opened and decoded before this one's last
// picture has shown: it begins where this one ends, not a file's opening
// later at some moment between two canvas ticks.
constexpr int64_t kEndLeadUs = 200000;
// Sound that runs on past a file's last picture by less than this (an
// encoder's last block) gives way to the next round, so that the pictures of
// the rounds follow on in step; longer sound (music under a still picture)
// plays to its end first.
constexpr int64_t kSoundOverhangUs = 100000;
// The file that follows is opened and its first frames decoded this long
// before the current one ends: on a loaded machine opening a file alone can
// take longer than the last frames' lead, and the next round's first picture
// would show late at every turn of the loop.
constexpr int64_t kOpenAheadUs = 1000000;
} // namespace

media::AVFramePtr MovieLayer::picture(uint64_t& serial) const
{
    m_ahead.showUntil(av_gettime_relative());
    return m_picture.get(serial);
}

media::AVFramePtr MovieLayer::pictureAt(int64_t atUs, uint64_t& serial) const
{
    m_ahead.showUntil(atUs);
    return m_picture.get(serial);
}

MovieLayer::~MovieLayer()
{
    // The worker ends before the members it reads go.
    stop();
}

void MovieLayer::apply(const Block& block, bool adding)
{
    MovieBlock m;
    if (!readMovieBlock(block.data(), block.size(), m))
        return;
    storeBlock(block);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_loopMode = m.loopMode;
        const bool listChanged = m.listPath != m_listPath;
        m_listPath = m.listPath;
        switch (m.command) {
        case ZD_MOVIE_CMD_PLAY_AT:
            m_pending.playAt = m.currentIndex;
            break;
        case ZD_MOVIE_CMD_SEEK:
            m_pending.seekMs = m.positionMs;
            break;
        case ZD_MOVIE_CMD_PAUSE:
            // Any other state leaves the play state as it is.
            if (m.playState == 1 || m.playState == 2)
                m_pending.pauseState = m.playState;
            break;
        case ZD_MOVIE_CMD_APPLY_RELOAD:
            m_pending.reload = true;
            break;
        case ZD_MOVIE_CMD_APPLY:
            // An edit is the user's sign that a file may be back.
            m_pending.retry = true;
            break;
        default:
            break;
        }
        if (adding || listChanged)
            m_pending.reload = true;
        m_hasAudio = true;
        startWorker();
    }
    m_wake.notify_all();
}

Layer::Block MovieLayer::block() const
{
    Block b = Layer::block();
    SCENE_MOVIE_PARAMS p;
    std::memcpy(&p, b.data(), sizeof p);
    fillEngineFields(p);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        p.currentIndex = m_currentIndex;
        p.positionMs = m_positionMs;
        p.durationMs = m_durationMs;
        p.playState = m_playState;
    }
    std::memcpy(b.data(), &p, sizeof p);
    return b;
}

int MovieLayer::nextIndex(int from, bool wrap) const
{
    const int n = static_cast<int>(m_files.size());
    for (int step = 1; step <= n; ++step) {
        const int i = from + step;
        if (!wrap && i >= n)
            return -1;
        const int k = ((i % n) + n) % n;
        if (!m_files[k].empty() && !skipped(k))
            return k;
    }
    return -1;
}

int MovieLayer::nextInRound(std::unique_lock<std::mutex>& lock, int from)
{
    const int next = nextIndex(from, false);
    if (next >= 0)
        return next;
    // The list came round: the files that failed are tried again, since
    // they may have come back; after a round in which nothing played, only
    // once a pause has passed.
    if (!m_roundPlayed)
        m_wake.wait_for(lock, kEmptyRoundPause, [this] {
            return !m_running || m_pending.reload || m_pending.playAt >= 0 || m_pending.retry;
        });
    m_roundPlayed = false;
    retryFailed();
    return nextIndex(-1, false);
}

bool MovieLayer::waitUntil(std::unique_lock<std::mutex>& lock, int64_t dueUs)
{
    for (;;) {
        if (!m_running || m_pending.reload || m_pending.playAt >= 0 || m_pending.seekMs >= 0 ||
            m_pending.pauseState == 2)
            return false;
        const int64_t now = av_gettime_relative();
        if (now >= dueUs)
            return true;
        m_wake.wait_for(lock, std::chrono::microseconds(std::min<int64_t>(dueUs - now, 50000)));
    }
}

void MovieLayer::run()
{
    // The file opened ahead goes with the worker.
    struct DropOpened {
        MovieLayer* layer;
        ~DropOpened() { layer->takeOpened(-1, std::string()); }
    } dropOpened{this};
    std::unique_lock<std::mutex> lock(m_mutex);
    int index = -1;
    // Where on the clock the file played last ended, when the next one
    // follows on from it.
    int64_t followOnUs = -1;
    while (m_running) {
        if (m_pending.reload || m_pending.playAt >= 0)
            followOnUs = -1;
        if (m_pending.reload) {
            m_pending.reload = false;
            m_roundPlayed = false;
            index = reloadList(lock, m_listPath) ? nextIndex(-1, true) : -1;
            if (index < 0)
                m_ahead.clear();
        }
        if (m_pending.retry) {
            m_pending.retry = false;
            retryFailed();
            if (index < 0)
                index = nextIndex(-1, true);
        }
        if (m_pending.playAt >= 0) {
            const int at = m_pending.playAt;
            m_pending.playAt = -1;
            if (at < static_cast<int>(m_files.size()) && !m_files[at].empty()) {
                if (skipped(at))
                    m_failed[at] = kRetry; // asked for again: another try
                index = at;
            }
        }
        if (m_pending.pauseState) {
            m_playState = m_pending.pauseState;
            m_pending.pauseState = 0;
        }
        if (index < 0) {
            m_wake.wait(lock, [this] {
                return !m_running || m_pending.reload || m_pending.playAt >= 0 || m_pending.retry;
            });
            continue;
        }
        const std::string path = m_files[index];
        lock.unlock();
        const End end = play(index, path, followOnUs);
        lock.lock();
        // Only a file played to its end is followed on from its end.
        if (end != End::Finished)
            followOnUs = -1;
        switch (end) {
        case End::Finished:
            m_roundPlayed = true;
            if (m_loopMode != 1)
                index = nextInRound(lock, index);
            break;
        case End::Failed:
            markFailed(index);
            index = nextInRound(lock, index);
            break;
        case End::Interrupted:
            break;
        case End::Stopped:
            return;
        }
    }
}

// One file as it plays: its decoders, the frames decoded ahead of their
// time, and where its time line stands on the clock.
struct MovieLayer::Playback {
    Playback() = default;
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    // Opens the file and a decoder for its picture and its sound; false when
    // it has neither.
    bool open(const std::string& path);
    // Reads on until every stream has its first frame.
    void decodeFirst();
    // Stream k's next frame (0 the picture, 1 the sound) goes out this long
    // before its time: sound at its time, a picture ahead of it, and the last
    // of the file further ahead still.
    int64_t leadUs(int k) const { return allRead() ? kEndLeadUs : k == 0 ? kPictureLeadUs : 0; }
    // The stream whose next frame goes out first, or -1 when none waits.
    int nextDue() const;
    // When stream k's next frame goes out, on the clock.
    int64_t dueUs(int k) const { return clockStartUs + ready[k].front().atUs - leadUs(k); }
    // Whether the file is to be read on before the next frame goes out.
    bool wantsFrames(int next) const;
    bool readAheadFull() const;
    // Reads a packet (or, at the end, drains the decoders) and keeps what the
    // decoders give. Runs without the layer's lock.
    void readAndDecode();
    // Keeps the frames decoder k has ready, on the file's time line.
    void takeDecoded(int k);
    // Where the file ends on its time line: at its sound's end when it has
    // no picture or its sound runs on well past the last picture, else at
    // the last picture's end.
    int64_t endUs() const
    {
        return pictureEndUs < 0 || soundEndUs > pictureEndUs + kSoundOverhangUs ? soundEndUs
                                                                                : pictureEndUs;
    }
    bool allRead() const { return ended[0] && ended[1]; }
    media::DecoderStream& stream(int k) { return k == 0 ? video : sound; }

    struct Ready {
        media::AVFramePtr frame;
        int64_t atUs = 0;
    };

    media::AVFormatInputPtr format;
    media::DecoderStream video, sound;
    bool hasVideo = false, hasSound = false;
    int64_t startTime = 0;
    int durationMs = 0;
    media::AVPacketPtr packet;
    media::AVFramePtr frame;
    // Decoded frames wait here, each stream's in its own order, until their
    // time. A picture leaves its decoder a few packets after its own (frames
    // reordered, decoded on threads), so the file is read ahead until every
    // stream has its next frame: waiting for each frame as it is decoded
    // would show every picture that much late against its sound.
    std::deque<Ready> ready[2];
    bool ended[2] = {true, true};
    bool draining = false;
    // Where the file's time line begins on the clock.
    int64_t clockStartUs = 0;
    // The ends of the last picture and of the sound on the file's time
    // line, and the time of the picture before the last.
    int64_t pictureEndUs = -1, soundEndUs = 0, lastPictureUs = -1;
    // The latest frame decoded so far, on the file's time line.
    int64_t readUs = 0;
    int64_t skipUntilUs = -1;
    int delivered = 0;
};

bool MovieLayer::Playback::open(const std::string& path)
{
    if (!media::openMediaFile(path, format))
        return false;
    hasVideo = media::openDecoder(format.get(), AVMEDIA_TYPE_VIDEO, video);
    hasSound = media::openDecoder(format.get(), AVMEDIA_TYPE_AUDIO, sound);
    if (!hasVideo && !hasSound)
        return false;
    ended[0] = !hasVideo;
    ended[1] = !hasSound;
    startTime = format->start_time == AV_NOPTS_VALUE ? 0 : format->start_time;
    durationMs = format->duration > 0
                     ? static_cast<int>(std::min<int64_t>(format->duration / 1000, INT32_MAX))
                     : 0;
    packet = media::makePacket();
    frame = media::makeFrame();
    return packet && frame;
}

void MovieLayer::Playback::decodeFirst()
{
    for (;;) {
        bool wanting = false;
        for (int k = 0; k < 2; ++k)
            wanting = wanting || (!ended[k] && ready[k].empty());
        if (!wanting || readAheadFull())
            return;
        readAndDecode();
    }
}

int MovieLayer::Playback::nextDue() const
{
    int next = -1;
    for (int k = 0; k < 2; ++k) {
        if (!ready[k].empty() && (next < 0 || ready[k].front().atUs - leadUs(k) <
                                                  ready[next].front().atUs - leadUs(next)))
            next = k;
    }
    return next;
}

bool MovieLayer::Playback::wantsFrames(int next) const
{
    bool wanting = false;
    for (int k = 0; k < 2; ++k)
        wanting = wanting || (!ended[k] && ready[k].empty());
    // Close to the end the file is read on to its end while nothing is
    // due, so that its last frames can go out ahead; a duration that
    // says the end is near long before it is holds no more than that
    // much more decoded.
    if (!wanting && !allRead() && format->duration > 0 && readUs >= format->duration - kEndLeadUs &&
        (next < 0 || dueUs(next) > av_gettime_relative())) {
        for (int k = 0; k < 2; ++k)
            wanting = wanting ||
                      (!ended[k] && ready[k].back().atUs - ready[k].front().atUs < 2 * kEndLeadUs);
    }
    return wanting;
}

bool MovieLayer::Playback::readAheadFull() const
{
    for (const auto& q : ready) {
        if (!q.empty() && q.back().atUs - q.front().atUs > kReadAheadUs)
            return true;
    }
    return false;
}

void MovieLayer::Playback::readAndDecode()
{
    media::DecoderStream* fed = nullptr;
    if (!draining) {
        const int r = av_read_frame(format.get(), packet.get());
        if (r < 0) {
            draining = true;
            for (int k = 0; k < 2; ++k)
                if (stream(k).codec)
                    avcodec_send_packet(stream(k).codec.get(), nullptr);
        } else {
            for (int k = 0; k < 2; ++k)
                if (stream(k).codec && packet->stream_index == stream(k).index)
                    fed = &stream(k);
            if (fed)
                avcodec_send_packet(fed->codec.get(), packet.get());
            av_packet_unref(packet.get());
        }
    }
    // Every decoder gives what it has: both after the end, else the one
    // that was fed.
    for (int k = 0; k < 2; ++k) {
        if (stream(k).codec && !ended[k] && (draining || &stream(k) == fed))
            takeDecoded(k);
    }
}

void MovieLayer::Playback::takeDecoded(int k)
{
    media::DecoderStream& s = stream(k);
    for (;;) {
        const int r = avcodec_receive_frame(s.codec.get(), frame.get());
        if (r == AVERROR_EOF)
            ended[k] = true;
        if (r < 0)
            break;
        int64_t ts = frame->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE)
            ts = frame->pts;
        const int64_t atUs = ts == AV_NOPTS_VALUE
                                 ? av_gettime_relative() - clockStartUs
                                 : av_rescale_q(ts, s.timeBase, AVRational{1, 1000000}) - startTime;
        if (skipUntilUs < 0 || atUs >= skipUntilUs) {
            if (media::AVFramePtr kept = media::makeFrame()) {
                av_frame_move_ref(kept.get(), frame.get());
                ready[k].push_back(Ready{std::move(kept), atUs});
                readUs = std::max(readUs, atUs);
            }
        }
        av_frame_unref(frame.get());
    }
}

MovieLayer::End MovieLayer::play(int index, const std::string& path, int64_t& followOnUs)
{
    std::shared_ptr<Playback> opened = takeOpened(index, path);
    if (!opened) {
        opened = std::make_shared<Playback>();
        if (!opened->open(path))
            return End::Failed;
    }
    Playback& p = *opened;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_running)
        return End::Stopped;
    announceFile(index, path, p);
    // A file that follows on begins where the one before ended; one that
    // comes later than that (a stall, a slow disk) begins now.
    p.clockStartUs = std::max(av_gettime_relative(), followOnUs);
    followOnUs = -1;
    m_audio.startOver();
    for (;;) {
        if (!m_running)
            return End::Stopped;
        if (m_pending.reload || m_pending.playAt >= 0)
            return End::Interrupted;
        if (m_pending.seekMs >= 0)
            seek(lock, p);
        if (m_pending.pauseState == 2 || m_playState == 2) {
            holdWhilePaused(lock, p);
            continue;
        }
        if (p.format->duration > 0 ? p.readUs >= p.format->duration - kOpenAheadUs : p.allRead())
            openAhead(index, p.clockStartUs + std::max<int64_t>(p.format->duration, 0));
        const int next = p.nextDue();
        if (p.wantsFrames(next) && !p.readAheadFull()) {
            lock.unlock();
            p.readAndDecode();
            lock.lock();
            continue;
        }
        if (next < 0) {
            if (p.delivered == 0)
                return End::Failed;
            followOnUs = p.clockStartUs + p.endUs();
            return End::Finished;
        }
        if (!waitUntil(lock, p.dueUs(next)))
            continue; // a command or the stop: taken at the top
        deliver(p, next);
    }
}

void MovieLayer::openAhead(int index, int64_t startUs)
{
    if (m_opener.joinable() || m_opened)
        return;
    const int next = m_loopMode == 1 ? index : nextIndex(index, true);
    if (next < 0)
        return;
    m_openedIndex = next;
    m_openedPath = m_files[next];
    m_opener = media::startEngineThread([this, path = m_openedPath, startUs] {
        auto p = std::make_shared<Playback>();
        // Frames without a time are placed from where the file is expected
        // to begin.
        p->clockStartUs = startUs;
        if (p->open(path)) {
            p->decodeFirst();
            m_opened = std::move(p);
        }
    });
}

std::shared_ptr<MovieLayer::Playback> MovieLayer::takeOpened(int index, const std::string& path)
{
    if (m_opener.joinable())
        m_opener.join();
    std::shared_ptr<Playback> opened = std::move(m_opened);
    if (index != m_openedIndex || path != m_openedPath)
        opened.reset();
    m_openedIndex = -1;
    m_openedPath.clear();
    return opened;
}

void MovieLayer::announceFile(int index, const std::string& path, const Playback& p)
{
    m_current = path;
    m_currentIndex = index;
    m_positionMs = 0;
    m_durationMs = p.durationMs;
    markPlaying(index);
    report(ZD_MSG_OVERLAY_FILE_INDEX, index);
    if (p.hasVideo)
        reportSize(p.video.codec->width, p.video.codec->height);
}

void MovieLayer::seek(std::unique_lock<std::mutex>& lock, Playback& p)
{
    const int64_t targetUs = int64_t(m_pending.seekMs) * 1000;
    m_pending.seekMs = -1;
    lock.unlock();
    av_seek_frame(p.format.get(), -1, p.startTime + targetUs, AVSEEK_FLAG_BACKWARD);
    if (p.hasVideo)
        avcodec_flush_buffers(p.video.codec.get());
    if (p.hasSound)
        avcodec_flush_buffers(p.sound.codec.get());
    lock.lock();
    p.draining = false;
    for (int k = 0; k < 2; ++k) {
        p.ready[k].clear();
        p.ended[k] = !p.stream(k).codec;
    }
    p.skipUntilUs = targetUs;
    p.clockStartUs = av_gettime_relative() - targetUs;
    p.pictureEndUs = -1;
    p.soundEndUs = 0;
    p.lastPictureUs = -1;
    p.readUs = 0;
    m_audio.startOver();
    m_positionMs = static_cast<int>(std::min<int64_t>(targetUs / 1000, INT32_MAX));
}

void MovieLayer::holdWhilePaused(std::unique_lock<std::mutex>& lock, Playback& p)
{
    m_playState = 2;
    m_pending.pauseState = 0;
    const int64_t pausedAtUs = av_gettime_relative();
    m_wake.wait(lock, [this] {
        return !m_running || m_pending.reload || m_pending.playAt >= 0 || m_pending.seekMs >= 0 ||
               m_pending.pauseState == 1;
    });
    if (m_pending.pauseState == 1) {
        m_playState = 1;
        m_pending.pauseState = 0;
    }
    // The pause leaves no jump in the file's time.
    p.clockStartUs += av_gettime_relative() - pausedAtUs;
}

void MovieLayer::deliver(Playback& p, int k)
{
    const int64_t atUs = p.ready[k].front().atUs;
    media::AVFramePtr out = std::move(p.ready[k].front().frame);
    p.ready[k].pop_front();
    if (k == 0) {
        m_ahead.put(out.get(), p.clockStartUs + atUs);
        m_positionMs = static_cast<int>(std::clamp<int64_t>(atUs / 1000, 0, INT32_MAX));
        // A picture lasts its packet's duration, or as long as the one
        // before it did.
        const int64_t durationUs =
            out->pkt_duration > 0
                ? av_rescale_q(out->pkt_duration, p.video.timeBase, AVRational{1, 1000000})
            : p.lastPictureUs >= 0 ? atUs - p.lastPictureUs
                                   : 0;
        p.lastPictureUs = atUs;
        p.pictureEndUs = std::max(p.pictureEndUs, atUs + durationUs);
    } else {
        m_audio.push(out.get(), p.clockStartUs + atUs);
        if (!p.hasVideo)
            m_positionMs = static_cast<int>(std::clamp<int64_t>(atUs / 1000, 0, INT32_MAX));
        if (out->sample_rate > 0)
            p.soundEndUs = std::max(p.soundEndUs,
                                    atUs + int64_t(out->nb_samples) * 1000000 / out->sample_rate);
    }
    ++p.delivered;
}

} // namespace zd::live
