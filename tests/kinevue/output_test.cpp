// Outputs that are complete or absent, never written over their input; and
// inputs that cost only the frames used and never hang.
#include "cli.h"
#include "html_export.h"
#include "platform/file_io.h"
#include "progress.h"

#include "fd_io.h"

#include "fake_clock.h"
#include "fixtures.h"
#include "recording_display.h"
#include "gif_decode.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/magic.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <sched.h>
#include <spawn.h>
#include <utmp.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "terminal.h"

using namespace kinevue;
using host::write_output;
namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status = -1;
    std::string err;
};

// The command, with the none display.
Outcome run(const std::vector<std::string> &args, const Telling &telling = {})
{
    std::ostringstream out, err;
    Outcome outcome;
    test_clock::FakeClock clock;
    test_display::RecordingDisplay none(clock, {}, false);
    outcome.status = run_kinevue(args, out, err, none.opener(), clock, telling);
    outcome.err = err.str();
    return outcome;
}

// The names in a directory, hidden ones (temporary files) included.
std::vector<std::string> listing(const fs::path &dir)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs `body` in a child process; its wait status and its peak memory.
struct ChildEnd {
    int status = 0;
    long max_rss_kb = 0;
};
template <class Body> ChildEnd in_child(Body body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        body();
        ::_exit(0);
    }
    ChildEnd end;
    rusage usage{};
    EXPECT_EQ(::wait4(child, &end.status, 0, &usage), child);
    end.max_rss_kb = usage.ru_maxrss;
    return end;
}

// The program itself, in a child, with a setup step before exec; its
// messages go to `err_file`, opened before the setup (which may change the
// user).
template <class Setup>
ChildEnd program(const std::vector<std::string> &args, Setup setup, const std::string &err_file = "/dev/null")
{
    return in_child([&] {
        const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(err, STDERR_FILENO);
        setup();
        std::vector<char *> argv{const_cast<char *>(KINEVUE_BINARY)};
        for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        ::setenv("WAVEMOVIE_DISPLAY", "none", 1);
        ::execv(KINEVUE_BINARY, argv.data());
        ::_exit(127);
    });
}

// An EGA movie of `frames` blank frames that takes no room on the disc.
bool sparse_movie(const std::string &name, std::uint64_t frames)
{
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool sized = ::ftruncate(fd, static_cast<off_t>(frames * 28000)) == 0;
    ::close(fd);
    return sized;
}

// Under AddressSanitizer freed memory is held back for a while (256 MB by
// default); that is the sanitizer's, not the program's. For a child before
// it starts the program.
void hold_back_little_freed_memory()
{
    const char *options = std::getenv("ASAN_OPTIONS");
    const std::string held = std::string(options != nullptr ? options : "") + ":quarantine_size_mb=8";
    ::setenv("ASAN_OPTIONS", held.c_str(), 1);
}

// From now on, in this process, a file system that makes no unnamed files:
// an open() with O_TMPFILE fails with EOPNOTSUPP, as it does there. False
// when the kernel takes no such filter.
bool without_unnamed_files()
{
    constexpr unsigned unnamed_flag = O_TMPFILE & ~O_DIRECTORY;
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, unnamed_flag, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// The two ways an output is written: an unnamed file given its name, or,
// where the file system makes no unnamed files, a named temporary file.
struct Way {
    const char *what;
    bool named_temporary;
};
constexpr Way ways[] = {{"unnamed file", false}, {"named temporary", true}};
constexpr int no_filter = 77;  // a child's status: the way could not be set up

// A name of our own that the named temporary file has: hidden, short.
bool own_temporary_name(const std::string &name)
{
    return name.size() == 15 && name.starts_with(".kinevue-");
}

// The user nobody and its group, for the tests that act as an ordinary
// user; nothing where there is none.
struct User {
    uid_t uid;
    gid_t gid;
};
std::optional<User> nobody()
{
    const passwd *entry = ::getpwnam("nobody");
    if (entry == nullptr) return std::nullopt;
    return User{entry->pw_uid, entry->pw_gid};
}
constexpr const char *cannot_change_user = "the test acts as the user nobody, which only root can become";

// In a child, from now on: `user`, with no other group.
void become(const User &user)
{
    if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0) ::_exit(126);
}

// Whether a program of the system ends with status 0, its output dropped.
bool tool_succeeds(const std::vector<std::string> &args)
{
    posix_spawn_file_actions_t quiet;
    ::posix_spawn_file_actions_init(&quiet);
    ::posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(&quiet, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char *> argv;
    for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const bool spawned = ::posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ) == 0;
    ::posix_spawn_file_actions_destroy(&quiet);
    int status = 0;
    return spawned && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A FAT file system of its own, a small image mounted through FUSE
// (fusefat) at `dir` while the object lives: a file system with no modes,
// whose fchmod fails with ENOSYS and which makes no unnamed files. Where
// that cannot be done here, mounted() is false and why() says why. The
// daemon ends with the test's process, and the mount with the daemon
// (auto_unmount), however the test ends.
class FatMount {
public:
    FatMount(const std::string &image, const std::string &dir) : dir_(dir)
    {
        fs::create_directory(dir);
        if (!tool_succeeds({"mkfs.fat", "-C", image, "1024"})) {
            why_ = "mkfs.fat (dosfstools) cannot make a FAT image here";
            return;
        }
        // The mount table tells of each change to whoever polls it.
        const int table = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        const pid_t parent = ::getpid();
        daemon_ = ::fork();
        if (daemon_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) ::_exit(1);
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, STDOUT_FILENO);
            ::dup2(quiet, STDERR_FILENO);
            ::execlp("fusefat", "fusefat", "-f", "-o", "rw+,auto_unmount", image.c_str(), dir.c_str(),
                     static_cast<char *>(nullptr));
            ::_exit(127);
        }
        const int ended = static_cast<int>(::syscall(SYS_pidfd_open, daemon_, 0));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!(mounted_ = on_fuse())) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd changes[2] = {{table, POLLPRI, 0}, {ended, POLLIN, 0}};
            if (left.count() <= 0 || ::poll(changes, 2, static_cast<int>(left.count())) <= 0 || changes[1].revents) break;
        }
        if (table >= 0) ::close(table);
        if (ended >= 0) ::close(ended);
        if (!mounted_) why_ = "fusefat cannot mount a FAT image here (no FUSE?)";
    }
    FatMount(const FatMount &) = delete;
    FatMount &operator=(const FatMount &) = delete;
    ~FatMount()
    {
        if (daemon_ <= 0) return;
        // The daemon ends once its file system is unmounted; told to end, it
        // unmounts it.
        if (!mounted_ || !tool_succeeds({"fusermount", "-u", dir_})) ::kill(daemon_, SIGTERM);
        ::waitpid(daemon_, nullptr, 0);
    }

    bool mounted() const { return mounted_; }
    const std::string &why() const { return why_; }

