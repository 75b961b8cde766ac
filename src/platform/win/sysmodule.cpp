// sysmodule.cpp - loadable libraries on Windows and the externals' module
// list (see sysmodule.h, externalmodules.h). Names cross Win32 as UTF-16.
// The support folder is already first in the library search path
// (main_setdllsearchpath), and externals bind to the executable's own exports
// by its module name "kroplay.exe".
#include "platform/externalmodules.h"
#include "platform/sysmodule.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "kro/console.h"
#include "kro/sysmem.h"
#include "platform/win/wide.h"

// Loads libraries, looks up their functions and keeps a list of the externals' modules so they can
// all be unloaded together. external_loadmodule opens a library with sysmodule_open, records it
// with external_moduleadd, then looks for its "main"; a failure is put into words by load_failure
// and posted. external_modulefreeall empties the list through sysmodule_close. The list has no
// lock and belongs to the main thread.
void *sysmodule_open(const char *native, kro_int *code, std::string *why)
{
    std::wstring name = utf8_to_wide(native);
    HMODULE module = name.empty() ? nullptr : LoadLibraryW(name.c_str());
    if (!module) {
        // Read straight after the load, before another system call can replace it. A name that
        // could not be converted never reached the system and gets its own error number.
        DWORD error = name.empty() ? ERROR_INVALID_NAME : GetLastError();
        if (code)
            *code = kro_int(error);
        if (why) {
            char text[32];
            std::snprintf(text, sizeof text, "Error %lu", static_cast<unsigned long>(error));
            *why = text;
        }
    }
    return module;
}

// Appends the folder to the path variable of this process, so folders already there are searched
// before it.
void sysmodule_addsearchfolder(const char *native)
{
    std::wstring folder = utf8_to_wide(native);
    if (folder.empty())
        return;
    std::wstring path;
    // The first call gives the size with the closing null, the second the length without it: for
    // "C:\a" n is 5 and got is 4, so the resize drops the null from the string.
    DWORD n = GetEnvironmentVariableW(L"path", nullptr, 0);
    if (n > 0) {
        path.resize(n);
        DWORD got = GetEnvironmentVariableW(L"path", path.data(), n);
        path.resize(got < n ? got : 0);
    }
    SetEnvironmentVariableW(L"path", (path + L";" + folder).c_str());
}

void *sysmodule_symbol(void *module, const char *name)
{
    if (!module || !name)
        return nullptr;
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void sysmodule_close(void *module)
{
    if (module)
        FreeLibrary(static_cast<HMODULE>(module));
}

//==============================================================================
// The loaded externals

namespace {

struct ModuleNode {
    ModuleNode *next;
    void *module;
};

// Each node records one successful load, and external_modulefreeall gives each of them back once.
ModuleNode *s_modules = nullptr;  // newest first; main thread

}  // namespace

void external_moduleadd(void *module)
{
    auto *node = static_cast<ModuleNode *>(sysmem_newptr(sizeof(ModuleNode)));
    if (!node) {
        error("out of memory !");
        return;
    }
    node->next = s_modules;
    node->module = module;
    s_modules = node;
}

void external_modulefreeall(void)
{
    // Libraries are closed in the reverse order of loading. A node leaves the list before its
    // library is closed, so the list is already in order while the library's own unloading code
    // runs.
    while (ModuleNode *node = s_modules) {
        s_modules = node->next;
        sysmodule_close(node->module);
        sysmem_freeptr(node);
    }
}

namespace {

// Why the system could not load the library native (error code), in words.
std::string load_failure(const char *native, DWORD code)
{
    char text[160];
    switch (code) {
    // The system gives the same number for a missing file and for a missing import, so the file
    // itself is looked up to tell them apart.
    case ERROR_MOD_NOT_FOUND:
        // The file itself, or a library it imports, is not to be found.
        return GetFileAttributesW(utf8_to_wide(native).c_str()) != INVALID_FILE_ATTRIBUTES
                   ? "a library it needs was not found (error 126)"
                   : "no such file (error 126)";
    case ERROR_BAD_EXE_FORMAT:
        return "not a 64-bit Windows library (error 193)";
    case ERROR_PROC_NOT_FOUND:
        return "a library it needs lacks a function it imports (error 127)";
    default:
        break;
    }
    // The system allocates the text and stores its address here, hence the cast and the LocalFree
    // below. Inserts are ignored because no arguments are passed for them.
    wchar_t *words = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t *>(&words), 0, nullptr);
    std::string said = n && words ? wide_to_utf8(std::wstring(words, n)) : std::string();
    if (words)
        LocalFree(words);
    // System messages end in a full stop and a line break; both go, so that the error number can
    // follow on the same line.
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' ' || said.back() == '.'))
        said.pop_back();
    // Error 5 comes out as "Access is denied (error 5)" on an English system; a code without a
    // text leaves just the number. Longer results are cut to fit text.
    std::snprintf(text, sizeof text, "%s(error %lu)", said.empty() ? "" : (said + " ").c_str(),
                  static_cast<unsigned long>(code));
    return text;
}

}  // namespace

t_externalentry external_loadmodule(const char *native, const char *classname, void **module)
{
    if (module)
        *module = nullptr;
    kro_int code = 0;
    void *loaded = sysmodule_open(native, &code, nullptr);
    if (!loaded) {
        error("Error %d loading external %s", int(code), classname ? classname : "");
        error("%s: %s", native ? native : "", load_failure(native ? native : "", DWORD(code)).c_str());
        return nullptr;
    }
    // Recorded before "main" is looked up, so a library without it is still unloaded by
    // external_modulefreeall. In that case the caller gets a null entry but a set module.
    external_moduleadd(loaded);
    if (module)
        *module = loaded;
    auto entry = reinterpret_cast<t_externalentry>(sysmodule_symbol(loaded, "main"));
    if (!entry)
        error("invalid external %s, undefined main", classname ? classname : "");
    return entry;
}
