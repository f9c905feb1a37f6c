// Opening media files (the layers' movies and pictures, a recording read
// back): only regular files, through libavformat, with a decoder per stream.
#pragma once

#include "media/avholders.h"

#include <functional>
#include <string>

namespace zd::media
{

// Largest picture side a layer takes from a file.
constexpr int kMaxPictureSide = 16384;

bool isRegularFile(const std::string& path);

struct DecoderStream {
    int index = -1;
    AVCodecContextPtr codec;
    AVRational timeBase{1, 1};
};

// What a file may be read as: libavformat's demuxers, the decoders that
// working out its streams may open, and the protocols it may reach (a
// playlist-like format opens other names), each by name, comma-separated;
// null allows every one.
struct MediaAllowList {
    const char* formats = nullptr;
    const char* codecs = nullptr;
    const char* protocols = nullptr;
};

// Opens the input of context (null: one made for url; freed on failure),
// held to allow, and finds its streams; false when it cannot be read as
// media (or as none of the allowed formats).
bool openFormatInput(AVFormatContext* context, const char* url, const MediaAllowList& allow,
                     AVFormatInputPtr& format);
// Opens path (a regular file) and finds its streams; false when it cannot
// be read as media (or as none of the allowed formats).
bool openMediaFile(const std::string& path, AVFormatInputPtr& format,
                   const MediaAllowList& allow = {});
// Opens the decoder of the best stream of that type; false when there is none.
bool openDecoder(AVFormatContext* format, AVMediaType type, DecoderStream& out);

// Decodes video's pictures from where the reading of format stands until
// one is enough (each is shown to it in turn), the file ends, or maxPackets
// of the stream's packets have been read: that picture, or the last one
// decoded; null when none was, or when one is larger than kMaxPictureSide.
AVFramePtr decodePictures(AVFormatContext* format, DecoderStream& video, int maxPackets,
                          const std::function<bool(const AVFrame&)>& enough);

// The first picture of a picture file (BMP, PNG, JPEG, GIF or whatever
// libavformat reads), or null.
AVFramePtr decodePicture(const std::string& path);

} // namespace zd::media
