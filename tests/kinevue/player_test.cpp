/*
 * Runs play_movie against a fake clock and a recording display, so that frame order, timing, keys
 * and captions are checked without a real screen or real waiting. A script feeds the player its
 * keys, with tick and wake entries where no key comes, and the display keeps the pixels, caption
 * and time of what it is handed. The tests compare those pixels with frames drawn by screen_of.
 * Fake controls join in where the player has to report its state or take a request for a frame,
 * and one suite shortens the movie files during play. The last tests call the caption and speed
 * functions directly.
 */
#include "player.h"

#include "frames.h"

#include "fake_clock.h"
#include "fixtures.h"
#include "recording_display.h"

#include "console.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>

using namespace kinevue;

namespace {

using namespace std::chrono_literals;
using test_clock::FakeClock;
using test_display::RecordingDisplay;
using test_display::tick;
using test_display::ticks;
using test_display::wake;

// Goes before the code of an arrow, Home or End in a script, as an entry of its own: ext,
// console::key_right is one press of the right arrow.
constexpr int ext = console::key_extended;

// What a display is handed for a frame: screen pixels, drawn ones as white
// (colour 15).
std::vector<std::uint8_t> screen_of(const Movie &movie, int frame)
{
    // The expected image comes from render_frame itself, so a match tells which frame was
    // displayed, not whether that frame is drawn correctly.
    Picture picture;
    render_frame(movie, frame, true, picture);
    for (auto &pixel : picture.pixels) pixel = pixel ? 15 : 0;
    return picture.pixels;
}

}  // namespace

TEST(Player, RepeatsTheFramesUntilAQuitKey)
{
    Movie movie;
    // A fatal assertion inside a helper returns only from the helper. The wrapper ends the test as
    // well, so that it doesn't go on with a movie that was never filled.
    ASSERT_NO_FATAL_FAILURE(fixtures::movie_of(fixtures::herc_movie(3), movie));
    // 27 is the escape key. The clock and the display are made anew for each key, so the shows of
    // one pass don't count in the next.
    for (const int key : {27, int{'q'}, int{'Q'}}) {
        // Seven shows, then the key: frames 0 1 2 0 1 2 0 and no more.
        FakeClock clock;
        RecordingDisplay display(clock, ticks(7, key));
        play_movie(movie, display, clock, {.fps = 100, .frame = std::nullopt});
        EXPECT_FALSE(display.stalled);
        ASSERT_EQ(display.shown.size(), 7u) << key;
        for (std::size_t i = 0; i < display.shown.size(); ++i) {
            EXPECT_EQ(std::pair(display.shown[i].width, display.shown[i].height), (std::pair{720, 348}));
            // Three frames repeat, so show 3 is frame 0 again and show 6, the last, is frame 0
            // too.
            EXPECT_EQ(display.shown[i].pixels, screen_of(movie, static_cast<int>(i % 3))) << "show " << i;
        }
    }
}

TEST(Player, OtherKeysDoNotQuit)
{
    Movie movie;
    ASSERT_NO_FATAL_FAILURE(fixtures::movie_of(fixtures::ega_movie(2), movie));
    // 'x' after one show is ignored; the player stops at the escape key
    // typed later.
    FakeClock clock;
    // Four ticks give the four shows expected below; the 'x' between them adds none and ends
    // nothing.
    RecordingDisplay display(clock, {tick, 'x', tick, tick, tick, 27});
    play_movie(movie, display, clock, {.fps = 100, .frame = std::nullopt});
    EXPECT_FALSE(display.stalled);
    EXPECT_EQ(display.shown.size(), 4u);
}

TEST(Player, OneFrameAsAStill)
{
    Movie movie;
    ASSERT_NO_FATAL_FAILURE(fixtures::movie_of(fixtures::ega_movie(3), movie));
    FakeClock clock;
    // Space changes nothing that the caption would tell.
    RecordingDisplay display(clock, {tick, tick, ' ', wake, 'q'});
    // The frame is counted from 0, so 1 is the middle one of three. Giving a frame makes it a
    // still: the images that follow repeat it instead of moving on.
    play_movie(movie, display, clock, {.fps = 100, .frame = 1});
    EXPECT_FALSE(display.stalled);
    ASSERT_EQ(display.shown.size(), 3u);
    for (const auto &shown : display.shown) {
        EXPECT_EQ(shown.pixels, screen_of(movie, 1));
        EXPECT_EQ(shown.caption, "frame 1 (0-2), a still; q quits");
    }
}

