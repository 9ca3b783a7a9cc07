// The travelling-wave picture: the movie's frames decoded from the file the
// program writes, and the picture captured from a hidden page against the
// same picture from the visible one.
#include "power_on.h"
#include "capture.h"
#include "grafsupp.h"
#include "graphics.h"
#include "hardware.h"
#include "movie_frames.h"
#include "picture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Adapter {
    const char *name;
    MovieAdapter kind;
    char answer;  // to the program's question
    int driver, mode;
    void (*save_raster)(int, int, int);
    // The plot on this screen.
    int frame_left, frame_right, frame_bottom, frame_top, midline;
    int curve_end_x;          // the last sample's screen x
    double shift_px;          // one time step, in pixels
    std::vector<int> crests;  // screen x of the crests at time 0
    std::vector<int> troughs;
};

void PrintTo(const Adapter &a, std::ostream *os) { *os << a.name; }

constexpr int frame_count = 10;
constexpr int sample_count = 200;
constexpr float two_pi_single = 6.2831855f;

// Crests of cos(3x) at x = 2 pi k / 3, troughs half a period later; in EGA a
// world unit is 71.62 px from x 95, in Hercules 73.69 px from x 128.5.
const Adapter adapters[] = {
    {"EGA", MovieAdapter::ega, 'y', EGA, EGAHI, save_EGA_raster, 95, 545, 262, 87, 175, 544, 15.0,
     {95, 245, 395, 544}, {170, 320, 470}},
    {"Hercules", MovieAdapter::herc, 'n', HERCMONO, HERCMONOHI, save_Herc_raster, 128, 591, 260, 87, 174, 591, 15.43,
     {128, 282, 437, 591}, {205, 360, 514}},
};

void start_graphics(const Adapter &adapter) { ASSERT_EQ(power_on(adapter.driver, adapter.mode), grOk) << adapter.name; }

// What a capture routine writes for a page.
std::vector<std::uint8_t> capture(const Adapter &adapter, int page)
{
    std::FILE *file = std::tmpfile();
    if (!file) return {};
    adapter.save_raster(fileno(file), page, 1);
    std::vector<std::uint8_t> bytes(frame_bytes(adapter.kind) + 1);
    const auto got = pread(fileno(file), bytes.data(), bytes.size(), 0);
    std::fclose(file);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
}

// The frame that the picture should show at a time, drawn here from the
// plotting operations and the wave's definition; the screen points of its
// samples go to `points`.
Frame reference_frame(const Adapter &adapter, float wave_time, std::vector<std::pair<int, int>> *points = nullptr)
{
    cleardevice();
    scale(0.0f, 1.0f, 0.25f, 0.75f, 0.0f, two_pi_single, -1.0f, 1.0f);
    draw_perimeter(4, 2, 2, 2);
    label_plot("Traveling wave", "x axis", "Wave amplitude");
    float xs[sample_count], ys[sample_count];
    load_array(xs, sample_count, 0.0f, two_pi_single);
    for (int i = 0; i < sample_count; ++i) {
        ys[i] = static_cast<float>(std::cos(static_cast<double>((static_cast<long double>(xs[i]) - wave_time) * 3.0L)));
        if (points)
            points->emplace_back(static_cast<int>(xs[i] * static_cast<long double>(_xscale) + _xoffset),
                                 static_cast<int>(ys[i] * static_cast<long double>(_yscale) + _yoffset));
    }
    plot_curve(xs, ys, sample_count);
    return decode_record(capture(adapter, getactivepage()).data(), adapter.kind);
}

float time_step() { return static_cast<float>(6.2831853 / (3.0L * 1.0L * frame_count)); }

// Centres of the runs of lit pixels in a row, between two columns.
std::vector<double> run_centres(const Frame &frame, int row, int from, int to)
{
    std::vector<double> centres;
    for (int x = from; x <= to; ++x) {
        if (!frame.at(x, row)) continue;
        const int start = x;
        while (x + 1 <= to && frame.at(x + 1, row)) ++x;
        centres.push_back((start + x) / 2.0);
    }
    return centres;
}

// Where the wave passes the midline going down (left to right), as a phase
// in pixels from the frame's left edge, modulo the wavelength (a third of the
// frame). Only the inside of the frame clear of ticks is read: there every
// lit pixel is the curve's.
std::vector<double> downward_crossings(const Adapter &a, const Frame &frame)
{
    const int from = a.frame_left + 12, to = a.frame_right - 12;
    const double wavelength = (a.frame_right - a.frame_left) / 3.0;
    std::vector<double> phases;
    for (double c : run_centres(frame, a.midline, from, to)) {
        // Going down, the curve is left of the crossing above the midline.
        const std::vector<double> above = run_centres(frame, a.midline - 30, from - 10, to + 10);
        const auto nearest = std::min_element(above.begin(), above.end(), [c](double p, double q) {
            return std::abs(p - c) < std::abs(q - c);
        });
        if (nearest != above.end() && *nearest < c) phases.push_back(std::fmod(c - a.frame_left, wavelength));
    }
    return phases;
}

