/*
 * Drives recording, screenshots and GIFs for the open device: each start takes the main source's
 * pipeline, starts a Recorder or GifWriter and only then attaches it, and each stop detaches and
 * stops it outside m_mutex. The writers and their pipelines are kept under m_mutex, the pipelines
 * only weakly. stop() ends everything and sets m_stopped, after which starts and queued
 * screenshots are refused. A recording can be cut into numbered parts named after its first path.
 */
#include "media/recordcomponent.h"

#include "core/engine.h"
#include "media/mainsource.h"
#include "media/medialog.h"
#include "media/sourcepipeline.h"
#include "vazURIdav.h"
#include "vazURIdav_reports.h"

#include <cstring>
#include <unistd.h>

namespace zd::media
{

int startOnSource(Engine& engine, const RecordRequest& request, std::shared_ptr<Recorder>& recorder,
                  std::shared_ptr<SourcePipeline>& source)
{
    std::shared_ptr<SourcePipeline> pipeline = engine.mainSource().pipeline();
    DEV_CAPACITY inUse{};
    // currentFormat also supplies the frame rate and the fallback size.
    if (!pipeline || !engine.mainSource().currentFormat(&inUse, nullptr))
        return RecordStartNoSource;
    RecordSettings settings;
    const int r = RecordSettings::fromCall(request.path, request.format, request.encoderId,
                                           request.speedIndex, request.width, request.height,
                                           request.fps, request.bitrate, settings);
    // fromCall gives 1 when the settings are usable, otherwise the code passed back to the caller.
    if (r != 1)
        return r;
    settings.output = request.output;
    // The source's size is that of its pictures after the filters.
    const int sourceWidth = pipeline->width() > 0 ? pipeline->width() : inUse.width;
    const int sourceHeight = pipeline->height() > 0 ? pipeline->height() : inUse.height;
    const unsigned int failureReport = request.failureReport;
    // The failure callback holds the engine by reference and posts to no particular target, with
    // the Recorder's code as the value.
    auto made = std::make_shared<Recorder>(
        [&engine, failureReport](int code) { engine.post(nullptr, failureReport, 0, code); });
    const int started =
        made->start(settings, sourceWidth, sourceHeight, inUse.fps, engine.mainSource().hasAudio());
    if (started != 1)
        return started;
    // Attached only after start succeeded, so the pipeline never feeds a Recorder that failed to
    // start; the out parameters change only on success.
    pipeline->attach(made);
    recorder = std::move(made);
    source = std::move(pipeline);
    return 1;
}

std::string nextPartPath(const std::string& firstPath, int& number)
{
    const size_t slash = firstPath.find_last_of('/');
    size_t dot = firstPath.find_last_of('.');
    // A name's leading dot does not start an extension: "/v/.rec" keeps ".rec" as its stem, so its
    // parts are "/v/.rec_1", "/v/.rec_2".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1))
        dot = firstPath.size();
    const std::string stem = firstPath.substr(0, dot);
    const std::string ext = firstPath.substr(dot);
    for (;;) {
        // number goes up until a name is free: for "/v/clip.mp4" with number 0 and "/v/clip_1.mp4"
        // present, the result is "/v/clip_2.mp4" and number ends at 2.
        ++number;
        const std::string candidate = stem + "_" + std::to_string(number) + ext;
        if (::access(candidate.c_str(), F_OK) != 0)
            return candidate;
    }
}

RecordComponent::RecordComponent(Engine& engine) : m_engine(engine)
{
    routeFfmpegLog();
}

RecordComponent::~RecordComponent()
{
    stop();
}

void RecordComponent::stop()
{
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<GifWriter> gif;
    std::shared_ptr<SourcePipeline> recordSource, gifSource;
    std::unique_ptr<PictureWriter> pictures;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock, so no start or queued screenshot can slip in after the members are
        // taken.
        m_stopped = true;
        recorder = std::move(m_recorder);
        gif = std::move(m_gif);
        // The pipelines are held weakly; lock gives null when one is already gone.
        recordSource = m_recordSource.lock();
        gifSource = m_gifSource.lock();
        pictures = std::move(m_pictures);
    }
    // Files are finished; the reports they would make are dropped by the
    // stopping engine.
    if (recorder)
        detachAndStop(recordSource.get(), *recorder);
    if (gif)
        detachAndStop(gifSource.get(), *gif);
    // Destroying the writer closes its queue and joins its thread.
    pictures.reset();
}

void RecordComponent::addFlags(EngineFlags& flags) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_recorder && m_recorder->running())
        flags.recording = 1;
    if (m_gif && m_gif->running())
        flags.gif = 1;
}

