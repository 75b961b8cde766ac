// objmethod_internal.h - the native calls with their words in an array, for
// the containers that pass a message on (linklist.cpp, hashtab.cpp) and the
// rooms that call a class method directly.
#pragma once

#include "kro/objmethod.h"
#include "kro/objnew.h"

KRO_EXTERN_C_BEGIN

// object_method with the 16 words given as an array (not owned, read only).
void *object_method_words(void *x, t_symbol *s, const kro_word words[OBJECT_METHOD_WORDS]);

// The function that object_method would call with x and the 16 words when x
// is an 'obex' object whose class has a method s (s not "free"); null in
// every other case, which object_method_words then decides. Posts nothing.
// Any thread.
method object_method_direct(void *x, t_symbol *s);

// object_new with the 16 words in an array.
void *object_new_words(t_symbol *name_space, t_symbol *classname, const kro_word words[16]);

KRO_EXTERN_C_END
