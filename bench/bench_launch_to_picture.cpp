// Launch to the picture on screen, seen from outside the player: starts a command and polls the
// X root window until a frame of the clip shows on it (a colour test pattern, so "a frame" is a
// share of strongly coloured pixels no window chrome reaches), then prints the milliseconds from
// the launch and ends the command. The same measure for any player, so ours and mpv compare
// as a user sees them, the dynamic loader and everything before main() included.
//
//   bench_launch_to_picture [--share PERCENT] [--timeout SECONDS] -- COMMAND [ARG...]
//
// Before the launch it waits for the screen to hold no such picture (the window of a previous
// run gone). Prints "launch_to_picture_ms=N polls=P" and kills the command; exit status 1 when no
// picture came in time.
// Needs DISPLAY (run under xvfb-run, as bench/launch_to_picture.sh does).
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Screen {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    uint16_t width = 0;
    uint16_t height = 0;
};

// The share (0..1) of sampled pixels whose channels differ by more than 96: saturated colour.
// Every 4th pixel of every 4th row; 32-bit ZPixmap (Xvfb's 24-bit depth), BGRX.
double colouredShare(const Screen& screen)
{
    xcb_get_image_cookie_t cookie = xcb_get_image(screen.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen.root, 0, 0,
                                                  screen.width, screen.height, ~0u);
    xcb_get_image_reply_t* reply = xcb_get_image_reply(screen.connection, cookie, nullptr);
    if (!reply)
        return 0;
    const uint8_t* data = xcb_get_image_data(reply);
    const int length = xcb_get_image_data_length(reply);
    const int stride = length / screen.height;
    long sampled = 0;
    long coloured = 0;
    for (int y = 0; y < screen.height; y += 4) {
        const uint8_t* row = data + static_cast<long>(y) * stride;
        for (int x = 0; x + 3 < stride && x / 4 < screen.width; x += 16) {
            const int b = row[x];
            const int g = row[x + 1];
            const int r = row[x + 2];
            const int high = std::max({r, g, b});
            const int low = std::min({r, g, b});
            ++sampled;
            if (high - low > 96)
                ++coloured;
        }
    }
    std::free(reply);
    return sampled ? double(coloured) / double(sampled) : 0;
}

// Killed at once: only the way to the picture is measured, and a player's own way of quitting
// would otherwise add to a whole-process timing of this tool.
void endChild(pid_t pid)
{
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

} // namespace

int main(int argc, char** argv)
{
    double share = 0.02;
    double timeoutSeconds = 30;
    int first = 1;
    for (; first < argc; ++first) {
        const std::string arg = argv[first];
        if (arg == "--share" && first + 1 < argc)
            share = std::atof(argv[++first]) / 100.0;
        else if (arg == "--timeout" && first + 1 < argc)
            timeoutSeconds = std::atof(argv[++first]);
        else if (arg == "--") {
            ++first;
            break;
        } else
            break;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: %s [--share PERCENT] [--timeout SECONDS] -- COMMAND [ARG...]\n", argv[0]);
        return 2;
    }

    Screen screen;
    screen.connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(screen.connection)) {
        std::fprintf(stderr, "no X display (DISPLAY=%s)\n", std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
        return 2;
    }
    const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(screen.connection)).data;
    screen.root = root->root;
    screen.width = root->width_in_pixels;
    screen.height = root->height_in_pixels;

    // A clear screen first: a previous run's window may still be going.
    const auto clearBy = Clock::now() + std::chrono::seconds(5);
    while (colouredShare(screen) >= share) {
        if (Clock::now() > clearBy) {
            std::fprintf(stderr, "the screen already shows a picture\n");
            return 2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const auto launched = Clock::now();
    const int spawned = posix_spawnp(&pid, argv[first], &actions, nullptr, argv + first, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", argv[first], std::strerror(spawned));
        return 2;
    }

    const auto deadline = launched + std::chrono::duration<double>(timeoutSeconds);
    long polls = 0;
    int status = 1;
    while (Clock::now() < deadline) {
        ++polls;
        if (colouredShare(screen) >= share) {
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - launched).count();
            std::printf("launch_to_picture_ms=%.1f polls=%ld\n", ms, polls);
            std::fflush(stdout);
            status = 0;
            break;
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            std::fprintf(stderr, "the command ended before a picture showed\n");
            xcb_disconnect(screen.connection);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (status != 0)
        std::fprintf(stderr, "no picture within %.0f s\n", timeoutSeconds);
    endChild(pid);
    xcb_disconnect(screen.connection);
    return status;
}
