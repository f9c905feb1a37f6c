// A canvas for one live layer tested on its own (internal tests): reports go
// nowhere, devices come from a device manager of its own, none is in use.
#pragma once

#include "devices/devicemanager.h"
#include "live/layer.h"

namespace zdtest
{

class LayerHostStub : public zd::live::LayerHost
{
public:
    void report(unsigned int, unsigned long, long long) override {}
    zd::devices::DeviceManager& devices() override { return m_devices; }
    bool deviceInUse(const std::string&, const zd::live::Layer*) const override { return false; }

private:
    zd::devices::DeviceManager m_devices;
};

} // namespace zdtest
