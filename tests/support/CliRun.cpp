/*
 * Starts a program as a child process and collects its exit code and output. The constructor forks
 * and redirects the child's output to files under `capture_`, or stdout to a pipe or a given file;
 * `Stop`, `Wait` and the destructor then work on its pid. They share `status_`, which is set once
 * the child has been reaped. From then on the pid must not be signalled or waited for again, since
 * the system may give it to another process.
 */
#include "support/CliRun.h"

#include "support/TestData.h"

#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tessaly::test {
namespace {

std::string read_text(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

} // namespace

CliProcess::CliProcess(const std::filesystem::path& program_path,
                       const std::vector<std::string>& args, const std::filesystem::path& cwd,
                       const RunOptions& options)
    : options_(options) {
    // All strings and the argument array are made before the fork, because allocating memory in
    // the child is not safe if the parent has other threads. `argv` only borrows their characters,
    // so they have to live until the exec.
    const std::string program = program_path.string();
    const std::string out_path =
        (options.stdout_file ? *options.stdout_file : capture_.path() / "stdout").string();
    const std::string err_path = (capture_.path() / "stderr").string();
    const std::string folder = cwd.string();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int pipe_ends[2] = {-1, -1};
    // Close-on-exec keeps the program from inheriting the reading end, which would stop it from
    // noticing that the parent has closed its own. The copy that dup2 makes as stdout does not
    // carry the flag and stays open.
    if (options.stdout_pipe_read && ::pipe2(pipe_ends, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make a pipe for " + program);

    // Only calls that are safe between fork and exec in the child.
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("cannot start " + program);
    if (pid_ == 0) {
        const int out = options.stdout_pipe_read
                            ? pipe_ends[1]
                            : ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A failed setup ends with 127, like a failed exec. `_exit` skips the exit handlers and
        // stdio buffers copied from the parent.
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
            ::chdir(folder.c_str()) != 0)
            ::_exit(127);
        // Exec resets caught signals by itself but leaves ignored ones ignored, so a parent that
        // ignores SIGINT would otherwise pass that on.
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        for (const int signal_number : {SIGINT, SIGTERM, SIGHUP})
            ::sigaction(signal_number, &action, nullptr);
        // Limits survive exec, so setting this in the child binds the program and leaves the
        // parent alone.
        if (options.address_space) {
            const rlimit limit{*options.address_space, *options.address_space};
            if (::setrlimit(RLIMIT_AS, &limit) != 0)
                ::_exit(127);
        }
        ::execve(program.c_str(), argv.data(), environ);
        ::_exit(127);
    }
    // The parent has to drop its writing end, or the read in `Wait` would never see the end of a
    // short output.
    if (options.stdout_pipe_read) {
        ::close(pipe_ends[1]);
        pipe_read_end_ = pipe_ends[0];
    }
}

CliProcess::~CliProcess() {
    if (pipe_read_end_ >= 0)
        ::close(pipe_read_end_);
    // SIGKILL also ends a process that `Stop` has left stopped, so the wait below does return.
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

bool CliProcess::Stop() {
    if (status_)
        return false;
    ::kill(pid_, SIGSTOP);
    // WUNTRACED makes waitpid return for a stop as well as for an end.
    int status = 0;
    ::waitpid(pid_, &status, WUNTRACED);
    if (WIFSTOPPED(status))
        return true;
    // An ended child can be reaped only once, so its status is kept for `Wait`.
    status_ = status;
    return false;
}

CliRun CliProcess::Wait() {
    std::string piped;
    if (pipe_read_end_ >= 0) {
        // One read may give fewer bytes than asked for, hence the loop. The pipe is emptied and
        // closed before waiting for the child; a program blocked on a full pipe would otherwise
        // never end.
        piped.resize(*options_.stdout_pipe_read);
        std::size_t got = 0;
        while (got < piped.size()) {
            const ssize_t n = ::read(pipe_read_end_, piped.data() + got, piped.size() - got);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        piped.resize(got);
        ::close(pipe_read_end_);
        pipe_read_end_ = -1;
    }
    if (!status_) {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        status_ = status;
    }
    CliRun run;
    // A program ended by SIGKILL, signal 9, gives 137.
    run.exit_code = WIFEXITED(*status_) ? WEXITSTATUS(*status_) : 128 + WTERMSIG(*status_);
    if (options_.stdout_pipe_read)
        run.out = piped;
    else if (!options_.stdout_file)
        run.out = read_text(capture_.path() / "stdout");
    run.err = read_text(capture_.path() / "stderr");
    return run;
}

CliRun RunCli(const std::vector<std::string>& args, const std::filesystem::path& cwd,
              const RunOptions& options) {
    return RunProgram(BinDir() / "tessaly-cli", args, cwd, options);
}

CliRun RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                  const std::filesystem::path& cwd, const RunOptions& options) {
    // The temporary process object lives until the whole expression is done, so its capture files
    // are still there while `Wait` reads them.
    return CliProcess(program, args, cwd, options).Wait();
}

// Empty lines are kept, but a final LF does not start another one: "a\n\nb" gives "a", "" and "b",
// "a\n" gives only "a", and an empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace tessaly::test
