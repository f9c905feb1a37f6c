// Recordings of the test pattern written straight through the recorder's
// encoder and muxer, the same bytes every time: picture i carries frame
// number i, at 30 pictures a second from 0.
#pragma once

#include "patternframes.h"

#include "media/framepool.h"
#include "media/recordmuxer.h"
#include "media/recordsettings.h"
#include "media/videoencoder.h"

#include <QString>
#include <QtGlobal>

#include <csignal>
#include <sys/resource.h>

namespace patternfile
{

inline zd::media::RecordSettings settingsFor(const QString& path, int format, int width = 0,
                                             int height = 0, int fps = 30,
                                             int encoderId = zd::media::kEncoderH264)
{
    zd::media::RecordSettings s;
    const int r = zd::media::RecordSettings::fromCall(path.toStdString(), format, encoderId, 2,
                                                      width, height, fps, 2000000, s);
    if (r != 1)
        qFatal("bad settings %d", r);
    return s;
}

// Writes frames pictures (three seconds unless asked otherwise) of 320 x 240
// on a disk that is full at limitBytes (0: never). Returns the first
// failure.
inline int writePatternFile(const QString& path, zd::media::Container container, qint64 limitBytes,
                            int frames = 90)
{
    using namespace zd::media;
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    if (limitBytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        small.rlim_cur = static_cast<rlim_t>(limitBytes);
        setrlimit(RLIMIT_FSIZE, &small);
    }
    RecordSettings s = settingsFor(path, container == Container::Mp4 ? 0 : 4);
    VideoEncoder encoder;
    RecordMuxer muxer;
    FramePool pool;
    int failure = encoder.open(s, 320, 240, container == Container::Mp4);
    if (!failure)
        failure = muxer.open(path.toStdString(), container, encoder.context(), nullptr);
    const PacketHandler write = [&](AVPacket* p) {
        return muxer.writeVideo(p, encoder.context()->time_base);
    };
    for (int i = 0; i < frames && !failure; ++i) {
        AVFramePtr frame = patternframes::make(pool, 320, 240, i);
        failure = encoder.encode(frame.get(), i, write);
    }
    if (!failure)
        failure = encoder.flush(write);
    const int end = muxer.finish();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);
    return failure ? failure : end;
}

} // namespace patternfile
