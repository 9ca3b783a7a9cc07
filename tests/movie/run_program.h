// run_program.h — runs the built movie maker as a user would, with scripted input.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct ProgramRun {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or 128 + signal
};

inline std::string read_file(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh empty folder for one test's files.
inline std::filesystem::path scratch_dir(const std::string &name)
{
    auto dir = std::filesystem::temp_directory_path() / ("wavemovie-" + name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

struct RunOptions {
    long file_size_limit = -1;  // bytes, RLIMIT_FSIZE in the child
    mode_t umask_value = 022;
    std::vector<int> closed_fds{};  // standard descriptors the program starts without
    // Standard output on a pseudo-terminal (no output processing, so the
    // bytes arrive as written) instead of a file.
    bool stdout_terminal = false;
    // Standard output on this file instead (/dev/full: every write fails).
    std::string stdout_path{};
};

// Runs `program` in `dir` with `input` as its whole standard input.
inline ProgramRun run_program(const std::string &program, const std::string &input, const std::filesystem::path &dir,
                              RunOptions options = {})
{
    const auto in_path = dir / ".stdin", out_path = dir / ".stdout", err_path = dir / ".stderr";
    std::ofstream(in_path, std::ios::binary) << input;
    int master = -1, slave = -1;
    if (options.stdout_terminal) {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
        termios modes{};
        tcgetattr(slave, &modes);
        modes.c_oflag &= static_cast<tcflag_t>(~OPOST);
        tcsetattr(slave, TCSANOW, &modes);
    }
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        const std::string out_name = options.stdout_path.empty() ? out_path.string() : options.stdout_path;
        int in = open(in_path.c_str(), O_RDONLY), out = open(out_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
            err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (slave >= 0) {
            dup2(slave, 1);
            close(slave);
            close(master);
        }
        for (int fd : options.closed_fds) close(fd);
        umask(options.umask_value);
        if (options.file_size_limit >= 0) {
            rlimit limit{static_cast<rlim_t>(options.file_size_limit), static_cast<rlim_t>(options.file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        setenv("WAVEMOVIE_DISPLAY", "none", 1);
        execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    std::string terminal_out;
    if (slave >= 0) {
        // Read as it comes, so the program never waits on a full terminal;
        // the read fails once the program's end closed the last slave.
        close(slave);
        char buf[4096];
        for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR);)
            if (n > 0) terminal_out.append(buf, static_cast<std::size_t>(n));
        close(master);
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    ProgramRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    run.out = options.stdout_terminal ? terminal_out : read_file(out_path);
    run.err = read_file(err_path);
    for (const auto &p : {in_path, out_path, err_path}) std::filesystem::remove(p);
    return run;
}
