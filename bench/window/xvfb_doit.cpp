// bench-window-xvfb: "Do It" in the real window program on a real X server,
// against a yardstick build of the program, on the same file in the same run.
//
//   bench-window-xvfb --yardstick PATH [--program PATH] [--lines N[,N...]] [--runs R] [--keep DIR]
//
// Needs DISPLAY (run it under tests/window/with-xvfb.sh). For each size it
// writes one file of record lines; then, R times, alternating the programs,
// it starts each program in the file's folder, waits for its window, clicks
// "Do It" through the XTEST extension and times the click until the total
// label and both panes show new pixels (the run is over and the window has
// painted). The program's peak memory is its maximum resident size as the
// kernel reports it when it has ended; the window is closed as a window
// manager closes it (WM_DELETE_WINDOW) and the time until the process ends
// is measured. Prints the medians and whether the budgets are met; exits 1
// when one is not.
#include "source_lines.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

const char* const kCaption = "Velmoor, vers: 11 Sept 21";

// Regions of the client area, in design pixels at 96 dpi, that a run must
// repaint: the total label's row, and the first lines of both panes.
struct Region {
    int x, y, w, h;
};
const Region kRegions[] = {{0, 56, 240, 16}, {16, 86, 198, 60}, {232, 86, 297, 60}};
const int kDoItX = 52, kDoItY = 20;

struct Sample {
    double seconds = 0; // click until painted
    double peakMiB = 0; // maximum resident size over the process's life
    double closeSeconds = 0;
    bool ok = false;
};

class XConnection {
public:
    XConnection() : d_(XOpenDisplay(nullptr)) {}
    ~XConnection()
    {
        if (d_) XCloseDisplay(d_);
    }
    ::Display* get() const { return d_; }