private:
    bool on_fuse() const
    {
        struct statfs info {};
        return ::statfs(dir_.c_str(), &info) == 0 && info.f_type == FUSE_SUPER_MAGIC;
    }

    std::string dir_;
    pid_t daemon_ = -1;
    bool mounted_ = false;
    std::string why_;
};

// In a child: a tmpfs of 8 MB at `dir` that only this process and its
// children see, in a mount namespace of their own (for a user other than
// root, in a user namespace of its own too); false where none can be
// mounted.
bool private_tmpfs(const std::string &dir)
{
    if (::geteuid() != 0) {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    } else if (::unshare(CLONE_NEWNS) != 0) {
        return false;
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=8m") == 0;
}

class Outputs : public fixtures::ScratchDir {};

}  // namespace

TEST_F(Outputs, AnOutputThatIsAnInputIsRefusedBeforeAnythingIsWritten)
{
    const auto movie = fixtures::ega_movie(10);
    const std::string a = write("a.mov", movie), b = write("b.mov", movie), three = write("3.mov", movie);
    fs::create_hard_link(a, path("hard.gif"));
    fs::create_symlink("a.mov", path("link.gif"));
    struct Case {
        const char *what;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"same name", {a, "--gif", a}},
        {"hard link", {a, "--gif", path("hard.gif")}},
        {"symbolic link", {a, "--gif", path("link.gif")}},
        {"a PNG name of one frame", {three, "--png", path("%d.mov"), "--gif", path("new.gif")}},
        {"saved over a part", {a, b, "--save", b}},
        {"a part named twice", {a, b, a, "--save", path("x.mov"), "--gif", path("hard.gif")}},
        {"the page over its movie", {a, b, "--html", path("link.gif")}},
    };
    for (const Case &c : cases) {
        if (!html_player_built() && c.args.end()[-2] == "--html") continue;
        const auto before = listing(dir_);
        const Outcome outcome = run(c.args);
        EXPECT_EQ(outcome.status, exit_failure) << c.what;
        EXPECT_NE(outcome.err.find("nothing was written"), std::string::npos) << c.what << ": " << outcome.err;
        EXPECT_EQ(listing(dir_), before) << c.what;
        for (const std::string &input : {a, b, three}) EXPECT_TRUE(read(input) == movie) << c.what << " " << input;
    }
    EXPECT_TRUE(fs::is_symlink(path("link.gif")));
}

TEST_F(Outputs, TwoOutputsOfOneCommandThatAreOneFileAreRefused)
{
    const auto movie = fixtures::ega_movie(10);
    const std::string a = write("a.mov", movie);
    const std::vector<std::uint8_t> old_bytes = {'o', 'l', 'd'};
    write("old.gif", old_bytes);
    fs::create_symlink("old.gif", path("link.mov"));
    write("4.png", old_bytes);
    fs::create_hard_link(path("4.png"), path("7.png"));
    struct Case {
        const char *what;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"the GIF saved as the movie too", {a, "--gif", path("x"), "--save", path("x")}},
        {"a PNG name that is the GIF", {a, "--frame", "3", "--png", path("%d.gif"), "--gif", path("3.gif")}},
        {"an existing file by two names", {a, "--gif", path("old.gif"), "--save", path("link.mov")}},
        {"standard output twice", {a, "--gif", "-", "--save", "-"}},
        {"two PNG names of one file", {a, "--png", path("%d.png")}},
    };
    for (const Case &c : cases) {
        const auto before = listing(dir_);
        const Outcome outcome = run(c.args);
        EXPECT_EQ(outcome.status, exit_failure) << c.what;
        EXPECT_NE(outcome.err.find("would be the same file; nothing was written"), std::string::npos)
            << c.what << ": " << outcome.err;
        EXPECT_EQ(listing(dir_), before) << c.what;
    }
    EXPECT_TRUE(read(path("old.gif")) == old_bytes);
}

TEST_F(Outputs, ASymbolicLinkStaysALinkToTheNewFile)
{
    const std::string movie = write("wave.mov", fixtures::herc_movie(2));
    fs::create_directory(path("real"));
    std::ofstream(path("real/old.gif")) << "old";
    fs::create_symlink("real/old.gif", path("link.gif"));       // to a file
    fs::create_symlink("real/new.gif", path("dangling.gif"));   // to a name not there yet
    for (const char *link : {"link.gif", "dangling.gif"}) {
        ASSERT_EQ(run({movie, "--gif", path(link)}).status, exit_ok) << link;
        EXPECT_TRUE(fs::is_symlink(path(link))) << link;
        EXPECT_EQ(fixtures::decode_gif(read(path(link))).frames.size(), 2u) << link;
    }
    EXPECT_EQ(listing(dir_), (std::vector<std::string>{"dangling.gif", "link.gif", "real", "wave.mov"}));
    EXPECT_EQ(listing(path("real")), (std::vector<std::string>{"new.gif", "old.gif"}));
}