int RecordComponent::startRecord(const std::string& path, int format, int encoderId, int speedIndex,
                                 int width, int height, int fps, int bitrate)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopped)
        return RecordStartBadArguments;
    // A Recorder that is no longer running, such as one that failed, is replaced rather than
    // refused.
    if (m_recorder && m_recorder->running())
        return RecordStartBusy;
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<SourcePipeline> source;
    RecordRequest request;
    request.path = path;
    request.format = format;
    request.encoderId = encoderId;
    request.speedIndex = speedIndex;
    request.width = width;
    request.height = height;
    request.fps = fps;
    request.bitrate = bitrate;
    request.failureReport = ZD_MSG_RECORD_FAILED;
    const int started = startOnSource(m_engine, request, recorder, source);
    if (started != 1)
        return started;
    m_recorder = recorder;
    m_recordSource = source;
    m_firstPartPath = path;
    // Parts are numbered from 1 again for each recording.
    m_partNumber = 0;
    log(ZD_LOG_NORMAL, "Recording to " + path);
    return 1;
}

int RecordComponent::stopRecord()
{
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<SourcePipeline> source;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        recorder = std::move(m_recorder);
        source = m_recordSource.lock();
        // m_firstPartPath is kept, but with no Recorder a later restartRecord returns 0.
        m_recordSource.reset();
    }
    if (!recorder)
        return 0;
    detachAndStop(source.get(), *recorder);
    log(ZD_LOG_NORMAL, "Recording stopped: " + recorder->currentPath());
    return 1;
}

int RecordComponent::pauseRecord(bool pause)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_recorder && m_recorder->pause(pause) ? 1 : 0;
}

int RecordComponent::isPaused() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_recorder && m_recorder->paused() ? 1 : 0;
}

int RecordComponent::restartRecord(char* newPath)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_recorder || !m_recorder->running() || !newPath)
        return 0;
    // A copy, so m_partNumber moves on only when the restart succeeds.
    int number = m_partNumber;
    const std::string next = nextPartPath(m_firstPartPath, number);
    // A path cut to fit the caller's buffer would name another file: refused.
    if (next.size() >= ZD_TEXT_BUFFER_BYTES) {
        log(ZD_LOG_ERROR, "The next part's path is too long: " + next);
        return 0;
    }
    if (!m_recorder->restart(next))
        return 0;
    m_partNumber = number;
    // Copies the terminator as well.
    std::memcpy(newPath, next.c_str(), next.size() + 1);
    return 1;
}

int64_t RecordComponent::recordFileSize() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_recorder ? m_recorder->fileSize() : 0;
}

int RecordComponent::screenshot(const std::string& path, int mode)
{
    if (path.empty())
        return 0;
    std::shared_ptr<SourcePipeline> source = m_engine.mainSource().pipeline();
    AVFramePtr frame = source ? source->latest().get() : AVFramePtr{};
    if (!frame) {
        log(ZD_LOG_ERROR, "No picture to save as " + path);
        return 0;
    }
    // Modes other than 1 encode and write on the calling thread and report only through the return
    // value.
    if (mode != 1)
        return PictureWriter::write(frame.get(), path) ? 1 : 0;
    void* target = m_engine.mainSource().target();
    Engine* engine = &m_engine;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopped)
        return 0;
    // Made on first use; stop() destroys it, and m_stopped keeps it from being made again.
    if (!m_pictures)
        m_pictures = std::make_unique<PictureWriter>();
    const bool queued = m_pictures->writeLater(
        std::move(frame), path, [engine, target](const std::string& written, bool ok) {
            // Only a successful write is reported, with its path; failures are logged by the
            // writer.
            if (ok)
                engine->postText(target, ZD_MSG_PICTURE_SAVED, 0, written, Engine::TextInBoth);
        });
    // 1 means the picture was queued, not yet written.
    return queued ? 1 : 0;
}

int RecordComponent::startGif(int width, int height, int keepAspect, int fps,
                              const std::string& path)
{
    std::shared_ptr<SourcePipeline> source = m_engine.mainSource().pipeline();
    if (!source)
        return 0;
    void* target = m_engine.mainSource().target();
    Engine* engine = &m_engine;
    std::lock_guard<std::mutex> lock(m_mutex);
    // A GifWriter that has ended is replaced; one still running makes the call fail.
    if (m_stopped || (m_gif && m_gif->running()))
        return 0;
    auto gif = std::make_shared<GifWriter>([engine, target](int state, int64_t ms) {
        // The milliseconds reach the receiver only with Progress.
        engine->post(target, ZD_MSG_GIF_STATE, static_cast<unsigned long>(state),
                     state == GifWriter::Progress ? ms : 0);
    });
    if (!gif->start(path, width, height, keepAspect != 0, fps))
        return 0;
    // Attached only once start has accepted the arguments.
    source->attach(gif);
    m_gif = gif;
    m_gifSource = source;
    return 1;
}

int RecordComponent::stopGif()
{
    std::shared_ptr<GifWriter> gif;
    std::shared_ptr<SourcePipeline> source;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        gif = std::move(m_gif);
        source = m_gifSource.lock();
        m_gifSource.reset();
    }
    if (!gif)
        return 0;
    detachAndStop(source.get(), *gif);
    return 1;
}

} // namespace zd::media
