#include "html_packing.h"

#include <algorithm>
#include <utility>

namespace kinevue {

namespace {

// Comes before a byte that is not written as itself, flipped.
constexpr char escape = '=';

constexpr std::size_t chunk_bytes = 1 << 16;

constexpr int deflate_level = 7;

}  // namespace

HtmlPacker::HtmlPacker(host::ByteSink out) : out_(std::move(out))
{
    // A page is written once and loaded often, but a long movie's page
    // should not take many times its GIF. Of the zero-run coded frames
    // (zero_runs.h) level 7 makes about 1 % more than level 9 for ten
    // frames and 7 % more for a thousand, in about half the time.
    ok_ = deflateInit(&stream_, deflate_level) == Z_OK;
}

HtmlPacker::~HtmlPacker() { deflateEnd(&stream_); }

bool HtmlPacker::write(const std::uint8_t *data, std::size_t size)
{
    while (ok_ && size > 0) {
        const auto piece = static_cast<uInt>(std::min<std::size_t>(size, chunk_bytes));
        stream_.next_in = const_cast<Bytef *>(data);
        stream_.avail_in = piece;
        if (!deflate_some(Z_NO_FLUSH)) break;
        data += piece;
        size -= piece;
    }
    return ok_;
}

bool HtmlPacker::finish()
{
    stream_.next_in = nullptr;
    stream_.avail_in = 0;
    return deflate_some(Z_FINISH);
}

bool HtmlPacker::deflate_some(int flush)
{
    std::uint8_t deflated[chunk_bytes];
    for (;;) {
        stream_.next_out = deflated;
        stream_.avail_out = sizeof deflated;
        const int status = deflate(&stream_, flush);
        if (status == Z_STREAM_ERROR) return ok_ = false;
        const std::size_t made = sizeof deflated - stream_.avail_out;
        if (!put_text(deflated, made)) return false;
        if (flush == Z_FINISH ? status == Z_STREAM_END : stream_.avail_out != 0) return true;
    }
}

bool HtmlPacker::put_text(const std::uint8_t *data, std::size_t size)
{
    if (!ok_) return false;
    text_.clear();
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t byte = data[i];
        if (byte == 0x00 || byte == '\r' || byte == '<' || byte == escape) {
            text_.push_back(escape);
            text_.push_back(static_cast<char>(byte ^ 0x40));
        } else {
            text_.push_back(static_cast<char>(byte));
        }
    }
    if (!text_.empty() && !out_(reinterpret_cast<const std::uint8_t *>(text_.data()), text_.size())) ok_ = false;
    return ok_;
}

}  // namespace kinevue
