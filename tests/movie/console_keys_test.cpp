// The console's key decoder: which keys the bytes of a terminal make.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/console.h"

namespace {

// Each case gives console::decode_key one byte string and states how many bytes it takes and which
// codes it makes. The single parameterised body below runs the whole table with one call a case,
// so only the front of the input is decoded and bytes after it must stay untaken. The two results
// are read together: nothing used and no keys means wait or empty input, while bytes used without
// keys means a terminal's reply was swallowed.
struct Keys {
    const char *name;
    // A std::string keeps its length, so the Nul case really holds one zero byte; a plain "\0"
    // literal would convert to an empty string.
    std::string bytes;
    // Settles an unfinished sequence: a lone escape byte uses 0 bytes when this is true, but 1
    // byte as key_escape when it is false.
    bool more_may_come;
    std::size_t used;
    // In order of delivery; an extended key fills two entries, ext and then its code.
    std::vector<int> keys;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Keys;
// without it a failure would print the struct's raw bytes.
void PrintTo(const Keys &c, std::ostream *os) { *os << c.name; }

class ConsoleKeys : public ::testing::TestWithParam<Keys> {};

TEST_P(ConsoleKeys, Decode)
{
    const Keys &c = GetParam();
    // Bytes go in unsigned, so 0xE9 can come out as 0xE9 and not as a negative number where char
    // is signed.
    const auto decoded = console::decode_key(reinterpret_cast<const unsigned char *>(c.bytes.data()), c.bytes.size(),
                                             c.more_may_come);
    EXPECT_EQ(decoded.used, c.used);
    // Built from count, so a missing or surplus code fails the comparison too.
    EXPECT_EQ(std::vector<int>(decoded.keys, decoded.keys + decoded.count), c.keys);
}

using namespace console;
constexpr int ext = key_extended;
const std::string esc = "\x1b";

// An extended key without a constant of its own is 0x100 plus a byte of its sequence: the final
// one, or the introducer when it is cut short. Sequences are bounded at 128 bytes: OverlongCsi
// takes 2 + 125 + 1 and leaves the A. In StringEndAtTheBound the closing escape is byte 128 and
// its backslash byte 129, so 127 are used and the escape stays. The case names become test names,
// so they must be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(
    Bytes, ConsoleKeys,
    ::testing::Values(
        Keys{"PlainKey", "yx", false, 1, {'y'}}, Keys{"Nul", std::string(1, '\0'), false, 1, {0}},
        Keys{"HighByte", "\xe9", false, 1, {0xE9}}, Keys{"Nothing", "", false, 0, {}},
        Keys{"LoneEscapeWaits", esc, true, 0, {}}, Keys{"LoneEscape", esc, false, 1, {key_escape}},
        Keys{"UpArrow", esc + "[A", true, 3, {ext, key_up}}, Keys{"LeftArrowSs3", esc + "OD", true, 3, {ext, key_left}},
        Keys{"HomeCsi", esc + "[H", true, 3, {ext, key_home}}, Keys{"EndCsi", esc + "[F", true, 3, {ext, key_end}},
        Keys{"HomeSs3", esc + "OH", true, 3, {ext, key_home}}, Keys{"EndSs3", esc + "OF", true, 3, {ext, key_end}},
        Keys{"HomeTilde1", esc + "[1~", true, 4, {ext, key_home}},
        Keys{"HomeTilde7", esc + "[7~", true, 4, {ext, key_home}},
        Keys{"EndTilde4", esc + "[4~", true, 4, {ext, key_end}}, Keys{"EndTilde8", esc + "[8~", true, 4, {ext, key_end}},
        Keys{"OtherTilde", esc + "[5~", true, 4, {ext, 0x100 + '~'}},
        Keys{"Delete", esc + "[3~", true, 4, {ext, key_delete}},
        Keys{"CtrlDeleteIsAnotherKey", esc + "[3;5~", true, 6, {ext, 0x100 + '~'}},
        Keys{"PasteBegins", esc + "[200~" + "x", true, 6, {ext, key_paste_begin}},
        Keys{"PasteEnds", esc + "[201~", true, 6, {ext, key_paste_end}},
        Keys{"ANumberNearThePasteMarks", esc + "[2000~", true, 7, {ext, 0x100 + '~'}},
        Keys{"LongerTilde", esc + "[15~", true, 5, {ext, 0x100 + '~'}},
        Keys{"CtrlHome", esc + "[1;5H", true, 6, {ext, key_home}},
        Keys{"CsiWaits", esc + "[1;", true, 0, {}}, Keys{"CsiCutShort", esc + "[1;", false, 4, {ext, 0x100 + '['}},
        Keys{"Ss3CutShort", esc + "O", false, 2, {ext, 0x100 + 'O'}},
        Keys{"AltKey", esc + "x", true, 2, {ext, 0x100 + 'x'}},
        Keys{"EscapeBeforeEscape", esc + esc, true, 1, {key_escape}},
        Keys{"EscapeBeforeAReply", esc + esc + "[?62;4c", true, 1, {key_escape}},
        Keys{"ControlByteCutsACsiShort", esc + "[1\r", true, 3, {ext, 0x100 + '['}},
        Keys{"EscapeCutsACsiShort", esc + "[1" + esc + "[A", true, 3, {ext, 0x100 + '['}},
        Keys{"OverlongCsi", esc + "[" + std::string(125, '1') + "2" + "A", true, 128, {ext, 0x100 + '2'}},
        // A terminal's replies to the displays' questions, late: no keys.
        Keys{"DeviceAttributes", esc + "[?62;4c", true, 8, {}},
        Keys{"LongDeviceAttributes", esc + "[?64;1;2;6;9;15;16;17;18;21;22;28c" + "q", true, 35, {}},
        Keys{"DeviceAttributesWaits", esc + "[?62;4", true, 0, {}},
        Keys{"CellSize", esc + "[6;16;8t", true, 9, {}}, Keys{"TextAreaSize", esc + "[4;700;1200t", true, 13, {}},
        Keys{"CursorReport", esc + "[12;40R" + "x", true, 8, {}}, Keys{"CursorReportWaits", esc + "[12;4", true, 0, {}},
        Keys{"ARWithOneNumberIsAKey", esc + "[2R", true, 4, {ext, 0x100 + 'R'}},
        Keys{"KittyReply", esc + "_Gi=31;OK" + esc + "\\" + "q", true, 12, {}},
        Keys{"KittyError", esc + "_Gi=31;ENOTSUPPORTED:quit" + esc + "\\", true, 28, {}},
        Keys{"KittyReplyEndedByBel", esc + "_Gi=31;OK\x07", true, 11, {}},
        Keys{"KittyReplyWaits", esc + "_Gi=31;O", true, 0, {}},
        Keys{"KittyReplyWaitsAtItsEscape", esc + "_Gi=31;OK" + esc, true, 0, {}},
        Keys{"KittyReplyCutShort", esc + "_Gi=31;O", false, 9, {}},
        Keys{"KittyReplyCutShortByAKey", esc + "_Gi=31" + esc + "[A", true, 7, {}},
        Keys{"KittyReplyCutShortByEscape", esc + "_Gi=31" + esc, false, 7, {}},
        Keys{"OverlongString", esc + "_G" + std::string(200, 'q'), true, 128, {}},
        Keys{"EmptyString", esc + "_" + esc + "\\", true, 4, {}},
        Keys{"StringEndAtTheBound", esc + "_" + std::string(125, 'a') + esc + "\\", true, 127, {}},
        // Keys like them.
        Keys{"AltUnderscore", esc + "_", false, 2, {ext, 0x100 + '_'}},
        Keys{"AltUnderscoreWaits", esc + "_", true, 0, {}},
        Keys{"AltUnderscoreThenArrow", esc + "_" + esc + "[A", true, 2, {ext, 0x100 + '_'}},
        Keys{"CsiCWithoutQuestionMark", esc + "[1;5c", true, 6, {ext, 0x100 + 'c'}},
        Keys{"CsiC", esc + "[c", true, 3, {ext, 0x100 + 'c'}},
        Keys{"AttributesOfLetters", esc + "[?6x2c", true, 5, {ext, 0x100 + 'x'}}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
