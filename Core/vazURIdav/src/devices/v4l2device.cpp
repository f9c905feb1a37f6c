/*
 * Opens one listed V4L2 node for capture and serves its picture controls. open holds the mutex
 * while it checks that the node still answers with the listed card and bus. It then picks a format
 * with choose, sets that format and the frame interval on the driver, and hands the descriptor and
 * the resulting frame layout to a V4l2Capture, which becomes m_capture. startCapture works only
 * after a successful open, and stopCapture and close drop the capture. The ProcAmp calls open
 * their own short-lived descriptor each time and keep the last known values in m_amp, so a write
 * can skip unchanged items.
 */
#include "devices/v4l2device.h"

#include "core/log.h"
#include "core/text.h"
#include "devices/v4l2controls.h"
#include "devices/v4l2formatlist.h"
#include "devices/v4l2query.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zd::devices
{

namespace
{

// Reads a fixed-size capability byte field as text, bounded by the field's size.
std::string fieldText(const __u8* field, size_t size)
{
    return boundedText(reinterpret_cast<const char*>(field), size);
}

// Closes the descriptor when the scope ends unless release handed it on; every early return in
// open and in the ProcAmp calls relies on this.
class FdCloser
{
public:
    explicit FdCloser(int fd) : m_fd(fd) {}
    ~FdCloser()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Gives up ownership, so the destructor closes nothing afterwards.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

V4l2Device::V4l2Device(V4l2NodeInfo info) : m_info(std::move(info)) {}

V4l2Device::~V4l2Device()
{
    close();
}

// Permission errors map to DENIED, a missing or gone node to NO_DEVICE, and anything else to
// PREVIEW_FAILED; for example, ENXIO gives ZD_OPEN_NO_DEVICE.
int V4l2Device::openResultOf(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return ZD_OPEN_CAMERA_DENIED;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return ZD_OPEN_NO_DEVICE;
    default:
        return ZD_OPEN_PREVIEW_FAILED;
    }
}

bool V4l2Device::choose(const std::vector<DEV_CAPACITY>& offered, const DEV_CAPACITY* asked,
                        DEV_CAPACITY& chosen)
{
    // A null ask, or one with zero or negative size, goes straight to the preferred format. For
    // example, an ask of 1280x720 with fourcc 0 takes the first 1280x720 in list order, whatever
    // its code, and the asked rate replaces the listed one only within 1..1000.
    if (asked && asked->width > 0 && asked->height > 0) {
        for (const DEV_CAPACITY& f : offered) {
            if (f.width != asked->width || f.height != asked->height)
                continue;
            if (asked->fourcc != 0 && asked->fourcc != f.fourcc)
                continue;
            chosen = f;
            // Any rate may be asked: the driver takes the nearest it has.
            if (asked->fps > 0 && asked->fps <= 1000)
                chosen.fps = asked->fps;
            return true;
        }
    }
    // Also reached when no offered format matches the asked size and code, so a size the device
    // lacks opens the preferred format instead of failing.
    return V4l2FormatList::preferred(offered, chosen);
}

int V4l2Device::openNode(int flags) const
{
    int fd;
    // Retries when a signal interrupts the open; O_CLOEXEC keeps the descriptor out of child
    // processes.
    do {
        fd = ::open(m_info.node.c_str(), flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int V4l2Device::open(const DEV_CAPACITY* asked, DEV_CAPACITY& inUse)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Drops any earlier capture first, so a failed open leaves the device with no capture.
    m_capture.reset();
    FdCloser fd(openNode(O_RDWR | O_NONBLOCK));
    if (fd.get() < 0) {
        const int error = errno;
        Log::write(ZD_LOG_ERROR, "vazURIdav: %s (%s) cannot be opened: %s", nameText().c_str(),
                   m_info.node.c_str(), std::strerror(error));
        return openResultOf(error);
    }
    // Node numbers are handed out again after a replug: make sure this is
    // still the device that was listed.
    V4l2FdQuery query(fd.get());
    v4l2_capability cap{};
    // A node that no longer answers QUERYCAP counts as gone.
    if (!query.querycap(cap))
        return ZD_OPEN_NO_DEVICE;
    // A denied node was listed from sysfs with no card or bus, so this identity check is skipped
    // for it.
    if (!m_info.denied && (fieldText(cap.card, sizeof cap.card) != m_info.card ||
                           fieldText(cap.bus_info, sizeof cap.bus_info) != m_info.busInfo))
        return ZD_OPEN_NO_DEVICE;
    std::vector<DEV_CAPACITY> offered = m_info.formats;
    // A denied node's formats were never read at listing time, so they are read now through the
    // open descriptor.
    if (m_info.denied)
        offered = V4l2FormatList::build(query);
    DEV_CAPACITY chosen{};
    V4l2PixelFormat pf;
    // chosen.fourcc is the shown code; it is mapped back to a driver code here, and MJPG finds the
    // MJPEG entry first.
    if (!choose(offered, asked, chosen) || !V4l2FormatList::pixelFormatShown(chosen.fourcc, pf))
        return ZD_OPEN_PREVIEW_FAILED;

    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = static_cast<uint32_t>(chosen.width);
    fmt.fmt.pix.height = static_cast<uint32_t>(chosen.height);
    fmt.fmt.pix.pixelformat = pf.v4l2;
    fmt.fmt.pix.field = V4L2_FIELD_ANY;
    // The driver may change the size and format in fmt; from here on, open uses its answer rather
    // than chosen.
    if (V4l2FdQuery::xioctl(fd.get(), VIDIOC_S_FMT, &fmt) < 0) {
        Log::write(ZD_LOG_ERROR, "vazURIdav: %s refused %dx%d %s: %s", nameText().c_str(),
                   chosen.width, chosen.height, fourccText(chosen.fourcc).c_str(),
                   std::strerror(errno));
        return ZD_OPEN_PREVIEW_FAILED;
    }
    V4l2PixelFormat got;
    // A code outside the table cannot be turned into pictures, so opening fails rather than
    // capturing unusable frames.
    if (!V4l2FormatList::pixelFormat(fmt.fmt.pix.pixelformat, got)) {
        Log::write(ZD_LOG_ERROR, "vazURIdav: %s gave a pixel format the engine cannot use.",
                   nameText().c_str());
        return ZD_OPEN_PREVIEW_FAILED;
    }
    // The driver's code wins, except that MJPEG and JPEG count as one, since both go to the same
    // decoder.
    if (got.v4l2 != pf.v4l2 && !(got.jpeg && pf.jpeg))
        pf = got;

    int fps = chosen.fps;
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The rate is set only when the driver supports timeperframe, as 1/fps, and the rate it took
    // is read back. For example, asking for 1/30 and getting 1001/30000 reports 30.
    if (V4l2FdQuery::xioctl(fd.get(), VIDIOC_G_PARM, &parm) == 0 &&
        (parm.parm.capture.capability & V4L2_CAP_TIMEPERFRAME) && fps > 0) {
        parm.parm.capture.timeperframe.numerator = 1;
        parm.parm.capture.timeperframe.denominator = static_cast<uint32_t>(fps);
        if (V4l2FdQuery::xioctl(fd.get(), VIDIOC_S_PARM, &parm) == 0) {
            const int actual = V4l2FormatList::fpsOf(parm.parm.capture.timeperframe.numerator,
                                                     parm.parm.capture.timeperframe.denominator);
            if (actual > 0)
                fps = actual;
        }
    }

    // The layout uses the driver's width, height and bytes per line, which may be larger than the
    // minimal line.
    V4l2FrameLayout layout;
    layout.pixels = pf.pixels;
    layout.width = static_cast<int>(fmt.fmt.pix.width);
    layout.height = static_cast<int>(fmt.fmt.pix.height);
    layout.bytesPerLine = fmt.fmt.pix.bytesperline;
    layout.swapChroma = pf.swapChroma;
    // The capture now owns the descriptor; release keeps FdCloser from closing it.
    auto capture = std::make_unique<V4l2Capture>(fd.release(), nameText(), pf, layout);
    const int prepared = capture->prepare();
    // prepare returns 1 on success; any other value is passed up as the open result.
    if (prepared != 1)
        return prepared;

    // inUse reports what the driver took, which can differ from chosen in size, rate or code.
    inUse = chosen;
    inUse.width = layout.width;
    inUse.height = layout.height;
    inUse.fps = fps;
    inUse.fourcc = pf.shown;
    copyText(inUse.codecName, sizeof inUse.codecName, fourccText(pf.shown));
    m_capture = std::move(capture);
    Log::write(ZD_LOG_NORMAL, "vazURIdav: %s opened at %dx%d %dfps %s.", nameText().c_str(),
               inUse.width, inUse.height, inUse.fps, fourccText(inUse.fourcc).c_str());
    return 1;
}

bool V4l2Device::startCapture(const DEV_CAPACITY&, FrameReceiver& receiver)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_capture)
        return false;
    m_capture->start(receiver);
    return true;
}

void V4l2Device::stopCapture()
{
    close();
}

// The capture is moved out under the lock and destroyed after the lock is released, so its
// teardown runs without holding m_mutex.
void V4l2Device::close()
{
    std::unique_ptr<V4l2Capture> capture;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        capture = std::move(m_capture);
    }
    capture.reset();
}

bool V4l2Device::ampValues(VIDEOAMPVALUE& out) const
{
    // Uses its own descriptor rather than the capture's.
    FdCloser fd(openNode(O_RDWR | O_NONBLOCK));
    if (fd.get() < 0)
        return false;
    V4l2FdQuery query(fd.get());
    VIDEOAMPVALUE v{};
    if (!V4l2Controls::read(query, v))
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The values read become the known ones, against which setAmpValues compares.
    m_amp = v;
    m_ampKnown = true;
    out = v;
    return true;
}

bool V4l2Device::setAmpValues(const VIDEOAMPVALUE& in)
{
    FdCloser fd(openNode(O_RDWR | O_NONBLOCK));
    if (fd.get() < 0)
        return false;
    V4l2FdQuery query(fd.get());
    std::lock_guard<std::mutex> lock(m_mutex);
    // The first write reads the current values first, so that write can skip items already at the
    // wanted value.
    if (!m_ampKnown) {
        if (!V4l2Controls::read(query, m_amp))
            return false;
        m_ampKnown = true;
    }
    // write updates m_amp with what it wrote, so the next call compares against that.
    const int refused = V4l2Controls::write(query, in, &m_amp);
    if (refused > 0)
        Log::write(ZD_LOG_NORMAL, "vazURIdav: %s refused %d picture control writes.",
                   nameText().c_str(), refused);
    return refused == 0;
}

} // namespace zd::devices
