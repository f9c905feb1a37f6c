// The share-server search reply the engine builds from what other machines
// announce: servers of any address and name (input: a count, then for each
// a live flag and two length-prefixed texts). Read as the application reads
// it (each item split at its first "|"), the reply gives back every live
// server's address and name, in order, and nothing else.
#include "share/duddiscovery.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace
{

class Bytes
{
public:
    Bytes(const uint8_t* d, size_t n) : m_data(d), m_size(n) {}
    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    std::string text()
    {
        std::string out;
        for (size_t n = byte(); n > 0 && m_at < m_size; --n)
            out.push_back(static_cast<char>(m_data[m_at++]));
        return out;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// A text as an item shows it: without the characters that would end it.
std::string shown(std::string text)
{
    for (char& c : text)
        if (c == '<' || c == '>' || c == '\0')
            c = ' ';
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes b(data, size);
    std::vector<zd::share::DudFoundServer> servers(b.byte() % 8);
    std::vector<std::pair<std::string, std::string>> expected;
    for (zd::share::DudFoundServer& s : servers) {
        s.live = b.byte() & 1;
        s.address = b.text();
        s.name = b.text();
        if (s.live && s.address.find('|') == std::string::npos)
            expected.emplace_back(shown(s.address), shown(s.name));
    }
    const std::string reply = zd::share::dudSearchReply(servers);
    if (servers.empty()) {
        if (!reply.empty())
            __builtin_trap();
        return 0;
    }
    const std::string head = "<DUD>" + shown(servers.front().address) + "</DUD>";
    if (reply.compare(0, head.size(), head) != 0 || reply.find('\0') != std::string::npos)
        __builtin_trap();

    const std::string start = "<DUD-LIVE>", end = "</DUD-LIVE>";
    std::vector<std::pair<std::string, std::string>> read;
    for (size_t p = head.size();;) {
        const size_t s = reply.find(start, p);
        const size_t e = s == std::string::npos ? s : reply.find(end, s + start.size());
        if (e == std::string::npos)
            break;
        const std::string item = reply.substr(s + start.size(), e - s - start.size());
        const size_t k = item.find('|');
        if (k == std::string::npos)
            __builtin_trap();
        read.emplace_back(item.substr(0, k), item.substr(k + 1));
        p = e + end.size();
    }
    if (read != expected)
        __builtin_trap();
    return 0;
}
