// A recording read back as a player reads it: its length and a picture from
// it, for a recording that a crash cut short and that the program lists at
// its next start. Only what the recorder writes is read (MP4 or MPEG-TS,
// H.264 or HEVC pictures): the file at a recording's path is read long after
// it was written, when anything may stand there.
#pragma once

#include "media/avholders.h"

#include <cstdint>
#include <string>

namespace zd::media
{

struct RecordingProbe {
    // Up to the end of the last picture whose bytes are all in the file.
    int64_t lengthMs = 0;
    // The picture about pictureAtMs into the recording, or its last one when
    // it is shorter.
    AVFramePtr picture;
};

// False when fd is not a regular file holding such a recording with a
// length and at least one picture that decodes. The file is read from its
// start through fd alone (DescriptorInput), which stays open and where it
// stood.
bool probeRecordingFile(int fd, int64_t pictureAtMs, RecordingProbe& out);
// The same for the file at path (links followed), opened here.
bool probeRecording(const std::string& path, int64_t pictureAtMs, RecordingProbe& out);

} // namespace zd::media
