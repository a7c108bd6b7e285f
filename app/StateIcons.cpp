#include "app/StateIcons.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kelvo {

namespace {

// Straight (not premultiplied) colour and alpha of one pixel, 0..255 each.
struct Pixel {
    int b, g, r, a;
};

// An icon's picture, rows from the top.
struct Picture {
    int size = 0;
    std::vector<Pixel> pixels;
    Pixel& at(int x, int y) { return pixels[static_cast<size_t>(y) * size + x]; }
};

BITMAPINFO TopDown32(int size) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size;
    info.bmiHeader.biHeight = -size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

std::vector<uint32_t> Bits(HBITMAP bitmap, int size) {
    std::vector<uint32_t> bits(static_cast<size_t>(size) * size);
    BITMAPINFO info = TopDown32(size);
    const ScopedWindowDc screen;
    const int rows = ::GetDIBits(screen.get(), bitmap, 0, static_cast<UINT>(size), bits.data(), &info, DIB_RGB_COLORS);
    if (rows != size) bits.assign(bits.size(), 0);
    return bits;
}

Picture Read(HICON icon, int size) {
    Picture picture;
    picture.size = size;
    picture.pixels.resize(static_cast<size_t>(size) * size);
    ICONINFO info{};
    if (!::GetIconInfo(icon, &info)) return picture;
    ScopedGdiObject color(info.hbmColor);
    ScopedGdiObject mask(info.hbmMask);
    if (!info.hbmColor) return picture;
    const std::vector<uint32_t> colorBits = Bits(info.hbmColor, size);
    const std::vector<uint32_t> maskBits = Bits(info.hbmMask, size);
    const bool hasAlpha = std::any_of(colorBits.begin(), colorBits.end(), [](uint32_t p) { return (p >> 24) != 0; });
    for (size_t i = 0; i < colorBits.size(); ++i) {
        const uint32_t p = colorBits[i];
        // Without an alpha channel the mask says what is transparent (white).
        const int alpha = hasAlpha ? static_cast<int>(p >> 24) : ((maskBits[i] & 0xFFFFFF) ? 0 : 255);
        picture.pixels[i] = Pixel{static_cast<int>(p & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                                  static_cast<int>((p >> 16) & 0xFF), alpha};
    }
    return picture;
}

HICON Make(const Picture& picture) {
    const int size = picture.size;
    BITMAPINFO info = TopDown32(size);
    void* bits = nullptr;
    ScopedGdiObject color(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!color || !bits) return nullptr;
    auto* out = static_cast<uint32_t*>(bits);
    // The mask: one bit per pixel, rows padded to 16 bits; set where transparent.
    const int stride = (size + 15) / 16 * 2;
    std::vector<BYTE> maskBits(static_cast<size_t>(stride) * size, 0);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const Pixel& p = picture.pixels[static_cast<size_t>(y) * size + x];
            out[static_cast<size_t>(y) * size + x] = static_cast<uint32_t>(p.a) << 24 |
                                                     static_cast<uint32_t>(p.r) << 16 |
                                                     static_cast<uint32_t>(p.g) << 8 | static_cast<uint32_t>(p.b);
            if (p.a == 0) maskBits[static_cast<size_t>(y) * stride + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
        }
    }
    ScopedGdiObject mask(::CreateBitmap(size, size, 1, 1, maskBits.data()));
    ICONINFO icon{};
    icon.fIcon = TRUE;
    icon.hbmMask = static_cast<HBITMAP>(mask.get());
    icon.hbmColor = static_cast<HBITMAP>(color.get());
    return ::CreateIconIndirect(&icon);  // copies both bitmaps
}

// The stopped service: the icon in grey, a little lighter.
Picture Grey(Picture picture) {
    for (Pixel& p : picture.pixels) {
        const int luminance = (p.r * 30 + p.g * 59 + p.b * 11) / 100;
        const int grey = 64 + luminance * 3 / 4;
        p.r = p.g = p.b = grey;
    }
    return picture;
}

// Paints colour over the part of each pixel that a shape covers, found with
// 4 x 4 samples per pixel; inside(x, y) takes pixel coordinates.
template <class Inside>
void Cover(Picture& picture, Pixel color, Inside inside) {
    constexpr int kSamples = 4;
    for (int y = 0; y < picture.size; ++y) {
        for (int x = 0; x < picture.size; ++x) {
            int hits = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx)
                    hits += inside(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples) ? 1 : 0;
            if (!hits) continue;
            // Straight alpha "over": the shape's part of the pixel on top of what is there.
            Pixel& d = picture.at(x, y);
            const int sa = color.a * hits / (kSamples * kSamples);
            const int outA = sa + d.a * (255 - sa) / 255;
            if (outA == 0) continue;
            auto mix = [&](int s, int dst) { return (s * sa + dst * d.a * (255 - sa) / 255) / outA; };
            d = Pixel{mix(color.b, d.b), mix(color.g, d.g), mix(color.r, d.r), outA};
        }
    }
}

