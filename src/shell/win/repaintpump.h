// repaintpump.h - sends the windows' held repaints where the display's
// vertical blank never comes.
//
// The toolkit's Windows peer keeps every repaint until the vertical blank of
// the display its window is on, which a thread of the toolkit waits for
// (a DXGI wait). Where that wait fails at once (no usable output: a remote
// session, a display driver without it, wine) the blank never comes and a
// window keeps the picture of its first paint. The pump watches each peer for
// its blanks; a peer that has had none for a while has its held repaints
// painted at the pump's own rate. Where blanks come, the pump leaves the
// peer to them. The pump ticks only while repaints come (and for a while
// after), or a window was made. Main thread only.
#pragma once

// Starts the pump (once; later calls do nothing). Needs the message manager;
// the pump goes at the toolkit's shutdown.
void repaintpump_start(void);
// Whether the pump ticks (for tests): false once nothing was asked for.
bool repaintpump_ticking(void);