TEST(Player, NoneDisplayGetsEachFrameOnceWithoutWaiting)
{
    Movie movie;
    ASSERT_NO_FATAL_FAILURE(fixtures::movie_of(fixtures::ega_movie(3), movie));
    FakeClock clock;
    // The last argument makes the display one that shows nothing to a person. The script is empty,
    // so playing has to end by itself after the last frame, with no quit key.
    RecordingDisplay display(clock, {}, false);
    // At one frame a second, keeping the beat would take seconds. The checks below allow neither a
    // wait nor any move of the clock from its start.
    play_movie(movie, display, clock, {.fps = 1, .frame = std::nullopt});
    // Fatal on a mismatch, since the loop below reads entries 0 to 2 whatever the size is.
    ASSERT_EQ(display.shown.size(), 3u);
    for (int f = 0; f < 3; ++f) EXPECT_EQ(display.shown[static_cast<std::size_t>(f)].pixels, screen_of(movie, f));
    EXPECT_TRUE(display.waits.empty());
    EXPECT_EQ(clock.now(), FakeClock::start);
}

// Each frame is shown at its turn, a period after the one before; after a
// stall (a suspended process, a slow terminal) the beat picks up from then
// instead of rushing through the frames that are late.
TEST(Player, FramesKeepTheirBeatAndPickUpAfterAStall)
{
    Movie movie;
    ASSERT_NO_FATAL_FAILURE(fixtures::movie_of(fixtures::ega_movie(3), movie));
    FakeClock clock;
    RecordingDisplay display(clock, ticks(6, 'q'));
    // The fourth image takes a second to reach the screen.
    display.after_show = [&](std::size_t shown) {
        // The count includes the image just shown, so 4 means the fourth, frame 0 on its second
        // round. Its time was already noted as 150 ms, and the second is added after that.
        if (shown == 4) clock.advance(1s);
    };
    play_movie(movie, display, clock, {.fps = 20, .frame = std::nullopt});
    EXPECT_FALSE(display.stalled);
    ASSERT_EQ(display.shown.size(), 6u);
    std::vector<double> shown_at_ms;
    for (const test_display::Shown &shown : display.shown)
        shown_at_ms.push_back(std::chrono::duration<double, std::milli>(shown.at - FakeClock::start).count());
    // At 20 a second the period is 50 ms. The fifth image was due at 200, but the clock already
    // stands at 150 + 1000 = 1150, so it is shown right then. The sixth follows a full period
    // later, at 1200; catching up on the late frames would have put it at 1150 as well.
    EXPECT_EQ(shown_at_ms, (std::vector<double>{0, 50, 100, 150, 1150, 1200}));
}

TEST(Player, KeysWhilePlaying)
{
    Movie movie;
    ASSERT_NO_FATAL_FAILURE(fixtures::movie_of(fixtures::herc_movie(3), movie));
    struct Case {
        const char *what;
        std::vector<int> script;
        std::vector<int> frames_shown;
    };
    // Pausing and playing on show the current frame again under a new caption, which is why frames
    // appear twice in a row. In the arrows case, the tick shows 0, space shows 0 again, three
    // steps right give 1, 2 and 0 by wrapping, and a step left from 0 gives 2. End while playing
    // jumps to 2 without pausing, so the next tick brings 0.
    const Case cases[] = {
        {"q at once", {tick, 'q'}, {0}},
        {"plays on and wraps", {tick, tick, tick, tick, 'Q'}, {0, 1, 2, 0}},
        {"space pauses, the arrows step and wrap",
         {tick, ' ', ext, console::key_right, ext, console::key_right, ext, console::key_right, ext, console::key_left,
          27},
         {0, 0, 1, 2, 0, 2}},
        {"'.' and ',' step like the arrows", {tick, ' ', '.', ',', ',', 'q'}, {0, 0, 1, 0, 2}},
        {"space plays on after a pause", {tick, ' ', '.', ' ', tick, 'q'}, {0, 0, 1, 1, 2}},
        {"steps do nothing while playing", {tick, '.', ',', ext, console::key_left, tick, 'q'}, {0, 1}},
        {"End and Home while paused", {tick, ' ', ext, console::key_end, ext, console::key_home, 'q'}, {0, 0, 2, 0}},
        {"End while playing, then on from there", {tick, ext, console::key_end, tick, 'q'}, {0, 2, 0}},
        {"unknown keys and extended codes are ignored", {tick, 'x', ext, console::key_up, '\r', tick, 'q'}, {0, 1}},
    };
    for (const Case &c : cases) {
        // Adds the case's name to any failure below, as the cases share the same assertions.
        SCOPED_TRACE(c.what);
        FakeClock clock;
        RecordingDisplay display(clock, c.script);
        play_movie(movie, display, clock, {.fps = 20, .frame = std::nullopt});
        EXPECT_FALSE(display.stalled);
        // Both lists are indexed together below, so their sizes must match first. A mismatch
        // leaves the whole test, and the cases after this one don't run.
        ASSERT_EQ(display.shown.size(), c.frames_shown.size());
        for (std::size_t i = 0; i < display.shown.size(); ++i)
            EXPECT_EQ(display.shown[i].pixels, screen_of(movie, c.frames_shown[i])) << "show " << i;
    }
}

