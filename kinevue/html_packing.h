// html_packing.h — bytes packed for a page: deflated (the zlib format, which
// the browser's DecompressionStream('deflate') inflates), then written as
// the text of a script element of a page in the windows-1252 encoding.
//
// In windows-1252 every byte is a character, so the deflated bytes are
// written as they are but for four, which are written as '=' and the byte
// with bit 6 flipped: NUL (which a page cannot hold), carriage return (which
// the browser reads as a line feed), '<' (so that nothing in the text can
// end the element or start a comment) and '=' itself. That takes about 1.6 %
// more bytes; base64 would take 33 %, and for the ten EGA frames that makes
// the difference between a page of 40 KB and one of 50 KB. The page's loader
// (html_player.html) reads the text back through the encoding's table.
//
// The movie is packed so when a page is written, its runs of zeros coded
// first (zero_runs.h); the player's script and WebAssembly were packed the
// same way when kinevue was built (web/pack_page.js, in the web build of the
// player).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <zlib.h>

#include "platform/file_io.h"

namespace kinevue {

class HtmlPacker {
public:
    // The text goes to `out`, in pieces of at most 128 KiB, in order, each
    // of whole characters: a piece never ends between '=' and the byte it
    // stands before. `out` returns false to stop the packing, which then
    // fails.
    explicit HtmlPacker(host::ByteSink out);
    ~HtmlPacker();
    HtmlPacker(const HtmlPacker &) = delete;
    HtmlPacker &operator=(const HtmlPacker &) = delete;

    // The next bytes to pack. False once packing has failed.
    bool write(const std::uint8_t *data, std::size_t size);
    // The end of the bytes: the rest of the text goes out. False when
    // packing failed.
    bool finish();

private:
    bool deflate_some(int flush);
    bool put_text(const std::uint8_t *data, std::size_t size);

    host::ByteSink out_;
    z_stream stream_{};
    bool ok_ = true;
    std::string text_;
};

}  // namespace kinevue
