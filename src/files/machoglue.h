// machoglue.h - the binding table: at start-up the program loads the stub
// library libkroapi.so.1, which externals link against, and hands it the
// address of every function of the exported interface, one setter call
// ("fset_<name>") per entry.
//
// The table itself (27 groups, each an ordered list of entries) is generated
// from src/files/bindingtable.list by the build (sdk/kroapi.cmake); entries
// the program does not define yet are left out of it, so their stub slots
// answer 0.
//
// Threads: binding runs on the main thread during start-up, before any other
// thread or external exists; unbinding is the last step of the quit sequence.
// Nothing is locked.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

// One entry: the documented name and the address of the system function.
typedef struct _machoglue_entry {
    const char *name;     // the name after "fset_"; null ends a group
    const void *address;  // the function (its C symbol may differ, see the list)
} t_machoglue_entry;

// One group: the function that binds it and its entries, in binding order.
typedef struct _machoglue_group {
    const char *name;                  // "machoglue_link1_basic" ...
    void (*bind)(void);                // binds the entries below
    const t_machoglue_entry *entries;  // ended by an entry with a null name
} t_machoglue_group;

// The 27 groups in binding order (generated into the application's room,
// which links every function they name).
extern const t_machoglue_group g_machoglue_groups[];
extern const int g_machoglue_groupcount;
// The addresses of the interface's variables (src/files/bindingdata.list),
// ended by null: the reference that makes the program define every one.
extern const void *const g_machoglue_data[];

// Hands this layer the groups machoglue_init binds (count of them, not
// owned, kept for the run); the application installs g_machoglue_groups at
// start-up (app/uphooks.cpp), before machoglue_init runs. Until then there
// is nothing to bind. Main thread.
void machoglue_settable(const t_machoglue_group *groups, int count);

// Loads the stub and binds the whole table: "abi_set" with the interface
// version first, then the groups in order. Without a stub nothing is bound
// and nothing is reported. Called once by kro_startup.
void machoglue_init(void);
// The stub library of that name: beside the program, else in "../lib" from
// the program's folder, else wherever the dynamic loader finds the name.
// The library handle (loaded), or null.
void *machoglue_get(const char *name);
// Unloads the stub when one was loaded. Called last by kro_shutdown.
void machoglue_close(void);
// Calls the stub's setter of each entry (null name ends the list) with the
// entry's address; a setter the stub lacks is skipped. Each group function
// calls this with its own entries.
void machoglue_bindentries(const t_machoglue_entry *entries);

// The groups' binding functions (generated).
void machoglue_link1_basic(void);
void machoglue_link2_scheduler(void);
void machoglue_link3_binbuf(void);
void machoglue_link4_loading(void);
void machoglue_link5_patcher(void);
void machoglue_link6_windows(void);
void machoglue_link7_path(void);
void machoglue_link8_timeqtimage(void);
void machoglue_link9_systhread(void);
void machoglue_link10_linklist(void);
void machoglue_link11_sysmenu(void);
void machoglue_link12_obex(void);
void machoglue_link13_attribute(void);
void machoglue_link14_systhread(void);
void machoglue_link15_bitwrap(void);
void machoglue_link16_timeline(void);
void machoglue_link17_plugins(void);
void machoglue_link18_menus(void);
void machoglue_link19_obex_utils(void);
void machoglue_link20_xmltree(void);
void machoglue_link21_miscdict(void);
void machoglue_link22_jpatcherlib1(void);
void machoglue_link23_jpatcherlib2(void);
void machoglue_link24_jgraphics(void);
void machoglue_link25_jpatcherlib_misc1(void);
void machoglue_link26_jdataview(void);
void machoglue_link27_itm(void);
void machoglue_link28_files(void);
void machoglue_link29_drag(void);
void machoglue_link30_text(void);
void machoglue_link31_jdataview(void);
void machoglue_link32_text(void);
void machoglue_link33_kernel(void);
void machoglue_link34_obex(void);
void machoglue_link35_files(void);
void machoglue_link36_ui(void);

KRO_EXTERN_C_END