// Paused, the player sleeps until a key comes, however long that takes: it
// wakes for nothing else. Playing, it sleeps until the next frame's turn at
// most.
TEST(Player, APausedPlayerWaitsForKeysWithoutALimit)
{
    Movie movie;
    ASSERT_NO_FATAL_FAILURE(fixtures::movie_of(fixtures::herc_movie(3), movie));
    FakeClock clock;
    // The images are frames 0 and 1, then 1 again as space pauses, 2 for '.', and 0 as the right
    // arrow wraps. The three wakes stand where the paused player has run out of keys, and they
    // match the three waits without a limit expected below.
    RecordingDisplay display(clock, {tick, tick, ' ', wake, '.', wake, ext, console::key_right, wake, 'q'});
    play_movie(movie, display, clock, {.fps = 20, .frame = std::nullopt});
    EXPECT_FALSE(display.stalled);
    ASSERT_EQ(display.shown.size(), 5u);
    // Pairs of show and frame, starting at the second show. Only the first pair needs its type
    // written: the element type is deduced from it, and the braced ones convert to it.
    for (const auto &[show, frame] : {std::pair{1, 1}, {2, 1}, {3, 2}, {4, 0}})
        EXPECT_EQ(display.shown[static_cast<std::size_t>(show)].pixels, screen_of(movie, frame)) << "show " << show;
    // Before the pause: one wait, for the second frame's turn, a period long;
    // then one wait a key, each without a limit.
    EXPECT_EQ(display.waits, (std::vector<int>{50, -1, -1, -1}));
}

TEST(Player, CaptionFollowsFrameSpeedAndPause)
{
    Movie movie;
    ASSERT_NO_FATAL_FAILURE(fixtures::movie_of(fixtures::ega_movie(5), movie));
    FakeClock clock;
    // Three ticks show frames 0, 1 and 2. Each of the four keys before 'q' then shows frame 2
    // again with a new caption: the speed goes from 10 to 15, to 20 and back to 15, and space
    // pauses. That makes seven images.
    RecordingDisplay display(clock, {tick, tick, tick, '+', '+', '-', ' ', 'q'});
    // The frame counts of the files must add up to the movie's: 2 + 3 = 5. Frame 2 of the whole is
    // therefore frame 0 of b.mov.
    play_movie(movie, display, clock, {.fps = 10, .frame = std::nullopt}, {{"a.mov", 2}, {"b.mov", 3}});
    EXPECT_FALSE(display.stalled);
    const std::vector<std::string> expected = {
        "a.mov frame 0 (0-1), frame 0 of 5, movie 1 of 2; 10 a second; space pauses, q quits",
        "a.mov frame 1 (0-1), frame 1 of 5, movie 1 of 2; 10 a second; space pauses, q quits",
        "b.mov frame 0 (0-2), frame 2 of 5, movie 2 of 2; 10 a second; space pauses, q quits",
        "b.mov frame 0 (0-2), frame 2 of 5, movie 2 of 2; 15 a second; space pauses, q quits",
        "b.mov frame 0 (0-2), frame 2 of 5, movie 2 of 2; 20 a second; space pauses, q quits",
        "b.mov frame 0 (0-2), frame 2 of 5, movie 2 of 2; 15 a second; space pauses, q quits",
        "b.mov frame 0 (0-2), frame 2 of 5, movie 2 of 2; paused; arrows step, space plays, q quits",
    };
    std::vector<std::string> captions;
    for (const test_display::Shown &shown : display.shown) captions.push_back(shown.caption);
    // Comparing the whole lists also checks how many images there were and in what order.
    EXPECT_EQ(captions, expected);
}

