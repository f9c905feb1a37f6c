#include "media/recordingprobe.h"

#include "media/descriptorinput.h"
#include "media/mediafile.h"
#include "media/medialog.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zd::media
{

namespace
{

// The recorder's containers (libavformat's MP4 demuxer is "mov"), and the
// decoders of its pictures and its sound, which working out the streams
// opens. No protocol: the file is read through its descriptor.
const MediaAllowList kRecordingAllowList{"mov,mpegts", "h264,hevc,aac,ac3,mp3float,mp3", nullptr};

// Pictures decoded from the start for the one asked for: a minute at 30
// pictures a second. A file that shows none within these is taken for
// unreadable instead of being read to its end.
constexpr int kMaxPicturePackets = 1800;
// The end is read from this long before where the file's headers put it...
constexpr int64_t kEndReadUs = 3 * AV_TIME_BASE;
// ...in at most this many packets (pictures and sound, at the highest rates
// a recording has).
constexpr int kMaxEndPackets = 5000;
// Top-level boxes of an MP4 file walked for its last whole one: a fragment
// (two boxes) every third of a second for a day is within this.
constexpr int kMaxBoxes = 1 << 20;

uint64_t bigEndian(const uint8_t* bytes, int count)
{
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// Where the last whole top-level box of an MP4 file ends when its end cuts
// one short; below 0 when it cuts none, or the file is not made of boxes.
int64_t wholeBoxesEnd(int fd)
{
    struct stat st {
    };
    if (::fstat(fd, &st) != 0)
        return -1;
    const int64_t size = st.st_size;
    int64_t at = 0;
    for (int n = 0; n < kMaxBoxes && at < size; ++n) {
        uint8_t head[16];
        const int64_t wanted = std::min<int64_t>(sizeof head, size - at);
        if (::pread(fd, head, size_t(wanted), off_t(at)) != wanted)
            return -1;
        if (n == 0 && (wanted < 8 || std::memcmp(head + 4, "ftyp", 4) != 0))
            return -1;
        if (wanted < 8)
            return at;
        uint64_t boxBytes = bigEndian(head, 4);
        uint64_t headerBytes = 8;
        if (boxBytes == 1) {
            // A 64-bit size follows the type.
            if (wanted < 16)
                return at;
            boxBytes = bigEndian(head + 8, 8);
            headerBytes = 16;
        } else if (boxBytes == 0) {
            // The box runs to the file's end: nothing after it to cut.
            return -1;
        }
        if (boxBytes < headerBytes)
            return -1;
        if (boxBytes > uint64_t(size - at))
            return at;
        at += int64_t(boxBytes);
    }
    return -1;
}

// Ticks of the stream's time base in microseconds; below 0 where they do
// not convert.
int64_t ticksToUs(int64_t ticks, AVRational timeBase)
{
    if (timeBase.num <= 0 || timeBase.den <= 0 || ticks == AV_NOPTS_VALUE)
        return -1;
    const int64_t us = av_rescale_q(ticks, timeBase, AV_TIME_BASE_Q);
    return us == INT64_MIN ? -1 : us;
}

// Reads packets on to the end: where the last picture whose packet is whole
// ends, in the stream's ticks (libavformat does not hand out a packet the
// cut took part of). AV_NOPTS_VALUE when no picture was read.
int64_t picturesEnd(AVFormatContext* format, int index)
{
    AVPacketPtr packet = makePacket();
    int64_t end = AV_NOPTS_VALUE;
    for (int n = 0; packet && n < kMaxEndPackets && av_read_frame(format, packet.get()) >= 0; ++n) {
        int64_t packetEnd = 0;
        if (packet->stream_index == index && packet->pts != AV_NOPTS_VALUE &&
            (packet->flags & AV_PKT_FLAG_CORRUPT) == 0 &&
            !__builtin_add_overflow(packet->pts, std::max<int64_t>(packet->duration, 0),
                                    &packetEnd))
            end = end == AV_NOPTS_VALUE ? packetEnd : std::max(end, packetEnd);
        av_packet_unref(packet.get());
    }
    return end;
}

// The length in microseconds, from the pictures themselves: a cut file's
// headers (an MP4 fragment's, a TS file's estimate) promise more than it
// holds. Below 0 when no picture is there.
int64_t lengthUs(AVFormatContext* format, int index)
{
    const AVStream* st = format->streams[index];
    const AVRational tb = st->time_base;
    if (tb.num <= 0 || tb.den <= 0)
        return -1;
    const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    int64_t promised = st->duration > 0 ? st->duration : 0;
    if (promised == 0 && format->duration > 0)
        promised = av_rescale_q(format->duration, AV_TIME_BASE_Q, tb);
    const int64_t lead = av_rescale_q(kEndReadUs, AV_TIME_BASE_Q, tb);
    int64_t from = start;
    if (promised <= lead || __builtin_add_overflow(start, promised - lead, &from))
        from = start;
    av_seek_frame(format, index, from, AVSEEK_FLAG_BACKWARD);
    int64_t end = picturesEnd(format, index);
    if (end == AV_NOPTS_VALUE && from != start) {
        // The headers promised more than there is: read from the start.
        av_seek_frame(format, index, start, AVSEEK_FLAG_BACKWARD);
        end = picturesEnd(format, index);
    }
    int64_t ticks = 0;
    if (end == AV_NOPTS_VALUE || __builtin_sub_overflow(end, start, &ticks) || ticks <= 0)
        return -1;
    return ticksToUs(ticks, tb);
}

} // namespace

bool probeRecordingFile(int fd, int64_t pictureAtMs, RecordingProbe& out)
{
    routeFfmpegLog();
    out = RecordingProbe();
    DescriptorInput input;
    if (!input.open(fd, kRecordingAllowList)) {
        // A crash may cut an MP4 file inside a fragment's header, which
        // libavformat does not get past while it reads the headers: the
        // file is read up to its last whole box instead.
        const int64_t end = wholeBoxesEnd(fd);
        if (end <= 0 || !input.open(fd, kRecordingAllowList, end))
            return false;
    }
    AVFormatContext* const format = input.format();
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return false;
    const AVStream* st = format->streams[index];
    const AVCodecID codec = st->codecpar->codec_id;
    if (codec != AV_CODEC_ID_H264 && codec != AV_CODEC_ID_HEVC)
        return false;
    DecoderStream video;
    if (!openDecoder(format, AVMEDIA_TYPE_VIDEO, video) || video.index != index)
        return false;

    // The picture first, while the reading stands at the start: the one at
    // atTicks or later, else the last one.
    int64_t atTicks = INT64_MIN;
    if (pictureAtMs > 0 && pictureAtMs < INT64_MAX / 1000 && st->time_base.num > 0 &&
        st->time_base.den > 0) {
        const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        const int64_t offset = av_rescale_q(pictureAtMs * 1000, AV_TIME_BASE_Q, st->time_base);
        if (offset == INT64_MIN || __builtin_add_overflow(start, offset, &atTicks))
            atTicks = INT64_MAX;
    }
    AVFramePtr picture =
        decodePictures(format, video, kMaxPicturePackets, [atTicks](const AVFrame& f) {
            return f.best_effort_timestamp != AV_NOPTS_VALUE && f.best_effort_timestamp >= atTicks;
        });
    if (!picture)
        return false;
    const int64_t us = lengthUs(format, index);
    if (us <= 0)
        return false;
    out.lengthMs = us / 1000;
    out.picture = std::move(picture);
    return true;
}

bool probeRecording(const std::string& path, int64_t pictureAtMs, RecordingProbe& out)
{
    out = RecordingProbe();
    // Not blocking: a pipe in a recording's place is refused, not waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool read = probeRecordingFile(fd, pictureAtMs, out);
    ::close(fd);
    return read;
}

} // namespace zd::media
