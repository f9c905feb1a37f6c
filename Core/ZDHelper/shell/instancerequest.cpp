/*
 * Carries a launch's desktop startup and activation tokens to the running instance as a small text
 * request. ofLaunch reads them from the environment, serialize writes a "forward" head line, one
 * "key=value" line per usable token and an empty line, and parse reads that back. isWhole tells a
 * reader when the empty line has arrived; parse then also refuses oversized input or bytes after
 * it.
 */
#include "instancerequest.h"

#include <QList>

namespace
{

const QByteArray kHead = QByteArrayLiteral("forward");
const QByteArray kStartupKey = QByteArrayLiteral("startup-id=");
const QByteArray kActivationKey = QByteArrayLiteral("activation-token=");

} // namespace

InstanceRequest InstanceRequest::ofLaunch(const QProcessEnvironment& environment)
{
    InstanceRequest request;
    const QByteArray startup = environment.value(QStringLiteral("DESKTOP_STARTUP_ID")).toUtf8();
    if (usableToken(startup))
        request.startupId = startup;
    const QByteArray activation =
        environment.value(QStringLiteral("XDG_ACTIVATION_TOKEN")).toUtf8();
    if (usableToken(activation))
        request.activationToken = activation;
    return request;
}

bool InstanceRequest::usableToken(const QByteArray& token)
{
    if (token.isEmpty() || token.size() > kMaxTokenBytes)
        return false;
    for (const char c : token) {
        // Only printable ASCII other than a space, a double quote or a backslash passes, so a
        // token never holds a newline that could break the line format.
        if (c < 0x21 || c > 0x7e || c == '"' || c == '\\')
            return false;
    }
    return true;
}

QByteArray InstanceRequest::serialize() const
{
    QByteArray bytes = kHead + '\n';
    if (usableToken(startupId))
        bytes += kStartupKey + startupId + '\n';
    if (usableToken(activationToken))
        bytes += kActivationKey + activationToken + '\n';
    // With only startupId "abc" this gives "forward\nstartup-id=abc\n\n".
    return bytes + '\n';
}

bool InstanceRequest::isWhole(const QByteArray& bytes)
{
    return bytes.startsWith(kHead + '\n') && bytes.contains("\n\n");
}

bool InstanceRequest::parse(const QByteArray& bytes, InstanceRequest& out)
{
    if (bytes.size() > kMaxRequestBytes || !isWhole(bytes))
        return false;
    const qsizetype end = bytes.indexOf("\n\n");
    // Nothing may follow the empty line: one request per connection.
    if (end + 2 != bytes.size())
        return false;
    InstanceRequest request;
    const QList<QByteArray> lines = bytes.left(end).split('\n');
    // Starting at 1 skips the head line; unknown lines are ignored, and a repeated key keeps its
    // last value.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        if (line.startsWith(kStartupKey)) {
            const QByteArray value = line.mid(kStartupKey.size());
            // An unusable value clears the field instead of refusing the whole request.
            request.startupId = usableToken(value) ? value : QByteArray();
        } else if (line.startsWith(kActivationKey)) {
            const QByteArray value = line.mid(kActivationKey.size());
            request.activationToken = usableToken(value) ? value : QByteArray();
        }
    }
    out = request;
    return true;
}
