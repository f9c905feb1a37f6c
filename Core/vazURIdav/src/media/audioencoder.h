// The audio encoder of a recording: AAC, AC-3 or MP3 at the engine's rate,
// stereo. Captured audio of any format is converted, gathered into the
// encoder's frame size, and placed on the file's timeline by its position.
// A sound card whose clock runs off the capture clock delivers a little more
// or less than its time says: the sound is stretched or squeezed, smoothly,
// so that it keeps its place however long the recording runs. A gap is
// filled with silence and audio that comes far too late is dropped, so sound
// and picture stay together.
#pragma once

#include "core/samplerate.h"
#include "media/avholders.h"
#include "media/recordsettings.h"
#include "media/resampler.h"
#include "media/videoencoder.h"

#include <memory>

namespace zd::media
{

class AudioEncoder
{
public:
    AudioEncoder();
    ~AudioEncoder();
    AudioEncoder(const AudioEncoder&) = delete;
    AudioEncoder& operator=(const AudioEncoder&) = delete;

    // 0, or a RecordStartError.
    int open(AudioCodec codec, bool globalHeader);
    AVCodecContext* context() const { return m_ctx.get(); }

    // Adds captured audio whose first sample belongs at sample position
    // position (the engine's rate) of the file. Sound that starts again after a break
    // (the file's first sound, the first after a pause) is placed exactly:
    // its samples before the file's start or over sound already written are
    // cut off, a gap before it is filled. 0 or a RecordFailure.
    int push(const AVFrame* audio, int64_t position, const PacketHandler& out,
             bool afterBreak = false);
    int flush(const PacketHandler& out);

private:
    // Converts audio into the queue, leaving out its first skip samples (in
    // the encoder's rate).
    int convert(const AVFrame* audio, int64_t skip);
    int queue(uint8_t* const* data, int samples, int64_t skip);
    int queueSilence(int64_t samples);
    // A frame of samples in the encoder's format, its buffer made; null
    // when memory ran out.
    AVFramePtr encoderFrame(int samples) const;
    int drain(bool last, const PacketHandler& out);
    int send(AVFrame* frame, const PacketHandler& out);
    // Follows the source's clock: error is how many samples later than
    // where it goes on the timeline the sound of samples belongs.
    void follow(int64_t error, int samples);

    AVCodecContextPtr m_ctx;
    std::unique_ptr<Resampler> m_resampler;
    AVAudioFifoPtr m_fifo;
    int64_t m_nextPosition = -1; // where the next captured sample goes
    int64_t m_encodedPosition = 0;
    // The clock follower: errors summed over the current window, and the
    // stretch that makes up for the source's rate.
    double m_errorSum = 0;
    int m_errorCount = 0;
    int64_t m_windowSamples = 0;
    double m_rateCompensation = 0;
};

} // namespace zd::media
