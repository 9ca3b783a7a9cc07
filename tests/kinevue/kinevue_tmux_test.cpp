// The viewer on a real terminal, tmux, its screen read back: a name typed
// after the dialogue's prompt, and the player's caption on the last row.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "movie_fixture.h"
#include "tmux_screen.h"

namespace {

using test_tmux::TmuxScreen;

class ViewerOnTmux : public fixtures::ScratchDir {};

// The line starts where the prompt leaves the cursor, and wraps from there
// by the terminal's own wrap.
TEST_F(ViewerOnTmux, ANameLongerThanTheRowWrapsAfterThePrompt)
{
    TmuxScreen screen(40, 12, {KINEVUE_BINARY}, {"WAVEMOVIE_DISPLAY=none"}, dir_);
    ASSERT_TRUE(screen.started()) << "tmux (Debian: tmux) starts";
    ASSERT_TRUE(screen.shows("leave this program.")) << screen.everything();
    screen.type("r");
    ASSERT_TRUE(screen.until([&] { return screen.cursor().first == 12; })) << screen.everything();
    const std::string a30(30, 'a'), b30(30, 'b');
    screen.type(a30 + b30);
    screen.keys({"Home"});
    screen.type("Z");
    const std::string line = "Z" + a30 + b30;
    EXPECT_TRUE(screen.until([&] {
        const std::vector<std::string> rows = screen.rows();
        const auto first = std::find(rows.begin(), rows.end(), "First file: " + line.substr(0, 28));
        return first != rows.end() && first + 1 != rows.end() && first[1] == line.substr(28) &&
               (first + 2 == rows.end() || first[2].empty()) &&
               screen.cursor() == std::pair<int, int>{13, static_cast<int>(first - rows.begin())};
    })) << screen.everything();
    screen.keys({"Enter"});
    EXPECT_TRUE(screen.shows("Unable to replay " + line)) << screen.everything();
    screen.keys({"Escape"});
}

// A caption wider than the terminal is cut by its width in columns to its
// last row: a name of 70 wide characters neither fills two rows nor runs
// into the picture, and when the second file's caption follows the first's,
// no row of either is left anywhere else.
TEST_F(ViewerOnTmux, ACaptionWiderThanTheTerminalIsCutToItsLastRow)
{
    std::string first_name, second_name;
    for (int i = 0; i < 70; ++i) first_name += "日", second_name += "本";
    write(first_name + ".mov", fixtures::ega_movie(3));
    write(second_name + ".mov", fixtures::ega_movie(3));
    TmuxScreen screen(80, 24, {KINEVUE_BINARY, "--fps", "5", first_name + ".mov", second_name + ".mov"},
                      {"WAVEMOVIE_DISPLAY=symbols"}, dir_);
    ASSERT_TRUE(screen.started()) << "tmux (Debian: tmux) starts";
    std::string first_cut, second_cut;  // as many as fit in 79 columns
    for (int i = 0; i < 39; ++i) first_cut += "日", second_cut += "本";
    for (const std::string &cut : {first_cut, second_cut}) {
        EXPECT_TRUE(screen.until([&] {
            const std::vector<std::string> rows = screen.rows();
            return rows.size() == 24 && rows.back() == cut;
        })) << screen.everything();
        const std::vector<std::string> rows = screen.rows();
        for (std::size_t r = 0; r + 1 < rows.size(); ++r) {
            EXPECT_EQ(rows[r].find("日"), std::string::npos) << "row " << r << ": " << rows[r];
            EXPECT_EQ(rows[r].find("本"), std::string::npos) << "row " << r << ": " << rows[r];
        }
    }
    screen.type("q");
    EXPECT_TRUE(screen.until([&] { return screen.tmux({"display-message", "-p", "-t", "0", "#{pane_dead}"}).second == "1\n"; }))
        << screen.everything();
}

}  // namespace
