/*
 * kroapi_stub.S - libkroapi.so.1, the stub library externals link against.
 *
 * For every name of the exported interface the stub holds one slot (a
 * function address), one trampoline under the name's C symbol, which is a
 * single indirect jump through the slot (so every argument, varargs and the
 * vector-register count in %al included, reaches the system function
 * untouched), and one setter "fset_<name>" that stores an address in the
 * slot. The program loads the stub at start-up, calls "abi_set" with its
 * interface version and then the setters of its binding table.
 *
 * Invariant: a slot always holds a callable address. Until its setter runs,
 * and after a setter is given null, the slot holds kroapi_unbound, which
 * answers 0 in every return register.
 *
 * The names come from kroapi_names.inc, generated from the binding table's
 * list (sdk/kroapi.cmake), and the variables' placeholders from
 * kroapi_data.inc; the version script exports only the trampolines, the
 * setters, the placeholders and "abi_set". No C library is linked.
 */

        .text

/* An unbound slot: 0 in the integer and floating-point return registers. */
        .p2align 4
        .type   kroapi_unbound, @function
kroapi_unbound:
        xorl    %eax, %eax
        xorl    %edx, %edx
        pxor    %xmm0, %xmm0
        pxor    %xmm1, %xmm1
        ret
        .size   kroapi_unbound, .-kroapi_unbound

/* Stores the address in %rdi into the slot at %rax; null unbinds. */
        .p2align 4
        .type   kroapi_store, @function
kroapi_store:
        testq   %rdi, %rdi
        jnz     1f
        leaq    kroapi_unbound(%rip), %rdi
1:      movq    %rdi, (%rax)
        ret
        .size   kroapi_store, .-kroapi_store

/* abi_set (int version): records the program's interface version. */
        .globl  abi_set
        .type   abi_set, @function
        .p2align 4
abi_set:
        movl    %edi, kroapi_abi(%rip)
        ret
        .size   abi_set, .-abi_set

/* One trampoline and one setter per name. */
#define KROAPI_NAME(name, symbol)                                   \
        .globl  symbol;                                             \
        .type   symbol, @function;                                  \
        .p2align 4;                                                 \
symbol: jmp     *kroapi_slot_##name(%rip);                          \
        .size   symbol, .-symbol;                                   \
        .globl  fset_##name;                                        \
        .type   fset_##name, @function;                             \
fset_##name:                                                        \
        leaq    kroapi_slot_##name(%rip), %rax;                     \
        jmp     kroapi_store;                                       \
        .size   fset_##name, .-fset_##name;
#include "kroapi_names.inc"
#undef KROAPI_NAME

        .data
        .p2align 3
/* The slots, all unbound at load. */
#define KROAPI_NAME(name, symbol) kroapi_slot_##name: .quad kroapi_unbound;
#include "kroapi_names.inc"
#undef KROAPI_NAME

/* The interface's variables: a placeholder of each, for linking. The
   program exports the variables themselves, and the dynamic loader, which
   searches the program before an external's own libraries, gives an external
   those; only in another program does an external reach these zeros. 64
   bytes hold any of them. */
#define KROAPI_DATA(name)                                           \
        .globl  name;                                               \
        .type   name, @object;                                      \
        .size   name, 64;                                           \
name:   .zero   64;
        .p2align 4
#include "kroapi_data.inc"
#undef KROAPI_DATA

/* The version given to abi_set (0 until the program calls it). */
        .p2align 2
kroapi_abi:
        .long   0

        .section .note.GNU-stack, "", @progbits
