// The agent's USB list from sysfs attributes holding any bytes: two device
// folders whose attribute files are the input's fields (split at NUL bytes;
// an empty field leaves the file out), read through the agent's own sysfs
// root and written as its list. Every line of the list is the time or a
// device in the fixed form, and the devices listed are, in order, the folders
// whose ids both hold a number of 16 bits, each with the ids and path its own
// attributes give.
#include "enum_usb_device.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

std::string g_root;

const char* const kAttributes[] = {"idVendor",     "idProduct",       "bcdDevice",
                                   "bDeviceClass", "bDeviceSubClass", "busnum",
                                   "devnum",       "devpath",         "serial"};
const char* const kDevices[] = {"1-1", "1-1.2"};

int removeEntry(const char* path, const struct stat*, int, FTW*)
{
    return ::remove(path);
}

void removeRoot()
{
    ::nftw(g_root.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void writeFile(const std::string& path, const std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        std::abort();
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    ::close(fd);
}

bool hexDigits(const char*& at, int count)
{
    for (int i = 0; i < count; ++i, ++at)
        if (!std::isxdigit(static_cast<unsigned char>(*at)) ||
            std::isupper(static_cast<unsigned char>(*at)))
            return false;
    return true;
}

bool literal(const char*& at, const char* text)
{
    const size_t n = std::strlen(text);
    if (std::strncmp(at, text, n) != 0)
        return false;
    at += n;
    return true;
}

// "usb:0x<4>:0x<4>:path_0000-<2>-<2>-<4>-<4>-<2>-<2>", lower-case hex.
bool deviceLine(const char* at)
{
    return literal(at, "usb:0x") && hexDigits(at, 4) && literal(at, ":0x") && hexDigits(at, 4) &&
           literal(at, ":path_0000-") && hexDigits(at, 2) && literal(at, "-") && hexDigits(at, 2) &&
           literal(at, "-") && hexDigits(at, 4) && literal(at, "-") && hexDigits(at, 4) &&
           literal(at, "-") && hexDigits(at, 2) && literal(at, "-") && hexDigits(at, 2) &&
           *at == '\0';
}

// What the agent reads of an attribute file: its first 255 bytes, without
// the line ends that close it.
std::string attributeText(const std::string& field)
{
    std::string text = field.substr(0, 255);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// The whole attribute as a number that is not negative, else -1.
long attributeNumber(const std::string& field, int base)
{
    const std::string text = attributeText(field);
    if (text.empty())
        return -1;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, base);
    return errno || end == text.c_str() || *end || value < 0 ? -1 : value;
}

// The port is the last step of devpath ("1.4": 4), 0 without one.
int portOf(const std::string& devpath)
{
    const std::string text = attributeText(devpath);
    const std::string last =
        text.substr(text.rfind('.') == std::string::npos ? 0 : text.rfind('.') + 1);
    char* end = nullptr;
    const long port = std::strtol(last.c_str(), &end, 10);
    return end == last.c_str() || *end || port < 0 ? 0 : int(port & 0xFF);
}

// The list line and serial a device folder's attributes (in the order of
// kAttributes) must give, or nothing when its ids refuse it.
struct Expected {
    bool listed = false;
    std::string line;
    std::string serial;
};

Expected expectedOf(const std::vector<std::string>& a)
{
    Expected e;
    const long vid = attributeNumber(a[0], 16);
    const long pid = attributeNumber(a[1], 16);
    if (vid < 0 || pid < 0 || vid > 0xFFFF || pid > 0xFFFF)
        return e;
    const long deviceClass = attributeNumber(a[3], 16);
    const long subclass = attributeNumber(a[4], 16);
    const long bus = attributeNumber(a[5], 10);
    char line[128];
    std::snprintf(line, sizeof line,
                  "usb:0x%04lx:0x%04lx:path_0000-%02x-%02lx-%04lx-%04lx-%02lx-%02lx", vid, pid,
                  portOf(a[7]), bus < 0 ? 0 : bus & 0xFF, vid, pid,
                  subclass < 0 ? 0 : subclass & 0xFF, deviceClass < 0 ? 0 : deviceClass & 0xFF);
    e.listed = true;
    e.line = line;
    e.serial = attributeText(a[8]).substr(0, 63);
    return e;
}

} // namespace

// The agent tells on standard output of each device it found.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!std::freopen("/dev/null", "w", stdout))
        std::fclose(stdout);
    // The tree is written anew for every input: in memory where the machine
    // has a place for it, many times faster than a busy disk.
    const char* tmp = std::getenv("TMPDIR");
    for (const char* folder : {"/dev/shm", tmp && tmp[0] == '/' ? tmp : "/tmp"}) {
        std::string pattern = std::string(folder) + "/fuzz-usb-XXXXXX";
        if (::mkdtemp(pattern.data())) {
            g_root = pattern;
            break;
        }
    }
    if (g_root.empty())
        std::abort();
    std::atexit(removeRoot);
    ::setenv("PLUGWARDEN_SYS_ROOT", g_root.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            fields.emplace_back();
        else
            fields.back().push_back(static_cast<char>(data[i]));
    }
    removeRoot();
    const std::string devices = g_root + "/bus/usb/devices";
    for (const std::string& folder : {g_root, g_root + "/bus", g_root + "/bus/usb", devices})
        ::mkdir(folder.c_str(), 0700);
    size_t next = 0;
    // The folders are named in the order the agent lists them.
    std::vector<Expected> expected;
    for (const char* device : kDevices) {
        const std::string folder = devices + "/" + device;
        ::mkdir(folder.c_str(), 0700);
        std::vector<std::string> attributes;
        for (const char* attribute : kAttributes) {
            attributes.push_back(next < fields.size() ? fields[next] : std::string());
            if (!attributes.back().empty())
                writeFile(folder + "/" + attribute, attributes.back());
            ++next;
        }
        const Expected e = expectedOf(attributes);
        if (e.listed)
            expected.push_back(e);
    }

    // A folder without an idVendor or an idProduct (an interface, or a
    // device that cannot be read), or with one that is no such number, is
    // never listed, and no other folder's device takes its place.
    if (StartWatchUSBDeviceChange() != 0 || g_usbDevices.GetSize() != int(expected.size()))
        __builtin_trap();
    for (int i = 0; i < g_usbDevices.GetSize(); ++i)
        if (g_usbDevices.ElementAt(i).serial.GetPtr() != expected[size_t(i)].serial)
            __builtin_trap();
    const std::string list = g_root + "/list";
    dump_all_usb_device(list.c_str());

    FILE* in = std::fopen(list.c_str(), "r");
    if (!in)
        __builtin_trap();
    char line[256];
    int lines = 0;
    while (std::fgets(line, sizeof line, in)) {
        char* end = std::strchr(line, '\n');
        if (!end)
            __builtin_trap();
        *end = '\0';
        const char* at = line;
        if (lines == 0 ? !literal(at, "time:") : !deviceLine(line))
            __builtin_trap();
        if (lines > 0 &&
            (size_t(lines) > expected.size() || expected[size_t(lines) - 1].line != line))
            __builtin_trap();
        ++lines;
    }
    std::fclose(in);
    if (lines != 1 + g_usbDevices.GetSize())
        __builtin_trap();
    return 0;
}
