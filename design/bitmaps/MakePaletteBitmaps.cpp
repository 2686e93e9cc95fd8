// Draws the palette bitmaps of the design-time packages and writes them as a C++ source of
// package resources: 24 x 24 pixels, 8 bits per pixel, a 256-colour palette, stored as a
// device-independent bitmap without file header (40 + 1024 + 576 = 1640 bytes).
//
// Usage: make_palette_bitmaps OUTPUT.cpp SYMBOL CLASS...
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 24;

// Colour indices of the palette: the sixteen standard colours first.
enum : uint8_t {
  cBlack = 0,
  cMaroon = 1,
  cGreen = 2,
  cOlive = 3,
  cNavy = 4,
  cPurple = 5,
  cTeal = 6,
  cSilver = 7,
  cGray = 8,
  cRed = 9,
  cLime = 10,
  cYellow = 11,
  cBlue = 12,
  cFuchsia = 13,
  cAqua = 14,
  cWhite = 15
};

/// The 256 colours as (blue, green, red, 0): 16 standard, a 6x6x6 cube, 24 greys.
std::vector<uint8_t> Palette() {
  static const uint8_t standard[16][3] = {
      {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},  {0, 0, 128}, {128, 0, 128},
      {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},    {0, 255, 0}, {255, 255, 0},
      {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
  std::vector<uint8_t> p;
  auto add = [&](int r, int g, int b) {
    p.insert(p.end(),
             {static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r), 0});
  };
  for (const auto& c : standard) add(c[0], c[1], c[2]);
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) add(r * 51, g * 51, b * 51);
  for (int i = 0; i < 24; ++i) add(8 + i * 10, 8 + i * 10, 8 + i * 10);
  return p;
}

/// A 24 x 24 canvas, row 0 at the top.
struct TCanvas {
  uint8_t FPixel[kSize][kSize];
  /// Bottom-left pixel (the designer's transparent colour) is the background.
  explicit TCanvas(uint8_t ABackground) {
    for (auto& row : FPixel)
      for (auto& p : row) p = ABackground;
  }
  void Dot(int x, int y, uint8_t c) {
    if (x >= 0 && x < kSize && y >= 0 && y < kSize) FPixel[y][x] = c;
  }
  void Fill(int x0, int y0, int x1, int y1, uint8_t c) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) Dot(x, y, c);
  }
  void Frame(int x0, int y0, int x1, int y1, uint8_t c) {
    Line(x0, y0, x1, y0, c);
    Line(x0, y1, x1, y1, c);
    Line(x0, y0, x0, y1, c);
    Line(x1, y0, x1, y1, c);
  }
  void Line(int x0, int y0, int x1, int y1, uint8_t c) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    for (int err = dx + dy;;) {
      Dot(x0, y0, c);
      if (x0 == x1 && y0 == y1) break;
      const int e2 = 2 * err;
      if (e2 >= dy) err += dy, x0 += sx;
      if (e2 <= dx) err += dx, y0 += sy;
    }
  }
  /// Ellipse centred on (cx, cy) with radii rx, ry: filled with AFill, outlined with AEdge.
  void Ellipse(int cx, int cy, int rx, int ry, uint8_t AFill, uint8_t AEdge) {
    for (int y = cy - ry; y <= cy + ry; ++y)
      for (int x = cx - rx; x <= cx + rx; ++x) {
        const double u = double(x - cx) / rx, v = double(y - cy) / ry, d = u * u + v * v;
        if (d <= 1.0) Dot(x, y, d > 0.72 ? AEdge : AFill);
      }
  }
};

/// A page with a folded corner and lines of text.
void Page(TCanvas& c, int x0, int y0, int x1, int y1, uint8_t AText) {
  c.Fill(x0, y0, x1, y1, cWhite);
  c.Frame(x0, y0, x1, y1, cBlack);
  for (int i = 0; i < 4; ++i) c.Fill(x1 - 3 + i, y0, x1, y0 + i, cSilver);
  c.Line(x1 - 4, y0, x1 - 4, y0 + 4, cBlack);
  c.Line(x1 - 4, y0 + 4, x1, y0 + 4, cBlack);
  for (int y = y0 + 7; y < y1 - 1; y += 3) c.Line(x0 + 2, y, x1 - 3, y, AText);
}

/// A window with a title bar.
void Window(TCanvas& c, int x0, int y0, int x1, int y1, uint8_t ATitle) {
  c.Fill(x0, y0, x1, y1, cSilver);
  c.Frame(x0, y0, x1, y1, cBlack);
  c.Fill(x0 + 1, y0 + 1, x1 - 1, y0 + 3, ATitle);
}

