// The embedded icons: raw pixels that decode without any image loader to the
// very pixels of the icon theme's PNG files, and bytes in any other form that
// decode to nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bundle.h"
#include "forms/gobject_ptr.h"
#include "forms/resources.h"

namespace {

using forms::GObjectPtr;

// Raw pixels as the icon drawing program writes them: "RGBA", the width and
// the height as 32-bit little-endian numbers, then `pixels` bytes.
std::vector<std::uint8_t> raw(std::uint32_t width, std::uint32_t height, std::size_t pixels) {
  // The header built here is 12 bytes: the four magic letters, then the width and the height, each
  // low byte first via shifts of 0, 8, 16 and 24. Pixel byte i is i * 7 truncated to 8 bits; 7 is
  // odd, so any 256 consecutive bytes are all different and a misplaced byte shows up.
  std::vector<std::uint8_t> bytes = {'R', 'G', 'B', 'A'};
  for (const std::uint32_t n : {width, height})
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(n >> shift));
  for (std::size_t i = 0; i < pixels; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 7));
  return bytes;
}

// Returns whatever pixelsPixbuf gives, null for rejected input. The caller owns the result, which
// the tests wrap in GObjectPtr.
GdkPixbuf* decode(const std::vector<std::uint8_t>& bytes) {
  GBytes* data = g_bytes_new(bytes.data(), bytes.size());
  GdkPixbuf* pixbuf = forms::pixelsPixbuf(data);
  g_bytes_unref(data);
  return pixbuf;
}

// 3 x 2 pixels at 4 bytes each is 24 bytes. Rows are read through the pixbuf's rowstride, which
// may include padding, so only the first 12 bytes of each row are compared against the source.
TEST(Resources, RawPixelsDecodeToTheirSizeAndBytes) {
  const auto bytes = raw(3, 2, 3 * 2 * 4);
  const GObjectPtr<GdkPixbuf> pixbuf(decode(bytes));
  ASSERT_TRUE(pixbuf);
  EXPECT_EQ(gdk_pixbuf_get_width(pixbuf.get()), 3);
  EXPECT_EQ(gdk_pixbuf_get_height(pixbuf.get()), 2);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf.get()));
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3 * 4; ++x)
      EXPECT_EQ(pixels[y * stride + x], bytes[forms::kPixelsHeader + static_cast<std::size_t>(y * 12 + x)])
          << "byte " << x << " of row " << y;
}

// A label for SCOPED_TRACE paired with the bytes to decode.
struct Broken {
  const char* name;
  std::vector<std::uint8_t> bytes;
};

// Several cases are built by size. cutShort keeps 8 bytes, the magic and the width but no height.
// A 2 x 2 image needs 16 pixel bytes, so 12 and 17 are both wrong. 65536 * 16384 * 4 is 2^32,
// which is 0 in 32-bit arithmetic and so matches the zero pixel bytes given; it must still be
// rejected.
TEST(Resources, BytesThatAreNotRawPixelsDecodeToNothing) {
  auto badMagic = raw(2, 2, 16);
  badMagic[0] = 'P';
  auto cutShort = raw(2, 2, 0);
  cutShort.resize(8);
  const Broken cases[] = {
      {"empty", {}},
      {"header cut short", cutShort},
      {"another magic", badMagic},
      {"a PNG's first bytes", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13}},
      {"no width", raw(0, 2, 0)},
      {"no height", raw(2, 0, 0)},
      {"a pixel short", raw(2, 2, 12)},
      {"a byte too many", raw(2, 2, 17)},
      {"a width past the bound", raw(70000, 1, 0)},
      {"a size whose bytes overflow 32 bits", raw(65536, 16384, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const GObjectPtr<GdkPixbuf> pixbuf(decode(c.bytes));
    // The streamed sizes are evaluated only when the expectation fails, that is only when pixbuf
    // is non-null.
    EXPECT_FALSE(pixbuf) << "decoded to " << gdk_pixbuf_get_width(pixbuf.get()) << " x "
                         << gdk_pixbuf_get_height(pixbuf.get());
  }
}

// For each size, the embedded .rgba icon loaded through resourceIcon is compared byte for byte
// with the theme PNG loaded by gdk-pixbuf. Each pixbuf's own rowstride is used, and every
// differing byte is counted rather than stopping at the first one.
TEST(Resources, EmbeddedIconsHoldThePixelsOfTheThemeIcons) {
  for (const int size : {16, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(size);
    const std::string name = "brondavi-" + std::to_string(size);
    const GObjectPtr<GdkPixbuf> icon(forms::resourceIcon((bundleIconFolder() + "/" + name + ".rgba").c_str()));
    GError* error = nullptr;
    const GObjectPtr<GdkPixbuf> png(gdk_pixbuf_new_from_file((BRONDAVI_ICON_DIR "/" + name + ".png").c_str(), &error));
    // error->message is read only on failure, when gdk_pixbuf_new_from_file has set error.
    ASSERT_TRUE(png) << error->message;
    ASSERT_TRUE(icon);
    ASSERT_EQ(gdk_pixbuf_get_width(icon.get()), size);
    ASSERT_EQ(gdk_pixbuf_get_height(icon.get()), size);
    // Without alpha the PNG would hold 3 bytes per pixel, and the 4-byte comparison would not line
    // up.
    ASSERT_TRUE(gdk_pixbuf_get_has_alpha(png.get()));
    const guint8* a = gdk_pixbuf_read_pixels(icon.get());
    const guint8* b = gdk_pixbuf_read_pixels(png.get());
    int differing = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size * 4; ++x)
        differing += a[y * gdk_pixbuf_get_rowstride(icon.get()) + x] != b[y * gdk_pixbuf_get_rowstride(png.get()) + x];
    EXPECT_EQ(differing, 0) << "bytes that differ from " << name << ".png";
  }
}

}  // namespace
