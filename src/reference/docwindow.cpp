// docwindow.cpp - the documentation window's class set-up. The classes the
// window works with are set up here: the documentation database's "sqlite"
// (docdb.h).
#include "reference/docdb.h"

#include "app/pending_steps.h"

void docwindow_initclass(void)
{
    sqlite_initclass();
}
