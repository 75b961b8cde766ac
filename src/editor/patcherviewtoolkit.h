// patcherviewtoolkit.h - the toolkit set-up of the patcher views' class.
#pragma once

// Once at start-up: primes the drawing layer's platform font name; with a
// running toolkit makes the program's look and feel (KroLookAndFeel, kept as
// KroApplication::lookAndFeel) and a plain old-school one made the toolkit's
// default (KroApplication::defaultLookAndFeel), and the one tooltip window.
// All three go with the toolkit. Later calls make nothing twice.
void patcherview_initjuce(void);
