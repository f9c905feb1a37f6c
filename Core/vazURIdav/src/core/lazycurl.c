// curl's two calls with a variable argument, as stand-ins of the shared
// engine (see lazylibraries.cpp). They are C: the argument list follows an
// enum, and only C lets va_start take its place from an enum parameter (C++
// leaves that undefined, since the enum is promoted when passed). The
// argument is always one, whose type the option's number tells (as curl
// itself reads it).
#include "core/lazycurl.h"

#include <stdarg.h>

CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...)
{
    const ZdCurlSetopt real = zd_realCurlEasySetopt();
    va_list args;
    va_start(args, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = real(curl, option, va_arg(args, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        result = real(curl, option, va_arg(args, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        result = real(curl, option, va_arg(args, void (*)(void)));
    else if (option < CURLOPTTYPE_BLOB)
        result = real(curl, option, va_arg(args, curl_off_t));
    else
        result = real(curl, option, va_arg(args, void*));
    va_end(args);
    return result;
}

CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...)
{
    const ZdCurlGetinfo real = zd_realCurlEasyGetinfo();
    va_list args;
    va_start(args, info);
    void* out = va_arg(args, void*);
    va_end(args);
    return real(curl, info, out);
}
