// A movie play list on the canvas: the files of a list file played one after
// another (or the current one again and again) with libavformat and
// libavcodec, on the layer's own thread at the files' own pace. Play, pause,
// seek and a jump to a list position come through the kind block; a file that
// cannot be played is flagged, reported and skipped, and tried again at the
// next round of the list or an edit of the layer. The current file, its
// position and duration and the play state are written back into the block.
#pragma once

#include "live/listlayer.h"
#include "live/timedpictures.h"

#include <memory>
#include <string>
#include <thread>

namespace zd::live
{

class MovieLayer : public ListLayer
{
public:
    using ListLayer::ListLayer;
    ~MovieLayer() override;

    void apply(const Block& block, bool adding) override;
    Block block() const override;
    media::AVFramePtr picture(uint64_t& serial) const override;
    media::AVFramePtr pictureAt(int64_t atUs, uint64_t& serial) const override;

private:
    struct Pending {
        bool reload = false;
        int playAt = -1;
        int seekMs = -1;
        int pauseState = 0; // 1 play, 2 pause, 0 no change
        bool retry = false; // files that failed are tried again
    };
    enum class End { Finished, Failed, Interrupted, Stopped };

    // One file as it plays (movielayer.cpp).
    struct Playback;

    void run() override;
    // Plays the file from followOnUs of the clock on (from now when that
    // has passed or is -1); a file played to its end sets followOnUs to
    // where it ended, so that the next one follows on without a gap.
    End play(int index, const std::string& path, int64_t& followOnUs);
    // The steps of play, with the lock held: the file made the current one
    // and reported; a seek the user asked for; the wait while paused; the
    // next frame of stream k handed on.
    void announceFile(int index, const std::string& path, const Playback& p);
    void seek(std::unique_lock<std::mutex>& lock, Playback& p);
    void holdWhilePaused(std::unique_lock<std::mutex>& lock, Playback& p);
    void deliver(Playback& p, int k);
    // The file expected after index (the same one when it loops), opened
    // and its first frames decoded on a thread of its own while this one
    // plays its last stretch; startUs is where it is expected to begin.
    void openAhead(int index, int64_t startUs);
    // The file opened ahead when it is index's path, else null; what was
    // opened ahead goes either way.
    std::shared_ptr<Playback> takeOpened(int index, const std::string& path);
    int nextIndex(int from, bool wrap) const;
    // The entry after from in this round of the list, or the first of the
    // next round, in which the files that failed are tried again.
    int nextInRound(std::unique_lock<std::mutex>& lock, int from);
    // Waits until due (monotonic microseconds) or a command; false when a
    // command or the stop came first.
    bool waitUntil(std::unique_lock<std::mutex>& lock, int64_t dueUs);

    // Pictures decoded and handed in ahead of their time, so that a frame
    // composed for a moment shows the picture of that moment.
    mutable TimedPictures m_ahead{m_picture};
    Pending m_pending;
    int m_loopMode = 0;
    std::string m_listPath;
    // What the block reports besides the current file and the flags.
    int m_currentIndex = 0;
    int m_positionMs = 0;
    int m_durationMs = 0;
    int m_playState = 1;
    // A file of this round of the list played to its end.
    bool m_roundPlayed = false;
    // The file opened ahead, which entry it is, and the thread opening it:
    // the worker's own, and m_opened, which the opener fills, is read only
    // once the worker has joined the opener.
    std::shared_ptr<Playback> m_opened;
    int m_openedIndex = -1;
    std::string m_openedPath;
    std::thread m_opener;
};

} // namespace zd::live
