// The record of a recording under way, read at start-up from any bytes:
// either one whole record of either layout with clean paths, which writes
// back in the layout it was read in, or nothing.
#include "fuzz_common_app.h"
#include "runningrecording.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zdfuzz::setUp();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    RunningRecording record;
    if (!RunningRecording::parse(bytes, record))
        return 0;
    RunningRecording again;
    const QByteArray written = record.serialize();
    if (written.isEmpty() || !RunningRecording::parse(written, again) ||
        again.filePath != record.filePath || again.targetPath != record.targetPath ||
        again.width != record.width || again.height != record.height || again.fps != record.fps ||
        again.folderDevice != record.folderDevice || written.size() != bytes.size())
        __builtin_trap();
    return 0;
}
