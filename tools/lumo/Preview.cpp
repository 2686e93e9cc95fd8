// lumo preview: a picture of a form as designed, translated, with the texts that do not fit.
#include "tools/lumo/Preview.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "tools/lumo/Commands.h"
#include "tools/lumo/Errors.h"
#include "tools/lumo/FormTexts.h"
#include "tools/lumo/Formats.h"
#include "tools/lumo/SourceDD.h"
#include "tools/lumo/Text.h"

namespace lumo::tool {

namespace {
// Any text but the empty one would do here, since the pseudo dictionary does not tell code pages
// apart otherwise.
constexpr const char* kPseudoCodePage = "pseudo";
}  // namespace

namespace {

/// The largest side of a picture, in pixels.
constexpr double kMaxSide = 16384;
/// Room between the original and the translated form side by side.
constexpr int kGap = 12;

/// Lets go of the font map pango made for this thread, once every layout and picture is gone.
/// fontconfig's own configuration stays until the process ends (releasing it races with the
/// font libraries' threads).
struct TFontCaches {
  TFontCaches() = default;
  ~TFontCaches() { pango_cairo_font_map_set_default(nullptr); }
  TFontCaches(const TFontCaches&) = delete;
  TFontCaches& operator=(const TFontCaches&) = delete;
};

// Owns the surface it is given and destroys it on every way out, exceptions included. Copying is
// barred because two owners would release it twice.
struct TSurface {
  cairo_surface_t* F;
  explicit TSurface(cairo_surface_t* ASurface) : F(ASurface) {}
  ~TSurface() { cairo_surface_destroy(F); }
  TSurface(const TSurface&) = delete;
  TSurface& operator=(const TSurface&) = delete;
};

struct TContext {
  cairo_t* F;
  explicit TContext(cairo_surface_t* ASurface) : F(cairo_create(ASurface)) {}
  ~TContext() { cairo_destroy(F); }
  TContext(const TContext&) = delete;
  TContext& operator=(const TContext&) = delete;
};

// Cairo calls this repeatedly with pieces of the PNG, so each is appended; AClosure is the string
// passed along with the callback.
cairo_status_t AppendPng(void* AClosure, const unsigned char* AData, unsigned int ALength) {
  static_cast<std::string*>(AClosure)->append(reinterpret_cast<const char*>(AData), ALength);
  return CAIRO_STATUS_SUCCESS;
}

// Rounds to the nearest pixel but gives at least 1, as a small form at a tiny scale would
// otherwise get an empty picture: 20 at 0.01 is 0.2, rounded to 0, raised to 1.
int Pixels(int ASize, double AScale) {
  return std::max(1, static_cast<int>(std::lround(ASize * AScale)));
}

}  // namespace

int RunPreview(const TPreviewOptions& AOptions) {
  // Written as a negated comparison so that NaN is refused as well.
  if (!(AOptions.FScale > 0) || AOptions.FScale > 16)
    throw TUsageError("--scale " + std::to_string(AOptions.FScale) +
                      ": give a factor above 0 and at most 16");
  if (AOptions.FPseudo && !AOptions.FDict.empty())
    throw TUsageError("--pseudo translates without a dictionary; leave out " + AOptions.FDict);
  if (AOptions.FDict.empty() && !AOptions.FPseudo && !AOptions.FCodePage.empty())
    throw TUsageError("--codepage " + AOptions.FCodePage +
                      " without a dictionary to translate with");
  if (!AOptions.FDict.empty() && AOptions.FCodePage.empty())
    throw TUsageError("a dictionary needs --codepage (the language to translate into)");

  // Declared before the pictures and surfaces so that it is destroyed after them, when no layout
  // uses the font map any more.
  const TFontCaches caches;
  const TFormFile original = LoadFormFile(AOptions.FForm);
  // A full copy, so the untranslated form remains for the left half of a side-by-side picture.
  // Both trees must outlive the TFormPicture objects below, which keep references to them.
  TFormFile translated = original;
  if (AOptions.FPseudo || !AOptions.FDict.empty()) {
    std::unique_ptr<TCustomMultiDD> dict =
        AOptions.FPseudo ? MakePseudoDictionary()
                         : std::make_unique<TSourceDD>(OpenDictionary(
                               AOptions.FDict, AOptions.FFrom, {AOptions.FCodePage}));
    // The pseudo-translation answers any code page but the empty one (the originals).
    const std::string cp = AOptions.FPseudo ? std::string(kPseudoCodePage)
                                            : ArgToAnsi(AOptions.FCodePage, "--codepage");
    const std::string seq = ArgToAnsi(AOptions.FSeqNo, "--seqno");
    std::set<std::string> unknown;
    // Errors from the dictionary do not say where they come from; the name of the dictionary or
    // the option is put in front.
    try {
      TranslateFormTexts(translated.FRoot, *dict, cp, seq, unknown);
    } catch (const std::exception& e) {
      throw TToolError((AOptions.FPseudo ? std::string("--pseudo") : AOptions.FDict) + ": " +
                       e.what());
    }
  }

  TFormPicture before(original.FRoot), after(translated.FRoot);
  // Forms of 300 and 320 pixels side by side need 300 + 12 + 320 = 632. Both forms are always laid
  // out for their sizes, but the original is painted only side by side.
  const int width = AOptions.FSideBySide ? before.Width() + kGap + after.Width() : after.Width();
  const int height =
      AOptions.FSideBySide ? std::max(before.Height(), after.Height()) : after.Height();
  const int pw = Pixels(width, AOptions.FScale), ph = Pixels(height, AOptions.FScale);
  // Checked before the surface is created, so no memory is claimed for an oversized picture: 2000
  // pixels at scale 8 give 16000 and pass, 2100 give 16800 and do not.
  if (pw > kMaxSide || ph > kMaxSide)
    throw TToolError(AOptions.FForm + ": a picture of " + std::to_string(pw) + " x " +
                     std::to_string(ph) + " pixels is too large (at most " +
                     std::to_string(static_cast<int>(kMaxSide)) + " a side)");

  TSurface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, pw, ph));
  std::vector<TOverflow> overflows;
  {
    // Lives in a block of its own so that drawing is over and the context gone before the surface
    // is encoded.
    TContext cr(surface.F);
    // From here on coordinates are form pixels, so layout and overflow figures do not depend on
    // the scale.
    cairo_scale(cr.F, AOptions.FScale, AOptions.FScale);
    // White shows in the gap and below the shorter of two forms.
    cairo_set_source_rgb(cr.F, 1, 1, 1);
    cairo_paint(cr.F);
    try {
      if (AOptions.FSideBySide) {
        // Paint restores the context's state when it returns, so the shift below starts from the
        // same origin. The original's overflows are dropped: only the translated form is reported
        // and marked.
        before.Paint(cr.F, false);
        cairo_translate(cr.F, before.Width() + kGap, 0);
      }
      overflows = after.Paint(cr.F, true);
    } catch (const TToolError& e) {
      throw TToolError(AOptions.FForm + ": " + e.what());
    }
    // Cairo keeps the first error in the context and ignores later drawing, so this one test
    // covers everything above, a surface that could not be created included.
    if (cairo_status(cr.F) != CAIRO_STATUS_SUCCESS)
      throw TToolError(AOptions.FOut + ": " + cairo_status_to_string(cairo_status(cr.F)));
  }
  cairo_surface_flush(surface.F);
  // The PNG is completed in memory first; an encoding error then leaves the output file untouched.
  std::string png;
  const cairo_status_t status = cairo_surface_write_to_png_stream(surface.F, &AppendPng, &png);
  if (status != CAIRO_STATUS_SUCCESS)
    throw TToolError(AOptions.FOut + ": " + cairo_status_to_string(status));
  WriteFileBytes(AOptions.FOut, png);

  if (!after.Substitutes().empty()) {
    std::string list;
    for (const std::string& s : after.Substitutes()) list += (list.empty() ? "" : ", ") + s;
    std::fprintf(
        stderr,
        "lumo: fonts not installed, measured with the nearest face (widths may differ by a few "
        "pixels): %s\n",
        list.c_str());
  }
  // The findings go to standard output, one per line, while notes and the total go to standard
  // error, so that the list can be piped on its own.
  for (const TOverflow& o : overflows)
    std::printf("%s.%s: needs %d px, has %d px\n", o.FComponent.c_str(), o.FProperty.c_str(),
                o.FNeeded, o.FAvailable);
  if (!overflows.empty())
    std::fprintf(stderr, "lumo: %zu %s not fit\n", overflows.size(),
                 overflows.size() == 1 ? "text does" : "texts do");
  // Overflowing texts give exit code 1 although the picture was written; real failures leave by
  // exception.
  return overflows.empty() ? 0 : 1;
}

}  // namespace lumo::tool
