// queuedevents.cpp - Windows hands each message to its window as it comes
// (see queuedevents.h).
#include "platform/queuedevents.h"

kro_int queuedevents_install(void) { return 1; }