    // The top-level window with the caption that belongs to pid, mapped.
    std::optional<Window> findWindow(pid_t pid)
    {
        const Atom pidAtom = XInternAtom(d_, "_NET_WM_PID", False);
        Window root = DefaultRootWindow(d_), parent = 0, *children = nullptr;
        unsigned count = 0;
        std::optional<Window> found;
        if (!XQueryTree(d_, root, &root, &parent, &children, &count)) return found;
        for (unsigned i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            if (!XFetchName(d_, children[i], &name) || !name) continue;
            const bool captionMatches = std::strcmp(name, kCaption) == 0;
            XFree(name);
            if (!captionMatches) continue;
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d_, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                                   &data) == Success &&
                data && items == 1) {
                const auto owner = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
                XWindowAttributes attributes{};
                if (owner == pid && XGetWindowAttributes(d_, children[i], &attributes) &&
                    attributes.map_state == IsViewable)
                    found = children[i];
            }
            if (data) XFree(data);
        }
        if (children) XFree(children);
        return found;
    }

    std::string grab(Window w, const Region& r)
    {
        XImage* image =
            XGetImage(d_, w, r.x, r.y, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h), AllPlanes, ZPixmap);
        if (!image) return {};
        std::string pixels(image->data, static_cast<std::size_t>(image->bytes_per_line) * image->height);
        XDestroyImage(image);
        return pixels;
    }

    void click(Window w, int x, int y)
    {
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(d_, w, DefaultRootWindow(d_), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(d_, -1, rootX, rootY, CurrentTime);
        XTestFakeButtonEvent(d_, 1, True, CurrentTime);
        XTestFakeButtonEvent(d_, 1, False, CurrentTime);
        XFlush(d_);
    }

    void askToClose(Window w)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = XInternAtom(d_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(d_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(d_, w, False, NoEventMask, &event);
        XFlush(d_);
    }

private:
    ::Display* d_;
};

// Waits for the child to end, up to limit seconds; fills the peak memory.
bool reap(pid_t pid, double limit, Sample& sample)
{
    const auto start = Clock::now();
    for (;;) {
        int status = 0;
        rusage usage{};
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) {
            sample.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
            return true;
        }
        if (secondsSince(start) > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

Sample measure(XConnection& x, const std::string& program, const std::string& folder, double timeout)
{
    Sample sample;
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        const std::string log = folder + "/program.log";
        freopen(log.c_str(), "a", stdout);
        freopen(log.c_str(), "a", stderr);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::optional<Window> window;
    const auto started = Clock::now();
    while (!(window = x.findWindow(pid)) && secondsSince(started) < 30)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!window) {
        std::fprintf(stderr, "%s: no window\n", program.c_str());
        kill(pid, SIGKILL);
        reap(pid, 10, sample);
        return sample;
    }
    // The first paint settles: the same pixels twice, 200 ms apart.
    std::vector<std::string> before(std::size(kRegions));
    for (std::string last;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::string now;
        for (std::size_t i = 0; i < before.size(); ++i) now += (before[i] = x.grab(*window, kRegions[i]));
        if (now == last) break;
        last = std::move(now);
    }

    const auto clicked = Clock::now();
    x.click(*window, kDoItX, kDoItY);
    std::vector<bool> changed(before.size(), false);
    while (secondsSince(clicked) < timeout) {
        bool all = true;
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (!changed[i]) changed[i] = x.grab(*window, kRegions[i]) != before[i];
            all = all && changed[i];
        }
        if (all) {
            sample.seconds = secondsSince(clicked);
            sample.ok = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!sample.ok)
        std::fprintf(stderr, "%s: the window did not show the run within %.0f s\n", program.c_str(), timeout);

    // A moment of the idle work that follows a run, then the close.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto closing = Clock::now();
    x.askToClose(*window);
    if (reap(pid, 30, sample)) {
        sample.closeSeconds = secondsSince(closing);
    } else {
        std::fprintf(stderr, "%s: still running 30 s after the close\n", program.c_str());
        sample.ok = false;
        kill(pid, SIGKILL);
        reap(pid, 10, sample);
    }
    return sample;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Options {
    std::string yardstick;
    std::string program = VELMOOR_PROGRAM;
    std::vector<long> sizes{1000000, 10000000};
    int runs = 3;
    std::string keep;
};

bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--yardstick" && hasValue) o.yardstick = argv[++i];
        else if (a == "--program" && hasValue) o.program = argv[++i];
        else if (a == "--runs" && hasValue) o.runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--keep" && hasValue) o.keep = argv[++i];
        else if (a == "--lines" && hasValue) {
            o.sizes.clear();
            std::stringstream list(argv[++i]);
            for (std::string item; std::getline(list, item, ',');) o.sizes.push_back(std::atol(item.c_str()));
        } else {
            return false;
        }
    }
    if (o.yardstick.empty()) return false;
    // The programs start in the file's folder: relative paths are taken from here.
    o.yardstick = std::filesystem::absolute(o.yardstick).string();
    o.program = std::filesystem::absolute(o.program).string();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: %s --yardstick PATH [--program PATH] [--lines N[,N...]] [--runs R] [--keep DIR]\n",
                     argv[0]);
        return 2;
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "no DISPLAY: run it under tests/window/with-xvfb.sh\n");
        return 2;
    }
    XConnection x;
    if (!x.get()) {
        std::fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(x.get(), &event, &error, &major, &minor)) {
        std::fprintf(stderr, "the X server has no XTEST extension\n");
        return 2;
    }

    namespace fs = std::filesystem;
    const fs::path folder =
        o.keep.empty() ? fs::temp_directory_path() / ("velmoor-bench-" + std::to_string(getpid())) : fs::path(o.keep);
    fs::create_directories(folder);
    std::printf("yardstick: %s\nprogram:   %s\n", o.yardstick.c_str(), o.program.c_str());

    bool allMet = true;
    for (const long lines : o.sizes) {
        const fs::path source = folder / "StatesWithArea.txt";
        velmoor::bench::writeSourceLines(source.string(), lines);
        const double fileMiB = static_cast<double>(fs::file_size(source)) / (1024.0 * 1024.0);
        std::printf("\n== %ld lines, %.1f MiB\n", lines, fileMiB);
        std::fflush(stdout);
        const double timeout = 60.0 + static_cast<double>(lines) / 100000.0;
        std::vector<Sample> base, ours;
        for (int run = 0; run < o.runs; ++run) {
            // Alternate which one goes first, so neither always meets a cold cache.
            for (int turn = 0; turn < 2; ++turn) {
                const bool yardstickTurn = (run + turn) % 2 == 0;
                Sample s = measure(x, yardstickTurn ? o.yardstick : o.program, folder.string(), timeout);
                std::printf("  %-9s run %d: %s %.3f s, peak %.1f MiB, closed in %.3f s\n",
                            yardstickTurn ? "yardstick" : "program", run + 1, s.ok ? "painted after" : "FAILED",
                            s.seconds, s.peakMiB, s.closeSeconds);
                std::fflush(stdout);
                (yardstickTurn ? base : ours).push_back(s);
            }
        }
        auto column = [](const std::vector<Sample>& v, double Sample::*field) {
            std::vector<double> out;
            for (const Sample& s : v) out.push_back(s.*field);
            return out;
        };
        const bool allOk = std::all_of(ours.begin(), ours.end(), [](const Sample& s) { return s.ok; }) &&
                           std::all_of(base.begin(), base.end(), [](const Sample& s) { return s.ok; });
        const double baseTime = median(column(base, &Sample::seconds));
        const double ourTime = median(column(ours, &Sample::seconds));
        const std::vector<double> peaks = column(ours, &Sample::peakMiB);
        const double ourPeak = *std::max_element(peaks.begin(), peaks.end());
        std::vector<double> closes = column(ours, &Sample::closeSeconds);
        const double slowestClose = *std::max_element(closes.begin(), closes.end());
        const double peakBudget = lines <= 1000000 ? 250.0 * 1000 * 1000 / (1024.0 * 1024.0) : 4.0 * fileMiB;

        const bool timeMet = allOk && ourTime <= baseTime / 3.0;
        const bool peakMet = allOk && ourPeak <= peakBudget;
        const bool closeMet = allOk && slowestClose <= 1.0;
        std::printf("  yardstick: %.3f s (median), peak %.1f MiB (median)\n", baseTime,
                    median(column(base, &Sample::peakMiB)));
        std::printf("  program:   %.3f s (median), %.2fx faster\n", ourTime, ourTime > 0 ? baseTime / ourTime : 0.0);
        std::printf("  budget time  <= 1/3 of the yardstick (%.3f s): %s\n", baseTime / 3.0,
                    timeMet ? "met" : "NOT MET");
        std::printf("  budget peak  <= %.1f MiB: %.1f MiB, %s\n", peakBudget, ourPeak, peakMet ? "met" : "NOT MET");
        std::printf("  budget close <= 1 s: slowest %.3f s, %s\n", slowestClose, closeMet ? "met" : "NOT MET");
        allMet = allMet && timeMet && peakMet && closeMet;
        std::fflush(stdout);
    }
    if (o.keep.empty()) fs::remove_all(folder);
    std::printf("\n%s\n", allMet ? "all budgets met" : "some budget NOT MET");
    return allMet ? 0 : 1;
}
