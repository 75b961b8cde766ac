// patcher_fuzz.cpp - libFuzzer target for whole patcher documents, opened
// through the same road as a file named on the command line.
//
// The first byte chooses the file's suffix (".kropat", ".pat" or ".txt"), the
// rest is the file. It is written into a private folder and opened as the
// program opens its command line (app_opendocument: the file's kind, then the
// JSON, legacy text or legacy binary road, building the boxes and cords and
// sending the load bangs under the event's recovery point); one idle tick
// then runs what the document deferred, and every patcher is closed again.
// Nothing may read outside its input, crash or hang; the sanitizers and
// libFuzzer's timeout decide.
//
// The documents run: the browser launcher is replaced by one that starts
// nothing. Run it as an unprivileged user (fuzz/run does when started as
// root), from a folder of its own:
//   build/fuzz/patcher_fuzz -max_len=65536 -timeout=10 corpus_dir
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/application.h"
#include "app/krocommands.h"
#include "app/startup.h"
#include "kernel/consolequeue.h"
#include "kernel/krocontrol_internal.h"
#include "kernel/sysexception_internal.h"
#include "kro/jwind.h"
#include "kro/tick.h"
#include "shell/jwind_internal.h"
#include "kernel/tick_internal.h"

namespace {

std::string s_folder;  // the private folder the documents are written into

int launch_nothing(const char *const *) { return 0; }

void start()
{
    kro_startup();  // the program's own start-up, recovery point of the main thread included
    kro_set_launcher(launch_nothing);
    char name[] = "/tmp/kro_patcher_fuzz_XXXXXX";
    if (!mkdtemp(name))
        std::abort();
    s_folder = name;
    std::atexit([] { std::filesystem::remove_all(s_folder); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = (start(), true);
    (void)started;
    if (size < 1 || size > 1 << 20)
        return 0;
    static const char *const suffixes[] = {".kropat", ".pat", ".txt"};
    const std::string file = s_folder + "/doc" + suffixes[data[0] % 3];
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(data) + 1, std::streamsize(size - 1));
    app_opendocument(file.c_str());
    kro_tick();
    sysexception_guardevent([] { jwind_closeall(); });
    std::filesystem::remove(file);
    consolequeue_takelines();  // the lines are not looked at; keep the queue small
    return 0;
}
