// A recording read back (its length and a picture) from any bytes in its
// file, as the program reads a recording a crash cut short at its next
// start: every read stays within the file and every picture within its
// bounds, and a file taken for a recording has a length and a picture.
// Seeds: recordings of the test camera killed a second in.
#include "media/recordingprobe.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The reader takes an open regular file, as the program hands it the
    // file it checked: one in memory.
    static const int fd = memfd_create("recording", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        return 0;
    zd::media::RecordingProbe probe;
    if (zd::media::probeRecordingFile(fd, 1000, probe) && (!probe.picture || probe.lengthMs <= 0))
        __builtin_trap();
    return 0;
}
