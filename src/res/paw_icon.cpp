// Draws the application icon, a black paw print on a round blue button, and
// writes it for every size given on the command line twice: as
// brondavi-<size>.png for the icon theme, and as brondavi-<size>.rgba, raw
// pixels for the program's own resources, which it decodes with no image
// loader. The art is vector drawing, so every size is drawn afresh rather
// than scaled.
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry, double angle) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, angle);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
}

// Draws in a unit square; the caller scales it to the icon's size.
void drawPaw(cairo_t* cr) {
  // The button: a blue disc, lighter towards the top, with a darker rim.
  cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0.04, 0, 0.96);
  cairo_pattern_add_color_stop_rgb(fill, 0, 0.35, 0.62, 0.95);
  cairo_pattern_add_color_stop_rgb(fill, 1, 0.08, 0.30, 0.72);
  cairo_arc(cr, 0.5, 0.5, 0.47, 0, 2 * M_PI);
  cairo_set_source(cr, fill);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(fill);
  cairo_set_source_rgb(cr, 0.04, 0.18, 0.48);
  cairo_set_line_width(cr, 0.03);
  cairo_stroke(cr);

  // The paw: a large pad and four toes above it.
  cairo_set_source_rgb(cr, 0, 0, 0);
  ellipse(cr, 0.50, 0.64, 0.17, 0.14, 0);
  cairo_fill(cr);
  ellipse(cr, 0.27, 0.45, 0.065, 0.085, -0.45);
  cairo_fill(cr);
  ellipse(cr, 0.40, 0.31, 0.07, 0.095, -0.15);
  cairo_fill(cr);
  ellipse(cr, 0.60, 0.31, 0.07, 0.095, 0.15);
  cairo_fill(cr);
  ellipse(cr, 0.73, 0.45, 0.065, 0.085, 0.45);
  cairo_fill(cr);
}

// Writes the image as raw pixels: "RGBA", the width and the height as 32-bit
// little-endian numbers, then the rows from the top, each pixel as red, green,
// blue and alpha, not premultiplied. Cairo keeps premultiplied pixels in
// native 32-bit words; the colours are divided out as its PNG writer does, so
// both files hold the same pixels.
bool writePixels(cairo_surface_t* surface, const std::string& path) {
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  std::vector<unsigned char> bytes = {'R', 'G', 'B', 'A'};
  for (const std::uint32_t number : {std::uint32_t(width), std::uint32_t(height)})
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<unsigned char>(number >> shift));
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t pixel = row[x];
      const unsigned alpha = pixel >> 24;
      for (const int shift : {16, 8, 0}) {
        const unsigned colour = (pixel >> shift) & 0xff;
        bytes.push_back(static_cast<unsigned char>(alpha == 0 ? 0 : (colour * 255 + alpha / 2) / alpha));
      }
      bytes.push_back(static_cast<unsigned char>(alpha));
    }
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR SIZE...\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size <= 0) {
      std::fprintf(stderr, "paw-icon: bad size '%s'\n", argv[i]);
      return 2;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, size, size);
    drawPaw(cr);
    cairo_destroy(cr);
    const std::string path = dir + "/brondavi-" + std::to_string(size);
    const cairo_status_t status = cairo_surface_write_to_png(surface, (path + ".png").c_str());
    const bool pixels = writePixels(surface, path + ".rgba");
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
      std::fprintf(stderr, "paw-icon: cannot write %s.png: %s\n", path.c_str(), cairo_status_to_string(status));
      return 1;
    }
    if (!pixels) {
      std::fprintf(stderr, "paw-icon: cannot write %s.rgba\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
