/*
 * Remuxes a TS byte stream, pulled on demand from the Source, into fragmented MP4 one input packet
 * at a time. The first read() opens both library contexts. After that, whenever the pending MP4
 * bytes are used up, read() remuxes packets until writeOutput has appended more or the input ends.
 * The output never goes to a file: the muxer writes through writeOutput into m_pending, and read()
 * copies from there. A failure is kept in m_failed, so every later read returns -1 once the
 * pending bytes are gone.
 */
#include "share/fmp4stream.h"

#include "core/log.h"
#include "media/medialog.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/dict.h>
}

namespace zd::share
{

namespace
{
constexpr int kIoBytes = 64 * 1024;
// Enough of the stream to know both codecs' parameters: a reader joins at a
// key frame with its parameter sets, so little is needed.
constexpr int64_t kProbeBytes = 512 * 1024;
constexpr int64_t kAnalyzeUs = 1500000;
// A fragment at each key frame and at least this often, so a browser starts
// playing soon after it joins.
constexpr int64_t kFragmentUs = 500000;
} // namespace

Fmp4Stream::Fmp4Stream(Source source) : m_source(std::move(source)) {}

// Turns the Source's answer into what the library's custom I/O expects. A positive count is capped
// at the buffer size. 0 becomes AVERROR_EOF, so demuxing ends normally. A negative count becomes
// AVERROR_EXIT, which aborts the read. A negative buffer size is asked of the Source as 0.
int Fmp4Stream::readInput(void* opaque, uint8_t* buffer, int bytes)
{
    auto* self = static_cast<Fmp4Stream*>(opaque);
    const long n = self->m_source(buffer, static_cast<size_t>(std::max(bytes, 0)));
    if (n > 0)
        return static_cast<int>(std::min<long>(n, bytes));
    return n == 0 ? AVERROR_EOF : AVERROR_EXIT;
}

// Takes every byte and never fails: m_pending grows until read() hands the bytes out.
int Fmp4Stream::writeOutput(void* opaque, uint8_t* buffer, int bytes)
{
    auto* self = static_cast<Fmp4Stream*>(opaque);
    self->m_pending.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(bytes));
    return bytes;
}

bool Fmp4Stream::open()
{
    // The input I/O is given only the read callback and the output I/O only the write callback,
    // each with a 64 KiB buffer.
    m_inIo = media::makeCustomIo(kIoBytes, false, this, &Fmp4Stream::readInput, nullptr);
    m_outIo = media::makeCustomIo(kIoBytes, true, this, nullptr, &Fmp4Stream::writeOutput);
    m_packet = media::makePacket();
    // The context is allocated only when all three holders were made, so one check covers a
    // failure of any of them.
    AVFormatContext* in = m_inIo && m_outIo && m_packet ? avformat_alloc_context() : nullptr;
    if (!in)
        return false;
    in->pb = m_inIo.get();
    in->flags |= AVFMT_FLAG_CUSTOM_IO;
    in->probesize = kProbeBytes;
    in->max_analyze_duration = kAnalyzeUs;
    // Freed by the call when it fails.
    int r = avformat_open_input(&in, nullptr, av_find_input_format("mpegts"), nullptr);
    if (r >= 0) {
        m_in.reset(in);
        // m_in owns the context before the stream info is read, so a failure there still frees it.
        r = avformat_find_stream_info(in, nullptr);
    }
    if (r < 0) {
        Log::write(ZD_LOG_ERROR, "Share server: no TS stream to remux into MP4 (%s)",
                   media::avErrorText(r).c_str());
        return false;
    }

    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "mp4", nullptr) < 0 || !out)
        return false;
    m_out.reset(out);
    out->pb = m_outIo.get();
    out->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Input streams that are not taken stay at -1, and remuxOne drops their packets.
    m_streamMap.assign(in->nb_streams, -1);
    bool audio = false;
    // Only the first H.264 video stream and the first AAC stream with a known sample rate are
    // taken; every other stream is left out.
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVCodecParameters* p = in->streams[i]->codecpar;
        const bool video =
            p->codec_type == AVMEDIA_TYPE_VIDEO && m_videoIn < 0 && p->codec_id == AV_CODEC_ID_H264;
        const bool sound = p->codec_type == AVMEDIA_TYPE_AUDIO && !audio &&
                           p->codec_id == AV_CODEC_ID_AAC && p->sample_rate > 0;
        if (!video && !sound)
            continue;
        AVStream* s = avformat_new_stream(out, nullptr);
        if (!s || avcodec_parameters_copy(s->codecpar, p) < 0)
            return false;
        // Cleared so the MP4 muxer chooses its own tag instead of carrying over the TS one.
        s->codecpar->codec_tag = 0;
        s->time_base = in->streams[i]->time_base;
        m_streamMap[i] = s->index;
        if (video)
            m_videoIn = static_cast<int>(i);
        if (sound) {
            AVBSFContext* bsf = nullptr;
            const AVBitStreamFilter* filter = av_bsf_get_by_name("aac_adtstoasc");
            if (!filter || av_bsf_alloc(filter, &bsf) < 0)
                return false;
            m_adts.reset(bsf);
            if (avcodec_parameters_copy(bsf->par_in, p) < 0)
                return false;
            bsf->time_base_in = in->streams[i]->time_base;
            if (av_bsf_init(bsf) < 0)
                return false;
            m_audioIn = static_cast<int>(i);
            audio = true;
        }
    }
    // Sound is optional, the picture is not.
    if (m_videoIn < 0) {
        Log::write(ZD_LOG_ERROR, "Share server: no H.264 picture to remux into MP4");
        return false;
    }
    AVDictionary* options = nullptr;
    // The sound's parameters come with its first packets (ADTS headers in
    // TS): the header waits for them.
    av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof+delay_moov", 0);
    av_dict_set_int(&options, "frag_duration", kFragmentUs, 0);
    r = avformat_write_header(out, &options);
    av_dict_free(&options);
    if (r < 0)
        Log::write(ZD_LOG_ERROR, "Share server: the MP4 stream did not start (%s)",
                   media::avErrorText(r).c_str());
    return r >= 0;
}

