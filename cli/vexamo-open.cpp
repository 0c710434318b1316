// vexamo-open -a APPLICATION [--] FILE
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

#include <sys/stat.h>
#include <unistd.h>

#include "programversion.h"

namespace {

constexpr int exitDone = 0;
constexpr int exitCannotOpen = 1;
constexpr int exitUsage = 2;

const char usage[] = R"(Usage: vexamo-open -a APPLICATION [--] FILE
       vexamo-open --help | --version

Opens FILE in APPLICATION: an executable file (a name without a slash is looked
up in PATH) is started with FILE as its only argument; a desktop entry (a name
ending in .desktop) is launched with FILE through `gio launch`. The program is
started directly, never through a shell. An empty FILE starts the application
without a file. FILE is taken as it stands, even when it begins with '-'.

Options:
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
    return text.size() >= suffix.size()
        && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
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

int run(const std::vector<std::string> &command)
{
    std::vector<char *> argv;
    for (const std::string &argument : command)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data()); // a path, found by locate()
    return fail(command.front(), std::strerror(errno));
}

} // namespace

int main(int argc, char *argv[])
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::fputs(usage, stdout);
        return exitDone;
    }
    if (arguments.size() == 1 && arguments[0] == "--version") {
        std::puts("vexamo-open " VEXAMO_VERSION);
        return exitDone;
    }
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
    return run(command);
}
