// The page of kinevue --html: what the player is told of the movie is text
// that no name can turn into markup; the movie is coded and packed so that
// the page's loader and player get its bytes back; the page holds the joined
// movies.
#include "cli.h"
#include "html_export.h"
#include "html_packing.h"
#include "zero_runs.h"

#include "fake_clock.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

#include <zlib.h>

using namespace kinevue;

namespace {

// What the page's loader does (web/loader.js): '=' and a byte with bit 6
// flipped is that byte, then the whole is inflated.
std::vector<std::uint8_t> unpacked(const std::string &text)
{
    std::vector<std::uint8_t> deflated;
    for (std::size_t i = 0; i < text.size(); ++i)
        deflated.push_back(text[i] == '=' ? static_cast<std::uint8_t>(text[++i] ^ 0x40) : static_cast<std::uint8_t>(text[i]));
    std::vector<std::uint8_t> bytes;
    z_stream stream{};
    EXPECT_EQ(inflateInit(&stream), Z_OK);
    stream.next_in = deflated.data();
    stream.avail_in = static_cast<uInt>(deflated.size());
    int status = Z_OK;
    while (status == Z_OK) {
        std::uint8_t out[65536];
        stream.next_out = out;
        stream.avail_out = sizeof out;
        status = inflate(&stream, Z_NO_FLUSH);
        bytes.insert(bytes.end(), out, out + (sizeof out - stream.avail_out));
    }
    EXPECT_EQ(status, Z_STREAM_END) << "the text is not a whole deflated stream";
    inflateEnd(&stream);
    return bytes;
}

std::string packed(const std::vector<std::uint8_t> &bytes, std::size_t piece)
{
    std::string text;
    HtmlPacker packer([&text](const std::uint8_t *data, std::size_t size) {
        text.append(reinterpret_cast<const char *>(data), size);
        return true;
    });
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        EXPECT_TRUE(packer.write(bytes.data() + at, std::min(piece, bytes.size() - at)));
    EXPECT_TRUE(packer.finish());
    return text;
}

// The bytes that `coded` stands for, into `out` (replacing what it held),
// as the page's player expands them (html_player_main.cpp): into zeros of
// their size, handed over in pieces of `piece` bytes; false when `coded` is
// not such a coding (a zero with no length after it, or a length of 0).
bool expand_zero_runs(std::span<const std::uint8_t> coded, std::vector<std::uint8_t> &out,
                      std::size_t piece = std::numeric_limits<std::size_t>::max())
{
    std::size_t size = 0;
    for (std::size_t i = 0; i < coded.size(); ++i) size += coded[i] != 0 ? 1 : ++i < coded.size() ? coded[i] : 0;
    put_zeros(out, size);
    ZeroRunExpander expander(out);
    for (std::size_t at = 0; at < coded.size(); at += piece)
        if (!expander.expand(coded.subspan(at, std::min(piece, coded.size() - at)))) return false;
    return expander.filled();
}

// What the page's player makes of the unpacked movie (html_player_main.cpp).
std::vector<std::uint8_t> expanded(const std::vector<std::uint8_t> &coded)
{
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(expand_zero_runs(coded, bytes)) << "the movie's zero runs are not well formed";
    return bytes;
}

// The texts of the script elements of the page that match `attribute`
// (such as id="movie-info"), in order.
std::vector<std::string> element_texts(const std::string &page, const std::string &attribute)
{
    std::vector<std::string> texts;
    const std::string open = attribute + ">";
    for (std::size_t at = page.find(open); at != std::string::npos; at = page.find(open, at)) {
        at += open.size();
        texts.push_back(page.substr(at, page.find("</script>", at) - at));
    }
    return texts;
}

// The text of a part of the page (the loader's data-part), or of the element
// with `id`: all its elements' texts, as the loader reads them.
std::string part_text(const std::string &page, const std::string &name)
{
    std::string text;
    for (const std::string &piece : element_texts(page, "data-part=\"" + name + "\"")) text += piece;
    return text;
}
std::string element_text(const std::string &page, const std::string &id)
{
    const auto texts = element_texts(page, "id=\"" + id + "\"");
    return texts.empty() ? std::string() : texts.front();
}

// An EGA movie of `frames` blank frames that takes no room on the disc.
void sparse_movie(const std::string &path, std::uint64_t bytes)
{
    std::ofstream{path};
    std::filesystem::resize_file(path, bytes);
}

}  // namespace