std::string movie_path(const Adapter &a)
{
    return (std::filesystem::temp_directory_path() /
            ("picture_test_" + std::to_string(getpid()) + "_" + a.name + ".mov"))
        .string();
}

class Picture : public ::testing::TestWithParam<Adapter> {
protected:
    void TearDown() override
    {
        closegraph();
        graphresult();
    }
};

// ---- The movie file --------------------------------------------------------------

class MovieFrames : public Picture {
protected:
    // One run of the program per adapter, shared by the tests below.
    static const std::vector<std::uint8_t> &movie(const Adapter &a)
    {
        static std::vector<std::uint8_t> files[2];
        std::vector<std::uint8_t> &bytes = files[a.kind == MovieAdapter::ega ? 0 : 1];
        if (bytes.empty()) {
            const std::string path = movie_path(a);
            const std::string command = std::string("printf '") + a.answer + "\\n" + path + "\\n' | '" +
                                        MOVIE_BINARY + "' >/dev/null 2>&1";
            if (std::system(command.c_str()) == 0) bytes = read_file(path);
            std::filesystem::remove(path);
        }
        return bytes;
    }
};

TEST_P(MovieFrames, FramesAreTheWaveAtEachTimeStep)
{
    const Adapter &a = GetParam();
    const std::vector<std::uint8_t> &file = movie(a);
    ASSERT_EQ(file.size(), frame_bytes(a.kind) * frame_count) << "the program failed or wrote a short movie";

    start_graphics(a);
    float wave_time = 0.0f;
    for (int f = 0; f < frame_count; ++f) {
        const Frame want = reference_frame(a, wave_time);
        EXPECT_TRUE(decode_frame(file, a.kind, f).lit == want.lit) << "frame " << f;
        wave_time += time_step();
    }
}

TEST_P(MovieFrames, FrameZeroIsThreePeriodsFromCornerToEdge)
{
    const Adapter &a = GetParam();
    const std::vector<std::uint8_t> &file = movie(a);
    ASSERT_EQ(file.size(), frame_bytes(a.kind) * frame_count);

    start_graphics(a);
    std::vector<std::pair<int, int>> points;
    const Frame want = reference_frame(a, 0.0f, &points);
    ASSERT_TRUE(decode_frame(file, a.kind, 0).lit == want.lit);

    // From the frame's top-left corner to its top edge on the right.
    EXPECT_EQ(points.front(), std::make_pair(a.frame_left, a.frame_top));
    EXPECT_EQ(points.back(), std::make_pair(a.curve_end_x, a.frame_top));
    // Crests on the top edge, troughs on the bottom edge, nothing beyond.
    auto lowest_y_near = [&](int x, bool top) {
        int best = top ? 1000 : -1000;
        for (const auto &[px, py] : points)
            if (std::abs(px - x) <= 3) best = top ? std::min(best, py) : std::max(best, py);
        return best;
    };
    for (int x : a.crests) EXPECT_EQ(lowest_y_near(x, true), a.frame_top) << "crest at " << x;
    for (int x : a.troughs) EXPECT_EQ(lowest_y_near(x, false), a.frame_bottom) << "trough at " << x;
    for (const auto &[px, py] : points) {
        EXPECT_GE(py, a.frame_top);
        EXPECT_LE(py, a.frame_bottom);
    }
    // Three periods: six midline crossings, three of them downward.
    const Frame frame = decode_frame(file, a.kind, 0);
    EXPECT_EQ(run_centres(frame, a.midline, a.frame_left + 12, a.frame_right - 12).size(), 6u);
    EXPECT_EQ(downward_crossings(a, frame).size(), 3u);
}

TEST_P(MovieFrames, WaveMovesRightATenthOfAWavelengthEachFrame)
{
    const Adapter &a = GetParam();
    const std::vector<std::uint8_t> &file = movie(a);
    ASSERT_EQ(file.size(), frame_bytes(a.kind) * frame_count);

    const double wavelength = (a.frame_right - a.frame_left) / 3.0;
    std::vector<double> phase;
    for (int f = 0; f < frame_count; ++f) {
        const std::vector<double> crossings = downward_crossings(a, decode_frame(file, a.kind, f));
        ASSERT_FALSE(crossings.empty()) << "frame " << f;
        // All crossings of a frame share one phase, up to the pixel grid;
        // the frame's phase is their mean.
        double offset_sum = 0.0;
        for (double c : crossings) {
            const double offset = std::remainder(c - crossings.front(), wavelength);
            EXPECT_LE(std::abs(offset), 1.5) << "frame " << f;
            offset_sum += offset;
        }
        phase.push_back(crossings.front() + offset_sum / static_cast<double>(crossings.size()));
    }
    // The movie loops: frame 0 follows frame 9 with the same step.
    for (int f = 0; f < frame_count; ++f) {
        const double step = std::fmod(phase[(f + 1) % frame_count] - phase[f] + wavelength, wavelength);
        EXPECT_NEAR(step, a.shift_px, 1.0) << "frame " << f << " to " << (f + 1) % frame_count;
    }
}

