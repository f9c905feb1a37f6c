// A later launch's request as the running program reads it from the
// instance socket: either one whole request, whose tokens are usable as they
// stand and which reads back the same once written, or nothing.
#include "instancerequest.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    InstanceRequest request;
    if (!InstanceRequest::parse(bytes, request))
        return 0;
    for (const QByteArray* token : {&request.startupId, &request.activationToken}) {
        if (!token->isEmpty() && !InstanceRequest::usableToken(*token))
            __builtin_trap();
    }
    InstanceRequest again;
    if (!InstanceRequest::parse(request.serialize(), again) ||
        again.startupId != request.startupId || again.activationToken != request.activationToken)
        __builtin_trap();
    return 0;
}