bool Fmp4Stream::remuxOne()
{
    AVPacket* p = m_packet.get();
    const int r = av_read_frame(m_in.get(), p);
    if (r < 0) {
        if (r != AVERROR_EOF)
            m_failed = true;
        return false;
    }
    const int in = p->stream_index;
    // A stream index outside the map counts as unmapped.
    const int out = in >= 0 && in < static_cast<int>(m_streamMap.size()) ? m_streamMap[in] : -1;
    const AVRational tb = out >= 0 ? m_in->streams[in]->time_base : AVRational{1, 1};
    // The MP4 starts at the first key frame, at time 0: a reader joins a
    // stream that has run for a while.
    if (out >= 0 && m_startUs == AV_NOPTS_VALUE && in == m_videoIn &&
        (p->flags & AV_PKT_FLAG_KEY) && p->dts != AV_NOPTS_VALUE)
        m_startUs = av_rescale_q(p->dts, tb, AV_TIME_BASE_Q);
    // Until the first video key frame sets m_startUs, every packet is dropped, sound included.
    if (out < 0 || m_startUs == AV_NOPTS_VALUE || p->dts == AV_NOPTS_VALUE) {
        av_packet_unref(p);
        return true;
    }
    // For example, with m_startUs at 10 s and a time base of 1/90000, the shift is 900000 ticks,
    // so the key frame's dts of 900000 becomes 0.
    const int64_t shift = av_rescale_q(m_startUs, AV_TIME_BASE_Q, tb);
    p->dts -= shift;
    if (p->pts != AV_NOPTS_VALUE)
        p->pts -= shift;
    if (p->dts < 0) { // sound from before the first picture
        av_packet_unref(p);
        return true;
    }
    p->pos = -1;
    if (in != m_audioIn)
        return write(p, tb, out);
    if (av_bsf_send_packet(m_adts.get(), p) < 0) {
        av_packet_unref(p);
        return true; // a damaged sound packet: left out
    }
    // The filter may hold a packet back or give several, so the loop drains it, reusing p for
    // each.
    while (av_bsf_receive_packet(m_adts.get(), p) >= 0)
        if (!write(p, tb, out))
            return false;
    return true;
}

bool Fmp4Stream::write(AVPacket* packet, AVRational tb, int out)
{
    // From the input time base to the one the muxer chose when it wrote the header.
    av_packet_rescale_ts(packet, tb, m_out->streams[out]->time_base);
    packet->stream_index = out;
    if (av_interleaved_write_frame(m_out.get(), packet) < 0) {
        av_packet_unref(packet);
        m_failed = true;
        return false;
    }
    // Flushed after each packet so its bytes reach m_pending at once instead of when the 64 KiB
    // buffer fills; read() loops until m_pending grows.
    avio_flush(m_outIo.get());
    return true;
}

long Fmp4Stream::read(uint8_t* out, size_t bytes)
{
    if (!m_opened) {
        m_opened = true;
        m_failed = !open();
    }
    // Loops because one packet may yield no bytes: it was dropped, or the muxer is holding it to
    // interleave.
    while (m_pendingAt == m_pending.size() && !m_ended && !m_failed) {
        m_pending.clear();
        m_pendingAt = 0;
        if (!remuxOne()) {
            // The trailer is written only after a clean end of input.
            if (!m_failed && av_write_trailer(m_out.get()) >= 0)
                avio_flush(m_outIo.get());
            m_ended = true;
        }
    }
    const size_t n = std::min(bytes, m_pending.size() - m_pendingAt);
    if (n > 0) {
        std::memcpy(out, m_pending.data() + m_pendingAt, n);
        m_pendingAt += n;
        return static_cast<long>(n);
    }
    return m_failed ? -1 : 0;
}

} // namespace zd::share