namespace {

// Controls that keep what they are told, and ask for frame `frame` once the
// player has shown `after` images.
class FakeControls : public PlayerControls {
public:
    // Keeps a reference to the display, which has to outlive the controls; the tests declare the
    // display first. A negative frame makes controls that never ask for one.
    FakeControls(const RecordingDisplay &display, int after, int frame) : display_(display), after_(after), frame_(frame)
    {
    }
    // Keeps a copy of each view, so that the tests can look at them after playing has ended.
    void shown(const PlayerView &view) override { views.push_back(view); }
    int asked_frame() override
    {
        // -1 tells the player that nothing is asked for. The display's own count of images decides
        // when the request is due, so it doesn't matter how often the player asks before that.
        if (frame_ < 0 || static_cast<int>(display_.shown.size()) < after_) return -1;
        // Hands out the frame once and leaves -1 behind, so later calls return early above.
        // Otherwise the player would be sent back to the same frame each time it asked.
        return std::exchange(frame_, -1);
    }

    std::vector<PlayerView> views;

private:
    const RecordingDisplay &display_;
    int after_;
    int frame_;
};

}  // namespace

// The controls are told each frame shown, as the caption names it; the frame
// they ask for is shown at once, paused.
TEST(Player, ControlsAreToldWhatIsShownAndShowTheFrameTheyAskFor)
{
    Movie movie;
    ASSERT_NO_FATAL_FAILURE(fixtures::movie_of(fixtures::ega_movie(5), movie));
    FakeClock clock;
    RecordingDisplay display(clock, {tick, tick, wake, 'q'});
    // The request for frame 4 falls due once frames 0 and 1 have been shown, so the third image
    // jumps over 2 and 3.
    FakeControls controls(display, 2, 4);
    play_movie(movie, display, clock, {.fps = 20, .frame = std::nullopt, .controls = &controls},
               {{"a.mov", 2}, {"b.mov", 3}});
    EXPECT_FALSE(display.stalled);
    ASSERT_EQ(display.shown.size(), 3u);
    EXPECT_EQ(display.shown[2].pixels, screen_of(movie, 4));
    ASSERT_EQ(controls.views.size(), 3u);
    const PlayerView &asked = controls.views[2];
    EXPECT_EQ(asked.frame, 4);
    EXPECT_EQ(asked.frames, 5);
    EXPECT_TRUE(asked.paused);
    // Paused, stopped and still are separate states: a requested frame leaves the player paused,
    // so space plays on from it.
    EXPECT_FALSE(asked.stopped || asked.still || asked.quit_stops);
    EXPECT_EQ(asked.fps, 20);
    // a.mov holds the first two frames, so frame 4 of the whole is 4 - 2 = 2 in b.mov.
    EXPECT_EQ(asked.frame_name, "b.mov frame 2 (0-2), frame 4 of 5, movie 2 of 2");
    EXPECT_EQ(asked.movie_name, "a.mov, b.mov");
    // The caption is the frame's name followed by the state, so the name in the view can be
    // checked against it.
    EXPECT_EQ(display.shown[2].caption, asked.frame_name + "; paused; arrows step, space plays, q quits");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(controls.views[static_cast<std::size_t>(i)].frame, i);
        EXPECT_FALSE(controls.views[static_cast<std::size_t>(i)].paused);
    }
}

