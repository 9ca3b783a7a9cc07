// terminal_replies_fuzz.cpp — the parser of what a terminal answers when
// asked what it can draw. The first byte sets how the rest is cut into
// reads, as a terminal's replies arrive in pieces of any size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "terminal_query.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0) return 0;
    const std::size_t piece = data[0] % 16 + 1;
    const std::string_view bytes(reinterpret_cast<const char *>(data + 1), size - 1);
    terminal_query::ReplyParser parser;
    for (std::size_t at = 0; at < bytes.size(); at += piece) parser.feed(bytes.substr(at, piece));
    parser.finish();
    // What the parser promises, whatever it is fed.
    const terminal_query::Replies &r = parser.replies();
    if (parser.typed().size() > terminal_query::ReplyParser::max_typed) std::abort();
    if (r.sixel && !r.device_attributes) std::abort();
    if (r.kitty && !r.kitty_answered) std::abort();
    if (r.cell_width < 0 || r.cell_height < 0 || r.text_width < 0 || r.text_height < 0) std::abort();
    // Fed in one piece, the same bytes give the same answers.
    terminal_query::ReplyParser whole;
    whole.feed(bytes);
    whole.finish();
    if (whole.typed() != parser.typed() || whole.replies().sixel != r.sixel || whole.replies().kitty != r.kitty ||
        whole.replies().cell_width != r.cell_width || whole.replies().device_attributes != r.device_attributes)
        std::abort();
    (void)terminal_query::choose_picture(r, {"xterm", nullptr, nullptr});
    return 0;
}
