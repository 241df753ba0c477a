// Default options of the sanitizers, linked into every executable of a MIRVANTA_SANITIZE build.
// The environment (ASAN_OPTIONS, UBSAN_OPTIONS, LSAN_OPTIONS) still overrides each of them.

extern "C" {

// A report ends the process with a failure, so the test that caused it fails.
const char* __asan_default_options()
{
    return "abort_on_error=1:detect_leaks=1:strict_string_checks=1:check_initialization_order=1";
}

const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

// Leaks that are not ours to fix (filled in from the reports of a full run).
const char* __lsan_default_suppressions()
{
    return "";
}

}
