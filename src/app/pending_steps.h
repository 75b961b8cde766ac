// pending_steps.h - start-up and shutdown steps whose modules are not built yet.
//
// Each function here has its final name and signature and does nothing for
// now. The issue that builds a module declares the function in that module's
// own header, gives it its real body there, and deletes its line here and in
// pending_steps.cpp; callers do not change.
#pragma once

#include "kro/kro_types.h"
// The message debugger's calls and switches moved to their own module; its
// header stays reachable from here for the callers that include only this.
#include "kro/msgdebug.h"
// Preferences, object defaults and the patcher accessors were built in their
// own modules; their headers stay reachable from here for the callers that
// include only this.
#include "kro/defaults.h"
#include "kro/jpatcher_accessors.h"
#include "kro/preferences.h"
// The watchpoints were built in the inspector room; their header stays
// reachable from here for the callers that include only this.
#include "kro/wiretap.h"
// The file dialogs, their remembered folders and the Open command were built
// in their own modules; their headers stay reachable from here for the
// callers that include only this.
#include "files/filedialog.h"
#include "kro/loader.h"
// The collectives, the class finder and standalone mode were built in their
// own modules; their headers stay reachable from here for the callers that
// include only this.
#include "kro/xpcoll.h"
#include "kro/finder.h"
#include "kro/standalone.h"
// Monikers and the update of boxes showing a changed file were built with
// the scripting and services modules; their headers stay reachable from here for the callers that include only this.
#include "kro/jpatcherscript.h"
#include "kro/jpatcherservices.h"
// The clipboard class was built in the editor room; its set-up stays
// reachable from here for the patcher library's start-up order.
#include "editor/clipboard.h"
// The web-view box was built in the reference room; its set-up stays
// reachable from here for the patcher library's start-up order.
#include "reference/jweb.h"
// The editing controller was built; its set-up stays reachable from here.
#include "kro/jpatchercontroller.h"
// The text editor window was built in the reference room; its header stays
// reachable from here for the callers that include only this.
#include "reference/jed.h"
// The font map and the extras menu were built in the shell room.
#include "kro/fontmap.h"
#include "shell/extras.h"
// The menubar object was built with the objects.
#include "objects/menubar.h"
// Box colours, the key map and the small interface services; the window
// object and the alerts were built in the shell room.
#include "kro/alerts.h"
#include "kro/jgraphics.h"
#include "kro/jwind.h"
#include "kro/uishims.h"
// The menu layer, the interface records and the window list were built in
// the shell room.
#include "shell/jmenu.h"
#include "shell/sysmenu.h"
#include "shell/windowlist.h"
// String lists and debug values were built in the shell room.
#include "kro/sysres.h"
#include "kro/krodebug.h"
#include "kro/filekind.h"
// The drawing test box was built in the graphics room; its set-up stays
// reachable from here for the patcher library's start-up order.
#include "graphics/jgraphicstester.h"
// Clues, the font panel, the swatch bank and the simple dialogs were built
// in the reference room.
#include "kro/jclue.h"
#include "reference/jdialog.h"
#include "reference/swatches.h"
#include "kro/fontpanel.h"
// The parameter system and the sample table clients were built in the
// inspector room.
#include "inspector/parameter.h"

KRO_EXTERN_C_BEGIN


// Least forms of calls into modules that are not built yet: each does nothing
// (or answers "none") until its module replaces it.

// the about window
void sysabout_show(void);

KRO_EXTERN_C_END

#ifdef __cplusplus
#include "kernel/kroglobals.h"  // g_kro_wantpreempt, for the callers that came here for it
#endif
