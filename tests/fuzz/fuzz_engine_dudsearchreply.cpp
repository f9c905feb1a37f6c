// The share-server search reply the engine builds from what other machines
// announce: servers of any address and name (input: a count, then for each
// a live flag and two length-prefixed texts). Read by the share dialog's own
// reader, the reply gives back the first server's address and every live
// server that has an address, in order, with its name, and nothing else.
#include "qdudmanagerdlg.h"
#include "share/duddiscovery.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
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

// A text of the reply as the dialog decodes it (local 8-bit, UTF-8 here):
// between two ASCII characters, as it stands in the reply, so that bytes
// that are not UTF-8 at its ends decode as they do there.
QString decoded(const std::string& text)
{
    return QString::fromLocal8Bit(("|" + text + "|").c_str(), qsizetype(text.size() + 2))
        .mid(1)
        .chopped(1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes b(data, size);
    std::vector<zd::share::DudFoundServer> servers(b.byte() % 8);
    QStringList names, links;
    for (zd::share::DudFoundServer& s : servers) {
        s.live = b.byte() & 1;
        s.address = b.text();
        s.name = b.text();
        // The dialog has no player address for a server without one.
        if (s.live && !s.address.empty() && s.address.find('|') == std::string::npos) {
            names.append(decoded(shown(s.name)));
            links.append("http://" + decoded(shown(s.address)) + "/preview");
        }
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

    const DudSearchReply read =
        ParseDudSearchReply(QString::fromLocal8Bit(reply.data(), qsizetype(reply.size())));
    if (read.serverUrl != "http://" + decoded(shown(servers.front().address)) ||
        read.names != names || read.links != links)
        __builtin_trap();
    return 0;
}
