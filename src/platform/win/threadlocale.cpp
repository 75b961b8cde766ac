// threadlocale.cpp - a thread's own C locale on Windows (see threadlocale.h).
#include "platform/threadlocale.h"

#include <locale.h>

void threadlocale_use_c(void)
{
    _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
    setlocale(LC_ALL, "C");
}
