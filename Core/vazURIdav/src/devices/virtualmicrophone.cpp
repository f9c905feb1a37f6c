/*
 * Presents the tone microphone as a capture device without formats. startCapture runs a
 * VirtualMicrophoneCapture whose frames go to the receiver's audioFrame. It names the same
 * physical device as the test-pattern camera, and m_captureMutex orders starting and stopping.
 */
#include "devices/virtualmicrophone.h"

#include "core/text.h"
#include "devices/virtualcamera.h"
#include "devices/virtualmicrophonecapture.h"
#include "media/avholders.h"

namespace zd::devices
{

VirtualMicrophone::VirtualMicrophone()
{
    copyText(m_name.name, sizeof m_name.name, kName);
    copyText(m_name.path, sizeof m_name.path, kPath);
    m_name.kind = ZD_DEVICE_KIND_AUDIO;
}

std::string VirtualMicrophone::physicalDevice() const
{
    return VirtualCamera::kTestDevice;
}

int VirtualMicrophone::open(const DEV_CAPACITY*, DEV_CAPACITY& inUse)
{
    // The request is ignored and an empty capacity reported; the tone's format is set inside its
    // capture.
    inUse = DEV_CAPACITY{};
    return 1;
}

VirtualMicrophone::~VirtualMicrophone()
{
    stopCapture();
}

bool VirtualMicrophone::startCapture(const DEV_CAPACITY&, FrameReceiver& receiver)
{
    std::lock_guard<std::mutex> lock(m_captureMutex);
    if (m_capture)
        m_capture->stop();
    m_capture = std::make_unique<devices::VirtualMicrophoneCapture>(
        [&receiver](media::AVFramePtr frame) { receiver.audioFrame(frame.get()); });
    m_capture->start();
    return true;
}

void VirtualMicrophone::stopCapture()
{
    std::lock_guard<std::mutex> lock(m_captureMutex);
    if (m_capture)
        m_capture->stop();
    m_capture.reset();
}

} // namespace zd::devices
