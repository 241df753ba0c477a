// Preloaded into the real executable by a test: before main() runs it loads the browser module
// with every symbol bound at once, prints whether that worked, and ends the process. So the test
// sees whether the executable itself provides everything the module takes from it.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

__attribute__((constructor)) static void probeBrowserModule()
{
    const char* module = std::getenv("MIRVANTA_PROBE_MODULE");
    if (!module)
        return;
    void* handle = dlopen(module, RTLD_NOW | RTLD_GLOBAL);
    if (handle)
        std::printf("module-loaded\n");
    else
        std::printf("module-failed %s\n", dlerror());
    std::fflush(stdout);
    _exit(handle ? 0 : 1);
}
