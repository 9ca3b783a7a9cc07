// movie_fixture.h — movie files for tests, made by the movie file format's
// own rules from a colour function, and a scratch folder for each test to
// write them in.
//
// USAGE
//   class Viewer : public fixtures::ScratchDir {};
//   TEST_F(Viewer, ...) {
//       const std::string movie = write("a.mov", fixtures::ega_movie(3));
//       ... read(path("a.gif")) ...
//   }
// The frames tell themselves apart (marks()): a flip, a swap of frames or a
// frame off by one shows.
#pragma once

#include "hardware.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace fixtures {

using ColourFunc = std::function<unsigned(int frame, int x, int y)>;

// An asymmetric picture that tells frames apart: a vertical line near the
// left edge, a bar along line 5 whose length grows with the frame number,
// a one-pixel horizontal line on line 200 and the bottom-right pixel.
inline unsigned marks(int frame, int x, int y, int width, int height)
{
    return (x == 3 && y < 100) || (y == 5 && x < 50 + 10 * frame) || (y == 200 && x >= 100 && x < 300) ||
           (x == width - 1 && y == height - 1);
}

inline unsigned ega_marks(int frame, int x, int y) { return marks(frame, x, y, machine::ega_width, machine::ega_height); }
inline unsigned herc_marks(int frame, int x, int y) { return marks(frame, x, y, machine::herc_width, machine::herc_height); }

// Every colour number of `planes` bits, differing between neighbours and
// between frames.
inline ColourFunc all_colours(int planes)
{
    return [planes](int frame, int x, int y) { return static_cast<unsigned>(x * 7 + y * 3 + frame) % (1u << planes); };
}

inline void append_ega_frames(std::vector<std::uint8_t> &bytes, int frames, int planes, const ColourFunc &colour)
{
    for (int f = 0; f < frames; ++f)
        for (int k = 0; k < planes; ++k)
            for (int y = 0; y < machine::ega_height; ++y)
                for (int b = 0; b < machine::ega_bytes_per_line; ++b) {
                    std::uint8_t byte = 0;
                    for (int bit = 0; bit < 8; ++bit)
                        if ((colour(f, b * 8 + bit, y) >> k) & 1) byte = static_cast<std::uint8_t>(byte | 0x80 >> bit);
                    bytes.push_back(byte);
                }
}

inline std::vector<std::uint8_t> ega_movie(int frames, int planes = 1, const ColourFunc &colour = ega_marks)
{
    std::vector<std::uint8_t> bytes;
    append_ega_frames(bytes, frames, planes, colour);
    return bytes;
}

// The bytes at the end of each bank that hold no scan line are filled with
// ones, so that reading them as pixels would show.
inline std::vector<std::uint8_t> herc_movie(int frames, const ColourFunc &colour = herc_marks)
{
    std::vector<std::uint8_t> bytes(machine::herc_page_bytes * static_cast<std::size_t>(frames), 0xFF);
    for (int f = 0; f < frames; ++f) {
        std::uint8_t *page = bytes.data() + machine::herc_page_bytes * static_cast<std::size_t>(f);
        for (int y = 0; y < machine::herc_height; ++y)
            for (int b = 0; b < machine::herc_bytes_per_line; ++b) {
                std::uint8_t byte = 0;
                for (int bit = 0; bit < 8; ++bit)
                    if (colour(f, b * 8 + bit, y) & 1) byte = static_cast<std::uint8_t>(byte | 0x80 >> bit);
                page[machine::herc_line_offset(y) + static_cast<std::size_t>(b)] = byte;
            }
    }
    return bytes;
}

// A fresh, empty directory for one test, removed afterwards.
class ScratchDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("wavemovie_test_") + std::to_string(::getpid()) + "_" + info->test_suite_name() +
                           "_" + info->name();
        for (char &c : name)
            if (c == '/') c = '_';  // parameterised tests have slashes in their names
        dir_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string path(const std::string &name) const { return (dir_ / name).string(); }
    std::string write(const std::string &name, const std::vector<std::uint8_t> &bytes) const
    {
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path(name);
    }
    static std::vector<std::uint8_t> read(const std::string &file)
    {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path dir_;
};

}  // namespace fixtures
