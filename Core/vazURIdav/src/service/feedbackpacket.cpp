/*
 * Builds the JSON feedback packet that is posted to the feedback service, makes the random id that
 * names it, and reads the service's reply. The id is a parameter of buildFeedbackPacket, so the
 * caller makes it first with newFeedbackId and passes it in. Each text field goes through cut, and
 * systemText adds the running kernel's name, release and machine.
 */
#include "service/feedbackpacket.h"

#include "core/text.h"

#include <nlohmann/json.hpp>

#include <random>
#include <string_view>
#include <sys/utsname.h>

namespace zd::service
{

namespace
{

std::string cut(const std::string& text, size_t maxBytes)
{
    // utf8Fit gives a length of at most maxBytes that, as the header states, never ends inside a
    // UTF-8 character, so substr cuts on a character boundary.
    return text.substr(0, utf8Fit(text, maxBytes));
}

std::string systemText()
{
    struct utsname names {
    };
    // When uname fails, the packet still carries a system text.
    if (::uname(&names) != 0)
        return "Linux";
    // utsname's fields are fixed char arrays, so boundedText reads each of them at most to its
    // array size, e.g. "Linux 6.1.0 x86_64".
    return boundedText(names.sysname, sizeof names.sysname) + " " +
           boundedText(names.release, sizeof names.release) + " " +
           boundedText(names.machine, sizeof names.machine);
}

} // namespace

std::string newFeedbackId()
{
    static const char hex[] = "0123456789abcdef";
    std::random_device random;
    std::string id;
    // Each of the 16 draws keeps its low 4 bits as one hex digit, which gives 64 random bits.
    for (int i = 0; i < 16; ++i)
        id += hex[random() & 0x0F];
    return id;
}

std::string buildFeedbackPacket(const std::string& name, const std::string& email,
                                const std::string& report, const std::string& id)
{
    nlohmann::json packet;
    packet["format"] = 1;
    packet["id"] = id;
    packet["name"] = cut(name, kMaxFeedbackFieldBytes);
    packet["email"] = cut(email, kMaxFeedbackFieldBytes);
    packet["report"] = cut(report, kMaxFeedbackReportBytes);
    packet["system"] = systemText();
    // The -1 makes compact output. ensure_ascii false keeps UTF-8 as it is, and the replace
    // handler writes U+FFFD for invalid bytes instead of throwing.
    return packet.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool parseFeedbackReply(const char* reply, size_t size)
{
    // "OK" needs at least two bytes.
    if (reply == nullptr || size < 2 || size > kMaxFeedbackReplyBytes)
        return false;
    std::string_view text(reply, size);
    // With no LF, end is npos and substr takes the whole text. "OK\r\nthanks" gives "OK\r", and
    // then "OK".
    const size_t end = text.find('\n');
    std::string_view first = text.substr(0, end);
    if (!first.empty() && first.back() == '\r')
        first.remove_suffix(1);
    return first == "OK";
}

} // namespace zd::service
