// vexamo-open [--detach] -a APPLICATION [--] FILE
//
// Opens FILE in APPLICATION, for platforms that have no `open -a` of their own. An executable
// file is run with FILE as its only argument; a desktop entry (*.desktop) is launched with FILE
// through `gio launch`. The program is executed directly, never through a shell, so every
// argument reaches it as it stands. An empty FILE starts the application without a file.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/processend.h"
#include "common/programversion.h"

namespace {

constexpr int exitDone = 0;
constexpr int exitCannotOpen = 1;
constexpr int exitUsage = 2;

const char usage[] = R"(Usage: vexamo-open [--detach] -a APPLICATION [--] FILE
       vexamo-open --help | --version

Opens FILE in APPLICATION: an executable file (a name without a slash is looked
up in PATH) is started with FILE as its only argument; a desktop entry (a name
ending in .desktop) is launched with FILE through `gio launch`. The program is
started directly, never through a shell. An empty FILE starts the application
without a file. FILE is taken as it stands, even when it begins with '-'.

Options:
  --detach        start the program in a session of its own, its input and
                  output on /dev/null, and end as soon as it runs: exit status 0,
                  or 1 with the reason when it cannot be started (a desktop
                  entry: when gio fails)
  -a APPLICATION  the program or desktop entry to open FILE in
  -h, --help      show this help and exit
  --version       show the name and version and exit
  --              end of the options: the next argument is FILE

Exit status: that of the program started (a desktop entry: that of gio); 1 when
the application cannot be started; 2 for a usage error.
)";

const std::string desktopEntrySuffix = ".desktop";

bool endsWith(const std::string &text, const std::string &suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The message stays on one line whatever the name holds.
std::string printable(std::string text)
{
    for (char &c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    }
    return text;
}

int fail(const std::string &application, const std::string &reason)
{
    std::fprintf(stderr, "vexamo-open: %s: %s\n", printable(application).c_str(), reason.c_str());
    return exitCannotOpen;
}

// Why path cannot be used as an application, or the empty text when it can.
std::string unusableReason(const std::string &path, int accessMode)
{
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return std::strerror(errno);
    if (!S_ISREG(status.st_mode))
        return "not a file";
    if (access(path.c_str(), accessMode) != 0)
        return accessMode == X_OK ? "not executable" : std::strerror(errno);
    return std::string();
}

// A name without a slash is looked up in PATH, the way a shell finds a command; empty PATH
// entries are skipped rather than read as the working directory.
std::string locate(const std::string &name)
{
    if (name.find('/') != std::string::npos)
        return name;
    const char *searchPath = std::getenv("PATH");
    std::string directories = searchPath ? searchPath : "";
    std::size_t start = 0;
    while (start <= directories.size()) {
        std::size_t end = directories.find(':', start);
        if (end == std::string::npos)
            end = directories.size();
        if (end > start) {
            const std::string candidate = directories.substr(start, end - start) + '/' + name;
            if (unusableReason(candidate, X_OK).empty())
                return candidate;
        }
        start = end + 1;
    }
    return std::string();
}

// gio takes a leading '-' for an option; "./" names the same file without one.
std::string notAnOption(const std::string &path)
{
    return path.rfind('-', 0) == 0 ? "./" + path : path;
}

std::vector<char *> argumentVector(const std::vector<std::string> &command)
{
    std::vector<char *> argv;
    for (const std::string &argument : command)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

int run(const std::vector<std::string> &command)
{
    std::vector<char *> argv = argumentVector(command);
    execv(argv[0], argv.data()); // a path, found by locate()
    return fail(command.front(), std::strerror(errno));
}

// Starts command in a session of its own, its input and output on /dev/null, and tells
// whether it runs: the exec's error comes back through a pipe that a successful exec closes.
// gio ends once it has launched the entry, so it is waited for and its status is the answer.
int runDetached(const std::string &application, const std::vector<std::string> &command, bool waitForIt)
{
    std::vector<char *> argv = argumentVector(command);
    int execError[2];
    if (pipe2(execError, O_CLOEXEC) != 0)
        return fail(application, std::strerror(errno));
    const pid_t child = fork();
    if (child < 0)
        return fail(application, std::strerror(errno));
    if (child == 0) {
        close(execError[0]);
        setsid();
        const int null = open("/dev/null", O_RDWR);
        for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            dup2(null, stream);
        execv(argv[0], argv.data());
        const int error = errno;
        [[maybe_unused]] const ssize_t written = write(execError[1], &error, sizeof error);
        _exit(127);
    }
    close(execError[1]);
    int error = 0;
    ssize_t got;
    do
        got = read(execError[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    close(execError[0]);
    if (got == sizeof error) {
        waitpid(child, nullptr, 0);
        return fail(command.front(), std::strerror(error));
    }
    if (!waitForIt)
        return exitDone; // the program, left behind, is reaped by init
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return exitDone;
    return fail(application,
                WIFEXITED(status) ? "gio launch failed with exit status " + std::to_string(WEXITSTATUS(status))
                                  : std::string("gio launch ended by a signal"));
}

} // namespace

int main(int argc, char *argv[])
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::fputs(usage, stdout);
        return endProcess(exitDone);
    }
    if (arguments.size() == 1 && arguments[0] == "--version") {
        std::puts("vexamo-open " VEXAMO_VERSION);
        return endProcess(exitDone);
    }
    const bool detach = !arguments.empty() && arguments.front() == "--detach";
    if (detach)
        arguments.erase(arguments.begin());
    // -a APPLICATION, then FILE, with or without "--" before it; FILE is never an option, so
    // that a name beginning with '-' reaches the application as it is.
    const bool endMarked = arguments.size() == 4 && arguments[2] == "--";
    if ((arguments.size() != 3 && !endMarked) || arguments[0] != "-a") {
        std::fprintf(stderr, "vexamo-open: wrong usage\n\n%s", usage);
        return exitUsage;
    }
    const std::string application = arguments[1];
    const std::string file = arguments.back();

    std::vector<std::string> command;
    bool isDesktopEntry = false;
    if (endsWith(application, desktopEntrySuffix)) {
        const std::string reason = unusableReason(application, R_OK);
        if (!reason.empty())
            return fail(application, reason);
        // Looked up as the application is: execvp would take an empty PATH entry for the
        // working directory and run a ./gio found there.
        const std::string gio = locate("gio");
        if (gio.empty())
            return fail("gio", "not found");
        command = {gio, "launch", notAnOption(application)};
        isDesktopEntry = true;
        if (!file.empty())
            command.push_back(notAnOption(file));
    } else {
        const std::string program = locate(application);
        if (program.empty())
            return fail(application, "not found");
        const std::string reason = unusableReason(program, X_OK);
        if (!reason.empty())
            return fail(application, reason);
        command = {program};
        if (!file.empty())
            command.push_back(file);
    }
    return detach ? runDetached(application, command, isDesktopEntry) : run(command);
}
