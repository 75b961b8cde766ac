// uphooks.h - fills the lower rooms' tables of up-calls with the services of
// the rooms above them and adds the "kro" object's messages that those rooms
// own (kernel/upcall.h).
#pragma once

// Main thread, before the first start-up step (kro_startup runs it first;
// test programs run it before the kernel starts). Safe to call twice. A
// program of the lower rooms alone links a version that fills nothing.
void kro_install_uphooks(void);
