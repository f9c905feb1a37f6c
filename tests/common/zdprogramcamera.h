// A data folder's settings that make a started ZDHelper open the engine's
// test-pattern camera at a small size, so that tests of whole program runs
// record and take pictures without a device of the machine.
#pragma once

#include "zdtestcamera.h"

#include <QSettings>

namespace zdtest
{

inline void chooseTestCamera(QSettings& ini)
{
    ini.setValue("Record/default-video-device-name", kTestCameraName);
    ini.setValue("Record/default-video-device-path", kTestCameraPath);
    ini.setValue("RECORD/width", 320);
    ini.setValue("RECORD/height", 240);
    ini.setValue("RECORD/fps", 15);
}

} // namespace zdtest
