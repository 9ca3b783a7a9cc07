// Keys read from a terminal's bytes as they come, on a clock that only the
// reading moves: how long the rest of a sequence is waited for (a paste's
// begin mark that a slow link splits, while a line is typed), and the
// terminal's report of where its cursor is, among keys typed ahead.
#include "platform/key_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_clock.h"

namespace {

using namespace std::chrono_literals;
using console::key_extended;

// Pieces of bytes, each arriving `after` the one before it (the first after
// the start): a byte waited for until a deadline before it arrives is not
// there, and the time is then the deadline.
struct Piece {
    std::chrono::milliseconds after;
    std::string bytes;
};

class TimedBytes final : public console::TerminalInput {
public:
    TimedBytes(test_clock::FakeClock &clock, const std::vector<Piece> &pieces) : clock_(clock)
    {
        host::ClockTime at = clock.now();
        for (const Piece &piece : pieces) {
            at += piece.after;
            for (const char byte : piece.bytes) arrivals_.push_back({at, byte});
        }
    }
    int next_byte(std::optional<host::ClockTime> deadline) override
    {
        if (!back_.empty()) {
            const char byte = back_.front();
            back_.erase(0, 1);
            return static_cast<unsigned char>(byte);
        }
        if (next_ == arrivals_.size() || (deadline && arrivals_[next_].at > *deadline)) {
            if (deadline && *deadline > clock_.now()) clock_.advance(*deadline - clock_.now());
            return -1;
        }
        if (arrivals_[next_].at > clock_.now()) clock_.advance(arrivals_[next_].at - clock_.now());
        return static_cast<unsigned char>(arrivals_[next_++].byte);
    }
    void put_back(std::string_view bytes) override { back_.insert(0, bytes); }

private:
    struct Arrival {
        host::ClockTime at;
        char byte;
    };
    test_clock::FakeClock &clock_;
    std::vector<Arrival> arrivals_;
    std::size_t next_ = 0;
    std::string back_;
};

// Every key of the bytes, as the console hands them out.
std::vector<int> keys_of(console::TerminalInput &input, test_clock::FakeClock &clock, bool pastes_marked)
{
    std::vector<int> keys;
    for (;;) {
        const console::DecodedKey key = console::read_key(input, clock, std::nullopt, pastes_marked);
        if (key.count == 0) return keys;
        keys.insert(keys.end(), key.keys, key.keys + key.count);
    }
}

TEST(KeyWaits, ABegunPasteMarkIsWaitedForASecondAByteWhileALineIsTyped)
{
    struct Case {
        const char *what;
        std::vector<Piece> pieces;
        bool pastes_marked;
        std::vector<int> keys;
    };
    const int paste = console::key_paste_begin, cut = 0x100 + '[';
    const Case cases[] = {
        {"a mark split by 500 ms, at a line", {{0ms, "\x1b[2"}, {500ms, "00~ab"}}, true, {key_extended, paste, 'a', 'b'}},
        {"each byte of it 900 ms after the last",
         {{0ms, "\x1b"}, {900ms, "["}, {900ms, "2"}, {900ms, "0"}, {900ms, "0"}, {900ms, "~"}},
         true,
         {key_extended, paste}},
        {"split by more than a second: keys", {{0ms, "\x1b[2"}, {1100ms, "00~"}}, true,
         {key_extended, cut, '0', '0', '~'}},
        {"split by 500 ms at a single key: keys", {{0ms, "\x1b[2"}, {500ms, "00~"}}, false,
         {key_extended, cut, '0', '0', '~'}},
        {"whole, at a single key", {{0ms, "\x1b[200~"}}, false, {key_extended, paste}},
        // Only the mark waits longer: anything else that comes late is
        // the next key, as it would have been.
        {"Escape, then a key 300 ms later, at a line", {{0ms, "\x1b"}, {300ms, "q"}}, true, {console::key_escape, 'q'}},
        {"Escape with a key at once is Alt and the key", {{0ms, "\x1bq"}}, true, {key_extended, 0x100 + 'q'}},
        {"an arrow split by 300 ms, at a line", {{0ms, "\x1b["}, {300ms, "D"}}, true, {key_extended, cut, 'D'}},
        {"another sequence split by 300 ms", {{0ms, "\x1b[1"}, {300ms, "~"}}, true, {key_extended, cut, '~'}},
        {"a mark's end split off by 300 ms", {{0ms, "\x1b[20"}, {300ms, "1~"}}, true, {key_extended, cut, '1', '~'}},
    };
    for (const Case &c : cases) {
        test_clock::FakeClock clock;
        TimedBytes bytes(clock, c.pieces);
        EXPECT_EQ(keys_of(bytes, clock, c.pastes_marked), c.keys) << c.what;
    }
}

TEST(KeyWaits, ALoneEscapeIsDecidedAfterTheWaitThatApplies)
{
    for (const bool pastes_marked : {false, true}) {
        test_clock::FakeClock clock;
        TimedBytes bytes(clock, {{0ms, "\x1b"}});
        const console::DecodedKey key = console::read_key(bytes, clock, std::nullopt, pastes_marked);
        ASSERT_EQ(key.count, 1);
        EXPECT_EQ(key.keys[0], console::key_escape);
        EXPECT_EQ(clock.now() - test_clock::FakeClock::start,
                  pastes_marked ? console::paste_mark_wait : console::key_sequence_wait);
    }
}

TEST(KeyWaits, NoKeyByTheFirstDeadline)
{
    test_clock::FakeClock clock;
    TimedBytes bytes(clock, {{300ms, "a"}});
    EXPECT_EQ(console::read_key(bytes, clock, clock.now() + 200ms, true).count, 0);
    EXPECT_EQ(keys_of(bytes, clock, true), std::vector<int>{'a'});
}

TEST(CursorReport, TheColumnIsReadAndTheKeysTypedMeanwhileKept)
{
    struct Case {
        const char *what;
        std::vector<Piece> pieces;
        std::optional<int> column;
        std::vector<int> keys_after;  // the keys then read
    };
    const Case cases[] = {
        {"the report alone", {{0ms, "\x1b[5;13R"}}, 12, {}},
        {"keys before and after it", {{0ms, "ab\x1b[D"}, {10ms, "\x1b[24;1R"}, {10ms, "c"}}, 0,
         {'a', 'b', key_extended, console::key_left, 'c'}},
        {"a report of one number is none", {{0ms, "\x1b[5R\x1b[1;80R"}}, 79, {key_extended, 0x100 + 'R'}},
        {"no report: the keys are kept", {{0ms, "xy"}}, std::nullopt, {'x', 'y'}},
        {"a report too late is dropped as a reply", {{0ms, "x"}, {300ms, "\x1b[3;4Ry"}}, std::nullopt, {'x', 'y'}},
        {"a sequence cut short by the deadline", {{0ms, "\x1b[3;"}, {300ms, "4R"}}, std::nullopt,
         {key_extended, 0x100 + '[', '4', 'R'}},
    };
    for (const Case &c : cases) {
        test_clock::FakeClock clock;
        TimedBytes bytes(clock, c.pieces);
        EXPECT_EQ(console::read_cursor_column(bytes, clock.now() + 200ms), c.column) << c.what;
        EXPECT_LE(clock.now() - test_clock::FakeClock::start, 200ms) << c.what;
        EXPECT_EQ(keys_of(bytes, clock, false), c.keys_after) << c.what;
    }
}

}  // namespace