// An existing output that the shell's `>` could not write, by whatever name
// it is reached, or that has other hard links (which would keep its old
// bytes), is refused with the reason before any output is written. The user
// is nobody, in a folder of its own.
TEST_F(Outputs, AFileThatPlainWritingWouldNotTouchIsRefusedBeforeAnythingIsWritten)
{
    const std::optional<User> user = nobody();
    if (::geteuid() != 0 || !user) GTEST_SKIP() << cannot_change_user;
    const std::string movie = write("wave.mov", fixtures::ega_movie(3));
    const std::string mine = path("mine");
    fs::create_directory(mine);
    const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
    for (const char *name : {"keep.gif", "f0.png", "f1.png", "f2.png", "linked.gif"}) write("mine/" + std::string(name), old);
    fs::create_hard_link(mine + "/linked.gif", mine + "/other.gif");
    fs::create_symlink("keep.gif", mine + "/link.gif");
    for (const auto &entry : fs::directory_iterator(mine)) ASSERT_EQ(::lchown(entry.path().c_str(), user->uid, user->gid), 0);
    ASSERT_EQ(::chown(mine.c_str(), user->uid, user->gid), 0);
    ::chmod((mine + "/keep.gif").c_str(), 0444);
    ::chmod((mine + "/f2.png").c_str(), 0444);
    struct Case {
        std::vector<std::string> args;
        std::string refused;
        std::string why;
    };
    const Case cases[] = {
        {{"--gif", "keep.gif"}, "keep.gif", "Permission denied"},
        {{"--gif", "link.gif"}, "link.gif", "Permission denied"},
        // Each PNG is checked before any output is written.
        {{"--save", "new.mov", "--png", "f%d.png"}, "f2.png", "Permission denied"},
        {{"--gif", "linked.gif"}, "linked.gif", "the file has other hard links, which would keep its old bytes"},
    };
    const auto before = listing(mine);
    const std::string err_path = path("err.txt");
    for (const Case &c : cases) {
        std::vector<std::string> args = {movie};
        for (const std::string &arg : c.args) args.push_back(arg.starts_with("--") ? arg : mine + "/" + arg);
        const ChildEnd end = program(args, [&] { become(*user); }, err_path);
        ASSERT_TRUE(WIFEXITED(end.status)) << c.refused;
        EXPECT_EQ(WEXITSTATUS(end.status), exit_failure) << c.refused;
        const auto err = read(err_path);
        EXPECT_EQ(std::string(err.begin(), err.end()),
                  "kinevue: " + mine + "/" + c.refused + ": " + c.why + "; nothing was written\n");
        EXPECT_EQ(listing(mine), before) << c.refused;
        for (const std::string &name : before) EXPECT_TRUE(read(mine + "/" + name) == old) << c.refused << ": " << name;
    }
}

// A replaced file keeps its mode (set-ID bits too, which a write by a user
// other than root clears), its owner and its group; where the new file
// cannot be given them, the output is refused and the file is left as it
// was.
TEST_F(Outputs, AReplacedFileKeepsItsModeOwnerAndGroup)
{
    const std::optional<User> user = nobody();
    if (::geteuid() != 0 || !user) GTEST_SKIP() << cannot_change_user;
    const std::string movie = write("wave.mov", fixtures::ega_movie(2));
    const std::string mine = path("mine"), out = mine + "/out.gif";
    fs::create_directory(mine);
    ASSERT_EQ(::chown(mine.c_str(), user->uid, user->gid), 0);
    struct Case {
        const char *what;
        bool as_nobody;
        uid_t uid;
        gid_t gid;
        mode_t mode;
        bool replaced;
    };
    const Case cases[] = {
        {"root over nobody's file", false, user->uid, user->gid, 0640, true},
        {"nobody over its own set-ID file", true, user->uid, user->gid, 06754, true},
        {"nobody over root's file that it may write", true, 0, 0, 0666, false},
    };
    const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
    const std::string err_path = path("err.txt");
    for (const Case &c : cases) {
        write("mine/out.gif", old);
        ASSERT_EQ(::chown(out.c_str(), c.uid, c.gid), 0);
        ::chmod(out.c_str(), c.mode);
        const ChildEnd end = program({movie, "--gif", out}, [&] {
            if (c.as_nobody) become(*user);
        }, err_path);
        ASSERT_TRUE(WIFEXITED(end.status)) << c.what;
        EXPECT_EQ(WEXITSTATUS(end.status), c.replaced ? exit_ok : exit_failure) << c.what;
        const auto err = read(err_path);
        EXPECT_EQ(std::string(err.begin(), err.end()),
                  c.replaced ? "" : "kinevue: " + out + ": the new file cannot be given its owner and group: Operation not permitted\n")
            << c.what;
        struct stat info {};
        ASSERT_EQ(::stat(out.c_str(), &info), 0) << c.what;
        EXPECT_EQ(info.st_uid, c.uid) << c.what;
        EXPECT_EQ(info.st_gid, c.gid) << c.what;
        EXPECT_EQ(info.st_mode & 07777, c.mode) << c.what;
        if (c.replaced) EXPECT_EQ(fixtures::decode_gif(read(out)).frames.size(), 2u) << c.what;
        else EXPECT_TRUE(read(out) == old) << c.what;
        EXPECT_EQ(listing(mine), std::vector<std::string>{"out.gif"}) << c.what;
    }
}

// A symbolic link is followed as the system follows it for the shell's `>`:
// where it would not follow a link in a sticky folder that others may
// write (fs.protected_symlinks), to a file or to a name not there yet,
// nothing is written there.
TEST_F(Outputs, ALinkInAStickyFolderIsFollowedOnlyWhereTheSystemWouldFollowIt)
{
    std::ifstream setting("/proc/sys/fs/protected_symlinks");
    int protected_symlinks = 0;
    setting >> protected_symlinks;
    if (protected_symlinks == 0) GTEST_SKIP() << "fs.protected_symlinks is 0 here: the system follows every link";
    const std::optional<User> user = nobody();
    if (::geteuid() != 0 || !user) GTEST_SKIP() << "the links are nobody's, followed by root: only root can make them so";
    const std::string movie = write("wave.mov", fixtures::ega_movie(2));
    fs::create_directory(path("real"));
    write("real/old.gif", {'o', 'l', 'd'});
    const std::string sticky = path("sticky");
    fs::create_directory(sticky);
    ::chmod(sticky.c_str(), 01777);
    fs::create_symlink("../real/old.gif", sticky + "/link.gif");
    fs::create_symlink("../real/new.gif", sticky + "/dangling.gif");
    for (const char *link : {"link.gif", "dangling.gif"})
        ASSERT_EQ(::lchown((sticky + "/" + link).c_str(), user->uid, user->gid), 0);
    // The system's own refusal, as the shell meets it.
    ASSERT_LT(::open((sticky + "/link.gif").c_str(), O_WRONLY), 0);
    ASSERT_EQ(errno, EACCES);
    for (const char *link : {"link.gif", "dangling.gif"}) {
        const std::string name = sticky + "/" + link;
        const Outcome outcome = run({movie, "--gif", name});
        EXPECT_EQ(outcome.status, exit_failure) << link;
        EXPECT_EQ(outcome.err, "kinevue: " + name + ": Permission denied; nothing was written\n");
    }
    EXPECT_EQ(listing(path("real")), std::vector<std::string>{"old.gif"});
    EXPECT_TRUE(read(path("real/old.gif")) == (std::vector<std::uint8_t>{'o', 'l', 'd'}));
}

