/*
 * Renames repeated names and paths in place by counting each original text in list order. The
 * first holder keeps its text, and each later one gets a numbered suffix, with the text cut so
 * that it fits the fixed field.
 */
#include "devices/devicenames.h"

#include "core/text.h"

#include <map>
#include <string>

namespace zd::devices
{

void DeviceNames::makeDistinct(const std::vector<DEV_NAME*>& devices)
{
    std::map<std::string, int> names, paths;
    for (DEV_NAME* d : devices) {
        const std::string name = boundedText(d->name, sizeof d->name);
        const std::string path = boundedText(d->path, sizeof d->path);
        // The counts are of the texts as they were read: with three devices named "Cam", the third
        // gets nameCopy 3 and becomes "Cam (3)", keeping only the bytes that utf8Fit allows.
        const int nameCopy = ++names[name];
        const int pathCopy = ++paths[path];
        if (nameCopy > 1) {
            const std::string suffix = " (" + std::to_string(nameCopy) + ")";
            const size_t keep = utf8Fit(name, sizeof d->name - 1 - suffix.size());
            copyText(d->name, sizeof d->name, name.substr(0, keep) + suffix);
        }
        if (pathCopy > 1) {
            const std::string suffix = "#" + std::to_string(pathCopy);
            copyText(d->path, sizeof d->path,
                     path.substr(0, sizeof d->path - 1 - suffix.size()) + suffix);
        }
    }
}

} // namespace zd::devices
