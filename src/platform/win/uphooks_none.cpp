// uphooks_none.cpp - the up-call installer (app/uphooks.h) of programs
// without the rooms above the file layer (the Windows core tests): only the
// file layer fills its tables (files/filehooks.h); every other up-call
// answers nothing (kernel/upcall.h).
void files_install_hooks(void);
void kro_install_uphooks(void);

void kro_install_uphooks(void) { files_install_hooks(); }