// A file system that has no modes (FAT through FUSE: fchmod fails with
// ENOSYS, and it makes no unnamed files) takes every kind of output, new
// or replacing a file, as cp and the shell write there.
TEST_F(Outputs, AFileSystemWithoutModesTakesEveryOutput)
{
    const FatMount fat(path("fat.img"), path("fat"));
    if (!fat.mounted()) GTEST_SKIP() << fat.why();
    const std::string movie = write("wave.mov", fixtures::herc_movie(3));
    write("fat/old.gif", {'o', 'l', 'd'});
    fs::create_directory(path("disc"));
    const std::pair<const char *, const char *> outputs[] = {
        {"--gif", "new.gif"}, {"--gif", "old.gif"}, {"--save", "new.mov"}, {"--png", "p%d.png"}};
    for (const auto &[option, name] : outputs) {
        const Outcome outcome = run({movie, option, path("fat/") + name});
        EXPECT_EQ(outcome.status, exit_ok) << name;
        EXPECT_EQ(outcome.err, "") << name;
        // The same output on this disc.
        ASSERT_EQ(run({movie, option, path("disc/") + name}).status, exit_ok) << name;
    }
    const auto written = listing(path("disc"));
    EXPECT_EQ(listing(path("fat")), written);
    for (const std::string &name : written) EXPECT_TRUE(read(path("fat/" + name)) == read(path("disc/" + name))) << name;
}

