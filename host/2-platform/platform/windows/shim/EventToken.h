/* MinGW-w64 lacks this Windows SDK header, which WebView2.h includes for one type. */
#pragma once
#ifndef __EventRegistrationToken_DEFINED
#define __EventRegistrationToken_DEFINED
typedef struct EventRegistrationToken {
  __int64 value;
} EventRegistrationToken;
#endif
