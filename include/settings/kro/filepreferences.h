/*
 * filepreferences.h - the File Preferences window: a locked patcher holding
 * one table box ("fpviewer") that lists the user's search-path slots
 * (inspector/filepreferenceswindow.cpp), and the slot accessors it edits them
 * through (settings/filepreferences.cpp).
 *
 * Slots are numbered from 1 (preference list 1, the user paths); slots 1 and
 * 2 are read-only in the window. Main thread only.
 */
#ifndef KRO_FILEPREFERENCES_H
#define KRO_FILEPREFERENCES_H

#include "kro/kro_types.h"
#include "kro/object.h"

KRO_EXTERN_C_BEGIN

KRO_EXTERN_C_END

#endif /* KRO_FILEPREFERENCES_H */