// Saves to one name at the same time, by the name or through a symbolic
// link, each leave one whole file there, and nothing else.
TEST_F(Outputs, ConcurrentSavesToOneNameLeaveOneWholeFile)
{
    std::vector<std::string> movies;
    for (int frames = 1; frames <= 4; ++frames)
        movies.push_back(write("m" + std::to_string(frames) + ".mov", fixtures::ega_movie(frames)));
    fs::create_directory(path("out"));
    fs::create_symlink("out/saved.mov", path("link.mov"));
    for (int round = 0; round < 20; ++round) {
        const std::string name = path(round % 2 == 0 ? "out/saved.mov" : "link.mov");
        std::vector<pid_t> savers;
        for (const std::string &movie : movies) {
            const pid_t saver = ::fork();
            if (saver == 0) {
                ::setenv("WAVEMOVIE_DISPLAY", "none", 1);
                ::execl(KINEVUE_BINARY, KINEVUE_BINARY, movie.c_str(), "--save", name.c_str(), static_cast<char *>(nullptr));
                ::_exit(127);
            }
            savers.push_back(saver);
        }
        for (const pid_t saver : savers) {
            int status = 0;
            ASSERT_EQ(::waitpid(saver, &status, 0), saver);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
        ASSERT_EQ(listing(path("out")), std::vector<std::string>{"saved.mov"}) << "round " << round;
        const auto saved = read(path("out/saved.mov"));
        EXPECT_TRUE(std::any_of(movies.begin(), movies.end(), [&](const std::string &movie) { return read(movie) == saved; }))
            << "round " << round << ": " << saved.size() << " bytes";
    }
}

// Standard input that is no file is kept in TMPDIR only while that file
// system keeps a tenth of its size (at most 1 GB) free: an endless one is
// refused before it fills it, one that fits is read. TMPDIR is a small
// tmpfs that only the program sees.
TEST_F(Outputs, StandardInputIsKeptOnlyWhileTmpdirHasRoom)
{
    const std::string movie = write("wave.mov", fixtures::ega_movie(1));
    const std::string small = path("small"), gif = path("out.gif");
    fs::create_directory(small);
    constexpr int no_tmpfs = 77;
    const std::vector<std::uint8_t> bytes = read(movie);
    for (const bool endless : {true, false}) {
        int feed[2];
        ASSERT_EQ(::pipe(feed), 0);
        ASSERT_EQ(::write(feed[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(feed[1]);
        const std::string err_path = path("err.txt");
        const ChildEnd end = program({"-", "--gif", gif}, [&] {
            if (!private_tmpfs(small)) ::_exit(no_tmpfs);
            ::setenv("TMPDIR", small.c_str(), 1);
            ::dup2(endless ? ::open("/dev/zero", O_RDONLY) : feed[0], STDIN_FILENO);
        }, err_path);
        ::close(feed[0]);
        if (WIFEXITED(end.status) && WEXITSTATUS(end.status) == no_tmpfs) GTEST_SKIP() << "no tmpfs can be mounted here";
        ASSERT_TRUE(WIFEXITED(end.status)) << endless;
        const auto err = read(err_path);
        if (endless) {
            EXPECT_EQ(WEXITSTATUS(end.status), exit_failure);
            EXPECT_EQ(std::string(err.begin(), err.end()),
                      "kinevue: -: standard input is larger than TMPDIR can keep; read it from a file\n");
            EXPECT_FALSE(fs::exists(gif));
        } else {
            EXPECT_EQ(WEXITSTATUS(end.status), exit_ok) << std::string(err.begin(), err.end());
            EXPECT_EQ(fixtures::decode_gif(read(gif)).frames.size(), 1u);
        }
        EXPECT_TRUE(fs::is_empty(small)) << "the mount is the program's own";
    }
}

// A signal in the middle of writing leaves the directory as it was. While
// it is written, an output is nowhere in the folder, or (named temporary)
// only under a short name of our own, which the signals that can be caught
// remove; SIGKILL, which cannot be, leaves nothing of an unnamed file.
TEST_F(Outputs, AnInterruptedWriteLeavesNothing)
{
    std::ofstream(path("kept.gif")) << "old";
    for (const Way &way : ways) {
        std::vector<int> signals = {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGXCPU};
        if (!way.named_temporary) signals.push_back(SIGKILL);
        for (const int signal : signals) {
            for (const char *name : {"kept.gif", "new.gif"}) {
                const ChildEnd end = in_child([&] {
                    if (way.named_temporary && !without_unnamed_files()) ::_exit(no_filter);
                    write_output(path(name), [&](const ByteSink &sink) {
                        const std::vector<std::uint8_t> chunk(100000, 'x');
                        for (int i = 0;; ++i) {
                            if (!sink(chunk.data(), chunk.size())) return false;
                            if (i < 3) continue;
                            std::vector<std::string> seen = listing(dir_);
                            std::erase(seen, "kept.gif");
                            const bool as_it_should = way.named_temporary
                                                          ? seen.size() == 1 && own_temporary_name(seen.front())
                                                          : seen.empty();
                            if (!as_it_should) ::_exit(5);
                            ::raise(signal);
                        }
                    });
                    ::_exit(3);  // not reached: the signal ends the process
                });
                if (WIFEXITED(end.status) && WEXITSTATUS(end.status) == no_filter) GTEST_SKIP() << "no seccomp filter";
                ASSERT_TRUE(WIFSIGNALED(end.status))
                    << way.what << " " << signal << " " << name << ": status " << WEXITSTATUS(end.status);
                EXPECT_EQ(WTERMSIG(end.status), signal);
                EXPECT_EQ(listing(dir_), std::vector<std::string>{"kept.gif"}) << way.what << " " << signal << " " << name;
                const auto kept = read(path("kept.gif"));
                EXPECT_EQ(std::string(kept.begin(), kept.end()), "old");
            }
        }
    }
}

// Any name that the file system takes can be written, new or replaced, to
// the longest: the temporary names are short names of our own. A new file
// gets the mode that creating it gives, a replaced one keeps its own.
TEST_F(Outputs, NamesUpToTheLongestAreWrittenNewOrReplaced)
{
    const std::vector<std::uint8_t> bytes = {'n', 'e', 'w'};
    for (const Way &way : ways) {
        for (const std::size_t length : {248u, 251u, 255u}) {
            const std::string name(length, 'n');
            const ChildEnd end = in_child([&] {
                if (way.named_temporary && !without_unnamed_files()) ::_exit(no_filter);
                ::umask(022);
                const auto produce = [&](const ByteSink &sink) { return sink(bytes.data(), bytes.size()); };
                if (!write_output(path(name), produce)) ::_exit(2);
                if (fs::status(path(name)).permissions() != fs::perms(0644)) ::_exit(3);
                ::chmod(path(name).c_str(), 0640);
                if (!write_output(path(name), produce)) ::_exit(4);
                ::_exit(fs::status(path(name)).permissions() == fs::perms(0640) ? 0 : 5);
            });
            if (WIFEXITED(end.status) && WEXITSTATUS(end.status) == no_filter) GTEST_SKIP() << "no seccomp filter";
            ASSERT_TRUE(WIFEXITED(end.status)) << way.what << " " << length;
            EXPECT_EQ(WEXITSTATUS(end.status), 0) << way.what << " " << length;
            EXPECT_EQ(listing(dir_), std::vector<std::string>{name}) << way.what << " " << length;
            EXPECT_TRUE(read(path(name)) == bytes) << way.what << " " << length;
            fs::remove(path(name));
        }
    }
    // The command too.
    const std::string movie = write("wave.mov", fixtures::ega_movie(2));
    const std::string gif = path(std::string(251, 'g')), saved = path(std::string(255, 's'));
    std::ofstream(saved) << "old";
    const Outcome outcome = run({movie, "--gif", gif, "--save", saved});
    EXPECT_EQ(outcome.status, exit_ok) << outcome.err;
    EXPECT_EQ(fixtures::decode_gif(read(gif)).frames.size(), 2u);
    EXPECT_TRUE(read(saved) == read(movie));
    EXPECT_EQ(listing(dir_).size(), 3u);
}

// The terminal and the temporary file have one owner of the signals that end
// the process: on a terminal that reads raw keys, a signal in the middle of
// writing a named temporary file removes it and puts the terminal back.
TEST_F(Outputs, AnInterruptedWriteOnATerminalLeavesNeitherTheFileNorTheRawKeys)
{
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // The modes as found, before the child can change them.
    termios found{};
    ASSERT_EQ(::tcgetattr(master, &found), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(master);
        if (::login_tty(slave) != 0 || !terminal::begin_raw_keys(STDIN_FILENO)) ::_exit(2);
        // A temporary file that has a name, for the cleanup to remove.
        if (!without_unnamed_files()) ::_exit(no_filter);
        [[maybe_unused]] const ssize_t said = ::write(STDOUT_FILENO, "raw\n", 4);
        char go;
        if (::read(STDIN_FILENO, &go, 1) != 1) ::_exit(3);
        write_output(path("new.gif"), [](const ByteSink &sink) {
            const std::vector<std::uint8_t> chunk(100000, 'x');
            for (int i = 0;; ++i) {
                if (!sink(chunk.data(), chunk.size())) return false;
                if (i == 3) ::raise(SIGTERM);
            }
        });
        ::_exit(4);  // not reached: the signal ends the process
    }
    ::close(slave);
    std::string seen;
    char buffer[256];
    while (seen.find("raw") == std::string::npos) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    termios raw{};
    ASSERT_EQ(::tcgetattr(master, &raw), 0);
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON), 0u) << "raw keys while it waits";
    ASSERT_EQ(::write(master, "g", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == no_filter) GTEST_SKIP() << "no seccomp filter";
    ASSERT_TRUE(WIFSIGNALED(status)) << "ended with status " << WEXITSTATUS(status) << "; it said " << seen;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    termios after{};
    ASSERT_EQ(::tcgetattr(master, &after), 0);
    EXPECT_EQ(after.c_lflag, found.c_lflag) << "the modes as found";
    EXPECT_EQ(listing(dir_), std::vector<std::string>{}) << "no temporary file";
    ::close(master);
}

TEST_F(Outputs, AFailedWriteLeavesNothingAndKeepsWhatWasThere)
{
    std::ofstream(path("kept.bin")) << "old";
    for (const char *name : {"kept.bin", "new.bin"}) {
        errno = 0;
        EXPECT_FALSE(write_output(path(name), [](const ByteSink &sink) {
            const std::uint8_t bytes[3] = {1, 2, 3};
            return sink(bytes, 3) && false;  // the producer gives up
        }));
        EXPECT_EQ(errno, EIO);
        EXPECT_EQ(listing(dir_), std::vector<std::string>{"kept.bin"}) << name;
    }
    // A device is written to directly, and its write error reported.
    EXPECT_FALSE(write_output("/dev/full", [](const ByteSink &sink) {
        const std::vector<std::uint8_t> bytes(1 << 17, 0);
        return sink(bytes.data(), bytes.size());
    }));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_FALSE(write_output(path("no/dir/x.bin"), [](const ByteSink &) { return true; }));
    EXPECT_EQ(errno, ENOENT);

    // A complete write replaces the file and keeps its mode.
    ::chmod(path("kept.bin").c_str(), 0640);
    ASSERT_TRUE(write_output(path("kept.bin"), [](const ByteSink &sink) { return sink(reinterpret_cast<const std::uint8_t *>("new"), 3); }));
    const auto kept = read(path("kept.bin"));
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "new");
    EXPECT_EQ(fs::status(path("kept.bin")).permissions(), fs::perms(0640));
}

// A write that takes nothing and says nothing (as a full device may) is told
// as one error, an input/output error, wherever it happens: keeping a
// piped standard input, writing an output. Nothing is left behind.
TEST_F(Outputs, AWriteThatTakesNothingIsAnInputOutputError)
{
    const std::string movie = write("wave.mov", fixtures::ega_movie(1));
    // From the program's start on, a write to any descriptor but the
    // standard streams' returns 0; but for one of a few bytes, such as the
    // sanitizers' test of whether memory can be read.
    const auto writes_take_nothing = [] {
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_write, 0, 5),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
            BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, STDERR_FILENO, 0, 3),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
            BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, 64, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            ::_exit(no_filter);
    };
    struct Case {
        const char *what;
        std::vector<std::string> args;
        bool piped;  // the movie on standard input, through a pipe
        std::string message;
    };
    const std::string gif = path("wave.gif");
    const Case cases[] = {
        {"standard input kept", {"-", "--gif", gif}, true,
         "kinevue: -: standard input can't be kept in " + dir_.string() + ": Input/output error\n"},
        {"an output", {movie, "--gif", gif}, false, "kinevue: " + gif + ": Input/output error\n"},
    };
    const std::vector<std::uint8_t> bytes = read(movie);
    for (const Case &c : cases) {
        int feed[2];
        ASSERT_EQ(::pipe(feed), 0);
        ASSERT_EQ(::write(feed[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(feed[1]);
        const std::string err_path = path("err.txt");
        const ChildEnd end = program(c.args, [&] {
            ::setenv("TMPDIR", dir_.c_str(), 1);
            if (c.piped) ::dup2(feed[0], STDIN_FILENO);
            ::close(feed[0]);
            writes_take_nothing();
        }, err_path);
        ::close(feed[0]);
        if (WIFEXITED(end.status) && WEXITSTATUS(end.status) == no_filter) GTEST_SKIP() << "no seccomp filter";
        ASSERT_TRUE(WIFEXITED(end.status)) << c.what;
        EXPECT_EQ(WEXITSTATUS(end.status), 1) << c.what;
        const auto err = read(err_path);
        EXPECT_EQ(std::string(err.begin(), err.end()), c.message) << c.what;
        fs::remove(err_path);
        EXPECT_EQ(listing(dir_), std::vector<std::string>{"wave.mov"}) << c.what;
    }
}

// A movie's or a picture's bytes on a terminal would be taken for its
// commands (and could leave it unusable): an output that is a terminal is
// refused before anything is written, by whatever name it is reached.
TEST_F(Outputs, AnOutputThatIsATerminalIsRefusedBeforeAnythingIsWritten)
{
    const std::string movie = write("wave.mov", fixtures::ega_movie(3));
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const std::string terminal = ::ttyname(slave);
    // Should bytes go out, they fill the terminal, which nobody reads: a
    // write then fails rather than waits, and the alarm ends what waits.
    ::fcntl(slave, F_SETFL, ::fcntl(slave, F_GETFL) | O_NONBLOCK);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--save", "-"}, "kinevue: standard output is a terminal; the saved movie is not written there\n"},
        {{"--gif", "-"}, "kinevue: standard output is a terminal; the GIF is not written there\n"},
        {{"--gif", "/dev/stdout"}, "kinevue: /dev/stdout: it is a terminal; the GIF is not written there\n"},
        {{"--save", terminal}, "kinevue: " + terminal + ": it is a terminal; the saved movie is not written there\n"},
        {{"--frame", "1", "--png", "/proc/self/fd/%d"},
         "kinevue: /proc/self/fd/1: it is a terminal; a PNG is not written there\n"},
        // The other output is not written either.
        {{"--save", path("new.mov"), "--gif", "-"},
         "kinevue: standard output is a terminal; the GIF is not written there\n"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), movie);
        const std::string err_path = path("err.txt");
        const ChildEnd end = in_child([&] {
            ::alarm(20);
            ::dup2(slave, STDOUT_FILENO);
            const Outcome outcome = run(args);
            std::ofstream(err_path) << outcome.err;
            ::_exit(outcome.status);
        });
        ASSERT_TRUE(WIFEXITED(end.status)) << c.args.back();
        EXPECT_EQ(WEXITSTATUS(end.status), exit_failure) << c.args.back();
        const auto err = read(err_path);
        EXPECT_EQ(std::string(err.begin(), err.end()), c.message);
        fs::remove(err_path);
        pollfd shown{master, POLLIN, 0};
        EXPECT_EQ(::poll(&shown, 1, 0), 0) << c.args.back() << ": bytes reached the terminal";
        EXPECT_EQ(listing(dir_), std::vector<std::string>{"wave.mov"}) << c.args.back();
    }
    ::close(slave);
    ::close(master);
}

// Beyond the file size limit the write fails with a message: the process
// is not ended by SIGXFSZ, and no cut-off file is left.
TEST_F(Outputs, AFileSizeLimitIsAFailureThatLeavesNoFile)
{
    // Noise, so that every output is well over the limit.
    std::vector<std::uint8_t> noise(10 * 28000);
    std::uint32_t seed = 1;
    for (std::uint8_t &byte : noise) byte = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
    const std::string movie = write("wave.mov", noise);
    std::ofstream(path("kept.gif")) << "old";
    for (const auto &args : std::vector<std::vector<std::string>>{{movie, "--gif", path("kept.gif")},
                                                                  {movie, "--gif", path("new.gif")},
                                                                  {movie, "--save", path("new.mov")},
                                                                  {movie, "--png", path("f%d.png")},
                                                                  {movie, "--html", path("new.html")}}) {
        const ChildEnd end = program(args, [] {
            const rlimit limit{20000, 20000};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        ASSERT_TRUE(WIFEXITED(end.status)) << args.back() << " ended by signal " << WTERMSIG(end.status);
        EXPECT_EQ(WEXITSTATUS(end.status), 1) << args.back();
        EXPECT_EQ(listing(dir_), (std::vector<std::string>{"kept.gif", "wave.mov"})) << args.back();
    }
    EXPECT_TRUE(read(path("kept.gif")) == (std::vector<std::uint8_t>{'o', 'l', 'd'}));
}

// An output in a folder that cannot be written, or on a full disc, is a
// failure that names the output and leaves nothing behind.
TEST_F(Outputs, AFolderThatCannotBeWrittenOrAFullDiscIsAFailureThatLeavesNothing)
{
    const std::string movie = write("wave.mov", fixtures::ega_movie(3));
    fs::create_directory(path("shut"));
    fs::permissions(path("shut"), fs::perms(0555));
    std::vector<std::vector<std::string>> cases;
    for (const char *option : {"--save", "--gif", "--html", "--png"}) {
        if (option == std::string("--html") && !html_player_built()) continue;
        const std::string name = option == std::string("--png") ? "f%d.png" : "out";
        cases.push_back({movie, option, path("shut/" + name)});
        if (option != std::string("--png")) cases.push_back({movie, option, "/dev/full"});
    }
    for (const auto &args : cases) {
        const ChildEnd end = program(args, [] {
            // Root writes in any folder: the child is nobody.
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(126);
        });
        ASSERT_TRUE(WIFEXITED(end.status)) << args[1] << " " << args[2];
        EXPECT_EQ(WEXITSTATUS(end.status), 1) << args[1] << " " << args[2];
        EXPECT_TRUE(listing(path("shut")).empty()) << args[1];
    }
    fs::permissions(path("shut"), fs::perms(0755));
}

// Frames are read when they are used: one frame of a huge sparse file, or
// every frame of a long one, costs about as much memory as a short movie.
TEST_F(Outputs, MemoryDoesNotGrowWithTheFile)
{
    constexpr long bound_kb = 96 * 1024;
    struct Case {
        const char *what;
        std::uint64_t frames;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"one frame of 1 GB", 38350, {"--frame", "38349", "--png", path("last%d.png")}},
        {"one frame of 10 GB", 383500, {"--frame", "383499", "--gif", path("last.gif")}},
        {"every frame of 140 MB", 5000, {"--exact-pixels", "--gif", path("all.gif")}},
    };
    for (const Case &c : cases) {
        const std::string movie = path("sparse.mov");
        ASSERT_TRUE(sparse_movie(movie, c.frames)) << c.what;
        auto args = c.args;
        args.push_back(movie);
        const ChildEnd end = program(args, hold_back_little_freed_memory);
        ASSERT_TRUE(WIFEXITED(end.status)) << c.what;
        EXPECT_EQ(WEXITSTATUS(end.status), 0) << c.what;
        EXPECT_LT(end.max_rss_kb, bound_kb) << c.what;
        fs::remove(movie);
    }
    EXPECT_TRUE(fs::exists(path("last38349.png")));
    EXPECT_EQ(fixtures::decode_gif(read(path("all.gif"))).frames.size(), 5000u);
}

// The names of a long movie's PNG pictures are checked before the first is
// written, in work and memory that do not grow with the square of their
// number: a million names into a folder that is not there end with the
// first file's failure, the memory as flat as for a short movie. The CPU
// limit only ends a check that would run for hours.
TEST_F(Outputs, ALongMoviesPngNamesAreCheckedInOnePass)
{
    constexpr long bound_kb = 96 * 1024;
    constexpr std::uint64_t frames = 1000000;
    const std::string movie = path("long.mov");
    ASSERT_TRUE(sparse_movie(movie, frames));
    const std::string err_path = path("err.txt");
    const ChildEnd end = program({movie, "--png", path("missing/frame%07d.png")}, [&] {
        const rlimit cpu{60, 60};
        ::setrlimit(RLIMIT_CPU, &cpu);
        hold_back_little_freed_memory();
    }, err_path);
    ASSERT_TRUE(WIFEXITED(end.status)) << "ended by signal " << WTERMSIG(end.status);
    EXPECT_EQ(WEXITSTATUS(end.status), 1);
    const auto err = read(err_path);
    EXPECT_EQ(std::string(err.begin(), err.end()),
              "kinevue: " + path("missing/frame0000000.png") + ": cannot create a file in the folder " + path("missing") +
                  ": No such file or directory\n");
    EXPECT_LT(end.max_rss_kb, bound_kb);
}

// A typed word or line is bounded: 200 MB with no line end, piped into
// either program where it asks for a name, is refused with a message and
// status 1 once the bound is passed, the memory as flat as ever.
TEST_F(Outputs, AHugeWordOnStandardInputIsRefusedWithFlatMemory)
{
    constexpr long bound_kb = 96 * 1024;
    constexpr std::size_t huge = 200u << 20;
    struct Case {
        const char *program;
        std::string before;  // the answers before the name
        std::string message;
    };
    const std::string movie = write("a.mov", fixtures::ega_movie(1));
    const Case cases[] = {
        {MOVIE_BINARY, "y", "wavemovie: the file name is longer than 4096 bytes\n"},
        {KINEVUE_BINARY, "r", "kinevue: a line of the input is longer than 4096 bytes\n"},
        {KINEVUE_BINARY, "r" + movie + "\nDONE\ny", "kinevue: a line of the input is longer than 4096 bytes\n"},
    };
    for (const Case &c : cases) {
        int feed[2];
        ASSERT_EQ(::pipe(feed), 0);
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            ::close(feed[0]);
            ::signal(SIGPIPE, SIG_IGN);  // the program stops reading: the writer stops too
            if (!host::write_all(feed[1], c.before.data(), c.before.size())) ::_exit(0);
            const std::vector<char> chunk(1 << 16, 'a');
            for (std::size_t sent = 0; sent < huge; sent += chunk.size())
                if (!host::write_all(feed[1], chunk.data(), chunk.size())) ::_exit(0);
            ::_exit(0);
        }
        ::close(feed[1]);
        const std::string err_path = path("err.txt");
        const ChildEnd end = in_child([&] {
            hold_back_little_freed_memory();
            ::setenv("WAVEMOVIE_DISPLAY", "none", 1);
            if (::chdir(dir_.c_str()) != 0) ::_exit(126);
            const int quiet = ::open("/dev/null", O_WRONLY), err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(feed[0], STDIN_FILENO);
            ::dup2(quiet, STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            ::execl(c.program, c.program, static_cast<char *>(nullptr));
            ::_exit(127);
        });
        ::close(feed[0]);
        ::waitpid(writer, nullptr, 0);
        ASSERT_TRUE(WIFEXITED(end.status)) << c.program << " ended by signal " << WTERMSIG(end.status);
        EXPECT_EQ(WEXITSTATUS(end.status), 1) << c.program;
        const auto err = read(err_path);
        // The start of it only: a message that names the huge word is huge.
        EXPECT_EQ(std::string(err.begin(), err.begin() + static_cast<long>(std::min<std::size_t>(err.size(), 200))),
                  c.message);
        EXPECT_LT(end.max_rss_kb, bound_kb) << c.program;
        fs::remove(err_path);
        EXPECT_EQ(listing(dir_), std::vector<std::string>{"a.mov"}) << c.program << ": no file";
    }
}

// A name that is not a regular file is refused at once: a FIFO with no
// writer must not hang the open.
TEST_F(Outputs, NonRegularInputsAreRefusedWithoutWaiting)
{
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    for (const std::string &name : {path("fifo"), std::string("/dev/zero"), dir_.string()}) {
        const ChildEnd end = in_child([&] {
            ::alarm(10);  // a hang ends the child by SIGALRM
            const MovieRead read = read_movie_file(name, {});
            ::_exit(read.movie ? 2 : read.error.empty() ? 3 : 0);
        });
        ASSERT_TRUE(WIFEXITED(end.status)) << name;
        EXPECT_EQ(WEXITSTATUS(end.status), 0) << name;
    }
    const Outcome outcome = run({path("fifo"), "--gif", path("x.gif")});
    EXPECT_EQ(outcome.status, exit_failure);
    EXPECT_EQ(outcome.err, "kinevue: " + path("fifo") + ": it is not a regular file\n");
}

// A file that shrinks while it is read gives zeros and says so; the export
// is then a failure and leaves no file.
TEST_F(Outputs, AFileThatShrinksWhileReadIsAnError)
{
    const std::string movie = write("wave.mov", fixtures::ega_movie(3));
    MovieRead read = read_movie_file(movie, {});
    ASSERT_TRUE(read.movie) << read.error;
    EXPECT_EQ(read.movie->read_error(), "");
    ASSERT_EQ(::truncate(movie.c_str(), 28000), 0);
    EXPECT_EQ(read.movie->frame_record(0)[3 * 80], 0x10);  // the line at x 3
    const auto lost = read.movie->frame_record(2);
    EXPECT_EQ(std::count(lost.begin(), lost.end(), 0), 28000);
    EXPECT_EQ(read.movie->read_error(), "the file got shorter while it was read");
}

// An output that cannot be created says which folder refused it and why:
// a folder that does not exist, and one that may not be written (for a
// bare name, the current folder by its whole path). The run is a child
// that may not write the folder: as root, as the user nobody.
TEST_F(Outputs, AnOutputThatCannotBeCreatedNamesItsFolderAndWhy)
{
    const std::string movie = write("wave.mov", fixtures::ega_movie(2));
    fs::create_directory(path("locked"));
    ::chmod(path("locked").c_str(), 0555);
    const std::string missing = path("no/dir");
    const std::string locked = path("locked");
    struct Case {
        std::vector<std::string> args;
        std::string folder_and_why;
    };
    const Case cases[] = {
        {{movie, "--gif", missing + "/x.gif"}, missing + ": No such file or directory"},
        {{movie, "--gif", locked + "/x.gif"}, locked + ": Permission denied"},
        {{movie, "--save", locked + "/x.mov"}, locked + ": Permission denied"},
        {{movie, "--png", locked + "/f%d.png"}, locked + ": Permission denied"},
        {{movie, "--gif", "x.gif"}, locked + ": Permission denied"},
    };
    for (const Case &c : cases) {
        int told[2];
        ASSERT_EQ(::pipe(told), 0);
        const ChildEnd end = in_child([&] {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
            if (::chdir(locked.c_str()) != 0) ::_exit(4);
            const Outcome outcome = run(c.args);
            [[maybe_unused]] const ssize_t n = ::write(told[1], outcome.err.data(), outcome.err.size());
            ::_exit(outcome.status);
        });
        ::close(told[1]);
        std::string err;
        char buf[4096];
        for (ssize_t n; (n = ::read(told[0], buf, sizeof buf)) > 0;) err.append(buf, static_cast<std::size_t>(n));
        ::close(told[0]);
        ASSERT_TRUE(WIFEXITED(end.status));
        EXPECT_EQ(WEXITSTATUS(end.status), exit_failure) << c.args.back();
        const std::string name = c.args.back() == locked + "/f%d.png" ? locked + "/f0.png" : c.args.back();
        EXPECT_EQ(err, "kinevue: " + name + ": cannot create a file in the folder " + c.folder_and_why + "\n");
    }
    EXPECT_EQ(listing(path("locked")), std::vector<std::string>{});
    ::chmod(path("locked").c_str(), 0755);
}

TEST(HelpAndVersion, AWriteErrorIsAFailure)
{
    for (const char *option : {"--help", "--version"}) {
        std::ostringstream out, err;
        out.setstate(std::ios::badbit);  // as a full disc leaves it
        test_clock::FakeClock clock;
        test_display::RecordingDisplay none(clock, {}, false);
        const int status = run_kinevue({option}, out, err, none.opener(), clock);
        EXPECT_EQ(status, exit_failure) << option;
        EXPECT_NE(err.str(), "") << option;
    }
}

// The whole command on a terminal: each output's bar erased, then its line,
// with the bytes that are in the files; with standard error not a terminal,
// not a byte of it.
TEST_F(Outputs, EachOutputIsToldOnATerminalOnly)
{
    const std::string movie = write("wave.mov", fixtures::herc_movie(3));
    const std::vector<std::string> args = {movie, "--save", path("s.mov"), "--gif", path("g.gif"), "--png", path("p%d.png")};
    Telling terminal;
    terminal.on_terminal = true;
    terminal.bar_after = std::chrono::milliseconds(0);
    const Outcome outcome = run(args, terminal);
    ASSERT_EQ(outcome.status, exit_ok) << outcome.err;
    const std::string &err = outcome.err;
    const auto size = [&](const char *name) { return fs::file_size(path(name)); };
    const std::uint64_t pngs = size("p0.png") + size("p1.png") + size("p2.png");
    const std::string summaries[] = {
        export_summary(path("s.mov"), 3, 720, 348, size("s.mov"), false),
        export_summary(path("g.gif"), 3, 720, 464, size("g.gif"), false),
        export_summary(path("p0.png") + " to " + path("p2.png"), 3, 720, 464, pngs, false),
    };
    std::size_t at = 0;
    for (const std::string &summary : summaries) {
        const std::size_t erased = err.find("100%\x1b[K\r\x1b[K", at);
        ASSERT_NE(erased, std::string::npos) << err;
        at = erased + 11;
        EXPECT_EQ(err.substr(at, summary.size() + 1), summary + "\n") << err;
        at += summary.size() + 1;
    }
    EXPECT_EQ(at, err.size()) << err;

    const Outcome piped = run(args);
    EXPECT_EQ(piped.status, exit_ok);
    EXPECT_EQ(piped.err, "");
}
