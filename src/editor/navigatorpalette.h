// navigatorpalette.h - the navigator: a reduced picture of a whole patcher
// with a zoom box over the part its view shows; moving or sizing the zoom
// box scrolls and zooms that view. One navigator serves the views in turn.
#pragma once

#include "kro/object.h"

// Makes the navigator (once) for the view -> its patcher; *navigator gets it.
t_object *navigatepalette_startup(t_object **navigator, t_object *view);
// Shows view's picture in the navigator (whose own view is navview).
void navigatepalette_update(t_object *navigator, t_object *navview, t_object *view);

namespace navigatepalette {
// The picture size shown for a picture of w x h with the preferred size.
void fit(double w, double h, double preferredW, double preferredH, double *outW, double *outH);
}
