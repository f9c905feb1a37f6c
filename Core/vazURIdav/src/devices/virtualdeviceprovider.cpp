/*
 * Builds the test-pattern camera and tone microphone once; every devices() call returns those same
 * two shared instances, camera first.
 */
#include "devices/virtualdeviceprovider.h"

#include "devices/virtualcamera.h"
#include "devices/virtualmicrophone.h"

namespace zd::devices
{

VirtualDeviceProvider::VirtualDeviceProvider()
    : m_camera(std::make_shared<VirtualCamera>()),
      m_microphone(std::make_shared<VirtualMicrophone>())
{
}

std::vector<std::shared_ptr<CaptureDevice>> VirtualDeviceProvider::devices()
{
    return {m_camera, m_microphone};
}

} // namespace zd::devices
