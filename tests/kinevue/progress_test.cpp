// What an export tells on a terminal: the summary of what it wrote, and the
// bar of a long one, which erases itself; nothing when standard error is not
// a terminal.
#include "cli.h"
#include "progress.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using namespace kinevue;

namespace {

TEST(ExportSummary, SaysWhatWasWrittenInAPersonsNumbers)
{
    const struct {
        const char *name;
        int frames, width, height;
        std::uint64_t bytes;
        bool utf8;
        const char *expected;
    } cases[] = {
        {"told.gif", 10, 640, 452, 12345, true, "told.gif: 10 frames, 640\xc3\x97" "452, 12 345 bytes"},
        {"told.gif", 10, 640, 452, 12345, false, "told.gif: 10 frames, 640x452, 12 345 bytes"},
        {"-", 1, 720, 464, 999, false, "standard output: 1 frame, 720x464, 999 bytes"},
        {"ab.mov", 20, 640, 350, 560000, false, "ab.mov: 20 frames, 640x350, 560 000 bytes"},
        {"big.gif", 1500, 640, 452, 1234567, false, "big.gif: 1500 frames, 640x452, 1 234 567 bytes"},
        {"f0.png to f9.png", 10, 640, 452, 1000, false, "f0.png to f9.png: 10 frames, 640x452, 1 000 bytes"},
        {"one", 1, 1, 1, 1, false, "one: 1 frame, 1x1, 1 byte"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(export_summary(c.name, c.frames, c.width, c.height, c.bytes, c.utf8), c.expected) << c.expected;
}

Telling terminal(int columns = 80)
{
    Telling telling;
    telling.on_terminal = true;
    telling.columns = columns;
    telling.bar_after = std::chrono::milliseconds(0);
    return telling;
}

// Each step that moves the percentage draws the line again from its start;
// the end erases it, and nothing is left on the row.
TEST(ExportProgress, TheBarGrowsAndIsErasedAtTheEnd)
{
    std::ostringstream err;
    {
        ExportProgress progress(err, terminal(), "told.gif", 4);
        for (int i = 0; i < 4; ++i) progress.advance();
    }
    const std::string bar = "\rwriting told.gif [";
    EXPECT_EQ(err.str(), bar + std::string(10, '#') + std::string(30, '.') + "]  25%\x1b[K" + bar +
                             std::string(20, '#') + std::string(20, '.') + "]  50%\x1b[K" + bar + std::string(30, '#') +
                             std::string(10, '.') + "]  75%\x1b[K" + bar + std::string(40, '#') + "] 100%\x1b[K" +
                             "\r\x1b[K");
}

// The line never reaches the terminal's last column, so it cannot wrap and
// leave a row behind: the bar shrinks, then the name is cut from the left.
TEST(ExportProgress, TheLineFitsANarrowTerminal)
{
    for (const int columns : {80, 40, 30, 20, 12, 5}) {
        std::ostringstream err;
        {
            ExportProgress progress(err, terminal(columns), "a-rather-long-name-of-a-file.gif", 3);
            for (int i = 0; i < 3; ++i) progress.advance();
        }
        std::istringstream lines(err.str());
        for (std::string line; std::getline(lines, line, '\r');) {
            const std::string text = line.substr(0, line.find('\x1b'));
            EXPECT_LT(static_cast<int>(text.size()), std::max(columns, 11)) << columns << ": " << text;
        }
    }
}

TEST(ExportProgress, NothingWhenShortOrNotOnATerminal)
{
    Telling slow = terminal();
    slow.bar_after = std::chrono::hours(1);
    Telling piped = terminal();
    piped.on_terminal = false;
    for (const Telling &telling : {slow, piped}) {
        std::ostringstream err;
        {
            ExportProgress progress(err, telling, "x.gif", 100);
            for (int i = 0; i < 100; ++i) progress.advance();
        }
        EXPECT_EQ(err.str(), "");
    }
}

class ExportTelling : public fixtures::ScratchDir {};

class NoDisplay : public host::Display {
public:
    const char *name() const override { return "none"; }
    bool visible() const override { return false; }
    void show(const host::DisplayImage &) override {}
    int poll_key() override { return -1; }
    void wait_for_input(int) override {}
};

std::string told(const std::vector<std::string> &args, const Telling &telling)
{
    std::ostringstream out, err;
    EXPECT_EQ(run_kinevue(args, out, err, [](int, int, int, int) { return std::make_unique<NoDisplay>(); }, telling),
              exit_ok);
    return err.str();
}

// The whole command on a terminal: each output's bar erased, then its line,
// with the bytes that are in the files; piped, not a byte.
TEST_F(ExportTelling, EachOutputIsToldOnATerminalOnly)
{
    const std::string movie = write("wave.mov", fixtures::herc_movie(3));
    const std::vector<std::string> args = {movie, "--save", path("s.mov"), "--gif", path("g.gif"), "--png", path("p%d.png")};
    const std::string err = told(args, terminal());
    const auto size = [&](const char *name) { return std::filesystem::file_size(path(name)); };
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

    EXPECT_EQ(told(args, Telling{}), "");
}

}  // namespace
