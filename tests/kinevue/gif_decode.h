// gif_decode.h — reading a GIF back with giflib, for checking what the
// encoder wrote: the screen, the colour table, the loop extension and each
// frame's delay, and the screen after each frame as a viewer shows it (each
// image drawn over the ones before it; images left in place).
#pragma once

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace fixtures {

// The result of decoding. When ok is false the lists may be partly filled and of different
// lengths, since an image that is refused for its place or form has its delay and description
// recorded but no frame.
struct DecodedGif {
    bool ok = false;
    int width = 0;
    int height = 0;
    std::vector<GifColorType> colours;
    bool loops_forever = false;  // the looping application extension, count 0
    std::vector<int> delays_cs;
    std::vector<std::vector<std::uint8_t>> frames;  // colour indices, full screen each
    std::vector<GifImageDesc> images;               // where each frame's image lies
};

inline DecodedGif decode_gif(const std::vector<std::uint8_t> &bytes)
{
    // The reading position travels through giflib's user pointer, because the callback must be a
    // plain function and so its lambda can capture nothing.
    struct Input {
        const std::vector<std::uint8_t> *bytes;
        std::size_t at;
    } input{&bytes, 0};
    auto read = [](GifFileType *gif, GifByteType *out, int size) {
        auto *in = static_cast<Input *>(gif->UserData);
        // A request past the end gets only what is left, down to 0 bytes; giflib takes the short
        // count as a read error, so a truncated file fails to decode.
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size), in->bytes->size() - in->at);
        std::memcpy(out, in->bytes->data() + in->at, n);
        in->at += n;
        return static_cast<int>(n);
    };
    DecodedGif result;
    int error = 0;
    GifFileType *gif = DGifOpen(&input, read, &error);
    if (gif == nullptr) return result;
    if (DGifSlurp(gif) == GIF_OK && gif->SColorMap != nullptr) {
        result.ok = true;
        result.width = gif->SWidth;
        result.height = gif->SHeight;
        result.colours.assign(gif->SColorMap->Colors, gif->SColorMap->Colors + gif->SColorMap->ColorCount);
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage &image = gif->SavedImages[i];
            // The loop count sits in the block after the application name, so blocks are looked at
            // in pairs. Its data is a 1 and then the count, low byte first: 1, 0, 0 repeats
            // forever, while 1, 5, 0 would leave the flag false.
            for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
                const ExtensionBlock &app = image.ExtensionBlocks[e], &data = image.ExtensionBlocks[e + 1];
                if (app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
                    std::memcmp(app.Bytes, "NETSCAPE2.0", 11) == 0 && data.ByteCount == 3 && data.Bytes[0] == 1 &&
                    data.Bytes[1] == 0 && data.Bytes[2] == 0)
                    result.loops_forever = true;
            }
            GraphicsControlBlock control{};
            const bool has_control = DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK;
            result.delays_cs.push_back(has_control ? control.DelayTime : -1);
            // Drawing each image straight over the last screen is right only if images stay in
            // place and have no transparent colour, so anything else clears ok.
            if (!has_control || control.DisposalMode != DISPOSE_DO_NOT || control.TransparentColor != NO_TRANSPARENT_COLOR)
                result.ok = false;
            const GifImageDesc &desc = image.ImageDesc;
            result.images.push_back(desc);
            // The bounds must hold before the rows are copied below: on a screen 640 wide, Left
            // 600 with Width 50 ends at 650 and is refused. A colour table of the image's own
            // would give its indices another meaning than the shared table does.
            if (desc.Left < 0 || desc.Top < 0 || desc.Left + desc.Width > gif->SWidth ||
                desc.Top + desc.Height > gif->SHeight || desc.Interlace || desc.ColorMap != nullptr) {
                result.ok = false;
                break;
            }
            std::vector<std::uint8_t> screen =
                i == 0 ? std::vector<std::uint8_t>(static_cast<std::size_t>(gif->SWidth) * static_cast<std::size_t>(gif->SHeight),
                                                   static_cast<std::uint8_t>(gif->SBackGroundColor))
                       : result.frames.back();
            // Image rows are Width apart and screen rows SWidth apart, so each is copied
            // separately. For an image at Left 8, Top 2 on a 640-wide screen, the first row lands
            // at 2 * 640 + 8 = 1288.
            for (int y = 0; y < desc.Height; ++y)
                std::memcpy(screen.data() + static_cast<std::size_t>(desc.Top + y) * static_cast<std::size_t>(gif->SWidth) +
                                static_cast<std::size_t>(desc.Left),
                            image.RasterBits + static_cast<std::size_t>(y) * static_cast<std::size_t>(desc.Width),
                            static_cast<std::size_t>(desc.Width));
            result.frames.push_back(std::move(screen));
        }
    }
    DGifCloseFile(gif, &error);
    return result;
}

}  // namespace fixtures
