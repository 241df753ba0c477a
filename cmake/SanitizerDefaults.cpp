// Default options of the sanitizers, linked into every executable of a MIRVANTA_SANITIZE build.
// The environment (ASAN_OPTIONS, UBSAN_OPTIONS, LSAN_OPTIONS) still overrides each of them.

extern "C" {

// Libraries stay loaded until exit. Mesa unloads its driver when a display closes, and a leak
// report names no module for what an unloaded library allocated, so no suppression could match
// it. The executables export this definition, which wins over the C library's.
int dlclose(void*)
{
    return 0;
}

// A report ends the process with a failure, so the test that caused it fails.
const char* __asan_default_options()
{
    return "abort_on_error=1:detect_leaks=1:strict_string_checks=1:check_initialization_order=1"
#ifdef MIRVANTA_OPENS_WEB_PAGES
           // Qt WebEngine's Chromium frees some of its objects through a base of another size
           // (seen when a page closes); nothing of ours is in those stacks.
           ":new_delete_type_mismatch=0"
#endif
           ":suppressions=" MIRVANTA_ASAN_SUPPRESSIONS;
}

const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

// Leaks at exit of coroutines still suspended when the process ends: a wait on a signal with a
// timeout, a probe or a fetch that the test (or the user) left before it finished. The frame and
// what it holds (the item it waits on, its timer and connection) form a cycle that only the
// resumption breaks, so LeakSanitizer reports them as indirect leaks with no direct one. Each
// line names one such coroutine (the allocation of its frame and of what it made). What a
// suppressed frame holds (the player item it waits on) is then reachable from a suppressed
// allocation and not reported; an item leaked any other way still is.
const char* __lsan_default_suppressions()
{
    return "leak:PlayerOpening::loadTrackInfo\n"
           "leak:PlayerOpening::handleItemFailure\n"
           "leak:PlayerOpening::waitForWebPlaybackProbe\n"
           "leak:WebPlaybackProbe::probeWebPlayback\n"
           "leak:WebPlaybackProbe::performWebProbe\n"
           "leak:WebContextFetch::fetch\n"
           // Kept by system libraries until exit by design: libmpv's SDL audio output, the
           // session bus connection of the X11 platform, Mesa's software renderer, Chromium's
           // singletons inside Qt WebEngine and the font cache they fill.
           "leak:libQt6WebEngineCore.so\n"
           "leak:libfontconfig.so\n"
           "leak:libSDL2-2.0.so\n"
           "leak:libdbus-1.so\n"
           "leak:swrast_dri.so\n"
           "leak:libLLVM-15.so\n";
}

}