TEST(PageText, NamesBecomeJsonThatHoldsNoMarkup)
{
    const struct {
        std::string name, json;
    } cases[] = {
        {"ega.mov", R"("ega.mov")"},
        {"<img src=x onerror=alert(1)>.mov", R"("\u003cimg src=x onerror=alert(1)\u003e.mov")"},
        {"</script><script>alert(1)</script>", R"("\u003c/script\u003e\u003cscript\u003ealert(1)\u003c/script\u003e")"},
        {"a \"quoted\" \\ name & more", R"("a \"quoted\" \\ name \u0026 more")"},
        {"line\nfeed\ttab\x1b[2J\x7f", R"("line\u000afeed\u0009tab\u001b[2J\u007f")"},
        {"h\xc3\xa9rc \xe2\x80\xa8 \xf0\x9f\x8e\xac", R"("h\u00e9rc \u2028 \ud83c\udfac")"},
        // Not UTF-8: a stray continuation byte, an overlong slash, a cut-off
        // character, a surrogate.
        {"\x80 \xc0\xaf \xe2\x82 \xed\xa0\x80", R"("\ufffd \ufffd\ufffd \ufffd\ufffd \ufffd\ufffd\ufffd")"},
    };
    for (const auto &c : cases) {
        const std::string json = json_string(c.name);
        EXPECT_EQ(json, c.json) << c.name;
        for (const char ch : json) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << c.name << ": " << json;
    }
}

// Any bytes, in pieces of any size, come back whole; the text never holds
// what a page's script element cannot (NUL, a carriage return, '<').
TEST(PageText, PackedBytesComeBackAsTheLoaderReadsThem)
{
    std::vector<std::uint8_t> noise(200000);
    std::mt19937 random(7);
    for (std::uint8_t &byte : noise) byte = static_cast<std::uint8_t>(random());
    std::vector<std::uint8_t> every_byte;
    for (int repeat = 0; repeat < 3; ++repeat)
        for (int byte = 0; byte < 256; ++byte) every_byte.push_back(static_cast<std::uint8_t>(byte));
    const std::vector<std::vector<std::uint8_t>> inputs = {{}, every_byte, noise, fixtures::ega_movie(3)};
    for (const auto &input : inputs)
        for (const std::size_t piece : {std::size_t{1}, std::size_t{4096}, std::size_t{1} << 20}) {
            if (piece == 1 && input.size() > 10000) continue;
            const std::string text = packed(input, piece);
            EXPECT_EQ(text.find_first_of(std::string("\0\r<", 3)), std::string::npos) << input.size() << " " << piece;
            EXPECT_TRUE(unpacked(text) == input) << input.size() << " bytes in pieces of " << piece;
        }
    // Noise does not compress: the text is about 1.6 % over the bytes.
    EXPECT_LT(packed(noise, 65536).size(), noise.size() * 1025 / 1000);
}

// Any bytes, coded in pieces of any size (a run may go on from one piece to
// the next), come back whole; the coding is what the format says, so that a
// page's player reads it: a run of zeros as a zero and its length, at most
// 255.
TEST(PageMovie, ZeroRunsComeBackWhole)
{
    const auto run = [](std::size_t zeros) { return std::vector<std::uint8_t>(zeros, 0); };
    const auto joined = [](std::vector<std::vector<std::uint8_t>> parts) {
        std::vector<std::uint8_t> all;
        for (const auto &part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // 28000 zeros: 109 runs of 255 and one of 205.
    std::vector<std::uint8_t> blank_frame;
    for (int i = 0; i < 109; ++i) blank_frame.insert(blank_frame.end(), {0, 255});
    blank_frame.insert(blank_frame.end(), {0, 205});
    const struct {
        const char *what;
        std::vector<std::uint8_t> bytes, coded;
    } cases[] = {
        {"nothing", {}, {}},
        {"no zeros", {7, 255, 1}, {7, 255, 1}},
        {"one zero between", {7, 0, 9}, {7, 0, 1, 9}},
        {"a run at the start and the end", joined({run(3), {5}, run(2)}), {0, 3, 5, 0, 2}},
        {"the longest run", run(255), {0, 255}},
        {"one more than the longest", run(256), {0, 255, 0, 1}},
        {"a blank frame", run(28000), blank_frame},
    };
    for (const auto &c : cases)
        for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{1000}, std::size_t{100000}}) {
            ZeroRunCoder coder;
            std::vector<std::uint8_t> coded;
            for (std::size_t at = 0; at < c.bytes.size(); at += piece)
                coder.code(std::span(c.bytes).subspan(at, std::min(piece, c.bytes.size() - at)), coded);
            coder.finish(coded);
            EXPECT_EQ(coded, c.coded) << c.what << ", in pieces of " << piece;
            std::vector<std::uint8_t> back = {1, 2, 3};  // replaced, not added to
            EXPECT_TRUE(expand_zero_runs(coded, back, piece)) << c.what;
            EXPECT_EQ(back, c.bytes) << c.what;
        }
    const auto movie = fixtures::ega_movie(3, 4);
    ZeroRunCoder coder;
    std::vector<std::uint8_t> coded, back;
    coder.code(movie, coded);
    coder.finish(coded);
    EXPECT_TRUE(expand_zero_runs(coded, back));
    EXPECT_TRUE(back == movie);
}

// What no coder writes is refused, not read past its end.
TEST(PageMovie, MalformedZeroRunsAreRefused)
{
    const std::vector<std::vector<std::uint8_t>> malformed = {{0}, {5, 0}, {0, 0}, {0, 3, 0, 0, 1}, {9, 0, 0}};
    for (const auto &coded : malformed) {
        std::vector<std::uint8_t> out;
        EXPECT_FALSE(expand_zero_runs(coded, out)) << testing::PrintToString(coded);
    }
}

class HtmlPage : public fixtures::ScratchDir {
protected:
    void SetUp() override
    {
        if (!html_player_built()) GTEST_SKIP() << "kinevue was built without the player page (no emscripten)";
        ScratchDir::SetUp();
    }
};

TEST_F(HtmlPage, HoldsTheJoinedMoviesAndWhatThePlayerIsToldOfThem)
{
    const auto first = fixtures::ega_movie(2), second = fixtures::ega_movie(3);
    const std::string markup = write("<img src=x onerror=alert(1)>.mov", first);
    const std::string plain = write("wave.mov", second);
    std::ostringstream out, err;
    test_clock::FakeClock clock;
    const int status = run_kinevue({markup, plain, "--fps", "25", "--html", path("page.html")}, out, err, {}, clock);
    ASSERT_EQ(status, exit_ok) << err.str();
    EXPECT_EQ(err.str(), "");
    const std::vector<std::uint8_t> bytes = read(path("page.html"));
    const std::string page(bytes.begin(), bytes.end());

    for (const char *marker : {"{{MOVIE_INFO}}", "{{MOVIE_DATA}}", "{{WASM}}", "{{SCRIPT}}", "{{LOADER}}"})
        EXPECT_EQ(page.find(marker), std::string::npos) << marker << " is left in the page";
    EXPECT_EQ(page.find("<img"), std::string::npos) << "a name became markup";
    // The files are named without their folders.
    const std::string markup_name = "<img src=x onerror=alert(1)>.mov";
    EXPECT_EQ(element_text(page, "movie-info"),
              "{\"title\":" + json_string(markup_name + ", wave.mov") + ",\"arguments\":[\"25\",\"ega\",\"1\",\"-1\"," +
                  json_string(markup_name) + ",\"2\",\"wave.mov\",\"3\"]}");
    std::vector<std::uint8_t> movie = first;
    movie.insert(movie.end(), second.begin(), second.end());
    EXPECT_TRUE(expanded(unpacked(part_text(page, "movie"))) == movie) << "the page's movie is not the joined movies";
    EXPECT_FALSE(part_text(page, "page-wasm").empty());
    EXPECT_FALSE(part_text(page, "page-script").empty());
}

// A still's page holds its frame only, and tells the player its number and
// the files, which the caption names it by.
TEST_F(HtmlPage, AStillsPageHoldsItsFrameOnly)
{
    const auto first = fixtures::ega_movie(2), second = fixtures::ega_movie(3);
    const std::string a = write("a.mov", first), b = write("b.mov", second);
    std::ostringstream out, err;
    test_clock::FakeClock clock;
    ASSERT_EQ(run_kinevue({a, b, "--frame", "3", "--html", path("still.html")}, out, err, {}, clock), exit_ok) << err.str();
    const std::vector<std::uint8_t> bytes = read(path("still.html"));
    const std::string page(bytes.begin(), bytes.end());
    EXPECT_EQ(element_text(page, "movie-info"),
              R"({"title":"a.mov, b.mov","arguments":["10","ega","1","3","a.mov","2","b.mov","3"]})");
    const std::vector<std::uint8_t> frame(second.begin() + 28000, second.begin() + 56000);
    EXPECT_TRUE(expanded(unpacked(part_text(page, "movie"))) == frame) << "the page holds more than frame 3";
}

// A long movie's text stands in elements of at most 1 MiB, one after
// another, that are read back as one.
TEST_F(HtmlPage, ALongMoviesTextStandsInElementsOfAtMostAMebibyte)
{
    std::vector<std::uint8_t> noise(100 * 28000);
    std::mt19937 random(11);
    for (std::uint8_t &byte : noise) byte = static_cast<std::uint8_t>(random());
    const std::string movie = write("noise.mov", noise);
    std::ostringstream out, err;
    test_clock::FakeClock clock;
    ASSERT_EQ(run_kinevue({movie, "--html", path("noise.html")}, out, err, {}, clock), exit_ok) << err.str();
    const std::vector<std::uint8_t> bytes = read(path("noise.html"));
    const std::string page(bytes.begin(), bytes.end());
    const auto pieces = element_texts(page, "data-part=\"movie\"");
    EXPECT_EQ(pieces.size(), 3u) << "2.8 MB of noise, deflated, is more than 2 MiB of text";
    for (const std::string &piece : pieces) EXPECT_LE(piece.size(), std::size_t{1} << 20);
    EXPECT_TRUE(expanded(unpacked(part_text(page, "movie"))) == noise);
}

// A page holds the frames that its player's memory holds: a longer movie is
// refused before anything is written (the saved movie neither), and its
// still's page is written.
TEST_F(HtmlPage, AMovieLongerThanAPageHoldsIsRefusedBeforeAnythingIsWritten)
{
    const struct {
        const char *what;
        std::uint64_t bytes;
        std::vector<std::string> format;
        int most, frames;
    } cases[] = {
        {"EGA", 75001ULL * 28000, {}, 75000, 75001},
        {"Hercules", 64087ULL * 32768, {}, 64086, 64087},
        {"EGA of four planes", 18751ULL * 4 * 28000, {"--planes", "4"}, 18750, 18751},
    };
    for (const auto &c : cases) {
        const std::string movie = path("long.mov");
        sparse_movie(movie, c.bytes);
        std::vector<std::string> args = c.format;
        args.insert(args.end(), {movie, "--save", path("saved.mov"), "--html", path("long.html")});
        std::ostringstream out, err;
        test_clock::FakeClock clock;
        EXPECT_EQ(run_kinevue(args, out, err, {}, clock), exit_failure) << c.what;
        EXPECT_EQ(err.str(), "kinevue: " + path("long.html") + ": a page holds at most " + std::to_string(c.most) +
                                 " frames (this has " + std::to_string(c.frames) +
                                 "); use --frame or fewer files; nothing was written\n")
            << c.what;
        EXPECT_FALSE(std::filesystem::exists(path("long.html"))) << c.what;
        EXPECT_FALSE(std::filesystem::exists(path("saved.mov"))) << c.what;

        args = c.format;
        args.insert(args.end(), {movie, "--frame", std::to_string(c.frames - 1), "--html", path("last.html")});
        std::ostringstream still_err;
        EXPECT_EQ(run_kinevue(args, out, still_err, {}, clock), exit_ok) << c.what << ": " << still_err.str();
        EXPECT_TRUE(std::filesystem::exists(path("last.html"))) << c.what;
        std::filesystem::remove(movie);
    }
}
