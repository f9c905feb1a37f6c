/*
 * Opens media through libavformat and decodes from it: a path must first be a regular file, is
 * opened under optional name lists for demuxers, decoders and protocols, gets a decoder for its
 * best stream of a type, and is then read packet by packet until a decoded picture is enough.
 * decodePicture chains these steps to get the first picture of a file.
 */
#include "media/mediafile.h"

#include <sys/stat.h>

namespace zd::media
{

bool isRegularFile(const std::string& path)
{
    struct stat st {
    };
    // stat follows symbolic links, so a link to a regular file passes; directories, devices and
    // pipes do not.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool openFormatInput(AVFormatContext* context, const char* url, const MediaAllowList& allow,
                     AVFormatInputPtr& format)
{
    // Cleared first, so every false return leaves format empty.
    format.reset();
    AVDictionary* options = nullptr;
    if (allow.protocols)
        av_dict_set(&options, "protocol_whitelist", allow.protocols, 0);
    if (allow.formats)
        av_dict_set(&options, "format_whitelist", allow.formats, 0);
    if (allow.codecs)
        av_dict_set(&options, "codec_whitelist", allow.codecs, 0);
    // On failure libavformat frees a context it was given, and options keeps only the entries it
    // did not use, which are freed either way.
    const int r = avformat_open_input(&context, url, nullptr, &options);
    av_dict_free(&options);
    if (r < 0)
        return false;
    // opened owns the input from here, so format receives it only after the stream search
    // succeeds.
    AVFormatInputPtr opened(context);
    if (avformat_find_stream_info(opened.get(), nullptr) < 0)
        return false;
    format = std::move(opened);
    return true;
}

bool openMediaFile(const std::string& path, AVFormatInputPtr& format, const MediaAllowList& allow)
{
    format.reset();
    return isRegularFile(path) && openFormatInput(nullptr, path.c_str(), allow, format);
}

bool openDecoder(AVFormatContext* format, AVMediaType type, DecoderStream& out)
{
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(format, type, -1, -1, &codec, 0);
    if (index < 0 || !codec)
        return false;
    AVCodecContextPtr c(avcodec_alloc_context3(codec));
    if (!c || avcodec_parameters_to_context(c.get(), format->streams[index]->codecpar) < 0)
        return false;
    // At most two decoding threads per decoder.
    c->thread_count = 2;
    if (avcodec_open2(c.get(), codec, nullptr) < 0)
        return false;
    out.index = index;
    out.codec = std::move(c);
    out.timeBase = format->streams[index]->time_base;
    return true;
}

AVFramePtr decodePictures(AVFormatContext* format, DecoderStream& video, int maxPackets,
                          const std::function<bool(const AVFrame&)>& enough)
{
    AVPacketPtr packet = makePacket();
    AVFramePtr frame = makeFrame();
    if (!packet || !frame)
        return nullptr;
    AVFramePtr last;
    bool draining = false;
    // Frames the decoder already holds are taken before any packet is read, so a call continues
    // where an earlier one stopped; pending frames still come out after maxPackets is reached,
    // since the limit is checked only on EAGAIN.
    for (int packets = 0;;) {
        const int r = avcodec_receive_frame(video.codec.get(), frame.get());
        if (r == 0) {
            if (frame->width <= 0 || frame->height <= 0 || frame->width > kMaxPictureSide ||
                frame->height > kMaxPictureSide)
                return nullptr;
            last = std::move(frame);
            if (enough(*last))
                return last;
            frame = makeFrame();
            if (!frame)
                return last;
            continue;
        }
        // Any other error, including the end after draining, also ends with the last picture.
        if (r != AVERROR(EAGAIN) || draining || packets >= maxPackets)
            return last;
        if (av_read_frame(format, packet.get()) < 0) {
            // At the end of input a null packet makes the decoder give up the pictures it still
            // holds; the next EAGAIN or end then returns.
            draining = true;
            avcodec_send_packet(video.codec.get(), nullptr);
            continue;
        }
        if (packet->stream_index == video.index) {
            ++packets;
            // A damaged packet (a cut file's last) costs its picture, not the
            // rest.
            avcodec_send_packet(video.codec.get(), packet.get());
        }
        av_packet_unref(packet.get());
    }
}

AVFramePtr decodePicture(const std::string& path)
{
    AVFormatInputPtr format;
    DecoderStream video;
    if (!openMediaFile(path, format) || !openDecoder(format.get(), AVMEDIA_TYPE_VIDEO, video))
        return nullptr;
    // A picture file holds its first picture within a few packets.
    return decodePictures(format.get(), video, 64, [](const AVFrame&) { return true; });
}

} // namespace zd::media
