// The real curl functions with a variable argument, looked up once by the
// shared engine's stand-ins (lazylibraries.cpp) for those in lazycurl.c.
#pragma once

#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef CURLcode (*ZdCurlSetopt)(CURL* curl, CURLoption option, ...);
typedef CURLcode (*ZdCurlGetinfo)(CURL* curl, CURLINFO info, ...);

ZdCurlSetopt zd_realCurlEasySetopt(void);
ZdCurlGetinfo zd_realCurlEasyGetinfo(void);

#ifdef __cplusplus
}
#endif