// Where q stops the movie: the frame stays, stopped, and q again does
// nothing; a step moves on from it, paused; space plays from the first
// frame. Playing never ends there: the display ends it when its script is
// through.
TEST(Player, WhereQStopsTheMovieSpacePlaysItAgainFromTheFirstFrame)
{
    Movie movie;
    ASSERT_NO_FATAL_FAILURE(fixtures::movie_of(fixtures::herc_movie(3), movie));
    // Serves only to get out of play_movie, which doesn't return on a quit key here.
    struct ScriptDone {};
    class StoppingDisplay : public RecordingDisplay {
    public:
        using RecordingDisplay::RecordingDisplay;
        void wait_for_input(int timeout_ms) override
        {
            // Checked before the base class handles the wait, so a used-up script ends the test by
            // this exception.
            if (script_done()) throw ScriptDone{};
            RecordingDisplay::wait_for_input(timeout_ms);
        }
    };
    FakeClock clock;
    // The ticks show 0 and 1, and 'q' shows 1 again as stopped. 'Q' adds no image, '.' steps to 2
    // and pauses, and escape stops there, showing 2 again. Space then starts over at 0, and the
    // last tick brings 1.
    StoppingDisplay display(clock, {tick, tick, 'q', wake, 'Q', '.', wake, 27, ' ', tick});
    FakeControls controls(display, 0, -1);
    EXPECT_THROW(play_movie(movie, display, clock,
                            {.fps = 20, .frame = std::nullopt, .quit_stops = true, .controls = &controls}),
                 ScriptDone);
    const std::vector<int> frames = {0, 1, 1, 2, 2, 0, 1};
    ASSERT_EQ(display.shown.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(display.shown[i].pixels, screen_of(movie, frames[i])) << i;
    EXPECT_EQ(display.shown[1].caption, "frame 1 (0-2), 20 a second; space pauses, q stops");
    EXPECT_EQ(display.shown[2].caption, "frame 1 (0-2), stopped; space plays it again");
    EXPECT_EQ(display.shown[3].caption, "frame 2 (0-2), paused; arrows step, space plays, q stops");
    EXPECT_EQ(display.shown[4].caption, "frame 2 (0-2), stopped; space plays it again");
    EXPECT_EQ(display.shown[5].caption, "frame 0 (0-2), 20 a second; space pauses, q stops");
    ASSERT_EQ(controls.views.size(), frames.size());
    // Shows 2 and 4 are the ones made by a quit key. Show 3 lies between them and is not stopped,
    // because a step turns stopped into paused.
    const std::vector<bool> stopped = {false, false, true, false, true, false, false};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(controls.views[i].stopped, stopped[i]) << i;
        EXPECT_TRUE(controls.views[i].quit_stops);
    }
}

// A still is asked for no other frame.
TEST(Player, AStillShowsNoOtherFrameAskedFor)
{
    Movie movie;
    ASSERT_NO_FATAL_FAILURE(fixtures::movie_of(fixtures::ega_movie(3), movie));
    FakeClock clock;
    RecordingDisplay display(clock, {tick, wake, 'q'});
    // Asks for frame 0 once the first image is out, while the still is frame 2. The request must
    // change neither the pixels nor the frame number in the view.
    FakeControls controls(display, 1, 0);
    play_movie(movie, display, clock, {.fps = 20, .frame = 2, .controls = &controls});
    EXPECT_FALSE(display.stalled);
    for (const auto &shown : display.shown) EXPECT_EQ(shown.pixels, screen_of(movie, 2));
    // back() on an empty vector is undefined, so an empty list has to end the test here.
    ASSERT_FALSE(controls.views.empty());
    EXPECT_TRUE(controls.views.back().still);
    EXPECT_EQ(controls.views.back().frame, 2);
    EXPECT_EQ(controls.views.back().frames, 3);
}

