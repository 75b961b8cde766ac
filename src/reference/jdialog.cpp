// jdialog.cpp - the box editor dialog (reference/jdialog.h) through its
// backend; cancelled when none is installed.
#include "reference/jdialog.h"

namespace {
t_boxeditor_backend s_backend = nullptr;  // the dialog body; main thread
std::string s_result;                     // the last confirmed text; main thread
}  // namespace

void jdialog_install(t_boxeditor_backend backend) { s_backend = backend; }

kro_int jdialog_boxeditorwindow(t_object *box, kro_int, const char *title, const char *text, kro_int,
                                const char **result)
{
    if (result)
        *result = nullptr;
    std::string edited;
    if (!s_backend || s_backend(box, title ? title : "", text ? text : "", &edited) != 0)
        return 1;
    s_result = edited;
    if (result)
        *result = s_result.c_str();
    return 0;
}