// A document failed: a red disc with a white rim and a white "!" in the lower
// right corner, over half the icon's width.
Picture Marked(Picture picture) {
    const double size = picture.size;
    const double radius = size * 0.28;
    const double rim = std::max(1.0, size / 16.0);
    const double cx = size - radius - rim * 0.5;
    const double cy = cx;
    auto disc = [cx, cy](double r) {
        return [cx, cy, r](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
    };
    auto box = [](double left, double top, double right, double bottom) {
        return [=](double x, double y) { return x >= left && x < right && y >= top && y < bottom; };
    };
    const Pixel white{255, 255, 255, 255};
    Cover(picture, white, disc(radius + rim));
    Cover(picture, Pixel{32, 32, 208, 255}, disc(radius));
    const double half = std::max(0.75, radius * 0.2);
    Cover(picture, white, box(cx - half, cy - radius * 0.65, cx + half, cy + radius * 0.2));
    Cover(picture, white, box(cx - half, cy + radius * 0.38, cx + half, cy + radius * 0.38 + 2 * half));
    return picture;
}

// Documents wait too long, or the library hangs: an amber triangle with a dark
// rim and a dark "!" in the lower right corner, over half the icon's width;
// amber and triangular so that it is told from the failure's red disc without
// telling colours apart.
Picture Warned(Picture picture) {
    const double size = picture.size;
    const double rim = std::max(1.0, size / 16.0);
    const double right = size - rim * 1.5 - 0.5;
    const double bottom = size - rim - 0.5;
    const double left = size * 0.34;
    const double top = size * 0.36;
    const double mid = (left + right) / 2;
    // The triangle with its base along the bottom and its tip at the top,
    // grown by grow on every side.
    auto triangle = [=](double grow) {
        const double t = top - grow * 1.5, b = bottom + grow, l = left - grow * 1.5, r = right + grow * 1.5;
        return [=](double x, double y) {
            if (y < t || y > b) return false;
            const double half = (r - l) / 2 * (y - t) / (b - t);
            return std::abs(x - (l + r) / 2) <= half;
        };
    };
    auto box = [](double l, double t, double r, double b) {
        return [=](double x, double y) { return x >= l && x < r && y >= t && y < b; };
    };
    const Pixel dark{24, 24, 24, 255};
    Cover(picture, dark, triangle(rim));
    Cover(picture, Pixel{0, 176, 255, 255}, triangle(0));
    const double height = bottom - top;
    const double half = std::max(0.6, (right - left) * 0.07);
    Cover(picture, dark, box(mid - half, top + height * 0.35, mid + half, top + height * 0.7));
    Cover(picture, dark, box(mid - half, top + height * 0.78, mid + half, top + height * 0.78 + 2 * half));
    return picture;
}

}  // namespace

StateIcons::StateIcons(HINSTANCE instance, int iconId, int size) {
    running_.reset(
        static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(iconId), IMAGE_ICON, size, size, LR_DEFAULTCOLOR)));
    const Picture picture = Read(running_.get(), size);
    stopped_.reset(Make(Grey(picture)));
    failed_.reset(Make(Marked(picture)));
    runningWarning_.reset(Make(Warned(picture)));
    stoppedWarning_.reset(Make(Warned(Grey(picture))));
}

HICON StateIcons::icon(TrayState state) const {
    switch (state) {
    case TrayState::Stopped:
        return stopped_.get();
    case TrayState::Failed:
        return failed_.get();
    case TrayState::RunningWarning:
        return runningWarning_.get();
    case TrayState::StoppedWarning:
        return stoppedWarning_.get();
    case TrayState::Running:
        break;
    }
    return running_.get();
}

}  // namespace kelvo
