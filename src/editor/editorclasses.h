// editorclasses.h - the editor room's steps of the patcher library's class
// set-up (kernel/classsteps.h): the key codes, the patcher view, the device host, the clipboard, the patcher holder and the object palette's preferences.
#pragma once

#include "kernel/classsteps.h"

extern const t_classsteps editor_classsteps;
