// Pictures of stored forms: each visual control drawn where the platform places it, its texts
// in its font, and every text that does not fit where the control shows it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dictionary/LumoMultiDD.h"
#include "tools/lumo/FormTree.h"

using cairo_t = struct _cairo;

namespace lumo::tool {

/// A text wider than the room its control gives it (widths in pixels of the designed form).
struct TOverflow {
  std::string FComponent, FProperty;
  int FNeeded = 0, FAvailable = 0;
};

/// Lays out and draws one form object tree.
class TFormPicture {
 public:
  explicit TFormPicture(const TFormObject& ARoot);
  ~TFormPicture();
  TFormPicture(const TFormPicture&) = delete;
  TFormPicture& operator=(const TFormPicture&) = delete;

  /// The picture's size in form pixels: the client area, with the main menu's bar above it
  /// when the form has one.
  int Width() const;
  int Height() const;
  /// Draws the form with its top-left corner at the origin of ACairo; texts that do not fit
  /// are outlined in red when AMark is set. Returns them in the form's order, those of
  /// hidden pages and controls included.
  std::vector<TOverflow> Paint(cairo_t* ACairo, bool AMark);
  /// After Paint: the form's fonts that are not installed, each with the face drawn instead.
  const std::vector<std::string>& Substitutes() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

/// The dictionary that --pseudo translates with.
std::unique_ptr<TCustomMultiDD> MakePseudoDictionary();

}  // namespace lumo::tool
