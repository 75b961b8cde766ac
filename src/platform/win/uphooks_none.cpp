// uphooks_none.cpp - the up-call installer (app/uphooks.h) of programs
// without the rooms above the file layer (the Windows core tests): only the
// file layer and the MIDI room, both in the core, fill their tables
// (files/filehooks.h, midi/midiinstall.h); every other up-call answers nothing
// (kernel/upcall.h).
void files_install_hooks(void);
void midi_install_hooks(void);
void kro_install_uphooks(void);

void kro_install_uphooks(void)
{
    files_install_hooks();
    midi_install_hooks();
}