// A movie that holds only the frame of a still (a page holds only that
// frame): the caption and the controls name it by its number among the
// files' frames.
TEST(Player, AStillHeldAloneIsNamedByItsNumberInItsFiles)
{
    Movie movie;
    ASSERT_NO_FATAL_FAILURE(fixtures::movie_of(fixtures::ega_movie(1), movie));
    FakeClock clock;
    RecordingDisplay display(clock, {tick, 'q'});
    FakeControls controls(display, 0, -1);
    // The frame to draw is counted within the movie, which holds one frame, so it is 0. The name
    // is counted from named_from among named_frames: frame 7 of 10 lies past the four of a.mov,
    // which makes it 7 - 4 = 3 in b.mov. The view gives 7 and 10 too, not 0 and 1.
    play_movie(movie, display, clock,
               {.fps = 20, .frame = 0, .controls = &controls, .named_from = 7, .named_frames = 10},
               {{"a.mov", 4}, {"b.mov", 6}});
    EXPECT_FALSE(display.stalled);
    ASSERT_FALSE(display.shown.empty());
    for (const auto &shown : display.shown) EXPECT_EQ(shown.pixels, screen_of(movie, 0));
    EXPECT_EQ(display.shown[0].caption, "b.mov frame 3 (0-5), frame 7 of 10, movie 2 of 2; a still; q quits");
    ASSERT_FALSE(controls.views.empty());
    const PlayerView &view = controls.views.front();
    EXPECT_TRUE(view.still);
    EXPECT_EQ(view.frame, 7);
    EXPECT_EQ(view.frames, 10);
    EXPECT_EQ(view.frame_name, "b.mov frame 3 (0-5), frame 7 of 10, movie 2 of 2");
}

namespace {

// After image `at` has been shown, `file` keeps its first `frames_kept`
// frames.
struct Cut {
    // Counted from 1, as after_show counts images: 3 cuts the file after the third image and
    // before the fourth.
    std::size_t at;
    std::string file;
    int frames_kept;
};

// Adds nothing to its base; TEST_F names the suite after the fixture class, so the suite needs a
// class of this name.
class CutWhilePlaying : public fixtures::ScratchDir {};

}  // namespace

