// What an export tells on a terminal: the summary of what it wrote, and the
// bar of a long one, which erases itself; nothing when standard error is not
// a terminal.
#include "progress.h"

#include "fake_clock.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace kinevue;

namespace {

using namespace std::chrono_literals;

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
        {"a\x1b]0;x\x07.gif", 2, 640, 452, 10, false, "a\\033]0;x\\007.gif: 2 frames, 640x452, 10 bytes"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(export_summary(c.name, c.frames, c.width, c.height, c.bytes, c.utf8), c.expected) << c.expected;
}

// A terminal of `columns`, where the bar shows at once.
Telling terminal(int columns)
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
    test_clock::FakeClock clock;
    std::ostringstream err;
    {
        ExportProgress progress(err, terminal(80), clock, "told.gif", 4);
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
    test_clock::FakeClock clock;
    for (const int columns : {80, 40, 30, 20, 12, 5}) {
        std::ostringstream err;
        {
            ExportProgress progress(err, terminal(columns), clock, "a-rather-long-name-of-a-file.gif", 3);
            for (int i = 0; i < 3; ++i) progress.advance();
        }
        std::istringstream lines(err.str());
        for (std::string line; std::getline(lines, line, '\r');) {
            const std::string text = line.substr(0, line.find('\x1b'));
            EXPECT_LT(static_cast<int>(text.size()), std::max(columns, 11)) << columns << ": " << text;
        }
    }
}

// The bar comes once the export has run bar_after, at the step that
// follows; an export done sooner shows none.
TEST(ExportProgress, TheBarShowsOnlyOnceTheExportHasRunAWhile)
{
    test_clock::FakeClock clock;
    Telling telling = terminal(80);
    telling.bar_after = 500ms;
    std::ostringstream err;
    {
        ExportProgress progress(err, telling, clock, "told.gif", 4);
        clock.advance(499ms);
        progress.advance();
        EXPECT_EQ(err.str(), "") << "a quarter done, not half a second yet";
        clock.advance(1ms);
        progress.advance();
    }
    EXPECT_EQ(err.str(), "\rwriting told.gif [" + std::string(20, '#') + std::string(20, '.') + "]  50%\x1b[K\r\x1b[K");
}

TEST(ExportProgress, NothingWhenShortOrNotOnATerminal)
{
    Telling quick = terminal(80);
    quick.bar_after = 500ms;
    Telling piped = terminal(80);
    piped.on_terminal = false;
    for (const Telling &telling : {quick, piped}) {
        test_clock::FakeClock clock;
        std::ostringstream err;
        {
            ExportProgress progress(err, telling, clock, "x.gif", 100);
            for (int i = 0; i < 100; ++i) {
                progress.advance();
                clock.advance(4ms);  // 100 steps in 400 ms
            }
        }
        EXPECT_EQ(err.str(), "");
    }
}

}  // namespace