// The frames byte for byte as this program has always made them, pinned by a
// digest of each (64-bit FNV-1a). The tests above hold the movie against the
// plotting support itself; this one holds it against its past, so that a
// change in the plot's arithmetic (extended precision in places, exact sums
// in others) or in the drawing that moves one pixel shows, frame by frame.
// A change that means to alter the picture updates these.
TEST_P(MovieFrames, FramesAreByteForByteTheOnesThisProgramHasAlwaysMade)
{
    const Adapter &a = GetParam();
    const std::vector<std::uint8_t> &file = movie(a);
    ASSERT_EQ(file.size(), frame_bytes(a.kind) * frame_count);
    const std::uint64_t digests[2][frame_count] = {
        {0x96ed8bedd4a417e3, 0x91ad452815a6e37a, 0x15214460f1b51b57, 0x772be0b3320a1af9, 0xb1a45873aff5c860,
         0xc619214ba8593e23, 0x3fbdf67893632882, 0x83cb55899e90044b, 0xe8142db3e217043d, 0xce3f696576c951c0},
        {0xec944678113c137e, 0x8bdcb5123ff40b1a, 0xd091a769e7c7f42e, 0x1c9bfb7fc67ae764, 0x926a1d0b6a5036ff,
         0xa5c4b917e0840e72, 0x559cf4fb638b37fa, 0x751a17478cd0311b, 0x06f7249f8e55ad9c, 0xd58a9008e7a462df},
    };
    for (int f = 0; f < frame_count; ++f) {
        std::uint64_t digest = 0xcbf29ce484222325;
        const std::size_t start = frame_bytes(a.kind) * static_cast<std::size_t>(f);
        for (std::size_t i = start; i < start + frame_bytes(a.kind); ++i) digest = (digest ^ file[i]) * 0x100000001b3;
        EXPECT_EQ(digest, digests[a.kind == MovieAdapter::ega ? 0 : 1][f]) << "frame " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(BothAdapters, MovieFrames, ::testing::ValuesIn(adapters),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Single and double buffering ---------------------------------------------------

TEST_P(Picture, HiddenPageCapturesLikeTheVisibleOne)
{
    const Adapter &a = GetParam();
    start_graphics(a);
    set_time_step(frame_count);
    float x_values[sample_count], y_values[sample_count];
    prepare_picture(x_values);
    advance_time();  // frame 1: the wave off its starting place

    // Single buffering: drawn on the page in view.
    setactivepage(0);
    setvisualpage(0);
    cleardevice();
    draw_picture(x_values, y_values);
    const std::vector<std::uint8_t> visible = capture(a, 0);
    ASSERT_EQ(visible.size(), frame_bytes(a.kind));

    // Double buffering: page 1, left dirty, drawn while page 0 is shown.
    setactivepage(1);
    moveto(0, 0);
    lineto(getmaxx(), getmaxy());
    cleardevice();
    draw_picture(x_values, y_values);
    EXPECT_EQ(getvisualpage(), 0);
    setvisualpage(1);
    const std::vector<std::uint8_t> hidden = capture(a, 1);

    EXPECT_TRUE(hidden == visible);
    EXPECT_TRUE(capture(a, 0) == visible) << "drawing the hidden page touched the visible one";
    EXPECT_TRUE(decode_record(visible.data(), a.kind).lit == reference_frame(a, time_step()).lit);
}

// The picture works in doubles where its sums and products are exact; for
// every sample of every frame that gives what extended precision gives: the
// same height (a float) and the same screen point.
TEST_P(Picture, EverySampleIsAsExtendedPrecisionMakesIt)
{
    const Adapter &a = GetParam();
    start_graphics(a);
    set_time_step(frame_count);
    float x_values[sample_count], y_values[sample_count];
    prepare_picture(x_values);
    float wave_time = 0.0f;
    for (int f = 0; f < frame_count; ++f) {
        cleardevice();
        draw_picture(x_values, y_values);
        for (int i = 0; i < sample_count; ++i) {
            const long double phase = (static_cast<long double>(x_values[i]) - wave_time) * 3.0L;
            ASSERT_EQ(y_values[i], static_cast<float>(std::cos(static_cast<double>(phase))))
                << "frame " << f << ", sample " << i;
            plot_curve(&x_values[i], &y_values[i], 1);
            ASSERT_EQ(getx(), static_cast<int>(x_values[i] * static_cast<long double>(_xscale) + _xoffset))
                << "frame " << f << ", sample " << i;
            ASSERT_EQ(gety(), static_cast<int>(y_values[i] * static_cast<long double>(_yscale) + _yoffset))
                << "frame " << f << ", sample " << i;
        }
        advance_time();
        wave_time = static_cast<float>(static_cast<long double>(wave_time) + time_step());
    }
}

INSTANTIATE_TEST_SUITE_P(BothAdapters, Picture, ::testing::ValuesIn(adapters),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
