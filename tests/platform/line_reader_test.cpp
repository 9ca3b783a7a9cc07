// The console's line reader: the line editor's loop over a host's keys, and
// words and lines from what is left of the input, typed or streamed.
#include "platform/line_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using console::Typed;

// Keys as a host hands them over, the text of each paste after its begin
// mark, and what the line reader echoed.
class ScriptedKeys final : public console::LineKeys {
public:
    ScriptedKeys(std::vector<int> keys, std::vector<std::string> pastes = {})
        : keys_(std::move(keys)), pastes_(std::move(pastes))
    {
    }
    int next_key() override { return taken < keys_.size() ? keys_[taken++] : console::key_end_of_input; }
    std::string pasted_text() override { return pastes_.at(pasted_++); }
    void echo(const std::string &bytes) override { echoed += bytes; }

    std::size_t taken = 0;
    std::string echoed;

private:
    std::vector<int> keys_;
    std::vector<std::string> pastes_;
    std::size_t pasted_ = 0;
};

std::vector<int> typed(const std::string &text)
{
    std::vector<int> keys;
    for (const char c : text) keys.push_back(static_cast<unsigned char>(c));
    return keys;
}
std::vector<int> operator+(std::vector<int> a, const std::vector<int> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(TypeLine, TheLineIsEditedEchoedAndEndedAndNothingAfterItIsTaken)
{
    struct Case {
        const char *what;
        std::vector<int> keys;
        std::vector<std::string> pastes;
        Typed typed;
        std::string line;
        std::size_t taken;
    };
    constexpr int ext = console::key_extended;
    const std::string long_line(console::longest_line, 'x');
    const Case cases[] = {
        {"mended with an arrow", typed("ab") + std::vector<int>{ext, console::key_left, 'x', '\r', 'z'}, {},
         Typed::read, "axb", 6},
        {"a paste goes in whole", typed("a") + std::vector<int>{console::key_paste_begin, '\n'}, {"wave"}, Typed::read,
         "awave", 3},
        {"Ctrl-D on an empty line", {0x04, 'z'}, {}, Typed::end_of_input, "", 1},
        {"the end of the input ends a line", typed("last"), {}, Typed::read, "last", 4},
        {"the longest line", typed(long_line) + typed("\r"), {}, Typed::read, long_line, long_line.size() + 1},
        {"one byte more is refused at once", typed(long_line) + typed("y\r"), {}, Typed::too_long, "",
         long_line.size() + 1},
        {"so is a paste beyond the line's room", {console::key_paste_begin, '\r'}, {long_line + "y"}, Typed::too_long,
         "", 1},
    };
    for (const Case &c : cases) {
        ScriptedKeys keys(c.keys, c.pastes);
        std::string line = "left over";
        EXPECT_EQ(console::type_line(keys, line), c.typed) << c.what;
        EXPECT_EQ(line, c.line) << c.what;
        EXPECT_EQ(keys.taken, c.taken) << c.what;
        if (c.typed == Typed::read) {
            EXPECT_TRUE(keys.echoed.ends_with("\r\n")) << c.what << ": the line end is echoed";
        } else {
            EXPECT_EQ(keys.echoed.find('y'), std::string::npos) << c.what << ": what made it too long is not echoed";
            EXPECT_FALSE(keys.echoed.ends_with("\r\n")) << c.what;
        }
    }
}

// An input that hands over `pieces` in turn (nothing: a typed line refused
// as too long), then ends.
console::InputText input_of(std::vector<std::optional<std::string>> pieces)
{
    return console::InputText([pieces = std::move(pieces), next = std::size_t{0}](std::string &bytes) mutable {
        if (next == pieces.size()) return Typed::end_of_input;
        const std::optional<std::string> &piece = pieces[next++];
        if (!piece) return Typed::too_long;
        bytes += *piece;
        return Typed::read;
    });
}

// What the reads that `script` names give: k take_byte, w read_word, l
// read_line; as k<byte>, w[word] or l[line], w- or l- at the end of the
// input, w! or l! for one too long.
std::string transcript(console::InputText &input, const std::string &script)
{
    std::string said;
    for (const char read : script) {
        said += read;
        if (read == 'k') {
            said += std::to_string(input.take_byte());
            continue;
        }
        std::string text;
        const Typed typed = read == 'w' ? input.read_word(text) : input.read_line(text);
        if (typed == Typed::end_of_input) said += '-';
        else if (typed == Typed::too_long) said += '!';
        else said += "[" + text + "]";
    }
    return said;
}

// Typed lines: blank ones are passed over by a word, what a word leaves of
// its line is there for the next word or line, and a line refused as too
// long is told once, the next one read as ever.
TEST(InputText, WordsAndLinesOfTypedLines)
{
    console::InputText typed = input_of({"  \n", " a.mov b \n", "next\n", std::nullopt, "third\n"});
    EXPECT_EQ(transcript(typed, "wwllwww"), "w[a.mov]w[b]l[ ]l[next]w!w[third]w-");
}

// A stream's bytes are one input however they come: keys, words and lines
// across the pieces, the bounds on words and lines as whole.
TEST(InputText, AStreamIsOneInputHoweverItsBytesCome)
{
    const std::string bytes = "y  name rest\nnext\n" + std::string(console::longest_line, 'w') + " " +
                              std::string(console::longest_line + 1, 'l') + "\n";
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, bytes.size()}) {
        std::vector<std::optional<std::string>> pieces;
        for (std::size_t at = 0; at < bytes.size(); at += piece) pieces.push_back(bytes.substr(at, piece));
        console::InputText stream = input_of(pieces);
        EXPECT_EQ(transcript(stream, "kwllwlk"),
                  "k121w[name]l[ rest]l[next]w[" + std::string(console::longest_line, 'w') + "]l!k108")
            << piece << " bytes at a time";
    }
}

}  // namespace
