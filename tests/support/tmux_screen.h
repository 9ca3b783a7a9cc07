// tmux_screen.h — a program on a real terminal, tmux, whose screen is read
// back: keys sent as a user types them (send-keys), text pasted as a
// terminal pastes it (paste-buffer, bracketed when the program asked), the
// screen and the cursor read (capture-pane), the terminal resized. Each
// TmuxScreen has a tmux server of its own, on a socket in a scratch folder
// of its own, so that tests that run at once never meet; it is killed, by
// that socket, when the TmuxScreen goes. The pane's locale is C.UTF-8, which
// a fresh Debian has, so that tmux and the program reckon the same widths.
//
// USAGE
//   test_tmux::TmuxScreen screen(40, 12, {MOVIE_BINARY}, {"WAVEMOVIE_DISPLAY=none"});
//   ASSERT_TRUE(screen.started());
//   ASSERT_TRUE(screen.shows("about 300 kilobytes."));   // waits for it, 20 s at most
//   screen.type("日本語");
//   screen.keys({"Left", "Left"});
//   screen.rows();                                         // what each row shows
//   screen.cursor();                                       // {column, row}
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char **environ;

namespace test_tmux {

using namespace std::chrono_literals;

class TmuxScreen {
public:
    // `command` runs in a pane of columns x rows, in `folder` (the scratch
    // folder when empty), with `environment` added to the pane's. The pane
    // stays once the command has ended, for its screen to be read.
    TmuxScreen(int columns, int rows, const std::vector<std::string> &command,
               const std::vector<std::string> &environment = {}, std::filesystem::path folder = {})
        : scratch_(std::filesystem::temp_directory_path() /
                   ("tmux-screen-" + std::to_string(getpid()) + "-" + std::to_string(next_number())))
    {
        std::filesystem::remove_all(scratch_);
        std::filesystem::create_directories(scratch_);
        socket_ = (scratch_ / "socket").string();
        std::ofstream((scratch_ / "tmux.conf").string()) << "set -g remain-on-exit on\nset -g history-limit 5000\n";
        std::vector<std::string> args = {"-f", (scratch_ / "tmux.conf").string(), "-u", "new-session", "-d",
                                         "-x", std::to_string(columns), "-y", std::to_string(rows),
                                         "-c", (folder.empty() ? scratch_ : folder).string(), "--",
                                         "env", "LC_ALL=C.UTF-8", "TERM=tmux-256color"};
        args.insert(args.end(), environment.begin(), environment.end());
        args.insert(args.end(), command.begin(), command.end());
        // The server it starts keeps the descriptors it was given: no pipe.
        started_ = tmux(args, false).first == 0;
    }
    TmuxScreen(const TmuxScreen &) = delete;
    TmuxScreen &operator=(const TmuxScreen &) = delete;
    ~TmuxScreen()
    {
        tmux({"kill-server"});
        std::error_code ignored;
        std::filesystem::remove_all(scratch_, ignored);
    }

    bool started() const { return started_; }
    const std::filesystem::path &scratch() const { return scratch_; }

    // What each row of the pane shows, its blanks at the end left out.
    std::vector<std::string> rows()
    {
        std::vector<std::string> rows;
        std::string text = tmux({"capture-pane", "-p", "-t", "0"}).second;
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            rows.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return rows;
    }
    // Every row, the history's too, as one text, rows that the terminal
    // wrapped joined again.
    std::string everything() { return tmux({"capture-pane", "-p", "-J", "-S", "-", "-t", "0"}).second; }
    // The cursor: column, row (0 the first).
    std::pair<int, int> cursor()
    {
        const std::string place = tmux({"display-message", "-p", "-t", "0", "#{cursor_x} #{cursor_y}"}).second;
        const std::size_t blank = place.find(' ');
        if (blank == std::string::npos) return {-1, -1};
        return {std::stoi(place.substr(0, blank)), std::stoi(place.substr(blank + 1))};
    }

    // Waits until `done()` holds of the screen, looking again every 20 ms, at
    // most `limit`.
    bool until(const std::function<bool()> &done, std::chrono::milliseconds limit = 20s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }
    // Until some row (rows wrapped joined) holds `text`.
    bool shows(const std::string &text, std::chrono::milliseconds limit = 20s)
    {
        return until([&] { return everything().find(text) != std::string::npos; }, limit);
    }

    // Keys by tmux's names (Left, Home, Enter, C-z, ...), and text typed as
    // it is, a key a character.
    void keys(const std::vector<std::string> &names)
    {
        std::vector<std::string> args = {"send-keys", "-t", "0"};
        args.insert(args.end(), names.begin(), names.end());
        tmux(args);
    }
    void type(const std::string &text) { tmux({"send-keys", "-t", "0", "-l", text}); }
    // Bytes as they are, given in hexadecimal ("1b", "5b", ...).
    void bytes(const std::vector<std::string> &hex)
    {
        std::vector<std::string> args = {"send-keys", "-t", "0", "-H"};
        args.insert(args.end(), hex.begin(), hex.end());
        tmux(args);
    }
    // Text pasted, between the marks of a bracketed paste when the program
    // asked for them.
    void paste(const std::string &text)
    {
        tmux({"set-buffer", "--", text});
        tmux({"paste-buffer", "-p", "-t", "0"});
    }
    // The terminal resized, and the program told so: tmux reflows its rows at
    // once but sizes the terminal a moment later, which is when the program
    // is signalled.
    bool resize(int columns, int rows)
    {
        tmux({"resize-window", "-t", "0", "-x", std::to_string(columns), "-y", std::to_string(rows)});
        std::string tty = tmux({"display-message", "-p", "-t", "0", "#{pane_tty}"}).second;
        if (!tty.empty() && tty.back() == '\n') tty.pop_back();
        const int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool sized = until([&] {
            winsize size{};
            return ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col == columns && size.ws_row == rows;
        });
        close(fd);
        return sized;
    }

    // tmux with `args` on this screen's server: its status and, when
    // `output`, its output.
    std::pair<int, std::string> tmux(std::vector<std::string> args, bool output = true)
    {
        args.insert(args.begin(), {"tmux", "-S", socket_});
        std::vector<char *> argv;
        for (std::string &arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0) return {-1, {}};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (output)
            posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        else
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, out[1]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // tmux itself in C.UTF-8 too, for its widths; not inside another
        // tmux, whatever runs the tests.
        std::vector<std::string> variables = {"LC_ALL=C.UTF-8"};
        for (char **each = environ; *each; ++each) {
            const std::string variable = *each;
            if (!variable.starts_with("LC_ALL=") && !variable.starts_with("TMUX=")) variables.push_back(variable);
        }
        std::vector<char *> envp;
        for (std::string &variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        pid_t pid = -1;
        const int spawned = posix_spawnp(&pid, "tmux", &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        std::string said;
        char chunk[4096];
        for (ssize_t n; spawned == 0 && (n = read(out[0], chunk, sizeof chunk)) != 0;) {
            if (n > 0) said.append(chunk, static_cast<std::size_t>(n));
            else if (errno != EINTR) break;
        }
        close(out[0]);
        int status = -1;
        if (spawned == 0) waitpid(pid, &status, 0);
        return {spawned == 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1, said};
    }

private:
    static int next_number()
    {
        static int number = 0;
        return ++number;
    }

    std::filesystem::path scratch_;
    std::string socket_;
    bool started_ = false;
};

}  // namespace test_tmux