// A file that gets shorter while it plays: the frames it still holds play
// on, its caption says it was cut short, and so does the end, once; when no
// frame remains, playing ends. Frames are named by file and number there.
TEST_F(CutWhilePlaying, WhatRemainsPlaysOnAndTheCutIsTold)
{
    const auto a = fixtures::ega_movie(5);
    // Frame f of b is drawn with the marks for f + 5, so numbers 5 to 7, beyond the 0 to 4 of a's
    // frames. This is meant to let a comparison of pixels tell the two files apart.
    const auto b = fixtures::ega_movie(3, 1, [](int frame, int x, int y) { return fixtures::ega_marks(frame + 5, x, y); });
    const std::string a_path = write("a.mov", a), b_path = write("b.mov", b);
    // Made from the uncut bytes in memory, so the expected images stay whole whatever happens to
    // the files on disk.
    Movie a_movie, b_movie;
    ASSERT_NO_FATAL_FAILURE(fixtures::movie_of(a, a_movie));
    ASSERT_NO_FATAL_FAILURE(fixtures::movie_of(b, b_movie));
    using Shown = std::pair<char, int>;  // file ('a' or 'b'), frame
    struct Case {
        const char *what;
        bool both_files;
        std::optional<int> still;
        bool visible;
        std::vector<int> script;
        std::vector<Cut> cuts;
        std::vector<Shown> frames_shown;
        // What the player reports as left at the end: the frames of all files together, or for a
        // still 1 if its frame remains and 0 if not.
        int frames_at_end;
        // Names the files that were cut, each once, even when a file is cut twice.
        std::vector<std::string> told;
        std::string last_caption;
    };
    // Hides the ticks function of the same name inside this test, as the scripts made here all end
    // in 'q'.
    const auto ticks = [](int n) { return test_display::ticks(n, 'q'); };
    // In the first case three of five frames have been shown when the file shrinks to two: frame 3
    // is gone, so play wraps to 0 and goes on 0, 1, 0, 1. When only a.mov shrinks to one frame, 1
    // + 3 = 4 remain and b.mov starts next. Where nothing remains, playing ends with ticks still
    // left in the script, and the last caption stays as it was before the cut.
    const Case cases[] = {
        {"cut while its last frames wait",
         false, std::nullopt, true, ticks(7), {{3, a_path, 2}},
         {{'a', 0}, {'a', 1}, {'a', 2}, {'a', 0}, {'a', 1}, {'a', 0}, {'a', 1}}, 2, {"a.mov"},
         "a.mov frame 1 (0-1, the file was cut short), 20 a second; space pauses, q quits"},
        {"cut twice, told once",
         false, std::nullopt, true, ticks(6), {{2, a_path, 4}, {5, a_path, 2}},
         {{'a', 0}, {'a', 1}, {'a', 2}, {'a', 3}, {'a', 0}, {'a', 1}}, 2, {"a.mov"},
         "a.mov frame 1 (0-1, the file was cut short), 20 a second; space pauses, q quits"},
        {"cut to nothing", false, std::nullopt, true, ticks(6), {{2, a_path, 0}}, {{'a', 0}, {'a', 1}}, 0, {"a.mov"},
         "a.mov frame 1 (0-4), 20 a second; space pauses, q quits"},
        {"the first file cut: the second plays on",
         true, std::nullopt, true, ticks(6), {{2, a_path, 1}},
         {{'a', 0}, {'a', 1}, {'b', 0}, {'b', 1}, {'b', 2}, {'a', 0}}, 4, {"a.mov"},
         "a.mov frame 0 (0-0, the file was cut short), frame 0 of 4, movie 1 of 2; 20 a second; space pauses, q quits"},
        {"the second file cut, the first plays on",
         true, std::nullopt, true, ticks(6), {{1, b_path, 1}},
         {{'a', 0}, {'a', 1}, {'a', 2}, {'a', 3}, {'a', 4}, {'b', 0}}, 6, {"b.mov"},
         "b.mov frame 0 (0-0, the file was cut short), frame 5 of 6, movie 2 of 2; 20 a second; space pauses, q quits"},
        {"a still whose frame is cut", false, 3, true, ticks(4), {{2, a_path, 3}}, {{'a', 3}, {'a', 3}}, 0, {"a.mov"},
         "a.mov frame 3 (0-4), a still; q quits"},
        {"a still whose frame stays", false, 1, true, ticks(4), {{1, a_path, 3}}, {{'a', 1}, {'a', 1}, {'a', 1}, {'a', 1}},
         1, {"a.mov"}, "a.mov frame 1 (0-2, the file was cut short), a still; q quits"},
        {"no display: each frame that remains once",
         false, std::nullopt, false, {}, {{1, a_path, 3}}, {{'a', 0}, {'a', 1}, {'a', 2}}, 3, {"a.mov"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The case before may have shortened the files, so both are written whole again before
        // they are read.
        write("a.mov", a);
        write("b.mov", b);
        std::vector<Movie> parts;
        std::vector<PlayedFile> files;
        for (const std::string &file : c.both_files ? std::vector{a_path, b_path} : std::vector{a_path}) {
            MovieRead read = read_movie_file(file, {});
            ASSERT_TRUE(read.movie) << read.error;
            // The frame count has to be taken before the next line moves the movie out of read.
            // Filling files and parts in the same pass also keeps them in the same order, which
            // the captions rely on.
            files.push_back({std::filesystem::path(file).filename().string(), read.movie->frame_count});
            parts.push_back(std::move(*read.movie));
        }
        FakeClock clock;
        RecordingDisplay display(clock, c.script, c.visible);
        // The cut comes after the movie was read and between two images, so the player has to
        // notice it while it is already playing.
        display.after_show = [&](std::size_t shown) {
            for (const Cut &cut : c.cuts)
                if (shown == cut.at)
                    std::filesystem::resize_file(cut.file, static_cast<std::uintmax_t>(cut.frames_kept) * 28000);
        };
        const PlayEnd end = play_movie(join_movies(parts), display, clock, {.fps = 20, .frame = c.still}, files);
        EXPECT_FALSE(display.stalled);
        ASSERT_EQ(display.shown.size(), c.frames_shown.size());
        for (std::size_t i = 0; i < display.shown.size(); ++i) {
            const auto [file, frame] = c.frames_shown[i];
            // The frame number is the one within its own file, not the position in the joined
            // movie.
            EXPECT_EQ(display.shown[i].pixels, screen_of(file == 'a' ? a_movie : b_movie, frame)) << "show " << i;
        }
        EXPECT_EQ(end.frames, c.frames_at_end);
        EXPECT_EQ(end.cut_short, c.told);
        EXPECT_EQ(display.caption, c.last_caption);
    }
}

TEST(Player, CaptionWithoutFileNamesCountsTheWholeMovie)
{
    EXPECT_EQ(play_caption({}, 10, 9, 5, false), "frame 9 (0-9), 5 a second; space pauses, q quits");
}

// Where q stops the movie, the caption says so, and says how it plays again
// once stopped.
TEST(Player, CaptionWhereQStopsTheMovie)
{
    const std::vector<PlayedFile> one = {{"w.mov", 10}}, two = {{"a.mov", 10}, {"b.mov", 10}};
    // The arguments after the files are the total of frames, the index, the speed, whether it is
    // paused and whether q stops. A paused caption leaves out the speed. The state follows a
    // single file's name after a comma, but follows the position among joined files after a
    // semicolon.
    EXPECT_EQ(play_caption(one, 10, 3, 5, false, true), "w.mov frame 3 (0-9), 5 a second; space pauses, q stops");
    EXPECT_EQ(play_caption(one, 10, 3, 5, true, true), "w.mov frame 3 (0-9), paused; arrows step, space plays, q stops");
    EXPECT_EQ(stopped_caption(one, 10, 3), "w.mov frame 3 (0-9), stopped; space plays it again");
    // Frame 14 lies past the ten frames of a.mov, so it is 14 - 10 = 4 in b.mov.
    EXPECT_EQ(stopped_caption(two, 20, 14), "b.mov frame 4 (0-9), frame 14 of 20, movie 2 of 2; stopped; space plays it again");
    EXPECT_EQ(still_caption(one, 10, 3, true), "w.mov frame 3 (0-9), a still; q stops");
    EXPECT_EQ(frame_name(two, 20, 14), "b.mov frame 4 (0-9), frame 14 of 20, movie 2 of 2");
    EXPECT_EQ(frame_name({}, 10, 9), "frame 9 (0-9)");
}

// One file needs no overall position; joined files tell it, the file
// counted from 1 as a person counts files.
TEST(Player, CaptionOfJoinedMoviesGivesTheFrameInTheWholeAndTheMovie)
{
    // These vectors have to outlive the cases below, which refer to them instead of copying them.
    const std::vector<PlayedFile> one = {{"w.mov", 10}}, two = {{"a.mov", 10}, {"b.mov", 10}},
                                  three = {{"a.mov", 1}, {"b.mov", 2}, {"c.mov", 3}};
    const struct {
        const std::vector<PlayedFile> &files;
        int index;
        const char *expected;
    } cases[] = {
        {one, 4, "w.mov frame 4 (0-9), 7 a second; space pauses, q quits"},
        {two, 14, "b.mov frame 4 (0-9), frame 14 of 20, movie 2 of 2; 7 a second; space pauses, q quits"},
        {two, 9, "a.mov frame 9 (0-9), frame 9 of 20, movie 1 of 2; 7 a second; space pauses, q quits"},
        {two, 10, "b.mov frame 0 (0-9), frame 10 of 20, movie 2 of 2; 7 a second; space pauses, q quits"},
        {three, 0, "a.mov frame 0 (0-0), frame 0 of 6, movie 1 of 3; 7 a second; space pauses, q quits"},
        {three, 5, "c.mov frame 2 (0-2), frame 5 of 6, movie 3 of 3; 7 a second; space pauses, q quits"},
    };
    // The indexes lie on the edges between files: of two files with ten frames each, 9 is the last
    // of a.mov and 10 the first of b.mov. With three files, index 5 is 5 - 1 - 2 = 2 in c.mov.
    for (const auto &c : cases) {
        // The total is added up from the files, so it can't disagree with them: 1 + 2 + 3 = 6 for
        // the three.
        int total = 0;
        for (const PlayedFile &file : c.files) total += file.frames;
        EXPECT_EQ(play_caption(c.files, total, c.index, 7, false), c.expected);
    }
}

TEST(Player, SpeedStepsStayBetweenOneAndAHundred)
{
    // A speed that is not itself a step moves to the nearest step in the direction asked: 7 goes
    // down to 5 or up to 8, and 99 down to 75 or up to 100. At the ends the speed stays as it is,
    // 1 for slower and 100 for faster.
    const std::vector<std::pair<int, std::pair<int, int>>> cases = {
        // fps, {slower, faster}
        {1, {1, 2}}, {7, {5, 8}}, {10, {8, 15}}, {99, {75, 100}}, {100, {75, 100}},
    };
    for (const auto &[fps, expected] : cases) {
        EXPECT_EQ(slower(fps), expected.first) << fps;
        EXPECT_EQ(faster(fps), expected.second) << fps;
    }
}
