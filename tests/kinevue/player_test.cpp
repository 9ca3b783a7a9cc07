#include "player.h"

#include "frames.h"

#include "fixtures.h"

#include <gtest/gtest.h>

using namespace kinevue;

namespace {

// Records what it is shown; types `key` once it has been shown
// `shows_before_key` images.
class FakeDisplay : public Display {
public:
    FakeDisplay(bool visible, int key, int shows_before_key)
        : visible_(visible), key_(key), shows_before_key_(shows_before_key)
    {
    }
    const char *name() const override { return visible_ ? "fake" : "none"; }
    bool visible() const override { return visible_; }
    void show(const DisplayImage &image) override
    {
        shown.emplace_back(image.pixels, image.pixels + static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
        sizes.emplace_back(image.width, image.height);
    }
    int poll_key() override
    {
        if (key_ != -1 && static_cast<int>(shown.size()) >= shows_before_key_) return std::exchange(key_, -1);
        return -1;
    }

    std::vector<std::vector<std::uint8_t>> shown;
    std::vector<std::pair<int, int>> sizes;

private:
    bool visible_;
    int key_;
    int shows_before_key_;
};

Movie movie_of(std::vector<std::uint8_t> bytes)
{
    MovieRead read = decode_movie(std::move(bytes), {});
    EXPECT_TRUE(read.movie) << read.error;
    return std::move(*read.movie);
}

// What a display is handed for a frame: screen pixels, drawn ones as white
// (colour 15).
std::vector<std::uint8_t> screen_of(const Movie &movie, int frame)
{
    Picture picture;
    render_frame(movie, frame, true, picture);
    for (auto &pixel : picture.pixels) pixel = pixel ? 15 : 0;
    return picture.pixels;
}

}  // namespace

TEST(Player, RepeatsTheFramesUntilAQuitKey)
{
    const Movie movie = movie_of(fixtures::herc_movie(3));
    for (const int key : {27, int{'q'}, int{'Q'}}) {
        // Seven shows, then the key: frames 0 1 2 0 1 2 0 and no more.
        FakeDisplay display(true, key, 7);
        play_movie(movie, display, {.fps = 100, .frame = std::nullopt});
        ASSERT_EQ(display.shown.size(), 7u) << key;
        for (std::size_t i = 0; i < display.shown.size(); ++i) {
            EXPECT_EQ(display.sizes[i], (std::pair{720, 348}));
            EXPECT_EQ(display.shown[i], screen_of(movie, static_cast<int>(i % 3))) << "show " << i;
        }
    }
}

TEST(Player, OtherKeysDoNotQuit)
{
    const Movie movie = movie_of(fixtures::ega_movie(2));
    // 'x' after one show is ignored; the player stops at the escape key
    // typed later.
    class TwoKeys : public FakeDisplay {
    public:
        TwoKeys() : FakeDisplay(true, -1, 0) {}
        int poll_key() override
        {
            if (shown.size() == 1 && !typed_x) return typed_x = true, 'x';
            if (shown.size() == 4) return 27;
            return -1;
        }
        bool typed_x = false;
    } display;
    play_movie(movie, display, {.fps = 100, .frame = std::nullopt});
    EXPECT_TRUE(display.typed_x);
    EXPECT_EQ(display.shown.size(), 4u);
}

TEST(Player, OneFrameAsAStill)
{
    const Movie movie = movie_of(fixtures::ega_movie(3));
    FakeDisplay display(true, 'q', 3);
    play_movie(movie, display, {.fps = 100, .frame = 1});
    ASSERT_EQ(display.shown.size(), 3u);
    for (const auto &shown : display.shown) EXPECT_EQ(shown, screen_of(movie, 1));
}

TEST(Player, NoneDisplayGetsEachFrameOnce)
{
    const Movie movie = movie_of(fixtures::ega_movie(3));
    FakeDisplay display(false, -1, 0);
    play_movie(movie, display, {.fps = 1, .frame = std::nullopt});
    ASSERT_EQ(display.shown.size(), 3u);
    for (int f = 0; f < 3; ++f) EXPECT_EQ(display.shown[static_cast<std::size_t>(f)], screen_of(movie, f));
}