TCanvas Draw(const std::string& AName) {
  TCanvas c(cFuchsia);
  if (AName == "TLUMOMULTIFILEDD") {  // a dictionary file
    Page(c, 4, 1, 19, 22, cBlue);
    c.Fill(6, 16, 11, 20, cNavy);
  } else if (AName == "TLUMOMULTISTREAMDD") {  // a dictionary kept inside the form
    Window(c, 1, 2, 22, 21, cNavy);
    Page(c, 6, 7, 17, 20, cGreen);
  } else if (AName == "TLUMOMULTIREPLACER") {  // one text replaced by another
    c.Fill(1, 3, 9, 11, cWhite);
    c.Frame(1, 3, 9, 11, cBlack);
    c.Line(3, 9, 5, 5, cBlue), c.Line(5, 5, 7, 9, cBlue), c.Line(4, 7, 6, 7, cBlue);
    c.Fill(14, 12, 22, 20, cWhite);
    c.Frame(14, 12, 22, 20, cBlack);
    c.Line(16, 14, 16, 18, cRed), c.Line(16, 14, 20, 14, cRed), c.Line(16, 16, 19, 16, cRed),
        c.Line(16, 18, 20, 18, cRed);
    c.Line(6, 13, 6, 16, cMaroon), c.Line(6, 16, 12, 16, cMaroon);
    c.Line(10, 14, 12, 16, cMaroon), c.Line(10, 18, 12, 16, cMaroon);
  } else if (AName == "TLUMOMSGBOX") {  // a message box
    Window(c, 1, 3, 22, 20, cTeal);
    c.Ellipse(7, 12, 4, 4, cYellow, cOlive);
    c.Line(7, 10, 7, 12, cBlack), c.Dot(7, 14, cBlack);
    c.Fill(13, 15, 20, 18, cGray);
    c.Frame(13, 15, 20, 18, cBlack);
  } else if (AName == "TLUMOMULTISCREENEYE") {  // an eye watching the screen
    c.Fill(1, 17, 22, 19, cGray);
    c.Ellipse(11, 9, 10, 6, cWhite, cBlack);
    c.Ellipse(11, 9, 4, 4, cBlue, cNavy);
    c.Ellipse(11, 9, 1, 1, cBlack, cBlack);
    c.Fill(8, 20, 15, 21, cGray);
  } else if (AName == "TLUMOMULTIDBDD") {  // a database table
    c.Fill(4, 5, 19, 19, cAqua);
    c.Line(4, 5, 4, 19, cTeal), c.Line(19, 5, 19, 19, cTeal);
    c.Ellipse(11, 5, 8, 3, cAqua, cTeal);
    c.Ellipse(11, 19, 8, 3, cAqua, cTeal);
    c.Fill(5, 10, 18, 10, cTeal), c.Fill(5, 14, 18, 14, cTeal);
    c.Fill(13, 12, 22, 22, cWhite), c.Frame(13, 12, 22, 22, cBlack);
    c.Line(15, 15, 20, 15, cPurple), c.Line(15, 18, 20, 18, cPurple);
  } else {  // any other class: its initial on a grey tile
    c.Fill(2, 2, 21, 21, cSilver);
    c.Frame(2, 2, 21, 21, cBlack);
    const char initial = AName.size() > 1 ? AName[1] : '?';
    for (int bit = 0; bit < 8; ++bit)
      if (initial & (1 << bit)) c.Fill(5 + bit * 2, 10, 6 + bit * 2, 13, cNavy);
  }
  c.Dot(0, kSize - 1, cFuchsia);
  return c;
}

void Put16(std::vector<uint8_t>& AOut, uint32_t v) {
  AOut.push_back(static_cast<uint8_t>(v));
  AOut.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& AOut, uint32_t v) {
  Put16(AOut, v & 0xFFFF);
  Put16(AOut, v >> 16);
}

/// Header (BITMAPINFOHEADER), palette, then the rows bottom-up (24 bytes each, already a
/// multiple of 4).
std::vector<uint8_t> Encode(const TCanvas& c) {
  std::vector<uint8_t> out;
  Put32(out, 40);                  // header size
  Put32(out, kSize);               // width
  Put32(out, kSize);               // height: positive, rows bottom-up
  Put16(out, 1);                   // planes
  Put16(out, 8);                   // bits per pixel
  Put32(out, 0);                   // BI_RGB
  Put32(out, kSize * kSize);       // image size
  Put32(out, 0), Put32(out, 0);    // resolution
  Put32(out, 256), Put32(out, 0);  // colours used, important
  const std::vector<uint8_t> palette = Palette();
  out.insert(out.end(), palette.begin(), palette.end());
  for (int y = kSize - 1; y >= 0; --y)
    for (int x = 0; x < kSize; ++x) out.push_back(c.FPixel[y][x]);
  return out;
}

std::string Upper(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s OUTPUT.cpp SYMBOL CLASS...\n", argv[0]);
    return 2;
  }
  const std::string symbol = argv[2];
  std::ostringstream src;
  src << "// Generated by make_palette_bitmaps: palette bitmaps (24x24, 8 bpp, 256 colours).\n"
      << "#include \"platform/designer/DesignIntf.h\"\n\nnamespace {\n";
  std::ostringstream table;
  for (int i = 3; i < argc; ++i) {
    const std::string name = Upper(argv[i]);
    const std::vector<uint8_t> bytes = Encode(Draw(name));
    src << "const unsigned char kBitmap" << i << "[" << bytes.size() << "] = {";
    for (size_t k = 0; k < bytes.size(); ++k)
      src << (k % 24 ? "" : "\n ") << ' ' << int(bytes[k]) << ',';
    src << "\n};\n";
    table << "    {\"" << name << "\", kBitmap" << i << ", sizeof kBitmap" << i << "},\n";
  }
  src << "}  // namespace\n\nnamespace lumo {\n"
      << "extern const vcl::TPackageResource " << symbol << "[] = {\n"
      << table.str() << "};\n"
      << "extern const std::size_t " << symbol << "Count = " << (argc - 3) << ";\n"
      << "}  // namespace lumo\n";
  std::ofstream out(argv[1], std::ios::binary);
  out << src.str();
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
