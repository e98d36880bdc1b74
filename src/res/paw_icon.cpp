// Draws the application icon, a black paw print on a round blue button, and
// writes it as brondavi-<size>.png for every size given on the command line.
// The art is vector drawing, so every size is drawn afresh rather than scaled.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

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
    const std::string path = dir + "/brondavi-" + std::to_string(size) + ".png";
    const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
      std::fprintf(stderr, "paw-icon: cannot write %s: %s\n", path.c_str(), cairo_status_to_string(status));
      return 1;
    }
  }
  return 0;
}
